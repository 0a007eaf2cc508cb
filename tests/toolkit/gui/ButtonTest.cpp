// Popup buttons, check boxes and bevel buttons through raw input on the
// headless backend: choosing and marking items, the coupled field, spin
// repeat, the press-and-hold trigger, glyph and swatch content, and the
// colour picker answered and cancelled.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "HeadlessInput.h"
#include "PlatformWindowTest.h"
#include "TestBundle.h"
#include "tqxBevelButton.h"
#include "tqxCheckBox.h"
#include "tqxEditText.h"
#include "tqxPopupButton.h"
#include "tqxSavers.h"

namespace {

// Every command the window receives: command ID, notify code, time.
struct Command {
    UInt32 id;
    SInt32 notify;
    EventTime time;
};

// Gives each test a window and a record of the commands that reach it. NewPopup, NewField and
// NewBevel create a control and attach it to the matching wrapper member, so a wrapper refers to
// the control made last.
class ButtonTest : public PlatformWindowTest {
protected:
    void SetUp() override
    {
        PlatformWindowTest::SetUp();
        m_window = NewWindow(320, 200);
        Listen(GetWindowEventTarget(m_window), {{kEventClassCommand, kEventCommandProcess}}, NoteCommand, this);
    }

    // The event system calls this as a plain function, so the fixture travels in the user data
    // pointer. The time is taken on arrival, which lets the spin tests compare steps with the
    // times of the scripted input.
    static OSStatus NoteCommand(EventHandlerCallRef, EventRef event, void* data)
    {
        TQXCarbonEvent command(event, true);
        Command c{};
        command.GetCommandParameter(&c.id, &c.notify, nullptr, nullptr);
        c.time = GetCurrentEventTime();
        static_cast<ButtonTest*>(data)->m_commands.push_back(c);
        // Reporting success marks the command as handled, so it is passed no further.
        return noErr;
    }

    // A control with ID ('NOVA', id) and no command, as a nib makes them.
    ControlRef Identify(ControlRef control, SInt32 id)
    {
        // The tests expect commands to carry this ID, for example 112 for the popup made with ID
        // 112.
        const ControlID cid = {kTQXSignature, id};
        SetControlID(control, &cid);
        return control;
    }

    ControlRef NewPopup(SInt32 id, std::vector<const char*> items, SInt16 menuID = 200)
    {
        // Rect lists top, left, bottom, right: this popup is 140 wide and 22 high.
        Rect bounds = {20, 20, 42, 160};
        ControlRef control = nullptr;
        // A fatal assertion needs a function that returns nothing, so a helper that returns the
        // control uses EXPECT.
        EXPECT_EQ(noErr, CreatePopupButtonControl(m_window, &bounds, nullptr, menuID, false, 0, 0, 0, &control));
        m_popup.Attach(Identify(control, id));
        for (const char* text : items) {
            CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
            // Ignoring meta characters keeps punctuation in an item's text from being read as menu
            // formatting.
            m_popup.AppendMenuItemText(s, kMenuItemAttrIgnoreMeta, 0, nullptr);
            CFRelease(s);
        }
        return control;
    }

    ControlRef NewField(SInt32 id, const char* text)
    {
        Rect bounds = {60, 20, 82, 100};
        ControlRef control = nullptr;
        EXPECT_EQ(noErr, CreateEditUnicodeTextControl(m_window, &bounds, nullptr, false, nullptr, &control));
        m_field.Attach(Identify(control, id));
        m_field.SetText(text);
        return control;
    }

    ControlRef NewBevel(SInt32 id, Rect bounds = Rect{100, 20, 124, 68})
    {
        ControlRef control = nullptr;
        EXPECT_EQ(noErr, CreateBevelButtonControl(m_window, &bounds, nullptr, 0, 0, nullptr, 0, 0, 0, &control));
        m_bevel.Attach(Identify(control, id));
        return control;
    }

    // Presses the popup; once its menu is open `act` runs (and queues what
    // the user does next).
    void PressPopupAndThen(std::function<void()> act)
    {
        // Tracking an open menu does not return until the user is done, so the next input cannot
        // simply follow the press. It is handed over as a callback that runs while the menu is
        // showing. The first argument is false for a menu and true in the colour picker test.
        EXPECT_TRUE(input::WhenShown(
            false,
            [&] {
                headless::MouseDown(m_window, CentreOf(m_popup));
                // A zero timeout handles what is ready and returns without waiting; the mouse
                // input queued before it has no effect until then.
                RunCurrentEventLoop(0);
            },
            act));
    }

