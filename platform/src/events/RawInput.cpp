// Raw input becomes the platform's mouse and keyboard events, sent to the
// window concerned; the window's standard handler takes it from there
// (controls, focus, typing).
#include "events/EventLoop.h"
#include "platform/Windows.h"

namespace {

// The caller must have checked that the window is valid, because its port is used at once to turn
// the window-local position into a global one. The event carries both positions. Presses and
// releases are reported as button 1 with a click count of 1.
void SendMouseEvent(const RawInput& in, UInt32 kind)
{
    WindowRef window = in.window;
    Point global = in.where;
    QDLocalToGlobalPoint(GetWindowPort(window), &global);
    HIPoint local = {CGFloat(in.where.h), CGFloat(in.where.v)};
    UInt32 modifiers = in.modifiers;
    EventMouseButton button = 1;
    UInt32 clicks = 1;

    EventRef event = nullptr;
    if (CreateEvent(nullptr, kEventClassMouse, kind, in.time, kEventAttributeUserEvent, &event) != noErr)
        return;
    SetEventParameter(event, kEventParamMouseLocation, typeQDPoint, sizeof(global), &global);
    SetEventParameter(event, kEventParamWindowMouseLocation, typeHIPoint, sizeof(local), &local);
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof(modifiers), &modifiers);
    SetEventParameter(event, kEventParamWindowRef, typeWindowRef, sizeof(window), &window);
    // A move involves no button, so it goes out without the button and click count parameters.
    if (kind != kEventMouseMoved) {
        SetEventParameter(event, kEventParamMouseButton, typeMouseButton, sizeof(button), &button);
        SetEventParameter(event, kEventParamClickCount, typeUInt32, sizeof(clicks), &clicks);
    }
    SendEventToEventTarget(event, GetWindowEventTarget(window));
    ReleaseEvent(event);

    // The move has just been through the window's handlers, and one of them may have closed the
    // window, so it is checked again before a cursor change follows. The first event is already
    // released, which lets the variable be reused; if the second cannot be created there is
    // nothing to release.
    if (kind == kEventMouseMoved && IsValidWindowPtr(window) &&
        CreateEvent(nullptr, kEventClassWindow, kEventWindowCursorChange, in.time, kEventAttributeNone, &event) ==
            noErr) {
        // A window event names its window as the direct object, unlike the mouse event above,
        // which uses the window parameter.
        SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof(window), &window);
        SetEventParameter(event, kEventParamMouseLocation, typeQDPoint, sizeof(global), &global);
        SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof(modifiers), &modifiers);
        SendEventToEventTarget(event, GetWindowEventTarget(window));
        ReleaseEvent(event);
    }
}

// A key goes to the window named by the input while that window is live, otherwise to the window
// with user focus. With neither, the key is dropped without creating an event.
void SendKeyEvent(const RawInput& in, UInt32 kind)
{
    WindowRef window = in.window;
    if (!IsValidWindowPtr(window))
        window = GetUserFocusWindow();
    if (!IsValidWindowPtr(window))
        return;
    // Narrowed to one byte, since the parameter is sent as typeChar with a size of 1; only the low
    // byte of the character code is delivered.
    char charCode = char(in.charCode);
    UInt32 keyCode = in.keyCode;
    UInt32 modifiers = in.modifiers;
    EventRef event = nullptr;
    if (CreateEvent(nullptr, kEventClassKeyboard, kind, in.time, kEventAttributeUserEvent, &event) != noErr)
        return;
    SetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, 1, &charCode);
    SetEventParameter(event, kEventParamKeyCode, typeUInt32, sizeof(keyCode), &keyCode);
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof(modifiers), &modifiers);
    SendEventToEventTarget(event, GetWindowEventTarget(window));
    ReleaseEvent(event);
}

// Only the vertical wheel: that is what the desktop reports as notches.
void SendWheelEvent(const RawInput& in)
{
    // As with the mouse events, DispatchRawInput has already checked this window; its port is
    // needed for the conversion to global coordinates.
    WindowRef window = in.window;
    Point global = in.where;
    QDLocalToGlobalPoint(GetWindowPort(window), &global);
    const UInt32 modifiers = in.modifiers;
    const UInt16 axis = kEventMouseWheelAxisY;
    const SInt32 delta = in.wheelDelta;
    EventRef event = nullptr;
    if (CreateEvent(nullptr, kEventClassMouse, kEventMouseWheelMoved, in.time, kEventAttributeUserEvent, &event) != noErr)
        return;
    SetEventParameter(event, kEventParamMouseLocation, typeQDPoint, sizeof(global), &global);
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof(modifiers), &modifiers);
    SetEventParameter(event, kEventParamWindowRef, typeWindowRef, sizeof(window), &window);
    SetEventParameter(event, kEventParamMouseWheelAxis, typeMouseWheelAxis, sizeof(axis), &axis);
    SetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, sizeof(delta), &delta);
    SendEventToEventTarget(event, GetWindowEventTarget(window));
    ReleaseEvent(event);
}

}  // namespace

// Mouse and wheel input belongs to the window it happened in, so it is discarded when that window
// is no longer valid. Key input is passed on without this check because SendKeyEvent has the focus
// window to fall back on.
void DispatchRawInput(const RawInput& in)
{
    switch (in.kind) {
    case RawInput::Kind::MouseDown:
    case RawInput::Kind::MouseUp:
    case RawInput::Kind::MouseMove:
        if (!IsValidWindowPtr(in.window))
            return;
        // The three mouse kinds share one sender; whatever is neither a press nor a release here
        // must be a move.
        SendMouseEvent(in, in.kind == RawInput::Kind::MouseDown ? kEventMouseDown
                           : in.kind == RawInput::Kind::MouseUp ? kEventMouseUp
                                                                : kEventMouseMoved);
        return;
    case RawInput::Kind::MouseWheel:
        if (IsValidWindowPtr(in.window))
            SendWheelEvent(in);
        return;
    case RawInput::Kind::KeyDown:
        SendKeyEvent(in, kEventRawKeyDown);
        return;
    case RawInput::Kind::KeyUp:
        SendKeyEvent(in, kEventRawKeyUp);
        return;
    }
}
