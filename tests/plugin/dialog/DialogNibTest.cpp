// The settings dialog's interface description as the built bundle carries it:
// every control the dialog binds, of the kind it expects, laid out without
// overlaps or clipped labels, in a window class that leaves the keyboard
// focus alone; the preview cursors; and a picture of the window to look at.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "HeadlessFixture.h"
#include "platform/Carbon.h"
#include "platform/Headless.h"
#include "tqmResource.h"
#include "tqxPopupButton.h"
#include "tqxSavers.h"
#include "tqxWindow.h"

namespace {

// The dialog's controls by ID and the kind each must have.
std::map<SInt32, OSType> ExpectedKinds()
{
    // The IDs pair up: an arrow control has its field's ID plus one, as with 100 and 101. Field
    // 102 is the exception, since 103 is not used. A field added here without its arrows, or the
    // other way round, breaks that pattern and the count of 46 checked below.
    std::map<SInt32, OSType> kinds;
    for (SInt32 id : {100, 102, 104, 106, 108, 110, 116, 118, 120, 122, 124, 126, 128, 130, 133, 135, 137, 139})
        kinds[id] = kControlKindEditUnicodeText;
    for (SInt32 id : {101, 105, 107, 109, 111, 117, 119, 121, 123, 125, 127, 129, 131, 134, 136, 138, 140})
        kinds[id] = kControlKindLittleArrows;
    for (SInt32 id : {113, 132, 92})
        kinds[id] = kControlKindCheckBox;
    for (SInt32 id : {112, 115})
        kinds[id] = kControlKindPopupButton;
    for (SInt32 id : {114, 141, 93, 94, 95})
        kinds[id] = kControlKindBevelButton;
    kinds[91] = kControlKindUserPane;
    return kinds;
}

// Spells a four-character code as text, high byte first, so a failed comparison prints letters
// instead of a number: 0x41424344 becomes "ABCD".
std::string Code(OSType code)
{
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// Opens the bundle at the build's FN_BUNDLE_DIR. The caller owns the returned reference and must
// release it; the path and URL are needed just for the call and are released here.
CFBundleRef BuiltBundle()
{
    CFStringRef path = CFStringCreateWithCString(nullptr, FN_BUNDLE_DIR, kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
    CFBundleRef bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    CFRelease(path);
    return bundle;
}

// Adds nothing to the window template, so the tests look at the window as the nib describes it,
// without the dialog's own behaviour.
class NibWindow : public TQXWindowImplT<TQXWindowBase> {};

// Builds the window afresh from the bundle for each test, so text, focus or menu items changed by
// one test do not reach the next.
class DialogNibTest : public HeadlessTest {
protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        m_bundle = BuiltBundle();
        ASSERT_NE(m_bundle, nullptr);
        ASSERT_EQ(m_window.CreateNibWindow(CFSTR("Dialog"), CFSTR("DialogSettings"), m_bundle), noErr);
        ASSERT_NE(m_window.m_hwnd, nullptr);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the window goes first, then the bundle it was made from, and the
        // base fixture last.
        m_window.Dispose();
        CFRelease(m_bundle);
        HeadlessTest::TearDown();
    }

    // Every control of the window, depth first, with its parent.
    struct Entry {
        ControlRef control;
        ControlRef parent;
    };
    // The root control is the starting point and is not listed itself; it appears just as the
    // parent of the top-level controls.
    std::vector<Entry> AllControls() const
    {
        std::vector<Entry> out;
        ControlRef root = nullptr;
        GetRootControl(m_window.m_hwnd, &root);
        Collect(root, out);
        return out;
    }
    static void Collect(ControlRef parent, std::vector<Entry>& out)
    {
        UInt16 count = 0;
        CountSubControls(parent, &count);
        // Subcontrol indices start at 1, so the loop runs up to and including count.
        for (UInt16 i = 1; i <= count; ++i) {
            ControlRef child = nullptr;
            GetIndexedSubControl(parent, i, &child);
            out.push_back({child, parent});
            Collect(child, out);
        }
    }
    // Returns the kind alone and drops the signature that GetControlKind also reports.
    static OSType KindOf(ControlRef control)
    {
        ControlKind kind{};
        GetControlKind(control, &kind);
        return kind.kind;
    }

    CFBundleRef m_bundle = nullptr;
    NibWindow m_window;
};

TEST_F(DialogNibTest, HoldsEveryControlOfTheDialogWithItsKind)
{
    const std::map<SInt32, OSType> kinds = ExpectedKinds();
    // 18 fields, 17 arrows, 3 check boxes, 2 pop-ups, 5 bevel buttons and 1 pane. An ID entered in
    // two groups would collapse in the map and make the total fall short.
    ASSERT_EQ(kinds.size(), 46u);
    for (const auto& [id, kind] : kinds) {
        ControlRef control = m_window.GetControlByID(id);
        // Fatal, because the checks below need a real control.
        ASSERT_NE(control, nullptr) << id;
        EXPECT_EQ(Code(KindOf(control)), Code(kind)) << id;
        // No command IDs, or the control's own: attaching makes them equal.
        UInt32 command = 0;
        GetControlCommandID(control, &command);
        EXPECT_TRUE(command == 0 || command == UInt32(id)) << id;
    }
    // Nothing else carries the dialog's signature, and the seed field has no
    // arrows (103).
    size_t signed_ = 0;
    // Counting as well as looking up catches a duplicate: a second control with ID 100 passes the
    // lookup but brings the total to 47.
    for (const Entry& e : AllControls()) {
        ControlID id{};
        GetControlID(e.control, &id);
        if (id.signature == kTQXSignature) {
            ++signed_;
            EXPECT_TRUE(kinds.count(id.id)) << "unexpected control " << id.id;
        }
    }
    EXPECT_EQ(signed_, 46u);
    EXPECT_EQ(m_window.GetControlByID(103), nullptr);

    Rect pane{};
    GetControlBounds(m_window.GetControlByID(91), &pane);
    EXPECT_GE(pane.right - pane.left, 320);
    EXPECT_GE(pane.bottom - pane.top, 240);
}

TEST_F(DialogNibTest, InitialisationLeavesTheFocusAloneAndTabStartsAtTheTime)
{
    WindowClass windowClass = 0;
    GetWindowClass(m_window.m_hwnd, &windowClass);
    EXPECT_NE(windowClass, kModalWindowClass);
    EXPECT_NE(windowClass, kMovableModalWindowClass);
    // Read before the window is shown and before any key is sent, so a focus found here could come
    // only from creating the window.
    ControlRef focus = nullptr;
    GetKeyboardFocus(m_window.m_hwnd, &focus);
    EXPECT_EQ(focus, nullptr);

    // Tab walks the fields: the time first, then top to bottom, left to right.
    const std::vector<SInt32> order = {100, 130, 102, 120, 104, 106, 118, 108, 110, 122,
                                       124, 126, 128, 133, 139, 135, 137, 116};
    ShowWindow(m_window.m_hwnd);
    SetUserFocusWindow(m_window.m_hwnd);
    // The list holds all 18 edit fields once. With no focus at the start, the first Tab must land
    // on 100.
    for (SInt32 expected : order) {
        headless::KeyDown(m_window.m_hwnd, kTabCharCode);
        // Lets pending events run before the focus is read.
        RunCurrentEventLoop(0);
        GetKeyboardFocus(m_window.m_hwnd, &focus);
        ControlID id{};
        GetControlID(focus, &id);
        EXPECT_EQ(id.id, expected);
    }
}

TEST_F(DialogNibTest, ControlsNeitherOverlapNorLeaveTheirGroup)
{
    const std::vector<Entry> all = AllControls();
    Rect content{};
    GetWindowBounds(m_window.m_hwnd, kWindowContentRgn, &content);
    // Moves the content rectangle from screen to window coordinates, which the control bounds use:
    // a window whose content starts at 100, 50 becomes one starting at 0, 0.
    OffsetRect(&content, SInt16(-content.left), SInt16(-content.top));
    for (size_t i = 0; i < all.size(); ++i) {
        Rect a{}, parent{};
        GetControlBounds(all[i].control, &a);
        if (KindOf(all[i].parent) == kControlKindRoot)
            parent = content;
        else
            GetControlBounds(all[i].parent, &parent);
        Rect inside{};
        // A control lies inside its parent exactly when cutting it to the parent leaves it
        // unchanged.
        SectRect(&a, &parent, &inside);
        EXPECT_TRUE(EqualRect(&inside, &a)) << "control " << i << " leaves its parent";
        // Starting at i + 1 visits each pair once. Only siblings are compared, since a control
        // always overlaps the group that holds it.
        for (size_t j = i + 1; j < all.size(); ++j) {
            if (all[j].parent != all[i].parent)
                continue;
            Rect b{}, both{};
            GetControlBounds(all[j].control, &b);
            // Shared edges are allowed: a control ending at 40 and a neighbour starting at 40 have
            // no pixel in common.
            EXPECT_FALSE(SectRect(&a, &b, &both)) << "controls " << i << " and " << j << " overlap";
        }
    }
}

TEST_F(DialogNibTest, LabelsFitTheirBoxes)
{
    // StringWidth measures with the current port's font, so the window's port has to be current
    // throughout the loop.
    TQXPortSaver port(m_window.m_hwnd);
    for (const Entry& e : AllControls()) {
        const OSType kind = KindOf(e.control);
        if (kind != kControlKindStaticText && kind != kControlKindCheckBox)
            continue;
        Str255 title;
        CFStringRef text = nullptr;
        if (kind == kControlKindStaticText)
            GetControlData(e.control, 0, kControlStaticTextCFStringTag, sizeof(text), &text, nullptr);
        else
            CopyControlTitleAsCFString(e.control, &text);
        ASSERT_NE(text, nullptr);
        // Fails, and ends the test, if the label has characters outside MacRoman or does not fit a
        // Pascal string.
        ASSERT_TRUE(CFStringGetPascalString(text, title, sizeof(title), kCFStringEncodingMacRoman));
        CFRelease(text);
        Rect bounds{};
        GetControlBounds(e.control, &bounds);
        // A check box's title starts after its box (about 20 pixels).
        const SInt16 room = SInt16(bounds.right - bounds.left - (kind == kControlKindCheckBox ? 22 : 0));
        // The title's first byte is its length and the characters follow it, hence title + 1 in
        // the message. A check box 100 pixels wide leaves 78 for its title.
        EXPECT_LE(StringWidth(title), room) << std::string(reinterpret_cast<char*>(title + 1), title[0]);
    }
}

TEST_F(DialogNibTest, PreviewCursorsRegisterFromTheBundle)
{
    for (const char* name : {"CursorPreviewHand", "CursorPreviewDrag"}) {
        CFStringRef ref = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
        ASSERT_TRUE(tqmRegisterNamedCursorFromBundle(m_bundle, ref, nullptr)) << name;
        // Finds the cursor by the name registered just above, so the order of the two calls
        // matters.
        tqmSetNamedCursor(ref);
        CFRelease(ref);
        EXPECT_EQ(headless::CursorName(), name);
        // Pixels are stored row by row, 16 to a row, so the hot spot at 7, 7 is index 7 * 16 + 7 =
        // 119.
        const PlatformCursorImage image = GetCurrentCursorImage();
        EXPECT_EQ(image.width, 16);
        EXPECT_EQ(image.height, 16);
        EXPECT_EQ(image.hotSpot.h, 7);
        EXPECT_EQ(image.hotSpot.v, 7);
        // The hot spot lies on the hand itself (white), its corner outside it
        // (transparent).
        EXPECT_EQ(image.pixels[7 * 16 + 7], 0xFFFFFFFFu) << name;
        // The shift leaves the alpha byte alone; the colour of a transparent pixel does not
        // matter.
        EXPECT_EQ(image.pixels[0] >> 24, 0u) << name;
    }
}

TEST_F(DialogNibTest, PictureOfTheWindow)
{
    // The widest texts the fields and menus show, so clipping would show.
    for (const Entry& e : AllControls())
        if (KindOf(e.control) == kControlKindEditUnicodeText) {
            CFStringRef text = CFSTR("-50000.0");
            SetControlData(e.control, 0, kControlEditTextCFStringTag, sizeof(text), &text);
        }
    TQXPopupButton type(nullptr), mode(nullptr);
    type.Attach(m_window.GetControlByID(112));
    mode.Attach(m_window.GetControlByID(115));
    for (TQXPopupButton* popup : {&type, &mode}) {
        // Emptying the menu first makes the appended item number 0, the one selected below.
        popup->ResetContent();
        CFStringRef text = tqmLoadStringFromBundle(
            m_bundle, popup == &type ? CFSTR("IDS_FRACTALTYPE_ANNUAL_RING") : CFSTR("IDS_COMPOSITE_SATURATION"));
        // Ignoring metacharacters keeps punctuation in the text from being read as menu
        // formatting.
        popup->AppendMenuItemText(text, kMenuItemAttrIgnoreMeta, 0, nullptr);
        CFRelease(text);
        popup->SetCurSel(0);
    }
    ShowWindow(m_window.m_hwnd);
    // Gives the window its chance to draw before the picture is taken and the pixels are read.
    RunCurrentEventLoop(0);
    const std::string path = std::string(FN_BINARY_DIR) + "/DialogSettings.png";
    ASSERT_TRUE(headless::WritePNG(m_window.m_hwnd, path));
    std::printf("window picture: %s\n", path.c_str());
    // Every label is drawn: each static text's box holds dark pixels.
    for (const Entry& e : AllControls()) {
        if (KindOf(e.control) != kControlKindStaticText)
            continue;
        Rect box{};
        GetControlBounds(e.control, &box);
        int dark = 0;
        // Counts pixels with one colour channel below half: 0x30 counts as dark, 0xFF does not.
        // Right and bottom are exclusive, as in any Rect.
        for (SInt16 v = box.top; v < box.bottom; ++v)
            for (SInt16 h = box.left; h < box.right; ++h)
                dark += ((headless::PixelAt(m_window.m_hwnd, h, v) >> 16) & 0xFF) < 0x80;
        EXPECT_GT(dark, 0) << "label at " << box.left << "," << box.top;
    }
}

}  // namespace