    // The marks of the popup's items, 1 for checked.
    std::vector<int> Marks() const
    {
        std::vector<int> marks;
        // Menu items are numbered from 1, so the first entry of the result belongs to item 1.
        for (MenuItemIndex i = 1; i <= m_popup.CountMenuItems(); ++i) {
            // Starting from noMark makes an item whose mark cannot be read count as unmarked.
            CharParameter mark = noMark;
            GetItemMark(m_popup.GetMenuHandle(), i, &mark);
            marks.push_back(mark == checkMark);
        }
        return marks;
    }

    // Keeps the order of arrival, which the spin tests rely on when they compare times one by one.
    std::vector<Command> CommandsWith(UInt32 id) const
    {
        std::vector<Command> out;
        for (const Command& c : m_commands)
            if (c.id == id)
                out.push_back(c);
        return out;
    }

    WindowRef m_window = nullptr;
    std::vector<Command> m_commands;
    // The wrappers start without a control; the New helpers attach one.
    TQXPopupButton m_popup{nullptr};
    TQXEditText m_field{nullptr};
    TQXBevelButton m_bevel{nullptr};
};

TEST_F(ButtonTest, ChoosingItemThreeSetsValueThreeAndSendsOneCommand)
{
    NewPopup(112, {"Cloud", "Turbulence", "Ring", "Annual Ring"});
    // SetCurSel and GetCurSel count from 0 while the control's value counts from 1, so choosing
    // item 3 gives value 3 and selection 2.
    m_popup.SetCurSel(0);
    PressPopupAndThen([] { input::ChooseMenuItem(3); });
    EXPECT_EQ(m_popup.GetValue(), 3);
    EXPECT_EQ(m_popup.GetCurSel(), 2);
    ASSERT_EQ(m_commands.size(), 1u);
    EXPECT_EQ(m_commands[0].id, 112u);
}

TEST_F(ButtonTest, TheItemEqualToTheFieldIsMarkedWhenTheMenuOpens)
{
    struct Case {
        SInt32 fieldKind;  // TQXEditText kinds; 0 is plain text
        const char* fieldText;
        std::vector<const char*> items;
        Boolean nonCheckMark;
        std::vector<int> marks;
        SInt32 value;  // the popup's value while open
    };
    // Numeric fields match by value, so "50.0" finds the item "50", while text must match exactly,
    // so "ring" does not find "Ring". Without a match the marks are cleared and the value stays at
    // 1, as set by SetCurSel(0). The last case has a match, but the nonCheckMark flag suppresses
    // both the mark and the selection.
    const Case cases[] = {
        {TQXEditText::kTypeDoubleSigned, "50.0", {"25", "50", "100"}, false, {0, 1, 0}, 2},
        {TQXEditText::kTypeDoubleSigned, "60.0", {"25", "50", "100"}, false, {0, 0, 0}, 1},
        {TQXEditText::kTypeIntUnsigned, "100", {"25", "50", "100"}, false, {0, 0, 1}, 3},
        {TQXEditText::kTypeText, "Ring", {"Cloud", "Ring"}, false, {0, 1}, 2},
        {TQXEditText::kTypeText, "ring", {"Cloud", "Ring"}, false, {0, 0}, 1},
        {TQXEditText::kTypeDoubleSigned, "50.0", {"25", "50", "100"}, true, {0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        NewPopup(115, c.items);
        m_popup.SetCurSel(0);
        m_popup.CheckAllMenu(true);  // stale marks from before
        NewField(116, c.fieldText);
        if (c.fieldKind == TQXEditText::kTypeDoubleSigned)
            m_field.SetType(true, 1000, 0, 0, false, static_cast<CFStringRef>(nullptr));
        else if (c.fieldKind == TQXEditText::kTypeIntUnsigned)
            m_field.SetType(false, 1000, 0, 0, false, static_cast<CFStringRef>(nullptr));
        else
            m_field.SetType(c.fieldKind, false);
        // Set again once the type is in place, so the case's text stands whatever the type change
        // did to the field.
        m_field.SetText(c.fieldText);
        m_popup.SetEditControl(&m_field, c.nonCheckMark, false);
        std::vector<int> marks;
        SInt32 value = 0;
        PressPopupAndThen([&] {
            // Marks and value are read while the menu is open, since the coupling acts at opening.
            marks = Marks();
            value = m_popup.GetValue();
            // The release must be queued from inside the callback, or the tracking would have
            // nothing to end it. Point lists v before h, so this is row 190, column 300.
            headless::MouseUp(m_window, Point{190, 300});  // released far off: no choice
        });
        EXPECT_EQ(marks, c.marks) << c.fieldText;
        EXPECT_EQ(value, c.value) << c.fieldText;
        // The next case makes controls with the same IDs in the same window, so these have to go
        // first.
        DisposeControl(m_popup.GetControlRef());
        DisposeControl(m_field.GetControlRef());
    }
}

TEST_F(ButtonTest, AChosenItemIsWrittenIntoTheCoupledField)
{
    struct Case {
        bool isDouble;
        Boolean sendNotify;
        const char* shown;  // the field's own format applies
    };
    // The item is "100" both times; a field of doubles shows it as "100.0" and an integer field as
    // "100".
    const Case cases[] = {{true, false, "100.0"}, {false, true, "100"}};
    for (const Case& c : cases) {
        // Clears the commands of the previous case, which used the same two IDs.
        m_commands.clear();
        NewPopup(115, {"25", "50", "100"});
        NewField(116, "25");
        m_field.SetType(c.isDouble, 1000, 0, 0, false, static_cast<CFStringRef>(nullptr));
        m_popup.SetEditControl(&m_field, false, c.sendNotify);
        PressPopupAndThen([] { input::ChooseMenuItem(3); });
        TQXString text;
        ASSERT_TRUE(m_field.GetText(text, true));
        EXPECT_EQ(Utf8(text), c.shown);
        // The popup's own command, and with the notify flag the field's
        // change as if typed.
        EXPECT_EQ(CommandsWith(115).size(), 1u);
        const std::vector<Command> fieldCommands = CommandsWith(116);
        // Without the notify flag the field's text changes silently.
        ASSERT_EQ(fieldCommands.size(), c.sendNotify ? 1u : 0u);
        if (c.sendNotify)
            EXPECT_EQ(fieldCommands[0].notify, TQXEditText::kNotifyChanged);
        DisposeControl(m_popup.GetControlRef());
        DisposeControl(m_field.GetControlRef());
    }
}

TEST_F(ButtonTest, SelectionAndItemsKeepTheRange)
{
    NewPopup(112, {"a", "b", "c", "d"});
    // The maximum follows the number of items; the deletions below must lower it as well.
    EXPECT_EQ(m_popup.GetMaximum(), 4);
    struct Case {
        SInt32 index;
        SInt32 kept;
    };
    // The platform keeps the value within 0..4.
    for (const Case& c : {Case{2, 2}, Case{-1, -1}, Case{-5, -1}, Case{10, 3}}) {
        // SetCurSel returns the selection actually kept. Index 10 asks for value 11, which is held
        // at 4, so 3 comes back; index -5 asks for -4, held at 0, which reads as -1, no selection.
        EXPECT_EQ(m_popup.SetCurSel(c.index), c.kept) << c.index;
        EXPECT_EQ(m_popup.GetValue(), c.kept + 1);
    }
    TQXString text;
    EXPECT_EQ(m_popup.GetMenuItemText(2, text), noErr);
    EXPECT_EQ(Utf8(text), "b");
    // Item 9 does not exist: the call reports an error and leaves the text from the previous call
    // in place.
    EXPECT_NE(m_popup.GetMenuItemText(9, text), noErr);
    EXPECT_EQ(Utf8(text), "b");
    m_popup.DeleteMenuItems(1, 2);
    EXPECT_EQ(m_popup.GetMaximum(), 2);
    m_popup.ResetContent();
    EXPECT_EQ(m_popup.CountMenuItems(), 0);
    EXPECT_EQ(m_popup.GetMaximum(), 0);
}

TEST_F(ButtonTest, MarksAreSetAndClearedInSubmenusToo)
{
    NewPopup(112, {"a", "b", "c"});
    MenuRef sub = nullptr;
    // The submenu needs an ID of its own, distinct from the popup's 200.
    ASSERT_EQ(CreateNewMenu(201, 0, &sub), noErr);
    for (const char* text : {"x", "y"}) {
        CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
        AppendMenuItemTextWithCFString(sub, s, 0, 0, nullptr);
        CFRelease(s);
    }
    SetMenuItemHierarchicalMenu(m_popup.GetMenuHandle(), 2, sub);
    auto mark = [](MenuRef menu, MenuItemIndex item) {
        CharParameter m = noMark;
        GetItemMark(menu, item, &m);
        return m == checkMark;
    };
    EXPECT_EQ(m_popup.CheckAllMenu(true), noErr);
    EXPECT_TRUE(mark(m_popup.GetMenuHandle(), 1));
    EXPECT_FALSE(mark(m_popup.GetMenuHandle(), 2)) << "an item with a submenu passes the mark on";
    EXPECT_TRUE(mark(sub, 1));
    EXPECT_TRUE(mark(sub, 2));
    EXPECT_EQ(m_popup.CheckAllMenu(false), noErr);
    // Item 2 is left out because it carries the submenu and was not marked in the first place.
    for (MenuItemIndex i : {1, 3})
        EXPECT_FALSE(mark(m_popup.GetMenuHandle(), i));
    EXPECT_FALSE(mark(sub, 1));
    EXPECT_FALSE(mark(sub, 2));
    // Gives back the reference from CreateNewMenu, after the last look at the submenu's marks.
    ReleaseMenu(sub);

    TQXPopupButton menuless(nullptr);
    Rect bounds = {150, 20, 172, 160};
    ControlRef control = nullptr;
    // A popup created with no menu ID has no menu to walk, and CheckAllMenu must report that as
    // paramErr.
    ASSERT_EQ(noErr, CreatePopupButtonControl(m_window, &bounds, nullptr, kControlPopupButtonNoMenuID, false, 0, 0, 0,
                                              &control));
    menuless.Attach(control);
    EXPECT_EQ(menuless.CheckAllMenu(false), paramErr);
}

TEST_F(ButtonTest, CheckBoxClicksToggleItsValue)
{
    TQXCheckBox box(nullptr);
    const Rect bounds = {20, 200, 38, 300};
    ASSERT_EQ(box.Create(m_window, &bounds, CFSTR("Invert"), 0, true), noErr);
    EXPECT_FALSE(box.GetCheck());
    // The click is just queued here; the box toggles when the event loop runs.
    headless::Click(m_window, CentreOf(box.GetControlRef()));
    RunCurrentEventLoop(0);
    EXPECT_TRUE(box.GetCheck());
    box.SetCheck(false);
    EXPECT_EQ(box.GetValue(), 0);
    box.SetCheck(true);
    EXPECT_EQ(box.GetValue(), 1);
}

TEST_F(ButtonTest, SpinButtonRepeatsWhileHeldFasterAndFaster)
{
    // Steps at the press, after 0.5 s, then after 0.23, 0.21, ... s; a quick
    // click gives one step.
    struct Case {
        EventTime release;
        std::vector<EventTime> steps;
    };
    // The gaps shrink by 0.02 s: 0.5 + 0.23 = 0.73, + 0.21 = 0.94, + 0.19 = 1.13, + 0.17 = 1.30, +
    // 0.15 = 1.45. A release at 1.0 comes before the step at 1.13, and one at 1.5 before the step
    // at 1.58, so those steps are not sent.
    const Case cases[] = {
        {0.1, {0.0}},
        {1.0, {0.0, 0.5, 0.73, 0.94}},
        {1.5, {0.0, 0.5, 0.73, 0.94, 1.13, 1.30, 1.45}},
    };
    ControlRef button = NewBevel(141);
    m_bevel.SetType(TQXBevelButton::kTypeSpin);
    const Point centre = CentreOf(button);
    for (const Case& c : cases) {
        m_commands.clear();
        // Each case starts again at time 0.0, which would otherwise lie before the release of the
        // previous case.
        headless::Reset();
        headless::MouseDown(m_window, centre, 0, 0.0);
        // The whole gesture is queued before the loop runs, so the time stamps alone decide how
        // many steps fit between press and release.
        headless::MouseUp(m_window, centre, 0, c.release);
        RunCurrentEventLoop(0);
        std::vector<EventTime> steps;
        std::vector<EventTime> releases;
        // Whatever is not a spin step is counted as a release, so a stray command of another kind
        // makes the size check below fail.
        for (const Command& command : CommandsWith(141))
            (command.notify == TQXBevelButton::kNotifySpinStep ? steps : releases).push_back(command.time);
        ASSERT_EQ(steps.size(), c.steps.size()) << "released at " << c.release;
        for (size_t i = 0; i < steps.size(); ++i)
            EXPECT_NEAR(steps[i], c.steps[i], 1e-9) << i;
        ASSERT_EQ(releases.size(), 1u);
        EXPECT_NEAR(releases[0], c.release, 1e-9);
        // Nothing else: the platform reports no hit of its own.
        EXPECT_EQ(CommandsWith(141).size(), c.steps.size() + 1);
        // The button must not stay highlighted once it is let go.
        EXPECT_EQ(GetControlHilite(button), kControlNoPart);
    }
}

TEST_F(ButtonTest, SpinButtonDraggedOffPausesAndResumesWithTheShorterInterval)
{
    ControlRef button = NewBevel(141);
    m_bevel.SetType(TQXBevelButton::kTypeSpin);
    const Point centre = CentreOf(button);
    headless::MouseDown(m_window, centre, 0, 0.0);
    // Row 10, column 300 lies outside the button. The pointer leaves at 0.6, so the step due at
    // 0.73 is not sent.
    headless::MouseMove(m_window, Point{10, 300}, 0, 0.6);
    headless::MouseMove(m_window, centre, 0, 1.0);
    headless::MouseUp(m_window, centre, 0, 1.5);
    RunCurrentEventLoop(0);
    // 0 and 0.5 before leaving; back at 1.0 the interval left off at 0.23,
    // so 1.23, then 1.44.
    std::vector<EventTime> steps;
    for (const Command& command : CommandsWith(141))
        if (command.notify == TQXBevelButton::kNotifySpinStep)
            steps.push_back(command.time);
    // After 1.44 the next gap is 0.19, and 1.63 lies beyond the release at 1.5.
    const std::vector<EventTime> expected = {0.0, 0.5, 1.23, 1.44};
    ASSERT_EQ(steps.size(), expected.size());
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_NEAR(steps[i], expected[i], 1e-9) << i;
}

// Records how the trigger showed it.
class SliderProbe : public TQXPopupSlider {
public:
    // Opens no window and reports success; the caller's choice between hold and click is all that
    // is recorded.
    OSStatus Create(WindowRef parent, Boolean fHold) override
    {
        shown.push_back(fHold ? "hold" : "click");
        this->parent = parent;
        return noErr;
    }
    // A list and not a single value, so being shown twice would be noticed.
    std::vector<std::string> shown;
    WindowRef parent = nullptr;
};

TEST_F(ButtonTest, PressAndHoldTellsAHoldFromAClick)
{
    struct Case {
        EventTime release;
        std::vector<std::string> shown;
    };
    // A press of 0.2 s counts as a click and one of 0.8 s as a hold, so the limit lies between the
    // two.
    const Case cases[] = {{0.2, {"click"}}, {0.8, {"hold"}}};
    ControlRef button = NewBevel(150);
    for (const Case& c : cases) {
        // A new probe for each case starts with an empty record.
        SliderProbe slider;
        m_bevel.SetPopupSlider(&slider);
        m_commands.clear();
        headless::Reset();
        headless::MouseDown(m_window, CentreOf(button), 0, 0.0);
        headless::MouseUp(m_window, CentreOf(button), 0, c.release);
        RunCurrentEventLoop(0);
        EXPECT_EQ(slider.shown, c.shown) << c.release;
        EXPECT_EQ(slider.parent, m_window);
        EXPECT_TRUE(m_commands.empty()) << "the slider is the only outcome";
    }
}

// The content picture of the bevel drawn into a 16 x 16 world; 0xAARRGGBB.
std::vector<UInt32> DrawContent(ControlRef button, Rect frame = Rect{0, 0, 16, 16})
{
    ControlButtonContentInfo content{};
    GetBevelButtonContentInfo(button, &content);
    std::vector<UInt32> pixels;
    // Other kinds of content give an empty result, which callers catch by checking the size before
    // they index.
    if (content.contentType != kControlContentPictHandle)
        return pixels;
    GWorldPtr world = nullptr;
    NewGWorld(&world, 32, &frame, nullptr, nullptr, 0);
    {
        // DrawPicture draws into the current port, so the world is made current for this block and
        // the former port returns at its end.
        TQXGWorldSaver saver(world, nullptr);
        DrawPicture(content.u.picture, &frame);
    }
    PixMapHandle map = GetGWorldPixMap(world);
    for (SInt16 y = 0; y < frame.bottom; ++y)
        for (SInt16 x = 0; x < frame.right; ++x)
            pixels.push_back(reinterpret_cast<const UInt32*>(GetPixBaseAddr(map) + y * GetPixRowBytes(map))[x]);
    DisposeGWorld(world);
    return pixels;
}

TEST_F(ButtonTest, GlyphPicturesAreCentredTriangles)
{
    // Inside and outside pixels (h, v) of each shape once centred: up at
    // (4, 6) 8 x 4, doubled ones at (4, 4) and (4, 8), right at (6, 4) 4 x 8.
    struct Case {
        SInt32 glyph;
        std::vector<Point> ink;
        std::vector<Point> clear;
    };
    // The braces fill Point as v, then h: {9, 6} is row 9, column 6, in the wide base of the
    // single up triangle, which covers rows 6 to 9. Glyphs 1 and 3 are two stacked triangles, so
    // their ink points test one pixel in each, such as rows 6 and 10 for glyph 1.
    const Case cases[] = {
        {0, {{8, 8}, {9, 6}}, {{5, 4}, {3, 8}, {11, 8}}},
        {1, {{6, 8}, {10, 8}}, {{3, 8}, {13, 8}}},
        {2, {{6, 7}, {6, 9}}, {{9, 4}, {9, 12}}},
        {3, {{5, 7}, {9, 7}}, {{3, 8}, {13, 8}}},
        {4, {{8, 7}, {5, 6}}, {{4, 4}, {12, 9}, {8, 11}}},
    };
    ControlRef button = NewBevel(150);
    for (const Case& c : cases) {
        m_bevel.SetImage(c.glyph);
        const std::vector<UInt32> pixels = DrawContent(button);
        ASSERT_EQ(pixels.size(), 256u) << c.glyph;
        // Ink must be opaque black; for the clear points only the alpha is checked, since the
        // colour of a transparent pixel does not matter.
        for (Point p : c.ink)
            EXPECT_EQ(pixels[size_t(p.v * 16 + p.h)], 0xFF000000u) << "glyph " << c.glyph << " at " << p.h << "," << p.v;
        for (Point p : c.clear)
            EXPECT_EQ(pixels[size_t(p.v * 16 + p.h)] >> 24, 0u) << "glyph " << c.glyph << " at " << p.h << "," << p.v;
    }
    // An unknown glyph releases the picture and leaves no content.
    m_bevel.SetImage(SInt32(7));
    // Read afresh from the control, to show that the control itself no longer refers to the
    // released picture.
    ControlButtonContentInfo content{};
    GetBevelButtonContentInfo(button, &content);
    EXPECT_EQ(content.contentType, kControlContentTextOnly);
    EXPECT_FALSE(m_bevel.m_tqxResource.IsValid());
}

TEST_F(ButtonTest, SwatchShowsTheColourWithItsBytesAsHelpTag)
{
    ControlRef button = NewBevel(114, Rect{100, 20, 124, 68});
    // The colour is a plain member, so assigning it draws nothing. It has to be set before
    // SetType, which makes the swatch from it.
    m_bevel.m_rgbColor = RGBColor{0xFFFF, 0x8000, 0x0000};
    // Bits 2 and 4 together: the swatch wins over the glyph.
    m_bevel.SetType(TQXBevelButton::kTypeColor | TQXBevelButton::kTypePopupSlider);
    // Inset by 4 on each side: 40 x 16.
    const std::vector<UInt32> pixels = DrawContent(button, Rect{0, 0, 16, 40});
    ASSERT_EQ(pixels.size(), 640u);
    // Samples the first pixel, the one at column 20 of row 8, and the last of the 40 x 16 pixels,
    // to show that the colour fills the whole swatch.
    for (UInt32 pixel : {pixels[0], pixels[20 + 8 * 40], pixels[639]})
        EXPECT_EQ(pixel, 0xFFFF8000u);
    HMHelpContentRec help{};
    ASSERT_EQ(HMGetControlHelpContent(button, &help), noErr);
    // The tag gives the high byte of each 16-bit component: 0x8000 becomes 0x80, which is 128.
    EXPECT_EQ(Utf8(help.content[kHMMinimumContentIndex].u.tagCFString), "R:255 G:128 B:0");
    EXPECT_TRUE(headless::WritePNG(m_window, PicturePath("bevel-swatch.png")));
}

TEST_F(ButtonTest, ANoHitButtonIgnoresClicks)
{
    ControlRef button = NewBevel(150);
    // The type makes the hit test itself find no part, so the click never turns into a command.
    // Type 0 brings the normal behaviour back, which shows that the setting is not permanent.
    m_bevel.SetType(TQXBevelButton::kTypeNoHit);
    EXPECT_EQ(TestControl(button, CentreOf(button)), kControlNoPart);
    headless::Click(m_window, CentreOf(button));
    RunCurrentEventLoop(0);
    EXPECT_TRUE(m_commands.empty());
    m_bevel.SetType(0);
    EXPECT_NE(TestControl(button, CentreOf(button)), kControlNoPart);
    headless::Click(m_window, CentreOf(button));
    RunCurrentEventLoop(0);
    EXPECT_EQ(CommandsWith(150).size(), 1u);
}

TEST_F(ButtonTest, SwatchClickPicksAColourOrIsCancelled)
{
    struct Case {
        const char* what;
        std::function<void()> answer;
        RGBColor expected;
        size_t commands;
    };
    // A typed byte n becomes the 16-bit component n * 257, which repeats the byte in both halves:
    // 10 gives 0x0A0A and 255 would give 0xFFFF. Both ways of cancelling must keep the old colour
    // and send no command, even after typing.
    const Case cases[] = {
        {"OK after typing",
         [] {
             input::TypeIntoPicker(kColorPickerRedFieldID, "10");
             input::TypeIntoPicker(kColorPickerGreenFieldID, "20");
             input::TypeIntoPicker(kColorPickerBlueFieldID, "30");
             input::ClickPickerPart(kColorPickerOKButtonID);
         },
         {10 * 257, 20 * 257, 30 * 257}, 1},
        {"Cancel after typing",
         [] {
             input::TypeIntoPicker(kColorPickerRedFieldID, "99");
             input::ClickPickerPart(kColorPickerCancelButtonID);
         },
         {0x1111, 0x2222, 0x3333}, 0},
        {"Escape", [] { headless::KeyDown(GetColorPickerWindow(), kEscapeCharCode); }, {0x1111, 0x2222, 0x3333}, 0},
    };
    ControlRef button = NewBevel(114);
    for (const Case& c : cases) {
        // A case that ends with OK changes the colour, so each case puts the starting colour back
        // and has SetType draw the swatch anew.
        m_bevel.m_rgbColor = RGBColor{0x1111, 0x2222, 0x3333};
        m_bevel.SetType(TQXBevelButton::kTypeColor);
        m_commands.clear();
        // The picker opened by the click keeps control until it is answered, so the answer runs as
        // a callback while its window is up, as with the popup menu.
        EXPECT_TRUE(input::WhenShown(
            true,
            [&] {
                headless::Click(m_window, CentreOf(button));
                RunCurrentEventLoop(0);
            },
            c.answer))
            << c.what;
        // The colour command is posted: it arrives on a later turn.
        RunCurrentEventLoop(0);
        EXPECT_EQ(m_bevel.m_rgbColor.red, c.expected.red) << c.what;
        EXPECT_EQ(m_bevel.m_rgbColor.green, c.expected.green) << c.what;
        EXPECT_EQ(m_bevel.m_rgbColor.blue, c.expected.blue) << c.what;
        // One pick, one command: the handled hit sends no command of its own.
        const std::vector<Command> commands = CommandsWith(114);
        ASSERT_EQ(commands.size(), c.commands) << c.what;
        if (c.commands)
            EXPECT_EQ(commands[0].notify, TQXBevelButton::kNotifyColorChanged);
        // The swatch has to follow the pick without another SetType. A pixel holds the high byte
        // of each component, so 10 * 257 shows as 10.
        const std::vector<UInt32> pixels = DrawContent(button, Rect{0, 0, 16, 40});
        ASSERT_FALSE(pixels.empty());
        EXPECT_EQ(pixels[0], 0xFF000000u | (UInt32(c.expected.red >> 8) << 16) | (UInt32(c.expected.green >> 8) << 8) |
                                 UInt32(c.expected.blue >> 8))
            << c.what;
    }
    // Without the picker bit a click on the swatch is an ordinary click.
    m_bevel.m_uColorPickerType = 0;
    // Drops the command of the earlier cases, so the one counted below comes from this click.
    m_commands.clear();
    headless::Click(m_window, CentreOf(button));
    RunCurrentEventLoop(0);
    EXPECT_EQ(GetColorPickerWindow(), nullptr);
    ASSERT_EQ(CommandsWith(114).size(), 1u);
    // An ordinary click carries notify code 0, which sets it apart from a colour change.
    EXPECT_EQ(CommandsWith(114)[0].notify, 0);
}

// A 3 x 2 picture with partial coverage: opaque red, half green, clear / blue
// at a quarter, white, black.
const std::vector<UInt32> kArt = {0xFFFF0000, 0x8000FF00, 0x00000000, 0x400000FF, 0xFFFFFFFF, 0xFF000000};

// The caller owns the picture. The PNG bytes are needed only during the call and go away on
// return.
PicHandle ArtPicture()
{
    const std::vector<UInt8> png = PngBytes(3, 2, kArt);
    return QDCreatePictureFromPNG(png.data(), Size(png.size()));
}

TEST_F(ButtonTest, PicturesConvertToWorldsAndImages)
{
    PicHandle picture = ArtPicture();
    ASSERT_NE(picture, nullptr);
    GWorldPtr world = TQXBevelButton::PICTToGWorld(picture);
    ASSERT_NE(world, nullptr);
    PixMapHandle map = GetGWorldPixMap(world);
    Rect bounds{};
    GetPixBounds(map, &bounds);
    // Size is taken as a difference of edges, so the test does not depend on where the world's
    // origin lies.
    EXPECT_EQ(bounds.right - bounds.left, 3);
    EXPECT_EQ(bounds.bottom - bounds.top, 2);
    for (int i = 0; i < 6; ++i) {
        // Pixel i sits in row i / 3, column i % 3: i = 4 is row 1, column 1. Only the alpha byte
        // is compared, as partial coverage is what the conversion must not lose.
        const UInt32 pixel = reinterpret_cast<const UInt32*>(GetPixBaseAddr(map) + (i / 3) * GetPixRowBytes(map))[i % 3];
        EXPECT_EQ(pixel >> 24, kArt[size_t(i)] >> 24) << i;
    }
    DisposeGWorld(world);

    CGImageRef image = TQXBevelButton::ConvertPICTToCGImage(picture);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(CGImageGetWidth(image), 3u);
    EXPECT_EQ(CGImageGetHeight(image), 2u);
    EXPECT_EQ(CGImageGetBitsPerPixel(image), 32u);
    // Alpha comes first and the colours are not premultiplied by it.
    EXPECT_EQ(CGImageGetAlphaInfo(image), kCGImageAlphaFirst);
    CGImageRelease(image);  // disposes the world behind it

    EXPECT_EQ(TQXBevelButton::PICTToGWorld(nullptr), nullptr);
    // A valid handle whose 40 zero bytes are no picture: both conversions must return null for it,
    // as for a null handle.
    Handle junk = NewHandleClear(40);
    EXPECT_EQ(TQXBevelButton::PICTToGWorld(reinterpret_cast<PicHandle>(junk)), nullptr);
    EXPECT_EQ(TQXBevelButton::ConvertPICTToCGImage(reinterpret_cast<PicHandle>(junk)), nullptr);
    DisposeHandle(junk);
    // Neither conversion takes the picture over, so the test still has to dispose of it.
    KillPicture(picture);
}

TEST_F(ButtonTest, BundlePicturesAndIconsBecomeContent)
{
    TestBundle bundle;
    bundle.WritePicture("Art.pct", 3, 2, kArt);
    // Four opaque pixels of one colour are enough for an icon file that can be loaded.
    const std::vector<UInt8> png = PngBytes(2, 2, std::vector<UInt32>(4, 0xFF336699));
    Handle element = nullptr;
    ASSERT_EQ(PtrToHand(png.data(), &element, long(png.size())), noErr);
    IconFamilyHandle family = NewIconFamily();
    SetIconFamilyData(family, kPNGIconElementType, element);
    // The bytes behind the icon family handle are written out unchanged as the contents of the
    // .icns file, so this must come before the handle is disposed of.
    bundle.Write("Swatch.icns", std::string(*reinterpret_cast<Handle>(family),
                                            size_t(GetHandleSize(reinterpret_cast<Handle>(family)))));
    DisposeHandle(element);
    DisposeHandle(reinterpret_cast<Handle>(family));

    ControlRef button = NewBevel(150);
    ControlButtonContentInfo content{};

    // The picture as a small icon: a suite whose 16 x 16 mask is the
    // picture's coverage, the rest of the mask clear.
    m_bevel.SetImage(CFSTR("Art"), bundle.Bundle(), nullptr);
    GetBevelButtonContentInfo(button, &content);
    ASSERT_EQ(content.contentType, kControlContentIconSuiteHandle);
    Handle mask = nullptr;
    ASSERT_EQ(GetIconFromSuite(&mask, content.u.iconSuite, kSmall8BitMask), noErr);
    // One byte of coverage for each of the 16 x 16 pixels.
    ASSERT_EQ(GetHandleSize(mask), 256);
    // The mask has 16 bytes to a row and the picture three pixels, so pixel 4 is found at 1 * 16 +
    // 1 = 17.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(UInt8((*mask)[(i / 3) * 16 + i % 3]), kArt[size_t(i)] >> 24) << i;
    // Index 3 is just right of the picture in its first row and 255 is the last pixel of the mask;
    // both must be clear.
    EXPECT_EQ((*mask)[3], 0);
    EXPECT_EQ((*mask)[255], 0);

    m_bevel.SetIcon(CFSTR("Swatch"), bundle.Bundle(), nullptr);
    GetBevelButtonContentInfo(button, &content);
    EXPECT_EQ(content.contentType, kControlContentIconRef);
    // The control shows the same icon reference that the wrapper's resource holds, so that
    // resource has to live as long as the content does.
    EXPECT_EQ(content.u.iconRef, m_bevel.m_tqxResource.GetIcon());

    // Failures leave no content rather than a picture that is gone.
    for (auto fail : {std::function<void()>([&] { m_bevel.SetImage(CFSTR("Absent"), bundle.Bundle(), nullptr); }),
                      std::function<void()>([&] { m_bevel.SetIcon(CFSTR("Absent"), bundle.Bundle(), nullptr); })}) {
        // Puts a glyph in place first, so each failure has real content to remove.
        m_bevel.SetImage(SInt32(TQXBevelButton::kImageUp));
        fail();
        GetBevelButtonContentInfo(button, &content);
        EXPECT_EQ(content.contentType, kControlContentTextOnly);
        EXPECT_FALSE(m_bevel.m_tqxResource.IsValid());
    }

    PicHandle picture = ArtPicture();
    m_bevel.SetImage(picture);
    GetBevelButtonContentInfo(button, &content);
    EXPECT_EQ(content.contentType, kControlContentPictHandle);
    // The handle itself becomes the content, not a copy of the picture.
    EXPECT_EQ(content.u.picture, picture);
    ControlButtonContentInfo none{};
    // A wrapper with no control attached has nowhere to put content and must answer paramErr.
    TQXBevelButton detached(nullptr);
    EXPECT_EQ(detached.SetContentInfo(&none), paramErr);
}

}  // namespace
