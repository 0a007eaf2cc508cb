// TQXCarbonEventPatcherT<T>: routes the three dispatch phases to plain
// functions with an object of another class as user data, so an object can
// listen on a target it is not itself the handler of (a control on its
// window).
#pragma once

#include "tqxCarbonEventHandler.h"

// Stores an object and up to three functions, one for each dispatch phase, and wraps each function
// in a UPP. Each phase override passes its own UPP to Invoke, which supplies the object. The
// object is not owned: it must stay alive for as long as events can arrive here.
template <class T>
class TQXCarbonEventPatcherT : public TQXCarbonEventHandler {
public:
    typedef OSStatus (*HandlerFunc)(EventHandlerCallRef, EventRef, void*);

    // The other constructors delegate to this one, so the UPP members are null before
    // NewHandlerUPPs first tries to dispose them.
    TQXCarbonEventPatcherT()
        : m_pHandlerObject(nullptr), m_pHandlerFunc(nullptr), m_pHandlerBeginFunc(nullptr),
          m_pHandlerEndFunc(nullptr), m_uppHandlerFunc(nullptr), m_uppHandlerBeginFunc(nullptr),
          m_uppHandlerEndFunc(nullptr)
    {
    }
    TQXCarbonEventPatcherT(EventTargetRef refTarget, UInt32 uNumTypes, const EventTypeSpec* pEventList, T* pObject,
                           HandlerFunc pHandlerFunc, HandlerFunc pHandlerBeginFunc = nullptr,
                           HandlerFunc pHandlerEndFunc = nullptr)
        : TQXCarbonEventPatcherT()
    {
        Install(refTarget, uNumTypes, pEventList, pObject, pHandlerFunc, pHandlerBeginFunc, pHandlerEndFunc);
    }
    TQXCarbonEventPatcherT(EventTargetRef refTarget, UInt32 uEventClass, UInt32 uEventKind, T* pObject,
                           HandlerFunc pHandlerFunc, HandlerFunc pHandlerBeginFunc = nullptr,
                           HandlerFunc pHandlerEndFunc = nullptr)
        : TQXCarbonEventPatcherT()
    {
        Install(refTarget, uEventClass, uEventKind, pObject, pHandlerFunc, pHandlerBeginFunc, pHandlerEndFunc);
    }
    ~TQXCarbonEventPatcherT() override { DisposeHandlerUPPs(); }

    using TQXCarbonEventHandler::Install;

    // paramErr, and nothing changed, when already installed.
    OSStatus Install(EventTargetRef refTarget, UInt32 uNumTypes, const EventTypeSpec* pEventList, T* pObject,
                     HandlerFunc pHandlerFunc, HandlerFunc pHandlerBeginFunc = nullptr,
                     HandlerFunc pHandlerEndFunc = nullptr)
    {
        // The test precedes every assignment, because replacing the functions of an installed
        // handler would free UPPs that are still in use.
        if (m_refHandler)
            return paramErr;
        m_pHandlerObject = pObject;
        m_pHandlerFunc = pHandlerFunc;
        m_pHandlerBeginFunc = pHandlerBeginFunc;
        m_pHandlerEndFunc = pHandlerEndFunc;
        // The UPPs are made before the handler is installed, so that the first event already finds
        // them.
        NewHandlerUPPs();
        return InstallCarbonEventHandler(refTarget, uNumTypes, pEventList);
    }
    OSStatus Install(EventTargetRef refTarget, UInt32 uEventClass, UInt32 uEventKind, T* pObject,
                     HandlerFunc pHandlerFunc, HandlerFunc pHandlerBeginFunc = nullptr,
                     HandlerFunc pHandlerEndFunc = nullptr)
    {
        // One class and kind become a list of length 1, and the overload above does the rest,
        // including the check for an earlier installation.
        const EventTypeSpec eventType = {uEventClass, uEventKind};
        return Install(refTarget, 1, &eventType, pObject, pHandlerFunc, pHandlerBeginFunc, pHandlerEndFunc);
    }

    T* GetHandlerObject() const { return m_pHandlerObject; }

protected:
    // Old UPPs go first, so a repeated call does not leak them. A phase without a function keeps a
    // null UPP, which Invoke treats as not handled.
    void NewHandlerUPPs()
    {
        DisposeHandlerUPPs();
        if (m_pHandlerFunc)
            m_uppHandlerFunc = NewEventHandlerUPP(m_pHandlerFunc);
        if (m_pHandlerBeginFunc)
            m_uppHandlerBeginFunc = NewEventHandlerUPP(m_pHandlerBeginFunc);
        if (m_pHandlerEndFunc)
            m_uppHandlerEndFunc = NewEventHandlerUPP(m_pHandlerEndFunc);
    }
    void DisposeHandlerUPPs()
    {
        // The loop runs over the addresses of the members, so that setting null reaches the
        // members themselves and a later call, such as the one from the destructor, finds nothing
        // to free.
        for (EventHandlerUPP* upp : {&m_uppHandlerFunc, &m_uppHandlerBeginFunc, &m_uppHandlerEndFunc})
            if (*upp) {
                DisposeEventHandlerUPP(*upp);
                *upp = nullptr;
            }
    }

    // The three overrides differ only in the UPP they pass. With only pHandlerFunc given, the
    // begin and end phases answer eventNotHandledErr and the current phase calls the function.
    OSStatus HandleEventBeginSelf(EventHandlerCallRef refHandlerCall, EventRef refEvent) override
    {
        return Invoke(m_uppHandlerBeginFunc, refHandlerCall, refEvent);
    }
    OSStatus HandleEventCurrentSelf(EventHandlerCallRef refHandlerCall, EventRef refEvent) override
    {
        return Invoke(m_uppHandlerFunc, refHandlerCall, refEvent);
    }
    OSStatus HandleEventEndSelf(EventHandlerCallRef refHandlerCall, EventRef refEvent) override
    {
        return Invoke(m_uppHandlerEndFunc, refHandlerCall, refEvent);
    }

    // Handed to the functions as user data; never deleted here.
    T* m_pHandlerObject;
    HandlerFunc m_pHandlerFunc;
    HandlerFunc m_pHandlerBeginFunc;
    HandlerFunc m_pHandlerEndFunc;
    EventHandlerUPP m_uppHandlerFunc;
    EventHandlerUPP m_uppHandlerBeginFunc;
    EventHandlerUPP m_uppHandlerEndFunc;

private:
    OSStatus Invoke(EventHandlerUPP upp, EventHandlerCallRef refHandlerCall, EventRef refEvent)
    {
        // A missing object or function counts as an event not handled, so dispatch can carry on
        // elsewhere.
        if (!m_pHandlerObject || !upp)
            return eventNotHandledErr;
        // The object travels as a void* made from a T*, so the function must cast its third
        // argument back to T* and not to another base or derived type.
        return InvokeEventHandlerUPP(refHandlerCall, refEvent, m_pHandlerObject, upp);
    }
};
