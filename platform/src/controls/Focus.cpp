// Keyboard focus within a window. The platform moves it only through
// kEventControlSetFocusPart, so a handler on the control sees every change
// and can check its text before letting it happen.
#include "controls/Control.h"
#include "windows/Window.h"

namespace {

// The same event parameter carries the request and the answer: the handlers see the part asked
// for, and what it holds after sending is what the control took. No part means the focus was
// refused or given up, and also that the event could not be created.
ControlPartCode SendFocusPart(ControlRef control, ControlFocusPart part)
{
    EventRef event = nullptr;
    if (CreateEvent(nullptr, kEventClassControl, kEventControlSetFocusPart, GetCurrentEventTime(),
                    kEventAttributeNone, &event) != noErr)
        return kControlFocusNoPart;
    const Boolean everything = false;
    SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof(control), &control);
    SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof(part), &part);
    SetEventParameter(event, kEventParamControlFocusEverything, typeBoolean, sizeof(everything), &everything);
    SendEventToEventTarget(event, GetControlEventTarget(control));
    ControlPartCode taken = kControlFocusNoPart;
    GetEventParameter(event, kEventParamControlPart, typeControlPartCode, nullptr, sizeof(taken), nullptr, &taken);
    ReleaseEvent(event);
    return taken;
}

// The window's root control is never a candidate, nor is a kind without a focus callback.
bool CanFocus(ControlRef c)
{
    return c->def->setFocus && c != c->window->root && IsControlVisible(c) && IsControlEnabled(c) &&
           IsControlActive(c);
}

OSStatus MoveFocus(WindowRef window, int step)
{
    if (!IsValidWindowPtr(window))
        return errInvalidWindowPtr;
    std::vector<ControlRef> candidates;
    for (ControlRef c : ControlsOf(window))
        if (CanFocus(c))
            candidates.push_back(c);
    const int n = int(candidates.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (candidates[i] == window->focus)
            at = i;
    // With nothing focused, going forward starts before the first candidate and going back starts
    // behind the last.
    if (at < 0 && step < 0)
        at = n;
    for (int tried = 1; tried <= n; ++tried) {
        // The double modulo keeps the index in range for negative steps. With three candidates,
        // going back from 0 gives -1, then 2. After n tries the search has come round to where it
        // began.
        ControlRef next = candidates[((at + step * tried) % n + n) % n];
        // The candidates are a snapshot, and the handlers run by an earlier attempt may have
        // disposed of any of them or the window.
        if (!IsLiveControl(next) || !IsValidWindowPtr(window))
            break;
        if (SetKeyboardFocus(window, next, step > 0 ? kControlFocusNextPart : kControlFocusPrevPart) == noErr)
            return noErr;
    }
    return errCouldntSetFocus;
}

}  // namespace

OSStatus SetKeyboardFocus(WindowRef inWindow, ControlRef inControl, ControlFocusPart inPart)
{
    if (!IsValidWindowPtr(inWindow))
        return errInvalidWindowPtr;
    if (inControl && (!IsLiveControl(inControl) || inControl->window != inWindow))
        return errInvalidControlPtr;
    ControlRef old = inWindow->focus;
    if (!inControl || inPart == kControlFocusNoPart) {
        // Clearing succeeds whatever the old control answers, and also when nothing had focus.
        if (old)
            SendFocusPart(old, kControlFocusNoPart);
        return noErr;
    }
    if (!CanFocus(inControl))
        return errCouldntSetFocus;
    if (old && old != inControl) {
        // The old control gives up focus before the new one is asked. Its handler may close the
        // window or dispose of the new control, hence the second check.
        SendFocusPart(old, kControlFocusNoPart);
        if (!IsValidWindowPtr(inWindow) || !IsLiveControl(inControl))
            return errCouldntSetFocus;
    }
    return SendFocusPart(inControl, inPart) != kControlFocusNoPart ? noErr : errCouldntSetFocus;
}

// A focus pointer to a control that is no longer live is reported as null, with success.
OSStatus GetKeyboardFocus(WindowRef inWindow, ControlRef* outControl)
{
    if (!IsValidWindowPtr(inWindow) || !outControl)
        return errInvalidWindowPtr;
    *outControl = IsLiveControl(inWindow->focus) ? inWindow->focus : nullptr;
    return noErr;
}

OSStatus ClearKeyboardFocus(WindowRef inWindow)
{
    return SetKeyboardFocus(inWindow, nullptr, kControlFocusNoPart);
}

OSStatus AdvanceKeyboardFocus(WindowRef inWindow)
{
    return MoveFocus(inWindow, 1);
}

OSStatus ReverseKeyboardFocus(WindowRef inWindow)
{
    return MoveFocus(inWindow, -1);
}
