/*
 * Wraps one reference to a Carbon event and builds, sends, posts and reads command events with it.
 * A command goes from CreateEventCommand through CreateAndSet, which makes a new event, to the
 * SetCommandParameter overload for its source and on to SetCommand, which writes the parameters.
 * The event is then either sent, so that handlers run before the call returns, or posted to a
 * queue for later. GetCommandParameter is the receiving side and reads the same parameters back.
 * The methods share m_refEvent, and creating a new event releases the one held before.
 */
#include "tqxCarbonEvent.h"

#include <cstring>

namespace {

// The whole record is cleared because its bytes are copied into the event as one block, including
// the source fields that a given command does not fill.
HICommandExtended CommandRecord(UInt32 uAttributes, UInt32 uCommandID)
{
    HICommandExtended hiCommand;
    std::memset(&hiCommand, 0, sizeof(hiCommand));
    hiCommand.attributes = uAttributes;
    hiCommand.commandID = uCommandID;
    return hiCommand;
}

}  // namespace

TQXCarbonEvent::TQXCarbonEvent() : m_refEvent(nullptr) {}

TQXCarbonEvent::TQXCarbonEvent(UInt32 uClass, UInt32 uKind) : m_refEvent(nullptr)
{
    CreateEvent(uClass, uKind);
}

TQXCarbonEvent::TQXCarbonEvent(EventRef refEvent, Boolean fRetain) : m_refEvent(refEvent)
{
    // Without the retain, the object takes over the caller's reference and releases it in the
    // destructor.
    if (fRetain)
        RetainEvent(m_refEvent);
}

TQXCarbonEvent::~TQXCarbonEvent()
{
    Release();
}

void TQXCarbonEvent::CreateEvent(UInt32 uClass, UInt32 uKind)
{
    Release();
    // The old event is released first, so m_refEvent is null if creation fails. The leading ::
    // selects the platform function instead of this method.
    tqxThrowIfError(::CreateEvent(nullptr, uClass, uKind, GetCurrentEventTime(), kEventAttributeNone, &m_refEvent));
}

void TQXCarbonEvent::Release()
{
    if (m_refEvent) {
        ReleaseEvent(m_refEvent);
        // Clearing the pointer makes a second Release harmless, such as the one in the destructor.
        m_refEvent = nullptr;
    }
}

TQXCarbonEvent& TQXCarbonEvent::operator=(EventRef refEvent)
{
    // Assigning the event already held changes nothing, so its reference count stays right.
    if (refEvent != m_refEvent) {
        RetainEvent(refEvent);
        Release();
        m_refEvent = refEvent;
    }
    return *this;
}

TQXCarbonEvent& TQXCarbonEvent::operator=(const TQXCarbonEvent& rcEvent)
{
    // Converts to the EventRef overload, which retains the event; both objects then share it, and
    // self-assignment falls under its equality test.
    return *this = rcEvent.m_refEvent;
}

OSStatus TQXCarbonEvent::SetParameter(EventParamName inName, EventParamType inType, UInt32 inSize, const void* inData)
{
    return SetEventParameter(m_refEvent, inName, inType, inSize, inData);
}

OSStatus TQXCarbonEvent::GetParameter(EventParamName inName, EventParamType inType, UInt32 inBufferSize,
                                      void* outData) const
{
    return GetEventParameter(m_refEvent, inName, inType, nullptr, inBufferSize, nullptr, outData);
}

OSStatus TQXCarbonEvent::GetParameterType(EventParamName inName, UInt32* outType) const
{
    // The wildcard accepts a parameter of whatever type, and with no buffer only its actual type
    // is returned.
    return GetEventParameter(m_refEvent, inName, typeWildCard, outType, 0, nullptr, nullptr);
}

OSStatus TQXCarbonEvent::GetParameterSize(EventParamName inName, UInt32* outSize) const
{
    // The same kind of query without a buffer, here for the size; a caller can use it to allocate
    // before GetParameter.
    return GetEventParameter(m_refEvent, inName, typeWildCard, nullptr, 0, outSize, nullptr);
}

// ---------------------------------------------------------------- posting and sending

OSStatus TQXCarbonEvent::PostToQueue(EventQueueRef refQueue, EventPriority nPriority)
{
    // A null queue means the main event queue.
    return PostEventToQueue(refQueue ? refQueue : GetMainEventQueue(), m_refEvent, nPriority);
}

