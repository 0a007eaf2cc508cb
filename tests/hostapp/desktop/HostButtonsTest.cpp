// The host's OK and Cancel in a window on the headless backend, answered by
// raw input as a user answers them.
#include <gtest/gtest.h>

#include "HeadlessFixture.h"
#include "HostButtons.h"
#include "platform/TextControls.h"

namespace {

using epihost::cli::HostAnswer;
using epihost::cli::HostButtons;

// Point lists v before h, so the vertical middle comes first: bounds of {524, 902, 548, 982} give
// v 536 and h 942.
Point Centre(ControlRef control)
{
    Rect r{};
    GetControlBounds(control, &r);
    return {SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
}

class HostButtonsTest : public HeadlessTest {
protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        m_window = NewWindow(994, 560);
        // Rect order is top, left, bottom, right, which makes the field 76 wide and 22 high.
        const Rect fieldBounds = {20, 20, 42, 96};
        ASSERT_EQ(noErr, CreateEditUnicodeTextControl(m_window, &fieldBounds, CFSTR("12"), false, nullptr, &m_field));
    }

    // The input queued so far taken by the main loop, as the host's loop takes it.
    void Run() { RunCurrentEventLoop(kEventDurationForever); }

    WindowRef m_window = nullptr;
    ControlRef m_field = nullptr;
};

TEST_F(HostButtonsTest, TheButtonsSitAtTheBottomRightWithTheirTitles)
{
    HostButtons buttons(m_window);
    struct Case {
        HostAnswer which;
        // In Rect order again. OK's right edge is 994 - 12 = 982 and its left 982 - 80 = 902;
        // Cancel ends 12 px before that, at 890, and starts at 810. Both have their bottom at 560
        // - 12 = 548 and their top at 524.
        Rect bounds;
        const char* title;
    };
    // A 994x560 window: 80x24 buttons, 12 px from the right and bottom and apart.
    for (const Case& c : {Case{HostAnswer::Ok, {524, 902, 548, 982}, "OK"},
                          Case{HostAnswer::Cancel, {524, 810, 548, 890}, "Cancel"}}) {
        ControlRef b = buttons.Button(c.which);
        ASSERT_NE(b, nullptr);
        Rect r{};
        GetControlBounds(b, &r);
        EXPECT_EQ(r.top, c.bounds.top);
        EXPECT_EQ(r.left, c.bounds.left);
        EXPECT_EQ(r.bottom, c.bounds.bottom);
        EXPECT_EQ(r.right, c.bounds.right);
        CFStringRef title = nullptr;
        // The copied title belongs to the caller, hence the CFRelease once the text has been
        // compared.
        CopyControlTitleAsCFString(b, &title);
        char text[16] = {};
        ASSERT_TRUE(CFStringGetCString(title, text, sizeof text, kCFStringEncodingUTF8));
        EXPECT_STREQ(text, c.title);
        CFRelease(title);
    }
}

TEST_F(HostButtonsTest, WhatEachWayOfAnsweringGives)
{
    struct Case {
        const char* what;
        bool fieldFocused;
        // A plain function pointer is enough because the lambdas capture nothing; the window and
        // the buttons are passed in.
        void (*act)(WindowRef, HostButtons&);
        // None stands for input that is no answer: Escape while the field has the keyboard, and
        // Return with no field focused.
        HostAnswer expected;
    };
    const Case cases[] = {
        {"click OK", false, [](WindowRef w, HostButtons& b) { headless::Click(w, Centre(b.Button(HostAnswer::Ok))); },
         HostAnswer::Ok},
        {"click Cancel", false,
         [](WindowRef w, HostButtons& b) { headless::Click(w, Centre(b.Button(HostAnswer::Cancel))); },
         HostAnswer::Cancel},
        {"click OK from a field", true,
         [](WindowRef w, HostButtons& b) { headless::Click(w, Centre(b.Button(HostAnswer::Ok))); }, HostAnswer::Ok},
        {"Escape, no field", false, [](WindowRef w, HostButtons&) { headless::KeyDown(w, 0x1B, 0, 53); },
         HostAnswer::Cancel},
        {"Escape in a field", true, [](WindowRef w, HostButtons&) { headless::KeyDown(w, 0x1B, 0, 53); },
         HostAnswer::None},
        {"Return, no field", false, [](WindowRef w, HostButtons&) { headless::KeyDown(w, 0x0D, 0, 36); },
         HostAnswer::None},
        {"close box", false,
         [](WindowRef w, HostButtons&) {
             // As the desktop backend sends it for the window's close box.
             EventRef e = nullptr;
             // A failed ASSERT returns from this lambda alone, so the loop below would still go on
             // to its own checks.
             ASSERT_EQ(noErr, CreateEvent(nullptr, kEventClassWindow, kEventWindowClose, GetCurrentEventTime(),
                                          kEventAttributeUserEvent, &e));
             SetEventParameter(e, kEventParamDirectObject, typeWindowRef, sizeof w, &w);
             // Sent straight to the window's target rather than queued, so it is handled before
             // Run is called.
             SendEventToEventTarget(e, GetWindowEventTarget(w));
             ReleaseEvent(e);
         },
         HostAnswer::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null control with part 0 clears the focus, so a case does not inherit the field focus
        // of the one before it.
        SetKeyboardFocus(m_window, c.fieldFocused ? m_field : nullptr, c.fieldFocused ? kControlFocusNextPart : 0);
        {
            // The inner scope destroys these buttons before the headless state is reset, and each
            // case starts with a new pair on the same window.
            HostButtons buttons(m_window);
            c.act(m_window, buttons);
            Run();
            EXPECT_EQ(buttons.Take(), c.expected);
            // Taken once.
            EXPECT_EQ(buttons.Take(), HostAnswer::None);
            // The host closes the window itself, later.
            EXPECT_TRUE(IsValidWindowPtr(m_window));
        }
        // The next case starts two seconds later on the headless clock, well apart from this
        // case's clicks and keys.
        headless::Reset(headless::Now() + 2);
    }
}

TEST_F(HostButtonsTest, TabNeverGivesTheButtonsTheKeyboard)
{
    HostButtons buttons(m_window);
    SetKeyboardFocus(m_window, m_field, kControlFocusNextPart);
    for (int i = 0; i < 3; ++i)
        headless::KeyDown(m_window, '\t', 0, 48);
    // The three Tabs are queued before the loop runs, so the focus read below is the one left
    // after the last of them.
    Run();
    ControlRef focus = nullptr;
    GetKeyboardFocus(m_window, &focus);
    EXPECT_EQ(focus, m_field);
}

}  // namespace
