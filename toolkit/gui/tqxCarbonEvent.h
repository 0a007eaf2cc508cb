// TQXCarbonEvent: one owned reference to a platform event, typed parameter
// access, posting and sending, and the toolkit's command event.
//
// A toolkit command event is (kEventClassCommand, kEventCommandProcess) with
// the command record as direct object, the key modifiers of the moment, and
// two toolkit parameters present only when not zero: the notify code and the
// notify data pointer. Notify data is pointer-wide, and only meaningful
// inside the process during a synchronous send; posted commands never carry
// it.
#pragma once

#include <cstdint>

#include "platform/Carbon.h"
#include "tqxException.h"

constexpr EventParamName kEventParamTQXNotify = FOUR_CHAR_CODE("TQXN");
constexpr EventParamName kEventParamTQXNotifyData = FOUR_CHAR_CODE("TXND");
// 'magn' holds a whole pointer only on 32-bit builds; wider ones use 'ucom'.
constexpr EventParamType typeTQXNotifyData = sizeof(void*) == 4 ? typeUInt32 : typeUInt64;

constexpr UInt32 kEventClassTQXError = FOUR_CHAR_CODE("TQXE");
constexpr UInt32 kEventTQXError = 1;
constexpr EventParamName kEventParamTQXError = FOUR_CHAR_CODE("TQXE");
constexpr EventParamType typeTQXError = FOUR_CHAR_CODE("TQXE");

// The parameter type the platform uses for a C++ type.
template <class T>
struct TQXEventParamType;
#define TQX_EVENT_PARAM_TYPE(T, code) \
    template <>                        \
    struct TQXEventParamType<T> {      \
        static constexpr EventParamType value = code; \
    }
TQX_EVENT_PARAM_TYPE(Boolean, typeBoolean);
TQX_EVENT_PARAM_TYPE(Point, typeQDPoint);
TQX_EVENT_PARAM_TYPE(CGPoint, typeHIPoint);
TQX_EVENT_PARAM_TYPE(Rect, typeQDRectangle);
TQX_EVENT_PARAM_TYPE(CGRect, typeHIRect);
TQX_EVENT_PARAM_TYPE(CGSize, typeHISize);
TQX_EVENT_PARAM_TYPE(RgnHandle, typeQDRgnHandle);
TQX_EVENT_PARAM_TYPE(WindowRef, typeWindowRef);
TQX_EVENT_PARAM_TYPE(ControlRef, typeControlRef);
TQX_EVENT_PARAM_TYPE(MenuRef, typeMenuRef);
TQX_EVENT_PARAM_TYPE(EventTargetRef, typeEventTargetRef);
TQX_EVENT_PARAM_TYPE(DragRef, typeDragRef);
TQX_EVENT_PARAM_TYPE(SInt32, typeSInt32);
TQX_EVENT_PARAM_TYPE(UInt32, typeUInt32);
TQX_EVENT_PARAM_TYPE(HICommand, typeHICommand);
TQX_EVENT_PARAM_TYPE(HICommandExtended, typeHICommand);
TQX_EVENT_PARAM_TYPE(SInt16, typeSInt16);
TQX_EVENT_PARAM_TYPE(TQX_ERROR, typeTQXError);
#undef TQX_EVENT_PARAM_TYPE

// A type the table above gives a parameter type.
template <class T>
concept TQXEventParam = requires { TQXEventParamType<T>::value; };

class TQXCarbonEvent {
public:
    TQXCarbonEvent();
    // A new event at the current time; throws TQXException on failure.
    TQXCarbonEvent(UInt32 uClass, UInt32 uKind);
    // fRetain true shares the caller's event, false adopts its reference.
    TQXCarbonEvent(EventRef refEvent, Boolean fRetain);
    TQXCarbonEvent(const TQXCarbonEvent&) = delete;
    virtual ~TQXCarbonEvent();

    // Releases the held event first; on failure the wrapper stays empty and
    // the status is thrown.
    void CreateEvent(UInt32 uClass, UInt32 uKind);

    UInt32 GetClass() const { return GetEventClass(m_refEvent); }
    UInt32 GetKind() const { return GetEventKind(m_refEvent); }
    void SetTime(EventTime time) { SetEventTime(m_refEvent, time); }
    EventTime GetTime() const { return GetEventTime(m_refEvent); }
    UInt32 GetTimeAsTicks() const { return EventTimeToTicks(GetTime()); }

    // An extra reference for the caller.
    EventRef Retain() const { return RetainEvent(m_refEvent); }
    // Gives up the wrapper's reference; the wrapper is empty afterwards.
    void Release();
    EventRef GetEventRef() const { return m_refEvent; }
    operator EventRef&() { return m_refEvent; }
    // Both share the assigned event: the wrapper takes a reference of its own.
    TQXCarbonEvent& operator=(EventRef refEvent);
    TQXCarbonEvent& operator=(const TQXCarbonEvent& rcEvent);
    // A new event with the same contents; the caller owns it.
    EventRef CopyEvent() const { return ::CopyEvent(m_refEvent); }

    OSStatus SetParameter(EventParamName inName, EventParamType inType, UInt32 inSize, const void* inData);
    OSStatus GetParameter(EventParamName inName, EventParamType inType, UInt32 inBufferSize, void* outData) const;
    OSStatus GetParameterType(EventParamName inName, UInt32* outType) const;
    OSStatus GetParameterSize(EventParamName inName, UInt32* outSize) const;