OSStatus TQXCarbonEvent::PostToQueue(EventTargetRef refTarget, EventQueueRef refQueue, EventPriority nPriority)
{
    // A queue entry has no target of its own, so the target travels inside the event as a
    // parameter. With null, the event is posted without one and takes the normal dispatch route.
    if (refTarget)
        SetParameter<EventTargetRef>(kEventParamPostTarget, refTarget);
    return PostToQueue(refQueue, nPriority);
}

OSStatus TQXCarbonEvent::PostToQueue(WindowRef refWindow, EventQueueRef refQueue, EventPriority nPriority)
{
    // The conditional has the type EventTargetRef even when it yields null, so this calls the
    // target overload and not itself. The menu, control and object forms rely on the same thing.
    return PostToQueue(refWindow ? GetWindowEventTarget(refWindow) : nullptr, refQueue, nPriority);
}

OSStatus TQXCarbonEvent::PostToQueue(MenuRef refMenu, EventQueueRef refQueue, EventPriority nPriority)
{
    return PostToQueue(refMenu ? GetMenuEventTarget(refMenu) : nullptr, refQueue, nPriority);
}

OSStatus TQXCarbonEvent::PostToQueue(ControlRef refControl, EventQueueRef refQueue, EventPriority nPriority)
{
    return PostToQueue(refControl ? GetControlEventTarget(refControl) : nullptr, refQueue, nPriority);
}

OSStatus TQXCarbonEvent::PostToQueue(DialogRef refDialog, EventQueueRef refQueue, EventPriority nPriority)
{
    // A dialog is reached through its window, so this goes on to the window overload.
    return PostToQueue(refDialog ? GetDialogWindow(refDialog) : nullptr, refQueue, nPriority);
}

OSStatus TQXCarbonEvent::PostToQueue(HIObjectRef refObject, EventQueueRef refQueue, EventPriority nPriority)
{
    return PostToQueue(refObject ? HIObjectGetEventTarget(refObject) : nullptr, refQueue, nPriority);
}

OSStatus TQXCarbonEvent::SendToTarget(EventTargetRef refTarget)
{
    // Runs the handlers before returning, and the result is theirs: eventNotHandledErr means that
    // none took the event.
    return SendEventToEventTarget(m_refEvent, refTarget);
}

OSStatus TQXCarbonEvent::SendToTarget(HIObjectRef refObject)
{
    return SendToTarget(HIObjectGetEventTarget(refObject));
}

OSStatus TQXCarbonEvent::SendToTarget(WindowRef refWindow)
{
    return SendToTarget(GetWindowEventTarget(refWindow));
}

OSStatus TQXCarbonEvent::SendToTarget(DialogRef refDialog)
{
    // As with posting, a dialog's events go to the target of its window.
    return SendToTarget(GetDialogWindow(refDialog));
}

OSStatus TQXCarbonEvent::SendToTarget(ControlRef refControl)
{
    return SendToTarget(GetControlEventTarget(refControl));
}

OSStatus TQXCarbonEvent::SendToTarget(MenuRef refMenu)
{
    return SendToTarget(GetMenuEventTarget(refMenu));
}

// ---------------------------------------------------------------- command events

OSStatus TQXCarbonEvent::SetCommand(const HICommandExtended& hiCommand, SInt32 nNotify, void* pNotifyData)
{
    SetParameter(kEventParamDirectObject, typeHICommand, sizeof(hiCommand), &hiCommand);
    // The modifier keys are recorded when the command is built, so a handler that runs later still
    // sees the keys as they were then.
    const UInt32 uModifiers = GetCurrentEventKeyModifiers();
    OSStatus status = SetParameter(kEventParamKeyModifiers, typeUInt32, sizeof(uModifiers), &uModifiers);
    // A zero code is not stored. The reader then finds no such parameter and reports 0, so the
    // value survives although the lookup returns an error.
    if (nNotify != 0)
        status = SetParameter(kEventParamTQXNotify, typeSInt32, sizeof(nNotify), &nNotify);
    if (pNotifyData) {
        // Only the address travels, stored as an integer. What it points to has to stay alive
        // until the handler has run.
        const auto uData = reinterpret_cast<uintptr_t>(pNotifyData);
        status = SetParameter(kEventParamTQXNotifyData, typeTQXNotifyData, sizeof(uData), &uData);
    }
    return status;
}

