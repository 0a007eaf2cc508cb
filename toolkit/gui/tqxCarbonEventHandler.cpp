/*
 * Connects platform event handlers to C++ objects. An object registers itself through
 * InstallCarbonEventHandler, and the platform hands its pointer back to the one static dispatcher,
 * which pushes it on s_ObjectStack, records the current event and runs the begin, current and end
 * phases. Remove and the dispatcher share that stack: a nulled entry tells a running dispatch that
 * its object is gone. Exceptions caught from a phase become error events on the main queue.
 */
#include "tqxCarbonEventHandler.h"

#include <cstring>

std::vector<TQXCarbonEventHandler*> TQXCarbonEventHandler::s_ObjectStack;

TQXCarbonEventHandler::TQXCarbonEventHandler()
    : m_refHandler(nullptr), m_uppCarbonEventHandler(nullptr), m_refEventCurrent(nullptr),
      m_refHandlerCallCurrent(nullptr)
{
    m_uppCarbonEventHandler = NewEventHandlerUPP(s_TQXCarbonEventHandler);
}

TQXCarbonEventHandler::~TQXCarbonEventHandler()
{
    DisposeEventHandlerUPP(m_uppCarbonEventHandler);
    m_uppCarbonEventHandler = nullptr;
    // Nulls the stack entries too, so an object deleted inside its own handler is not called again
    // by the running dispatch.
    TQXCarbonEventHandler::Remove();
}

OSStatus TQXCarbonEventHandler::Install(EventTargetRef refTarget)
{
    return InstallSelf(refTarget);
}

OSStatus TQXCarbonEventHandler::InstallSelf(EventTargetRef)
{
    return noErr;
}

OSStatus TQXCarbonEventHandler::Remove()
{
    if (m_refHandler)
        RemoveEventHandler(m_refHandler);
    m_refHandler = nullptr;
    // A removed object is outside every dispatch from now on; the dispatcher
    // will not reset these for it, and the event they point at is about to
    // be released.
    m_refEventCurrent = nullptr;
    m_refHandlerCallCurrent = nullptr;
    InvalidObject(this);
    return noErr;
}

// Lets a handler run the rest of the chain first and then act on its result.
OSStatus TQXCarbonEventHandler::CallNext()
{
    if (!m_refHandlerCallCurrent || !m_refEventCurrent)
        return paramErr;
    return CallNextEventHandler(m_refHandlerCallCurrent, m_refEventCurrent);
}

OSStatus TQXCarbonEventHandler::InstallCarbonEventHandler(EventTargetRef refTarget, UInt32 uNumTypes,
                                                          const EventTypeSpec* pEventList)
{
    if (!refTarget || !m_uppCarbonEventHandler || !pEventList)
        return paramErr;
    // A second InstallEventHandler would overwrite m_refHandler and lose the first registration,
    // so later lists join the existing one. Two calls with 3 and 2 different types give one
    // handler for 5.
    if (m_refHandler)
        return AddEventTypes(uNumTypes, pEventList);
    return InstallEventHandler(refTarget, m_uppCarbonEventHandler, uNumTypes, pEventList, this, &m_refHandler);
}

OSStatus TQXCarbonEventHandler::AddEventTypes(UInt32 uNumTypes, const EventTypeSpec* pEventList)
{
    if (!m_refHandler)
        return paramErr;
    return AddEventTypesToHandler(m_refHandler, uNumTypes, pEventList);
}

OSStatus TQXCarbonEventHandler::RemoveEventTypes(UInt32 uNumTypes, const EventTypeSpec* pEventList)
{
    if (!m_refHandler)
        return paramErr;
    return RemoveEventTypesFromHandler(m_refHandler, uNumTypes, pEventList);
}

OSStatus TQXCarbonEventHandler::HandleEventBegin(EventHandlerCallRef refHandlerCall, EventRef refEvent)
{
    return HandleEventBeginSelf(refHandlerCall, refEvent);
}

// eventNotHandledErr lets the current phase run. Any other result, an error included, skips that
// phase and goes back to the platform.
OSStatus TQXCarbonEventHandler::HandleEventBeginSelf(EventHandlerCallRef, EventRef)
{
    return eventNotHandledErr;
}

OSStatus TQXCarbonEventHandler::HandleEventCurrent(EventHandlerCallRef refHandlerCall, EventRef refEvent)
{
    return HandleEventCurrentSelf(refHandlerCall, refEvent);
}

OSStatus TQXCarbonEventHandler::HandleEventCurrentSelf(EventHandlerCallRef, EventRef)
{
    return eventNotHandledErr;
}