    // Typed access for every type the table above names; the platform
    // parameter type comes from the table. The getter by value gives zero
    // when the parameter is missing or of another type.
    template <TQXEventParam T>
    T GetParameter(EventParamName inName) const
    {
        T value{};
        if (GetParameter(inName, TQXEventParamType<T>::value, sizeof(T), &value) != noErr)
            value = T{};
        return value;
    }
    template <TQXEventParam T>
    OSStatus SetParameter(EventParamName inName, const T& value)
    {
        return SetParameter(inName, TQXEventParamType<T>::value, sizeof(T), &value);
    }
    template <TQXEventParam T>
    OSStatus GetParameter(EventParamName inName, T* outValue) const
    {
        return GetParameter(inName, TQXEventParamType<T>::value, sizeof(T), outValue);
    }

    // A null queue means the main queue. The target forms first store the
    // object's event target as the post target; a null object stores none.
    OSStatus PostToQueue(EventQueueRef refQueue, EventPriority nPriority);
    OSStatus PostToQueue(EventTargetRef refTarget, EventQueueRef refQueue, EventPriority nPriority);
    OSStatus PostToQueue(WindowRef refWindow, EventQueueRef refQueue, EventPriority nPriority);
    OSStatus PostToQueue(MenuRef refMenu, EventQueueRef refQueue, EventPriority nPriority);
    OSStatus PostToQueue(ControlRef refControl, EventQueueRef refQueue, EventPriority nPriority);
    OSStatus PostToQueue(DialogRef refDialog, EventQueueRef refQueue, EventPriority nPriority);
    OSStatus PostToQueue(HIObjectRef refObject, EventQueueRef refQueue, EventPriority nPriority);

    // Synchronous: the target's handlers have run when these return.
    OSStatus SendToTarget(EventTargetRef refTarget);
    OSStatus SendToTarget(HIObjectRef refObject);
    OSStatus SendToTarget(WindowRef refWindow);
    OSStatus SendToTarget(DialogRef refDialog);
    OSStatus SendToTarget(ControlRef refControl);
    OSStatus SendToTarget(MenuRef refMenu);

    // The command family, by source: none, control, window, dialog (set
    // only) and menu item.
    OSStatus SetCommandParameter(UInt32 uCommandID, SInt32 nNotify, void* pNotifyData);
    OSStatus SetCommandParameter(ControlRef refControl, UInt32 uCommandID, SInt32 nNotify, void* pNotifyData);
    OSStatus SetCommandParameter(WindowRef refWindow, UInt32 uCommandID, SInt32 nNotify, void* pNotifyData);
    OSStatus SetCommandParameter(DialogRef refDialog, UInt32 uCommandID, SInt32 nNotify, void* pNotifyData);
    OSStatus SetCommandParameter(MenuRef refMenu, MenuItemIndex uMenuIndex, UInt32 uCommandID, SInt32 nNotify,
                                 void* pNotifyData);

    OSStatus CreateEventCommand(UInt32 uCommandID, SInt32 nNotify, void* pNotifyData);
    OSStatus CreateEventCommand(ControlRef refControl, UInt32 uCommandID, SInt32 nNotify, void* pNotifyData);
    OSStatus CreateEventCommand(WindowRef refWindow, UInt32 uCommandID, SInt32 nNotify, void* pNotifyData);
    OSStatus CreateEventCommand(MenuRef refMenu, MenuItemIndex uMenuIndex, UInt32 uCommandID, SInt32 nNotify,
                                void* pNotifyData);

    OSStatus SendEventCommand(EventTargetRef refSendTarget, UInt32 uCommandID, SInt32 nNotify, void* pNotifyData);
    OSStatus SendEventCommand(EventTargetRef refSendTarget, ControlRef refControl, UInt32 uCommandID, SInt32 nNotify,
                              void* pNotifyData);
    OSStatus SendEventCommand(EventTargetRef refSendTarget, WindowRef refWindow, UInt32 uCommandID, SInt32 nNotify,
                              void* pNotifyData);
    OSStatus SendEventCommand(EventTargetRef refSendTarget, MenuRef refMenu, MenuItemIndex uMenuIndex,
                              UInt32 uCommandID, SInt32 nNotify, void* pNotifyData);

    OSStatus PostEventCommand(EventTargetRef refSendTarget, UInt32 uCommandID, SInt32 nNotify);
    OSStatus PostEventCommand(EventTargetRef refSendTarget, ControlRef refControl, UInt32 uCommandID, SInt32 nNotify);
    OSStatus PostEventCommand(EventTargetRef refSendTarget, WindowRef refWindow, UInt32 uCommandID, SInt32 nNotify);
    OSStatus PostEventCommand(EventTargetRef refSendTarget, MenuRef refMenu, MenuItemIndex uMenuIndex,
                              UInt32 uCommandID, SInt32 nNotify);

    // Every pointer may be null. Values not present read as 0; the result is
    // the status of the last read made.
    OSStatus GetCommandParameter(UInt32* puCommandID, SInt32* pnNotify, HICommandExtended* phiCommand,
                                 void** ppNotifyData) const;

private:
    // Stores the record built by the public forms, then the modifiers and
    // the notify parameters that are not zero.
    OSStatus SetCommand(const HICommandExtended& hiCommand, SInt32 nNotify, void* pNotifyData);
    template <class... Source>
    OSStatus CreateAndSet(Source... source);

protected:
    EventRef m_refEvent;
};
