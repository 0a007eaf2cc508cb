// What a user does with an open menu or the colour picker, as raw input on
// the headless backend. A press that opens either runs its own loop; these
// helpers hook into that loop (headless::OnInputExhausted) and act once the
// menu or the picker shows.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "platform/Carbon.h"
#include "platform/Headless.h"

namespace input {

inline Point CentreOf(ControlRef control)
{
    Rect r{};
    GetControlBounds(control, &r);
    return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
}

// Runs `press` (which queues the input that opens a menu or the picker and
// turns the loop); `act` runs once, when the menu is open (`forPicker`
// false) or the picker's window is up, and queues what the user does there.
// False when it never showed.
inline bool WhenShown(bool forPicker, const std::function<void()>& press, const std::function<void()>& act)
{
    bool shown = false;
    headless::OnInputExhausted([&] {
        const bool up = forPicker ? GetColorPickerWindow() != nullptr : headless::MenuItemLocation(1, nullptr, nullptr);
        if (!shown && up) {
            shown = true;
            act();
        }
    });
    press();
    headless::OnInputExhausted(nullptr);
    return shown;
}

// Moves onto item n of the open menu and releases there.
inline void ChooseMenuItem(MenuItemIndex item)
{
    WindowRef menuWindow = nullptr;
    Point at = {0, 0};
    ASSERT_TRUE(headless::MenuItemLocation(item, &menuWindow, &at));
    headless::MouseMove(menuWindow, at);
    headless::MouseUp(menuWindow, at);
}

inline ControlRef PickerPart(SInt32 id)
{
    const ControlID cid = {kColorPickerSignature, id};
    ControlRef control = nullptr;
    GetControlByID(GetColorPickerWindow(), &cid, &control);
    return control;
}

inline void ClickPickerPart(SInt32 id)
{
    headless::Click(GetColorPickerWindow(), CentreOf(PickerPart(id)));
}

// Clicks into a channel field, selects all and types.
inline void TypeIntoPicker(SInt32 id, const char* text)
{
    ClickPickerPart(id);
    headless::KeyDown(GetColorPickerWindow(), 'a', controlKey);
    for (const char* c = text; *c; ++c)
        headless::KeyDown(GetColorPickerWindow(), UInt8(*c));
}

}  // namespace input