OSStatus TQXCarbonEventHandler::HandleEventEnd(EventHandlerCallRef refHandlerCall, EventRef refEvent)
{
    return HandleEventEndSelf(refHandlerCall, refEvent);
}

// The dispatcher ignores this result, so the end phase suits cleanup and cannot change what the
// platform is told.
OSStatus TQXCarbonEventHandler::HandleEventEndSelf(EventHandlerCallRef, EventRef)
{
    return eventNotHandledErr;
}

void TQXCarbonEventHandler::PostErrorEvent(OSStatus nErrorCode)
{
    try {
        TQX_ERROR tqxError;
        // Padding is zeroed too, since the record is stored as raw bytes. Class and kind stay 0
        // when no event is current.
        std::memset(&tqxError, 0, sizeof(tqxError));
        tqxError.nErrorCode = nErrorCode;
        if (m_refEventCurrent) {
            tqxError.uEventClass = GetEventClass(m_refEventCurrent);
            tqxError.uEventKind = GetEventKind(m_refEventCurrent);
        }
        TQXCarbonEvent event(kEventClassTQXError, kEventTQXError);
        if (event.SetParameter(kEventParamTQXError, typeTQXError, sizeof(tqxError), &tqxError) == noErr)
            event.PostToQueue(static_cast<EventQueueRef>(nullptr), kEventPriorityStandard);
    } catch (...) {
        // Reporting an error must not raise another one.
    }
}

void TQXCarbonEventHandler::HandleErrorTQXException(TQXException& rException)
{
    PostErrorEvent(rException.GetErrorCode());
}

void TQXCarbonEventHandler::HandleErrorBadAlloc(std::bad_alloc&)
{
    PostErrorEvent(memFullErr);
}

void TQXCarbonEventHandler::HandleErrorOther()
{
    PostErrorEvent(0);
}

TQXCarbonEventHandler* TQXCarbonEventHandler::GetCurrentObject()
{
    return s_ObjectStack.empty() ? nullptr : s_ObjectStack.back();
}

void TQXCarbonEventHandler::PushObject(TQXCarbonEventHandler* pEventHandler)
{
    s_ObjectStack.push_back(pEventHandler);
}

void TQXCarbonEventHandler::PopObject()
{
    if (!s_ObjectStack.empty())
        s_ObjectStack.pop_back();
}

// Entries are nulled, not erased, because each running dispatch pops one entry at its end. With A,
// B, A on the stack, removing A leaves null, B, null, and the three pops still match.
void TQXCarbonEventHandler::InvalidObject(TQXCarbonEventHandler* pEventHandler)
{
    for (auto& entry : s_ObjectStack)
        if (entry == pEventHandler)
            entry = nullptr;
}

OSStatus TQXCarbonEventHandler::s_TQXCarbonEventHandler(EventHandlerCallRef refHandlerCall, EventRef refEvent,
                                                        void* pvUserData)
{
    auto* pEventHandler = static_cast<TQXCarbonEventHandler*>(pvUserData);
    if (!pEventHandler || !pEventHandler->m_refHandler)
        return eventNotHandledErr;
    OSStatus nResult = eventNotHandledErr;

    PushObject(pEventHandler);
    pEventHandler->m_refHandlerCallCurrent = refHandlerCall;
    pEventHandler->m_refEventCurrent = refEvent;
    // From here on the object is reached only through the stack: after a
    // phase its entry is null if the object was removed or destroyed.
    try {
        if (GetCurrentObject())
            nResult = GetCurrentObject()->HandleEventBegin(refHandlerCall, refEvent);
        if (nResult == eventNotHandledErr && GetCurrentObject())
            nResult = GetCurrentObject()->HandleEventCurrent(refHandlerCall, refEvent);
        // Runs even when begin handled the event, but not after an exception, which jumps to the
        // catch blocks. nResult then keeps the value of the last phase that returned one:
        // eventNotHandledErr if begin or current threw.
        if (GetCurrentObject())
            GetCurrentObject()->HandleEventEnd(refHandlerCall, refEvent);
    } catch (TQXException& e) {
        // The current event fields are still set here, so the error event can name the class and
        // kind that failed. An object removed before the throw reports nothing.
        if (GetCurrentObject())
            GetCurrentObject()->HandleErrorTQXException(e);
    } catch (std::bad_alloc& e) {
        if (GetCurrentObject())
            GetCurrentObject()->HandleErrorBadAlloc(e);
    } catch (...) {
        if (GetCurrentObject())
            GetCurrentObject()->HandleErrorOther();
    }
    if (TQXCarbonEventHandler* pCurrent = GetCurrentObject()) {
        pCurrent->m_refHandlerCallCurrent = nullptr;
        pCurrent->m_refEventCurrent = nullptr;
    }
    PopObject();
    return nResult;
}
