/*
 * Writes nib files as JSON into a temporary bundle, opens them through the nib calls and checks
 * the windows, controls and menus that come out. A test goes from WriteNib to Open to Window, and
 * the fixture remembers each reference and window made that way so that TearDown can dispose them.
 * One large dialog description serves several tests, while the tests for faults build small
 * descriptions from shared pieces. Opening a file and reading its contents are separate stages
 * with separate errors, and failures are expected to leave a null output.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PlatformWindowTest.h"

namespace fs = std::filesystem;

namespace {

// A bundle in a fresh directory, with nib files written on demand.
class NibTest : public PlatformWindowTest {
protected:
    void SetUp() override
    {
        PlatformWindowTest::SetUp();
        // The process ID and the test's name keep runs side by side out of each other's
        // directories. Anything left from an earlier run under the same name is removed next.
        m_dir = fs::temp_directory_path() / ("nibtest-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        // The directories and Info.json have to be on disk before CFBundleCreate is asked to open
        // the bundle.
        const fs::path contents = m_dir / "Nibs.plugin" / "Contents";
        fs::create_directories(contents / "Resources");
        std::ofstream(contents / "Info.json") << R"({"CFBundleIdentifier": "com.example.nibtest"})";
        CFStringRef path = CFStringCreateWithCString(nullptr, (m_dir / "Nibs.plugin").c_str(), kCFStringEncodingUTF8);
        CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
        m_bundle = CFBundleCreate(nullptr, url);
        CFRelease(url);
        CFRelease(path);
        ASSERT_NE(nullptr, m_bundle);
    }
    void TearDown() override
    {
        // Each open reference holds the bundle, so the references go first, then the windows with
        // the base fixture, then the bundle, and last the files.
        for (IBNibRef nib : m_nibs)
            DisposeNibReference(nib);
        PlatformWindowTest::TearDown();
        CFRelease(m_bundle);
        fs::remove_all(m_dir);
    }

    // A file of the same name is overwritten, which lets WindowFrom use "One" again for each
    // description.
    void WriteNib(const std::string& name, const std::string& json)
    {
        std::ofstream(m_dir / "Nibs.plugin" / "Contents" / "Resources" / (name + ".nib")) << json;
    }

    // The reference is looked at whatever the status was, so a failed open has to leave null
    // there. Whatever does come back is kept for TearDown.
    OSStatus Open(const std::string& name, IBNibRef* nib)
    {
        CFStringRef s = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
        const OSStatus status = CreateNibReferenceWithCFBundle(m_bundle, s, nib);
        CFRelease(s);
        if (*nib)
            m_nibs.push_back(*nib);
        return status;
    }

    // Windows go on the list the fixture inherits, which one test also counts. The pointer is read
    // even after a failure, so callers start it at null or rely on the call to write it.
    OSStatus Window(IBNibRef nib, const char* name, WindowRef* window)
    {
        CFStringRef s = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
        const OSStatus status = CreateWindowFromNib(nib, s, window);
        CFRelease(s);
        if (*window)
            m_windows.push_back(*window);
        return status;
    }

    // The window of a nib holding just that window description.
    OSStatus WindowFrom(const std::string& windowJson, WindowRef* window)
    {
        // The description is put into the "windows" list as it stands, so it must be one JSON
        // object, and it is looked up under the name "W".
        WriteNib("One", R"({"windows": [)" + windowJson + "]}");
        IBNibRef nib = nullptr;
        const OSStatus opened = Open("One", &nib);
        *window = nullptr;
        // The window is already null at this point, so a file that does not open cannot leave the
        // caller's old value behind.
        if (opened != noErr)
            return opened;
        return Window(nib, "W", window);
    }

    // Looks only for the signature "NOVA" and gives null if there is no such control. The dialog's
    // OK button has the signature "TEST" and cannot be found this way.
    ControlRef ByID(WindowRef window, SInt32 id)
    {
        const ControlID cid = {FOUR_CHAR_CODE("NOVA"), id};
        ControlRef control = nullptr;
        GetControlByID(window, &cid, &control);
        return control;
    }

    fs::path m_dir;
    CFBundleRef m_bundle = nullptr;
    // Only references made through Open are listed here. A test that calls
    // CreateNibReferenceWithCFBundle itself must dispose the result itself.
    std::vector<IBNibRef> m_nibs;
};

// Every kind the settings dialog uses, nested as it nests them.
const char* const kDialogNib = R"({
  "comment": "kinds and nesting of a settings dialog",
  "windows": [
    {"name": "Other", "bounds": {"left": 0, "top": 0, "width": 10, "height": 10}},
    {"name": "Dialog", "class": "movableModal", "attributes": ["standardHandler", "closeBox"],
     "bounds": {"left": 100, "top": 80, "width": 330, "height": 220}, "title": "Fractal Noise",
     "controls": [
       {"kind": "groupBox", "title": "Fractal", "id": {"signature": "NOVA", "id": 1},
        "bounds": {"left": 10, "top": 8, "width": 310, "height": 100},
        "children": [
          {"kind": "staticText", "text": "Evolution:", "font": {"size": 11, "just": "right"},
           "bounds": {"left": 8, "top": 26, "width": 80, "height": 16}},
          {"kind": "editText", "text": "0.0", "id": {"signature": "NOVA", "id": 100},
           "bounds": {"left": 94, "top": 24, "width": 60, "height": 20}, "getsFocusOnClick": true},
          {"kind": "littleArrows", "id": {"signature": "NOVA", "id": 101},
           "bounds": {"left": 156, "top": 22, "width": 13, "height": 24},
           "value": 5, "minimum": -10, "maximum": 10, "increment": 2},
          {"kind": "popup", "id": {"signature": "NOVA", "id": 112}, "command": 112,
           "bounds": {"left": 180, "top": 23, "width": 120, "height": 22},
           "items": ["Cloud", "Turbulence", "-", "Annual ring"]},
          {"kind": "editText", "text": "1", "id": {"signature": "NOVA", "id": 102},
           "bounds": {"left": 94, "top": 56, "width": 60, "height": 20}}
        ]},
       {"kind": "checkBox", "title": "Invert", "id": {"signature": "NOVA", "id": 113},
        "bounds": {"left": 10, "top": 116, "width": 100, "height": 18}, "value": 1},
       {"kind": "bevel", "title": "Seed", "id": {"signature": "NOVA", "id": 141},
        "bounds": {"left": 120, "top": 114, "width": 40, "height": 22}, "enabled": false},
       {"kind": "userPane", "id": {"signature": "NOVA", "id": 91}, "supportsFocus": true,
        "bounds": {"left": 170, "top": 114, "width": 150, "height": 60}},
       {"kind": "editText", "text": "100", "id": {"signature": "NOVA", "id": 116}, "visible": false,
        "bounds": {"left": 10, "top": 150, "width": 60, "height": 20}},
       {"kind": "push", "title": "OK", "command": "ok  ", "id": {"signature": "TEST", "id": 1},
        "bounds": {"left": 250, "top": 186, "width": 70, "height": 24}}
     ]}
  ],
  "menus": [{"name": "Types", "id": 130, "items": ["Cloud", "Ring"]}]
})";

// The record starts zeroed, so a control whose kind cannot be read compares as 0 and not as
// leftover memory.
OSType KindOf(ControlRef control)
{
    ControlKind kind{};
    GetControlKind(control, &kind);
    return kind.kind;
}

}  // namespace

TEST_F(NibTest, TheWindowAndItsControlsAreBuiltAsDescribed)
{
    WriteNib("DialogSettings", kDialogNib);
    IBNibRef nib = nullptr;
    ASSERT_EQ(noErr, Open("DialogSettings", &nib));
    WindowRef window = nullptr;
    ASSERT_EQ(noErr, Window(nib, "Dialog", &window));
    ASSERT_NE(nullptr, window);

    WindowClass windowClass = 0;
    GetWindowClass(window, &windowClass);
    EXPECT_EQ(kMovableModalWindowClass, windowClass);
    WindowAttributes attributes = 0;
    GetWindowAttributes(window, &attributes);
    // An exact comparison: the window gets the two attributes the nib lists and no others.
    EXPECT_EQ(kWindowStandardHandlerAttribute | kWindowCloseBoxAttribute, attributes);
    Rect bounds;
    GetWindowBounds(window, kWindowContentRgn, &bounds);
    // The nib gives a corner and a size, the window its edges: bottom is 80 + 220 = 300 and right
    // is 100 + 330 = 430.
    EXPECT_EQ((std::vector<SInt16>{80, 100, 300, 430}),
              (std::vector<SInt16>{bounds.top, bounds.left, bounds.bottom, bounds.right}));
    CFStringRef title = nullptr;
    CopyWindowTitleAsCFString(window, &title);
    EXPECT_EQ("Fractal Noise", Utf8(title));
    CFRelease(title);
    EXPECT_FALSE(IsWindowVisible(window)) << "the caller shows it";

    struct Expect {
        SInt32 id;
        OSType kind;
        Rect bounds;  // window-local: children are offset by their group's corner
        // The ID of the enclosing control, or 0 for the window's root control.
        SInt32 parent;
    };
    // Field 100, for example, sits at left 94, top 24 inside a group at left 10, top 8. In the
    // window that makes left 104 and top 32, and with a size of 60 by 20, right 164 and bottom 52.
    const Expect expected[] = {
        {1, kControlKindGroupBox, {8, 10, 108, 320}, 0},
        {100, kControlKindEditUnicodeText, {32, 104, 52, 164}, 1},
        {101, kControlKindLittleArrows, {30, 166, 54, 179}, 1},
        {112, kControlKindPopupButton, {31, 190, 53, 310}, 1},
        {102, kControlKindEditUnicodeText, {64, 104, 84, 164}, 1},
        {113, kControlKindCheckBox, {116, 10, 134, 110}, 0},
        {141, kControlKindBevelButton, {114, 120, 136, 160}, 0},
        {91, kControlKindUserPane, {114, 170, 174, 320}, 0},
        {116, kControlKindEditUnicodeText, {150, 10, 170, 70}, 0},
    };
    ControlRef root = nullptr;
    GetRootControl(window, &root);
    for (const Expect& e : expected) {
        ControlRef c = ByID(window, e.id);
        ASSERT_NE(nullptr, c) << e.id;
        EXPECT_EQ(e.kind, KindOf(c)) << e.id;
        Rect r;
        GetControlBounds(c, &r);
        EXPECT_EQ((std::vector<SInt16>{e.bounds.top, e.bounds.left, e.bounds.bottom, e.bounds.right}),
                  (std::vector<SInt16>{r.top, r.left, r.bottom, r.right}))
            << e.id;
        ControlRef parent = nullptr;
        GetSuperControl(c, &parent);
        // Nesting in the file must become nesting of the controls, not just an offset in their
        // bounds.
        EXPECT_EQ(e.parent ? ByID(window, e.parent) : root, parent) << e.id;
    }

    ControlRef arrows = ByID(window, 101);
    EXPECT_EQ(5, GetControl32BitValue(arrows));
    EXPECT_EQ(-10, GetControl32BitMinimum(arrows));
    EXPECT_EQ(10, GetControl32BitMaximum(arrows));

    ControlRef popup = ByID(window, 112);
    MenuRef menu = GetControlPopupMenuHandle(popup);
    ASSERT_EQ(4, CountMenuItems(menu));
    MenuItemAttributes itemAttributes = 0;
    // Item 3 is the lone dash. Appended without ignore-meta it would be a separator.
    GetMenuItemAttributes(menu, 3, &itemAttributes);
    EXPECT_EQ(0u, itemAttributes & kMenuItemAttrSeparator) << "nib items are literal text";
    // The nib gives the popup no value, so it starts on its first item; its maximum follows from
    // the number of items.
    EXPECT_EQ(1, GetControl32BitValue(popup));
    EXPECT_EQ(4, GetControl32BitMaximum(popup));
    // This command is written as a number in the nib, while the OK button's is written as four
    // characters. Both forms end up as a 32-bit command.
    UInt32 command = 0;
    GetControlCommandID(popup, &command);
    EXPECT_EQ(112u, command);

    EXPECT_EQ(1, GetControl32BitValue(ByID(window, 113)));
    EXPECT_FALSE(IsControlEnabled(ByID(window, 141)));
    EXPECT_FALSE(IsControlVisible(ByID(window, 116)));

    // The group box also has the number 1, so only the signature keeps the two controls apart.
    const ControlID okID = {FOUR_CHAR_CODE("TEST"), 1};
    ControlRef ok = nullptr;
    ASSERT_EQ(noErr, GetControlByID(window, &okID, &ok));
    GetControlCommandID(ok, &command);
    EXPECT_EQ(kHICommandOK, command) << "four characters name a command";
    EXPECT_EQ(kControlKindPushButton, KindOf(ok));

    ControlFontStyleRec style{};
    Size size = 0;
    ControlRef label = nullptr;
    // The label has no ID in the nib, so it is reached by its place: the first child of the group
    // box, counted from 1.
    GetIndexedSubControl(ByID(window, 1), 1, &label);
    ASSERT_EQ(noErr, GetControlData(label, 0, kControlFontStyleTag, sizeof(style), &style, &size));
    // The nib names only a size and a justification. Just those two flags may be set, or the other
    // fields of the record would count as given too.
    EXPECT_EQ(kControlUseSizeMask | kControlUseJustMask, style.flags);
    EXPECT_EQ(11, style.size);
    EXPECT_EQ(teFlushRight, style.just);

    ShowWindow(window);
    // Lets pending events, drawing among them, be handled before the picture is taken; a timeout
    // of 0 means no waiting.
    RunCurrentEventLoop(0);
    EXPECT_TRUE(headless::WritePNG(window, PicturePath("nib-window.png")));
}

TEST_F(NibTest, ControlsAreClickedAndFocusedAsTheirFeaturesSay)
{
    WriteNib("DialogSettings", kDialogNib);
    IBNibRef nib = nullptr;
    ASSERT_EQ(noErr, Open("DialogSettings", &nib));
    WindowRef window = nullptr;
    ASSERT_EQ(noErr, Window(nib, "Dialog", &window));
    ShowWindow(window);
    RunCurrentEventLoop(0);

    // The check box toggles by itself: auto-toggle is a check box's default.
    headless::Click(window, CentreOf(ByID(window, 113)));
    RunCurrentEventLoop(0);
    EXPECT_EQ(0, GetControl32BitValue(ByID(window, 113)));

    // The first field gets the focus from a click; Tab then follows the
    // order of the file, the hidden field left out.
    headless::Click(window, CentreOf(ByID(window, 100)));
    RunCurrentEventLoop(0);
    std::vector<ControlRef> order;
    // The focus is noted before Tab is pressed, so the first entry is the result of the click and
    // the fourth shows the round starting again.
    for (int i = 0; i < 4; ++i) {
        ControlRef focus = nullptr;
        GetKeyboardFocus(window, &focus);
        order.push_back(focus);
        headless::KeyDown(window, '\t');
        RunCurrentEventLoop(0);
    }
    // User pane 91 is in the round because the nib gives it supportsFocus. The arrows, the popup,
    // the check box and the buttons are passed over.
    EXPECT_EQ((std::vector<ControlRef>{ByID(window, 100), ByID(window, 102), ByID(window, 91), ByID(window, 100)}),
              order);
}

TEST_F(NibTest, AFocusNamedInTheNibIsTakenAtCreation)
{
    // The second field is the one named, so a focus that simply went to the first field would
    // fail. The window is not shown and no event loop runs, so the focus must be set while the
    // window is being built.
    WindowRef window = nullptr;
    ASSERT_EQ(noErr, WindowFrom(R"({"name": "W", "bounds": {"left": 0, "top": 0, "width": 200, "height": 100},
        "focus": {"signature": "NOVA", "id": 6},
        "controls": [
          {"kind": "editText", "id": {"signature": "NOVA", "id": 5}, "bounds": {"left": 4, "top": 4, "width": 50, "height": 20}},
          {"kind": "editText", "id": {"signature": "NOVA", "id": 6}, "bounds": {"left": 4, "top": 30, "width": 50, "height": 20}}
        ]})",
                                &window));
    ControlRef focus = nullptr;
    GetKeyboardFocus(window, &focus);
    EXPECT_EQ(ByID(window, 6), focus);
}

TEST_F(NibTest, OpeningFailsWithAStatusAndNoReference)
{
    // Three ways not to be a nib: JSON that breaks off, good JSON with a list at the top, and a
    // file with nothing in it.
    WriteNib("NotJson", "{ \"windows\": [ ");
    WriteNib("List", "[1, 2]");
    WriteNib("Empty", "");
    struct Case {
        const char* what;
        CFBundleRef bundle;
        CFStringRef name;
        OSStatus status;
    };
    const Case cases[] = {
        {"no such file", m_bundle, CFSTR("Missing"), kIBCarbonRuntimeCantFindNibFile},
        {"no bundle", nullptr, CFSTR("NotJson"), kIBCarbonRuntimeCantFindNibFile},
        {"no name", m_bundle, nullptr, paramErr},
        {"not JSON", m_bundle, CFSTR("NotJson"), kNibFormatErr},
        {"an empty file", m_bundle, CFSTR("Empty"), kNibFormatErr},
        {"JSON that is not an object", m_bundle, CFSTR("List"), kNibFormatErr},
    };
    for (const Case& c : cases) {
        // Any value other than null will do here. It shows that a failed call clears the output.
        IBNibRef nib = reinterpret_cast<IBNibRef>(this);
        EXPECT_EQ(c.status, CreateNibReferenceWithCFBundle(c.bundle, c.name, &nib)) << c.what;
        EXPECT_EQ(nullptr, nib) << c.what;
    }
    EXPECT_EQ(paramErr, CreateNibReferenceWithCFBundle(m_bundle, CFSTR("List"), nullptr));
}

TEST_F(NibTest, MalformedWindowsCreateNothing)
{
    // Each description differs from a good one in one fault.
    const std::string b = R"("bounds": {"left": 0, "top": 0, "width": 100, "height": 50})";
    // The shared bounds are kept apart for the window and for its controls, so a case can leave
    // out or spoil one of them alone.
    const std::string cb = R"("bounds": {"left": 1, "top": 1, "width": 20, "height": 20})";
    struct Case {
        const char* what;
        std::string window;
        OSStatus status;
    };
    // Coordinates have 16 bits, up to 32767. A left of 32000 and a width of 1000 make 33000, so
    // that window is refused. In the last case the group ends at 32700 and fits, but its child
    // ends at 32000 + 700 + 100 = 32800, so the limit has to be checked in window coordinates and
    // not within the parent. The value 4294967296 is one more than 32 bits can hold. The child
    // deep down lacks bounds, which shows that the check reaches every level.
    const Case cases[] = {
        {"good", R"({"name": "W", )" + b + R"(, "controls": [{"kind": "push", )" + cb + "}]}", noErr},
        {"no bounds", R"({"name": "W"})", kNibFormatErr},
        {"negative width", R"({"name": "W", "bounds": {"left": 0, "top": 0, "width": -1, "height": 5}})",
         kNibFormatErr},
        {"bounds off the coordinates",
         R"({"name": "W", "bounds": {"left": 32000, "top": 0, "width": 1000, "height": 5}})", kNibFormatErr},
        {"bounds as a list", R"({"name": "W", "bounds": [0, 0, 10, 10]})", kNibFormatErr},
        {"a bounds key misspelt", R"({"name": "W", "bounds": {"left": 0, "top": 0, "widht": 1, "height": 5}})",
         kNibFormatErr},
        {"unknown class", R"({"name": "W", "class": "sheet", )" + b + "}", kNibFormatErr},
        {"unknown attribute", R"({"name": "W", "attributes": ["resizable"], )" + b + "}", kNibFormatErr},
        {"unknown window key", R"({"name": "W", "colour": 3, )" + b + "}", kNibFormatErr},
        {"controls not a list", R"({"name": "W", )" + b + R"(, "controls": {}})", kNibFormatErr},
        {"unknown kind", R"({"name": "W", )" + b + R"(, "controls": [{"kind": "slider", )" + cb + "}]}",
         kNibFormatErr},
        {"no kind", R"({"name": "W", )" + b + R"(, "controls": [{)" + cb + "}]}", kNibFormatErr},
        {"a key of another kind", R"({"name": "W", )" + b + R"(, "controls": [{"kind": "push", "items": [], )" + cb +
                                      "}]}",
         kNibFormatErr},
        {"value not an integer", R"({"name": "W", )" + b + R"(, "controls": [{"kind": "push", "value": 1.5, )" + cb +
                                     "}]}",
         kNibFormatErr},
        {"value beyond 32 bits",
         R"({"name": "W", )" + b + R"(, "controls": [{"kind": "push", "value": 4294967296, )" + cb + "}]}",
         kNibFormatErr},
        {"signature of three characters",
         R"({"name": "W", )" + b + R"(, "controls": [{"kind": "push", "id": {"signature": "NOV", "id": 1}, )" + cb +
             "}]}",
         kNibFormatErr},
        {"command of five characters",
         R"({"name": "W", )" + b + R"(, "controls": [{"kind": "push", "command": "okay!", )" + cb + "}]}",
         kNibFormatErr},
        {"children of a push button",
         R"({"name": "W", )" + b + R"(, "controls": [{"kind": "push", "children": [], )" + cb + "}]}", kNibFormatErr},
        {"a bad child deep down",
         R"({"name": "W", )" + b + R"(, "controls": [{"kind": "groupBox", )" + cb +
             R"(, "children": [{"kind": "userPane", )" + cb + R"(, "children": [{"kind": "push"}]}]}]})",
         kNibFormatErr},
        {"two controls with one ID",
         R"({"name": "W", )" + b + R"(, "controls": [{"kind": "push", "id": {"signature": "NOVA", "id": 7}, )" + cb +
             R"(}, {"kind": "staticText", "id": {"signature": "NOVA", "id": 7}, )" + cb + "}]}",
         kNibFormatErr},
        {"a focus no control has",
         R"({"name": "W", "focus": {"signature": "NOVA", "id": 3}, )" + b + "}", kNibFormatErr},
        {"unknown font style",
         R"({"name": "W", )" + b + R"(, "controls": [{"kind": "staticText", "font": {"style": ["heavy"]}, )" + cb +
             "}]}",
         kNibFormatErr},
        {"a child leaving the coordinates",
         R"({"name": "W", )" + b +
             R"(, "controls": [{"kind": "groupBox", "bounds": {"left": 32000, "top": 0, "width": 700, "height": 9}, "children": [{"kind": "push", "bounds": {"left": 700, "top": 0, "width": 100, "height": 9}}]}]})",
         kNibFormatErr},
    };
    // Window adds each window it gets to this list, so the growth of the list counts the windows
    // made by the whole table.
    const size_t windowsBefore = m_windows.size();
    for (const Case& c : cases) {
        // WindowFrom must replace this value in any case, with null or with the new window.
        WindowRef window = reinterpret_cast<WindowRef>(this);
        EXPECT_EQ(c.status, WindowFrom(c.window, &window)) << c.what;
        // Status and window have to agree: a fault leaves no window, and success leaves one.
        EXPECT_EQ(c.status == noErr, window != nullptr) << c.what;
    }
    EXPECT_EQ(windowsBefore + 1, m_windows.size()) << "only the good description made a window";
}

TEST_F(NibTest, NamesThatAreMissingOrOfAnotherKind)
{
    WriteNib("DialogSettings", kDialogNib);
    WriteNib("BadSections", R"({"windows": {"name": "W"}})");
    WriteNib("Extra", R"({"windows": [], "toolbars": []})");
    IBNibRef nib = nullptr;
    ASSERT_EQ(noErr, Open("DialogSettings", &nib));
    WindowRef window = nullptr;
    MenuRef menu = nullptr;
    // A name found nowhere and a name that belongs to something else are different errors. "Types"
    // exists in this nib, but as a menu.
    EXPECT_EQ(kIBCarbonRuntimeCantFindObject, Window(nib, "Dialogue", &window));
    EXPECT_EQ(kIBCarbonRuntimeObjectNotOfRequestedType, Window(nib, "Types", &window));
    EXPECT_EQ(nullptr, window);
    // The same the other way round: "Dialog" is a window, and "Sizes" is in neither list.
    EXPECT_EQ(kIBCarbonRuntimeObjectNotOfRequestedType, CreateMenuFromNib(nib, CFSTR("Dialog"), &menu));
    EXPECT_EQ(kIBCarbonRuntimeCantFindObject, CreateMenuFromNib(nib, CFSTR("Sizes"), &menu));
    EXPECT_EQ(nullptr, menu);
    EXPECT_EQ(paramErr, CreateWindowFromNib(nib, nullptr, &window));
    EXPECT_EQ(paramErr, CreateWindowFromNib(nib, CFSTR("Dialog"), nullptr));

    // The menu belongs to the caller, who disposes it below. Its ID of 130 comes from the nib.
    ASSERT_EQ(noErr, CreateMenuFromNib(nib, CFSTR("Types"), &menu));
    EXPECT_EQ(130, GetMenuID(menu));
    EXPECT_EQ(2, CountMenuItems(menu));
    DisposeMenu(menu);

    // Opening asks only for a JSON object; the sections inside are judged when something is looked
    // up. Here "windows" is an object instead of a list, and "toolbars" is no known section. The
    // second file has no window "W" either, but the format error takes precedence over a name not
    // found.
    for (const char* name : {"BadSections", "Extra"}) {
        IBNibRef bad = nullptr;
        ASSERT_EQ(noErr, Open(name, &bad)) << name << ": valid JSON opens";
        EXPECT_EQ(kNibFormatErr, Window(bad, "W", &window)) << name;
    }
}

TEST_F(NibTest, TheReferenceHoldsItsBundleAndItsWindowsOutliveIt)
{
    WriteNib("DialogSettings", kDialogNib);
    // Compared as a difference, since the count itself depends on who else holds the bundle.
    const CFIndex before = CFGetRetainCount(m_bundle);
    IBNibRef nib = nullptr;
    // Called directly and not through Open, because the test disposes this reference itself and
    // TearDown must not have it on its list.
    ASSERT_EQ(noErr, CreateNibReferenceWithCFBundle(m_bundle, CFSTR("DialogSettings"), &nib));
    EXPECT_EQ(before + 1, CFGetRetainCount(m_bundle));
    WindowRef window = nullptr;
    ASSERT_EQ(noErr, CreateWindowFromNib(nib, CFSTR("Dialog"), &window));
    // The window was also made directly, so it is handed to the fixture here to be disposed with
    // the others.
    m_windows.push_back(window);
    DisposeNibReference(nib);
    // Disposing the reference gives back exactly the one hold it took on the bundle.
    EXPECT_EQ(before, CFGetRetainCount(m_bundle));
    EXPECT_TRUE(IsValidWindowPtr(window));
    // The controls must survive too, here the popup whose items came from the nib.
    EXPECT_NE(nullptr, ByID(window, 112));
    WindowRef again = nullptr;
    EXPECT_EQ(paramErr, CreateWindowFromNib(nib, CFSTR("Dialog"), &again)) << "a disposed reference is refused";
    DisposeNibReference(nib);  // a second time does nothing
}
