// The click path of a control and its standard handler. A click runs
//   kEventControlHitTest -> kEventControlTrack -> kEventControlHit
// and then, for a control with a command ID whose hit reached the control's
// own hit behaviour, kEventCommandProcess, which travels control -> window ->
// application until a handler takes it. Each step is an event, so toolkit
// handlers can replace any of them.
#include "controls/Control.h"
#include "windows/Window.h"

namespace {

// The caller's action procedure travels inside the track event under this name and type, from
// HandleControlClick to TrackDefault.
constexpr EventParamName kEventParamControlAction = FOUR_CHAR_CODE("caup");
constexpr EventParamType typeControlActionUPP = FOUR_CHAR_CODE("caup");
// Left on a hit event by the control's own hit behaviour, so the click can
// tell whether a handler took the hit for itself.
constexpr EventParamName kEventParamStandardHitRan = FOUR_CHAR_CODE("stdh");

// Returns null when the event can't be made; otherwise the caller has to release it.
EventRef NewControlEvent(ControlRef control, UInt32 kind)
{
    EventRef event = nullptr;
    if (CreateEvent(nullptr, kEventClassControl, kind, GetCurrentEventTime(), kEventAttributeNone, &event) != noErr)
        return nullptr;
    SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof(control), &control);
    return event;
}

void SetPart(EventRef event, ControlPartCode part)
{
    SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof(part), &part);
}

ControlPartCode GetPart(EventRef event)
{
    // The starting value is the answer when no handler has set a part, so an event nobody answered
    // reads as a miss.
    ControlPartCode part = kControlNoPart;
    GetEventParameter(event, kEventParamControlPart, typeControlPartCode, nullptr, sizeof(part), nullptr, &part);
    return part;
}

Point GetWhere(EventRef event)
{
    Point where = {0, 0};
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof(where), nullptr, &where);
    return where;
}

void SetWhereAndModifiers(EventRef event, Point where, UInt32 modifiers)
{
    SetEventParameter(event, kEventParamMouseLocation, typeQDPoint, sizeof(where), &where);
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof(modifiers), &modifiers);
}

// The default tracking: highlight the pressed part while the mouse is over
// it, until the button comes up; the part it came up in is the result.
void TrackDefault(ControlRef control, EventRef event)
{
    // The part parameter serves both ways: it comes in as the pressed part and is overwritten
    // below with the part the button came up in.
    const ControlPartCode pressed = GetPart(event);
    ControlActionUPP action = nullptr;
    GetEventParameter(event, kEventParamControlAction, typeControlActionUPP, nullptr, sizeof(action), nullptr,
                      &action);
    CGrafPtr port = GetWindowPort(control->window);
    ControlPartCode current = pressed;
    // Highlights before waiting for the mouse, so that even a quick click shows.
    HiliteControl(control, current);
    for (;;) {
        Point where;
        UInt32 modifiers = 0;
        MouseTrackingResult result = kMouseTrackingMouseUp;
        if (TrackMouseLocationWithOptions(port, 0, kEventDurationForever, &where, &modifiers, &result) != noErr)
            break;
        if (!IsLiveControl(control))
            return;
        // Leaving the pressed part, even for another part of the same control, counts as no part.
        // A press on a button that is dragged off and released there ends with kControlNoPart, and
        // HandleControlClick then sends no hit. Hit testing goes through handlers, hence the check
        // that the control still lives.
        current = TestControl(control, where) == pressed ? pressed : kControlNoPart;
        if (!IsLiveControl(control))
            return;
        HiliteControl(control, current);
        // The action runs for each tracking result over the pressed part, the final mouse up
        // included, since the loop ends only after this call.
        if (action && current != kControlNoPart)
            action(control, current);
        // The action may have destroyed the control, so it is checked before another round.
        if (result == kMouseTrackingMouseUp || !IsLiveControl(control))
            break;
    }
    if (!IsLiveControl(control))
        return;
    // The highlight is removed before the hit is sent, so the hit behaviour finds the control in
    // its resting look.
    HiliteControl(control, kControlNoPart);
    SetPart(event, current);
}

