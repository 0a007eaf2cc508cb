// TQXCarbonEventHandler: the base of every toolkit object that receives
// platform events.
//
// An object installs itself on a target for a list of event types; the
// platform then calls the one dispatcher, s_TQXCarbonEventHandler, with the
// object as user data. The dispatcher runs three phases (begin, current,
// end), turns an exception that escapes a phase into a posted error event,
// and keeps a stack of the objects being dispatched to. Removing or
// destroying an object nulls its entries on that stack, so a dispatch whose
// object went away meanwhile (a window closing on its own command) touches
// nothing of it again.
#pragma once

#include <new>
#include <vector>

#include "platform/Events.h"
#include "tqxCarbonEvent.h"
#include "tqxException.h"

class TQXCarbonEventHandler {
public:
    TQXCarbonEventHandler();
    virtual ~TQXCarbonEventHandler();
    TQXCarbonEventHandler(const TQXCarbonEventHandler&) = delete;
    TQXCarbonEventHandler& operator=(const TQXCarbonEventHandler&) = delete;

    virtual OSStatus Install(EventTargetRef refTarget);
    virtual OSStatus InstallSelf(EventTargetRef refTarget);
    virtual OSStatus Remove();

    // Passes the event being dispatched on to the rest of the platform's
    // chain; paramErr outside a dispatch.
    OSStatus CallNext();
    EventRef GetEventRef() const { return m_refEventCurrent; }
    EventHandlerCallRef GetEventHandlerCallRef() const { return m_refHandlerCallCurrent; }

protected:
    // Several calls accumulate types on one platform handler; once installed,
    // the target is not looked at again.
    virtual OSStatus InstallCarbonEventHandler(EventTargetRef refTarget, UInt32 uNumTypes,
                                               const EventTypeSpec* pEventList);
    virtual OSStatus AddEventTypes(UInt32 uNumTypes, const EventTypeSpec* pEventList);
    virtual OSStatus RemoveEventTypes(UInt32 uNumTypes, const EventTypeSpec* pEventList);

    virtual OSStatus HandleEventBegin(EventHandlerCallRef refHandlerCall, EventRef refEvent);
    virtual OSStatus HandleEventBeginSelf(EventHandlerCallRef refHandlerCall, EventRef refEvent);
    virtual OSStatus HandleEventCurrent(EventHandlerCallRef refHandlerCall, EventRef refEvent);
    virtual OSStatus HandleEventCurrentSelf(EventHandlerCallRef refHandlerCall, EventRef refEvent);
    virtual OSStatus HandleEventEnd(EventHandlerCallRef refHandlerCall, EventRef refEvent);
    virtual OSStatus HandleEventEndSelf(EventHandlerCallRef refHandlerCall, EventRef refEvent);

    // Each posts the toolkit error event; none of them throws.
    virtual void HandleErrorTQXException(TQXException& rException);
    virtual void HandleErrorBadAlloc(std::bad_alloc& rException);
    virtual void HandleErrorOther();

    EventHandlerRef m_refHandler;
    EventHandlerUPP m_uppCarbonEventHandler;
    EventRef m_refEventCurrent;
    EventHandlerCallRef m_refHandlerCallCurrent;
    static std::vector<TQXCarbonEventHandler*> s_ObjectStack;

private:
    static OSStatus s_TQXCarbonEventHandler(EventHandlerCallRef refHandlerCall, EventRef refEvent, void* pvUserData);
    static TQXCarbonEventHandler* GetCurrentObject();
    static void PushObject(TQXCarbonEventHandler* pEventHandler);
    static void PopObject();
    static void InvalidObject(TQXCarbonEventHandler* pEventHandler);

    void PostErrorEvent(OSStatus nErrorCode);
};