OSStatus TQXCarbonEvent::SetCommandParameter(UInt32 uCommandID, SInt32 nNotify, void* pNotifyData)
{
    // Zero attributes mean that the command names no control, window or menu as its source.
    return SetCommand(CommandRecord(0, uCommandID), nNotify, pNotifyData);
}

OSStatus TQXCarbonEvent::SetCommandParameter(ControlRef refControl, UInt32 uCommandID, SInt32 nNotify,
                                             void* pNotifyData)
{
    // The attribute tells the receiver which member of the source union is valid, so it has to
    // match the field filled in next.
    HICommandExtended hiCommand = CommandRecord(kHICommandFromControl, uCommandID);
    hiCommand.source.control = refControl;
    return SetCommand(hiCommand, nNotify, pNotifyData);
}

OSStatus TQXCarbonEvent::SetCommandParameter(WindowRef refWindow, UInt32 uCommandID, SInt32 nNotify,
                                             void* pNotifyData)
{
    HICommandExtended hiCommand = CommandRecord(kHICommandFromWindow, uCommandID);
    hiCommand.source.window = refWindow;
    return SetCommand(hiCommand, nNotify, pNotifyData);
}

OSStatus TQXCarbonEvent::SetCommandParameter(DialogRef refDialog, UInt32 uCommandID, SInt32 nNotify,
                                             void* pNotifyData)
{
    // A dialog is recorded as a window source; the receiver cannot tell it from a plain window
    // command.
    return SetCommandParameter(GetDialogWindow(refDialog), uCommandID, nNotify, pNotifyData);
}

OSStatus TQXCarbonEvent::SetCommandParameter(MenuRef refMenu, MenuItemIndex uMenuIndex, UInt32 uCommandID,
                                             SInt32 nNotify, void* pNotifyData)
{
    HICommandExtended hiCommand = CommandRecord(kHICommandFromMenu, uCommandID);
    hiCommand.source.menu.menuRef = refMenu;
    // The menu and the item index together identify the chosen item, so both are stored.
    hiCommand.source.menu.menuItemIndex = uMenuIndex;
    return SetCommand(hiCommand, nNotify, pNotifyData);
}

// The types of the arguments choose the SetCommandParameter overload, so one body serves the
// plain, control, window and menu forms.
template <class... Source>
OSStatus TQXCarbonEvent::CreateAndSet(Source... source)
{
    // A fresh event each time lets one object issue several commands without parameters left over
    // from the last.
    CreateEvent(kEventClassCommand, kEventCommandProcess);
    return SetCommandParameter(source...);
}

OSStatus TQXCarbonEvent::CreateEventCommand(UInt32 uCommandID, SInt32 nNotify, void* pNotifyData)
{
    return CreateAndSet(uCommandID, nNotify, pNotifyData);
}

OSStatus TQXCarbonEvent::CreateEventCommand(ControlRef refControl, UInt32 uCommandID, SInt32 nNotify,
                                            void* pNotifyData)
{
    return CreateAndSet(refControl, uCommandID, nNotify, pNotifyData);
}

OSStatus TQXCarbonEvent::CreateEventCommand(WindowRef refWindow, UInt32 uCommandID, SInt32 nNotify,
                                            void* pNotifyData)
{
    return CreateAndSet(refWindow, uCommandID, nNotify, pNotifyData);
}

OSStatus TQXCarbonEvent::CreateEventCommand(MenuRef refMenu, MenuItemIndex uMenuIndex, UInt32 uCommandID,
                                            SInt32 nNotify, void* pNotifyData)
{
    return CreateAndSet(refMenu, uMenuIndex, uCommandID, nNotify, pNotifyData);
}

OSStatus TQXCarbonEvent::SendEventCommand(EventTargetRef refSendTarget, UInt32 uCommandID, SInt32 nNotify,
                                          void* pNotifyData)
{
    CreateEventCommand(uCommandID, nNotify, pNotifyData);
    // The handler's answer is returned. The event stays held afterwards, so the caller can still
    // read parameters from it.
    return SendEventToEventTarget(m_refEvent, refSendTarget);
}

OSStatus TQXCarbonEvent::SendEventCommand(EventTargetRef refSendTarget, ControlRef refControl, UInt32 uCommandID,
                                          SInt32 nNotify, void* pNotifyData)
{
    CreateEventCommand(refControl, uCommandID, nNotify, pNotifyData);
    // refControl is only named as the source; the event goes to refSendTarget, which may belong to
    // something else, such as the window.
    return SendEventToEventTarget(m_refEvent, refSendTarget);
}