OSStatus SetFocusPart(ControlRef control, EventRef event)
{
    // As with tracking, the event brings the part asked for and takes back the part granted. A
    // request for kControlFocusNoPart clears the focus without consulting the kind, and a kind
    // without setFocus refuses.
    const ControlPartCode asked = GetPart(event);
    ControlPartCode taken = kControlFocusNoPart;
    if (asked != kControlFocusNoPart && control->def->setFocus)
        taken = control->def->setFocus(control, asked);
    // Compared before the field is overwritten, so that a repeated request for the same part
    // causes no second drawing.
    const bool changed = control->focusPart != taken;
    control->focusPart = taken;
    // The window's focus has to agree with the control's. It is cleared only if this control holds
    // it, so a control that gives up its focus late can't take it from the one that has it now.
    if (IsValidWindowPtr(control->window)) {
        if (taken != kControlFocusNoPart)
            control->window->focus = control;
        else if (control->window->focus == control)
            control->window->focus = nullptr;
    }
    if (changed && control->def->drawsFocus && IsControlVisible(control))
        Draw1Control(control);
    SetPart(event, taken);
    return noErr;
}

}  // namespace

OSStatus ControlStandardHandler(EventHandlerCallRef, EventRef event, void* owner)
{
    // The owner given with this handler has to be the control itself, as it is cast without a
    // check of its type.
    auto* control = static_cast<ControlRef>(owner);
    if (!IsLiveControl(control) || GetEventClass(event) != kEventClassControl)
        return eventNotHandledErr;
    switch (GetEventKind(event)) {
    case kEventControlHitTest: {
        // A kind without hitTest, such as the root, still answers the event, with no part.
        ControlPartCode part = kControlNoPart;
        if (control->def->hitTest)
            part = control->def->hitTest(control, GetWhere(event));
        SetPart(event, part);
        return noErr;
    }
    case kEventControlTrack:
        TrackDefault(control, event);
        return noErr;
    case kEventControlHit: {
        if (control->def->hit)
            control->def->hit(control, GetPart(event));
        // The mark is left even when the kind has no hit function. Push buttons have none and
        // depend on this: without the mark, HandleControlClick would never send their command.
        const Boolean ran = true;
        SetEventParameter(event, kEventParamStandardHitRan, typeBoolean, sizeof(ran), &ran);
        return noErr;
    }
    case kEventControlDraw:
        if (control->def->draw)
            control->def->draw(control);
        return noErr;
    case kEventControlSetFocusPart:
        return SetFocusPart(control, event);
    case kEventControlGetFocusPart:
        SetPart(event, control->focusPart);
        return noErr;
    // Activation and cursor events, among others, end here unhandled. HandleControlSetCursor
    // relies on that status to report that no cursor was set.
    default:
        return eventNotHandledErr;
    }
}

ControlPartCode TestControl(ControlRef theControl, Point testPoint)
{
    // A dead or null control counts as invisible, so this line covers it too. Disabled or inactive
    // ancestors also make the control miss.
    if (!IsControlVisible(theControl) || !IsControlEnabled(theControl) || !IsControlActive(theControl))
        return kControlNoPart;
    EventRef event = NewControlEvent(theControl, kEventControlHitTest);
    if (!event)
        return kControlNoPart;
    SetWhereAndModifiers(event, testPoint, GetCurrentEventKeyModifiers());
    SendEventToEventTarget(event, GetControlEventTarget(theControl));
    const ControlPartCode part = GetPart(event);
    ReleaseEvent(event);
    return part;
}

ControlRef FindControlUnderMouse(Point inWhere, WindowRef inWindow, ControlPartCode* outPart)
{
    if (outPart)
        *outPart = kControlNoPart;
    if (!IsValidWindowPtr(inWindow) || !inWindow->root)
        return nullptr;
    // Follows the topmost visible child under the point, level by level, and keeps the deepest
    // one. It doesn't turn back to try a covered sibling, and a child outside its parent's bounds
    // isn't found. The root alone gives null. A disabled control is still returned, with
    // kControlNoPart as its part.
    ControlRef found = nullptr;
    // Later siblings lie on top of earlier ones.
    for (ControlRef level = inWindow->root; level;) {
        ControlRef next = nullptr;
        for (auto it = level->children.rbegin(); it != level->children.rend(); ++it)
            if ((*it)->visible && PtInRect(inWhere, &(*it)->bounds)) {
                next = *it;
                break;
            }
        if (next)
            found = next;
        level = next;
    }
    if (found && outPart)
        *outPart = TestControl(found, inWhere);
    return found;
}

