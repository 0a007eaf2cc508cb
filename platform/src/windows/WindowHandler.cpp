// What a window does with an event no handler of its own took: clicks go to
// the control under the mouse, keys to the focused control (Tab moves the
// focus), updates draw the content, and a close request disposes the window.
#include "controls/Control.h"
#include "drawing/Port.h"
#include "windows/Window.h"

namespace {

template <class T>
T Param(EventRef event, EventParamName name, EventParamType type, T fallback = T{})
{
    T value = fallback;
    if (GetEventParameter(event, name, type, nullptr, sizeof(T), nullptr, &value) != noErr)
        return fallback;
    return value;
}

OSStatus HandleMouseDown(WindowRef window, EventRef event)
{
    const HIPoint where = Param<HIPoint>(event, kEventParamWindowMouseLocation, typeHIPoint);
    const Point local = {SInt16(where.y), SInt16(where.x)};
    const UInt32 modifiers = Param<UInt32>(event, kEventParamKeyModifiers, typeUInt32);

    if (GetUserFocusWindow() != window)
        SetUserFocusWindow(window);
    if (!IsValidWindowPtr(window))
        return noErr;
    ControlRef control = FindControlUnderMouse(local, window, nullptr);
    if (!control)
        return eventNotHandledErr;
    if ((control->features & kControlGetsFocusOnClick) && control->def->setFocus && IsControlEnabled(control) &&
        window->focus != control)
        SetKeyboardFocus(window, control, kControlFocusNextPart);
    if (IsLiveControl(control))
        HandleControlClick(control, local, EventModifiers(modifiers), nullptr);
    return noErr;
}

OSStatus HandleRawKey(WindowRef window, EventRef event)
{
    const char charCode = Param<char>(event, kEventParamKeyMacCharCodes, typeChar);
    const UInt32 keyCode = Param<UInt32>(event, kEventParamKeyCode, typeUInt32);
    const UInt32 modifiers = Param<UInt32>(event, kEventParamKeyModifiers, typeUInt32);
    if (charCode == '\t') {
        if (modifiers & shiftKey)
            ReverseKeyboardFocus(window);
        else
            AdvanceKeyboardFocus(window);
        return noErr;
    }
    if (!window->focus)
        return eventNotHandledErr;
    HandleControlKey(window->focus, SInt16(keyCode), SInt16(UInt8(charCode)), EventModifiers(modifiers));
    return noErr;
}

void SendDrawContent(WindowRef window)
{
    EventRef event = nullptr;
    if (CreateEvent(nullptr, kEventClassWindow, kEventWindowDrawContent, GetCurrentEventTime(), kEventAttributeNone,
                    &event) != noErr)
        return;
    SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof(window), &window);
    SendEventToEventTarget(event, window->target);
    ReleaseEvent(event);
}

OSStatus DrawContent(WindowRef window)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(window->port);
    RgnHandle clip = NewRgn();
    GetClip(clip);
    RGBColor back;
    GetBackColor(&back);
    RGBBackColor(&window->background);
    EraseRgn(clip);
    RGBBackColor(&back);
    DisposeRgn(clip);
    DrawControls(window);
    SetPort(saved);
    return noErr;
}

}  // namespace

OSStatus WindowStandardHandler(EventHandlerCallRef, EventRef event, void* owner)
{
    auto* window = static_cast<WindowRef>(owner);
    if (!IsValidWindowPtr(window))
        return eventNotHandledErr;
    const UInt32 eventClass = GetEventClass(event);
    const UInt32 kind = GetEventKind(event);

    if (eventClass == kEventClassMouse && kind == kEventMouseDown)
        return HandleMouseDown(window, event);
    if (eventClass == kEventClassKeyboard && kind == kEventRawKeyDown)
        return HandleRawKey(window, event);
    if (eventClass != kEventClassWindow)
        return eventNotHandledErr;
    switch (kind) {
    case kEventWindowUpdate:
        BeginUpdate(window);
        SendDrawContent(window);
        EndUpdate(window);
        return noErr;
    case kEventWindowDrawContent:
        return DrawContent(window);
    case kEventWindowClose:
        DisposeWindow(window);
        return noErr;
    default:
        return eventNotHandledErr;
    }
}
