// A window with edit fields driven by raw keys and clicks, and readers of
// a field's text and selection.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "PixelScan.h"
#include "PlatformWindowTest.h"

// Left out, modifiers stays 0, so {kEndCharCode} is a plain key press.
struct Key {
    SInt16 ch;
    UInt32 modifiers = 0;
};

// The caller owns the result. The bytes must be valid UTF-8: the callers release the string
// unchecked, and CFRelease does not take null.
inline CFStringRef MakeString(const std::string& utf8)
{
    return CFStringCreateWithCString(nullptr, utf8.c_str(), kCFStringEncodingUTF8);
}

class FieldTest : public PlatformWindowTest {
protected:
    void SetUp() override
    {
        PlatformWindowTest::SetUp();
        m_window = NewWindow(320, 140);
        SetUserFocusWindow(m_window);
    }

    ControlRef Field(Rect bounds, const std::string& text, Boolean password = false)
    {
        CFStringRef string = MakeString(text);
        ControlRef field = nullptr;
        // EXPECT rather than ASSERT, because a fatal assertion cannot stand in a function that
        // returns a value.
        EXPECT_EQ(noErr, CreateEditUnicodeTextControl(m_window, &bounds, string, password, nullptr, &field));
        CFRelease(string);
        return field;
    }

    static std::string TextOf(ControlRef field)
    {
        CFStringRef text = nullptr;
        // The getter hands over a reference, released below once the text is copied out.
        if (GetControlData(field, 0, kControlEditTextCFStringTag, sizeof(text), &text, nullptr) != noErr)
            return "<unreadable>";
        std::string out = Utf8(text);
        CFRelease(text);
        return out;
    }

    static std::pair<int, int> SelOf(ControlRef field)
    {
        // The call's result is ignored; if it fails, {-9, -9} remains and matches no real
        // selection.
        ControlEditTextSelectionRec sel = {-9, -9};
        GetControlData(field, 0, kControlEditTextSelectionTag, sizeof(sel), &sel, nullptr);
        return {sel.selStart, sel.selEnd};
    }

    static void SetText(ControlRef field, const std::string& text)
    {
        CFStringRef string = MakeString(text);
        SetControlData(field, 0, kControlEditTextCFStringTag, sizeof(string), &string);
        CFRelease(string);
    }

    static void Select(ControlRef field, SInt16 start, SInt16 end)
    {
        const ControlEditTextSelectionRec sel = {start, end};
        SetControlData(field, 0, kControlEditTextSelectionTag, sizeof(sel), &sel);
    }

    void Type(const std::vector<Key>& keys)
    {
        // The whole sequence is sent before the loop runs once without waiting.
        for (const Key& k : keys)
            headless::KeyDown(m_window, UInt8(k.ch), k.modifiers);
        RunCurrentEventLoop(0);
    }

    // A second after the last input, so that clicks at one place stay single
    // clicks.
    void ClickAt(Point where, UInt32 modifiers = 0)
    {
        // The click is stamped one second ahead, and the loop then runs slightly longer than that,
        // so the next click's stamp lies well beyond this one.
        headless::Click(m_window, where, modifiers, headless::Now() + 1);
        RunCurrentEventLoop(1.01);
    }

    ControlRef Focus()
    {
        ControlRef focus = nullptr;
        GetKeyboardFocus(m_window, &focus);
        return focus;
    }

    // Read at each call, so a test that puts another window here redirects the helpers.
    WindowRef m_window = nullptr;
};