OSStatus TQXCarbonEvent::SendEventCommand(EventTargetRef refSendTarget, WindowRef refWindow, UInt32 uCommandID,
                                          SInt32 nNotify, void* pNotifyData)
{
    CreateEventCommand(refWindow, uCommandID, nNotify, pNotifyData);
    return SendEventToEventTarget(m_refEvent, refSendTarget);
}

OSStatus TQXCarbonEvent::SendEventCommand(EventTargetRef refSendTarget, MenuRef refMenu, MenuItemIndex uMenuIndex,
                                          UInt32 uCommandID, SInt32 nNotify, void* pNotifyData)
{
    CreateEventCommand(refMenu, uMenuIndex, uCommandID, nNotify, pNotifyData);
    return SendEventToEventTarget(m_refEvent, refSendTarget);
}

OSStatus TQXCarbonEvent::PostEventCommand(EventTargetRef refSendTarget, UInt32 uCommandID, SInt32 nNotify)
{
    // Posted commands carry no data pointer, unlike sent ones: the handler runs later, when the
    // data might be gone.
    CreateEventCommand(uCommandID, nNotify, nullptr);
    // The null queue selects the main queue. The target is stored in the event, and a null target
    // posts it without one.
    return PostToQueue(refSendTarget, nullptr, kEventPriorityStandard);
}

OSStatus TQXCarbonEvent::PostEventCommand(EventTargetRef refSendTarget, ControlRef refControl, UInt32 uCommandID,
                                          SInt32 nNotify)
{
    CreateEventCommand(refControl, uCommandID, nNotify, nullptr);
    return PostToQueue(refSendTarget, nullptr, kEventPriorityStandard);
}

OSStatus TQXCarbonEvent::PostEventCommand(EventTargetRef refSendTarget, WindowRef refWindow, UInt32 uCommandID,
                                          SInt32 nNotify)
{
    CreateEventCommand(refWindow, uCommandID, nNotify, nullptr);
    return PostToQueue(refSendTarget, nullptr, kEventPriorityStandard);
}

OSStatus TQXCarbonEvent::PostEventCommand(EventTargetRef refSendTarget, MenuRef refMenu, MenuItemIndex uMenuIndex,
                                          UInt32 uCommandID, SInt32 nNotify)
{
    CreateEventCommand(refMenu, uMenuIndex, uCommandID, nNotify, nullptr);
    return PostToQueue(refSendTarget, nullptr, kEventPriorityStandard);
}

OSStatus TQXCarbonEvent::GetCommandParameter(UInt32* puCommandID, SInt32* pnNotify, HICommandExtended* phiCommand,
                                             void** ppNotifyData) const
{
    // Each output is optional; a null pointer skips both the lookup and the store for that value.
    if (puCommandID)
        *puCommandID = 0;
    if (pnNotify)
        *pnNotify = 0;
    if (phiCommand)
        std::memset(phiCommand, 0, sizeof(*phiCommand));
    if (ppNotifyData)
        *ppNotifyData = nullptr;

    OSStatus status = noErr;
    // The locals start at zero, so a parameter the event lacks comes back as 0 or null. For a
    // command built with notify code 0, *pnNotify is 0.
    HICommandExtended hiCommand = CommandRecord(0, 0);
    SInt32 nNotify = 0;
    uintptr_t uData = 0;
    // The command ID is part of the command record, so either output needs the same lookup.
    if (puCommandID || phiCommand)
        status = GetParameter(kEventParamDirectObject, typeHICommand, sizeof(hiCommand), &hiCommand);
    if (pnNotify)
        status = GetParameter(kEventParamTQXNotify, typeSInt32, sizeof(nNotify), &nNotify);
    if (ppNotifyData)
        status = GetParameter(kEventParamTQXNotifyData, typeTQXNotifyData, sizeof(uData), &uData);

    if (puCommandID)
        *puCommandID = hiCommand.commandID;
    if (pnNotify)
        *pnNotify = nNotify;
    if (phiCommand)
        *phiCommand = hiCommand;
    // Turns the stored integer back into the pointer that was given to SetCommand.
    if (ppNotifyData)
        *ppNotifyData = reinterpret_cast<void*>(uData);
    return status;
}