ControlPartCode HandleControlClick(ControlRef inControl, Point inWhere, EventModifiers inModifiers,
                                   ControlActionUPP inAction)
{
    ControlPartCode part = TestControl(inControl, inWhere);
    // The hit test ran handlers, so the control may be gone even though a part came back.
    if (part == kControlNoPart || !IsLiveControl(inControl))
        return kControlNoPart;

    EventRef track = NewControlEvent(inControl, kEventControlTrack);
    if (!track)
        return kControlNoPart;
    SetWhereAndModifiers(track, inWhere, inModifiers);
    SetPart(track, part);
    if (inAction)
        SetEventParameter(track, kEventParamControlAction, typeControlActionUPP, sizeof(inAction), &inAction);
    SendEventToEventTarget(track, GetControlEventTarget(inControl));
    part = GetPart(track);
    ReleaseEvent(track);
    // No part means the button came up elsewhere, so neither hit nor command follows. If tracking
    // destroyed the control, the part is still returned but nothing more is sent.
    if (part == kControlNoPart || !IsLiveControl(inControl))
        return part;

    // A handler that answers the hit without passing it on has done what the
    // click means (a colour swatch that ran the picker and told its window);
    // the command would report the same click a second time, so it is left
    // out. A handler that passes the hit on, or looks and declines, keeps it.
    bool standardHitRan = false;
    if (EventRef hit = NewControlEvent(inControl, kEventControlHit)) {
        SetPart(hit, part);
        UInt32 modifiers = inModifiers;
        SetEventParameter(hit, kEventParamKeyModifiers, typeUInt32, sizeof(modifiers), &modifiers);
        SendEventToEventTarget(hit, GetControlEventTarget(inControl));
        Boolean ran = false;
        // The mark counts only if it is both present and true; it has to be read before the event
        // is released.
        standardHitRan = GetEventParameter(hit, kEventParamStandardHitRan, typeBoolean, nullptr, sizeof(ran),
                                           nullptr, &ran) == noErr && ran;
        ReleaseEvent(hit);
    }
    // A zero command ID means the control has no command. The control is checked once more because
    // the hit handler may have closed its window.
    if (!standardHitRan || !IsLiveControl(inControl) || inControl->commandID == 0)
        return part;

    HICommandExtended command{};
    command.attributes = kHICommandFromControl;
    command.commandID = inControl->commandID;
    // Tells the command's handler which control it came from, as the attribute above announces.
    command.source.control = inControl;
    EventRef event = nullptr;
    if (CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, GetCurrentEventTime(), kEventAttributeNone,
                    &event) == noErr) {
        UInt32 modifiers = inModifiers;
        SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof(command), &command);
        SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof(modifiers), &modifiers);
        SendEventToEventTarget(event, GetControlEventTarget(inControl));
        ReleaseEvent(event);
    }
    // The part is returned whether or not a handler took the command.
    return part;
}

ControlPartCode HandleControlKey(ControlRef inControl, SInt16 inKeyCode, SInt16 inCharCode,
                                 EventModifiers inModifiers)
{
    // Keys go straight to the kind's function, not through an event; a kind without one ignores
    // them.
    if (!IsLiveControl(inControl) || !inControl->def->key)
        return kControlNoPart;
    return inControl->def->key(inControl, inKeyCode, inCharCode, inModifiers);
}

OSStatus HandleControlSetCursor(ControlRef control, Point localPoint, EventModifiers modifiers, Boolean* cursorWasSet)
{
    if (cursorWasSet)
        *cursorWasSet = false;
    EventRef event = IsLiveControl(control) ? NewControlEvent(control, kEventControlSetCursor) : nullptr;
    if (!event)
        return errInvalidControlPtr;
    SetWhereAndModifiers(event, localPoint, modifiers);
    const OSStatus status = SendEventToEventTarget(event, GetControlEventTarget(control));
    ReleaseEvent(event);
    // The two results differ: the return value says whether the control could be asked, and
    // cursorWasSet whether a handler took the event.
    if (cursorWasSet)
        *cursorWasSet = status == noErr;
    return noErr;
}
