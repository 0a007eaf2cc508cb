// What a window does with an event no handler of its own took: clicks go to
// the control under the mouse, keys to the focused control (Tab moves the
// focus), updates draw the content, and a close request disposes the window.
#include "controls/Control.h"
#include "drawing/Port.h"
#include "platform/Cursors.h"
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

// The edit command of a Ctrl or Cmd shortcut, 0 for other keys. With Ctrl a
// keyboard may deliver the letter's control character instead.
UInt32 ShortcutCommand(char charCode, UInt32 modifiers)
{
    if (!(modifiers & (cmdKey | controlKey)))
        return 0;
    switch (charCode) {
    case 'x': case 'X': return kHICommandCut;
    case 'c': case 'C': return kHICommandCopy;
    case 'v': case 'V': return kHICommandPaste;
    case 'a': case 'A': return kHICommandSelectAll;
    default: break;
    }
    if (modifiers & controlKey)
        switch (charCode) {
        case 0x18: return kHICommandCut;
        case 0x03: return kHICommandCopy;
        case 0x16: return kHICommandPaste;
        case 0x01: return kHICommandSelectAll;
        default: break;
        }
    return 0;
}

// Goes to the focused control, from where an unhandled command travels on
// to the window and the application.
void SendShortcutCommand(WindowRef window, UInt32 commandID, UInt32 modifiers)
{
    HICommandExtended command{};
    command.commandID = commandID;
    EventRef event = nullptr;
    if (CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, GetCurrentEventTime(), kEventAttributeNone,
                    &event) != noErr)
        return;
    SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof(command), &command);
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof(modifiers), &modifiers);
    ControlRef focus = IsLiveControl(window->focus) ? window->focus : nullptr;
    SendEventToEventTarget(event, focus ? GetControlEventTarget(focus) : window->target);
    ReleaseEvent(event);
}

// The control under the mouse sets the cursor; once the mouse has left the
// one that did, the arrow comes back. Handled only when a control set it, so
// a window's own rule for the other places still runs.
OSStatus HandleCursorChange(WindowRef window, EventRef event)
{
    static bool s_controlCursorShown = false;
    Point where = Param<Point>(event, kEventParamMouseLocation, typeQDPoint);
    QDGlobalToLocalPoint(window->port, &where);
    // Outside its content the window does not own the cursor.
    Rect content;
    GetPortBounds(window->port, &content);
    if (!PtInRect(where, &content))
        return eventNotHandledErr;
    const UInt32 modifiers = Param<UInt32>(event, kEventParamKeyModifiers, typeUInt32);
    Boolean set = false;
    if (ControlRef control = FindControlUnderMouse(where, window, nullptr))
        HandleControlSetCursor(control, where, EventModifiers(modifiers), &set);
    if (!set && s_controlCursorShown)
        SetThemeCursor(kThemeArrowCursor);
    s_controlCursorShown = set;
    return set ? noErr : eventNotHandledErr;
}

OSStatus HandleRawKey(WindowRef window, EventRef event)
{
    const char charCode = Param<char>(event, kEventParamKeyMacCharCodes, typeChar);
    const UInt32 keyCode = Param<UInt32>(event, kEventParamKeyCode, typeUInt32);
    const UInt32 modifiers = Param<UInt32>(event, kEventParamKeyModifiers, typeUInt32);
    if (const UInt32 command = ShortcutCommand(charCode, modifiers)) {
        SendShortcutCommand(window, command, modifiers);
        return noErr;
    }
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
    case kEventWindowCursorChange:
        return HandleCursorChange(window, event);
    default:
        return eventNotHandledErr;
    }
}
