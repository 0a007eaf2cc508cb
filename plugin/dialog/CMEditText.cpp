/*
 * Lets a text field pass standard edit commands on to the window that owns it without losing its
 * own text handling. InstallSelf subscribes the field to two control events and two command
 * events; HandleEventCurrentSelf then gives command events to one of two handlers and finishes in
 * the base class. A process command is posted to the window for later, while a status query goes
 * to the window during the event itself.
 */
#include "CMEditText.h"

namespace {

bool IsEditCommand(UInt32 uCommandID)
{
    switch (uCommandID) {
    case kHICommandUndo:
    case kHICommandRedo:
    case kHICommandCut:
    case kHICommandCopy:
    case kHICommandPaste:
    case kHICommandSelectAll:
    case kHICommandClear:
        return true;
    default:
        return false;
    }
}

}  // namespace

CMEditText::CMEditText(ControlRef refControl) : TQXEditText(refControl) {}

CMEditText::~CMEditText() = default;

OSStatus CMEditText::InstallSelf(EventTargetRef refTarget)
{
    const EventTypeSpec fieldEvents[] = {{kEventClassControl, kEventControlSetCursor},
                                        {kEventClassControl, kEventControlSetFocusPart}};
    const OSStatus status = InstallCarbonEventHandler(refTarget, 2, fieldEvents);
    if (status != noErr)
        return status;
    const EventTypeSpec commandEvents[] = {{kEventClassCommand, kEventCommandUpdateStatus},
                                          {kEventClassCommand, kEventCommandProcess}};
    return InstallCarbonEventHandler(refTarget, 2, commandEvents);
}

OSStatus CMEditText::HandleEventCurrentSelf(EventHandlerCallRef refHandlerCall, EventRef refEvent)
{
    if (GetEventClass(refEvent) == kEventClassCommand) {
        if (GetEventKind(refEvent) == kEventCommandProcess)
            HandleCommandProcess(refHandlerCall, refEvent);
        else if (GetEventKind(refEvent) == kEventCommandUpdateStatus)
            HandleCommandUpdateStatus(refHandlerCall, refEvent);
    }
    // The handlers' results are dropped: the base class sees the event in either case, and its
    // status is returned.
    return TQXEditText::HandleEventCurrentSelf(refHandlerCall, refEvent);
}

OSStatus CMEditText::HandleCommandProcess(EventHandlerCallRef, EventRef refEvent)
{
    if (GetEventClass(refEvent) != kEventClassCommand || GetEventKind(refEvent) != kEventCommandProcess)
        return eventNotHandledErr;
    TQXCarbonEvent event(refEvent, true);
    HICommandExtended command = {};
    if (event.GetParameter(kEventParamDirectObject, &command) != noErr || !IsEditCommand(command.commandID))
        return eventNotHandledErr;
    WindowRef refWindow = GetControlOwner();
    // Posting rather than sending means the window handles the command from the event queue, after
    // the present dispatch.
    if (IsValidWindowPtr(refWindow))
        event.PostToQueue(refWindow, nullptr, kEventPriorityStandard);
    return noErr;
}

OSStatus CMEditText::HandleCommandUpdateStatus(EventHandlerCallRef refHandlerCall, EventRef refEvent)
{
    // The rest of the chain runs first and the window is asked afterwards; without a valid window
    // the chain's status stands.
    OSStatus status = CallNextEventHandler(refHandlerCall, refEvent);
    WindowRef refWindow = GetControlOwner();
    if (IsValidWindowPtr(refWindow)) {
        TQXCarbonEvent event(refEvent, true);
        status = event.SendToTarget(refWindow);
    }
    return status;
}
