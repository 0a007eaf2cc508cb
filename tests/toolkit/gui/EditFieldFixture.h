// A headless window with edit fields and little arrows built through the
// platform's control kinds, typing and clicking done as raw input, and the
// window's commands recorded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CommandRecorder.h"
#include "HeadlessFixture.h"
#include "tqxEditText.h"
#include "tqxLittleArrows.h"

class EditFieldTest : public HeadlessTest {
protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        m_window = NewWindow(360, 220);
        SetUserFocusWindow(m_window);
        m_recorder = std::make_unique<CommandRecorder>(m_window);
    }

    void TearDown() override
    {
        m_recorder.reset();
        HeadlessTest::TearDown();
    }

    // An edit-text control with control ID n, so its command ID is n.
    ControlRef NewFieldControl(Rect bounds, SInt32 n, CFStringRef text = nullptr)
    {
        ControlRef control = nullptr;
        EXPECT_EQ(noErr, CreateEditUnicodeTextControl(m_window, &bounds, text ? text : CFSTR(""), false, nullptr,
                                                      &control));
        const ControlID id = {kTQXSignature, n};
        SetControlID(control, &id);
        return control;
    }

    ControlRef NewArrowsControl(Rect bounds, SInt32 n)
    {
        ControlRef control = nullptr;
        EXPECT_EQ(noErr, CreateLittleArrowsControl(m_window, &bounds, 0, 0, 0, 1, &control));
        const ControlID id = {kTQXSignature, n};
        SetControlID(control, &id);
        return control;
    }

    static std::string Text(ControlRef control)
    {
        CFStringRef text = nullptr;
        if (GetControlData(control, kControlEntireControl, kControlEditTextCFStringTag, sizeof(text), &text,
                           nullptr) != noErr ||
            !text)
            return "<unreadable>";
        char buffer[2048] = {};
        CFStringGetCString(text, buffer, sizeof(buffer), kCFStringEncodingUTF8);
        CFRelease(text);
        return buffer;
    }

    static void SetTextRaw(ControlRef control, const std::string& text)
    {
        CFStringRef string = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
        SetControlData(control, kControlEntireControl, kControlEditTextCFStringTag, sizeof(string), &string);
        CFRelease(string);
    }

    static ControlEditTextSelectionRec Selection(ControlRef control)
    {
        ControlEditTextSelectionRec selection = {-99, -99};
        GetControlData(control, kControlEntireControl, kControlEditTextSelectionTag, sizeof(selection), &selection,
                       nullptr);
        return selection;
    }

    // Every character as one key press, then the loop turns until the queue
    // is empty, so posted commands have arrived.
    void Type(const std::string& keys, UInt32 modifiers = 0)
    {
        for (char c : keys)
            headless::KeyDown(m_window, UInt8(c), modifiers);
        RunCurrentEventLoop(0);
    }

    void Key(UInt8 charCode, UInt32 modifiers = 0)
    {
        headless::KeyDown(m_window, charCode, modifiers);
        RunCurrentEventLoop(0);
    }

    static Point CentreOf(ControlRef control)
    {
        Rect r;
        GetControlBounds(control, &r);
        return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
    }

    void ClickAt(Point where)
    {
        headless::Click(m_window, where);
        RunCurrentEventLoop(0);
    }

    static ControlRef Focus(WindowRef window)
    {
        ControlRef focus = nullptr;
        GetKeyboardFocus(window, &focus);
        return focus;
    }

    WindowRef m_window = nullptr;
    std::unique_ptr<CommandRecorder> m_recorder;
};

// A field with arrows beside it, of the classes under test, linked by the
// test; both controls are disposed before the objects go.
template <class Field, class Arrows>
class FieldWithArrowsTest : public EditFieldTest {
protected:
    static constexpr Rect kFieldBounds = {20, 20, 42, 120};
    static constexpr Rect kArrowsBounds = {22, 122, 40, 135};
    static constexpr Point kUp = {25, 128};
    static constexpr Point kDown = {37, 128};
    static constexpr Point kAway = {150, 300};

    void SetUp() override
    {
        EditFieldTest::SetUp();
        m_fieldControl = NewFieldControl(kFieldBounds, 1);
        m_arrowsControl = NewArrowsControl(kArrowsBounds, 2);
        m_field.Attach(m_fieldControl);
        m_arrows.Attach(m_arrowsControl);
    }

    void TearDown() override
    {
        DisposeControl(m_arrowsControl);
        DisposeControl(m_fieldControl);
        EditFieldTest::TearDown();
    }

    // Pressed now, released after `hold` seconds, and the loop turned until
    // everything that follows has happened.
    void Press(Point where, EventTime hold = 0.1)
    {
        const EventTime down = headless::Now();
        headless::MouseDown(m_window, where, 0, down);
        headless::MouseUp(m_window, where, 0, down + hold);
        RunCurrentEventLoop(hold + 0.5);
    }

    // Times of the arrows' step commands (notify 20 or 21).
    std::vector<EventTime> StepTimes() const
    {
        std::vector<EventTime> at;
        for (const auto& c : m_recorder->commands)
            if (c.source == m_arrowsControl && (c.notify == kControlUpButtonPart || c.notify == kControlDownButtonPart))
                at.push_back(c.at);
        return at;
    }

    Field m_field;
    Arrows m_arrows;
    ControlRef m_fieldControl = nullptr;
    ControlRef m_arrowsControl = nullptr;
};
