/*
 * Events are reference-counted records carrying a class, a kind, a time and a list of named, typed
 * parameters. Parameter values are copied in and out as raw bytes, so callers keep their own
 * buffers. The calls check for a null event and answer with an error, zero or nothing. The clock,
 * tick and modifier calls at the end read the backend's time and the latest input state, not an
 * event.
 */
#include <cstring>
#include <new>
#include <vector>

#include "events/EventLoop.h"
#include "platform/Backend.h"
#include "platform/Events.h"

struct OpaqueEventRef {
    struct Param {
        EventParamName name;
        EventParamType type;
        std::vector<UInt8> data;
    };

    // The creator holds the first reference and must give it up with ReleaseEvent.
    UInt32 refs = 1;
    UInt32 eventClass = 0;
    UInt32 eventKind = 0;
    EventTime when = 0;
    EventAttributes attributes = kEventAttributeNone;
    std::vector<Param> params;

    // The pointer is good only until params next grows or shrinks, since either may move the
    // elements.
    Param* Find(EventParamName name)
    {
        for (auto& p : params)
            if (p.name == name)
                return &p;
        return nullptr;
    }
};

OSStatus CreateEvent(const void*, UInt32 inClassID, UInt32 inKind, EventTime inWhen, EventAttributes inAttributes,
                     EventRef* outEvent)
{
    if (!outEvent)
        return paramErr;
    *outEvent = nullptr;
    // Class 0 names no event family; refusing it gives callers a way to
    // exercise their failure paths.
    if (inClassID == 0)
        return eventClassInvalidErr;
    // Allocation failure of the record comes back as memFullErr instead of an exception.
    auto* event = new (std::nothrow) OpaqueEventRef;
    if (!event)
        return memFullErr;
    event->eventClass = inClassID;
    event->eventKind = inKind;
    event->when = inWhen;
    event->attributes = inAttributes;
    *outEvent = event;
    return noErr;
}

EventRef RetainEvent(EventRef inEvent)
{
    if (inEvent)
        ++inEvent->refs;
    return inEvent;
}

void ReleaseEvent(EventRef inEvent)
{
    if (inEvent && --inEvent->refs == 0)
        delete inEvent;
}

UInt32 GetEventRetainCount(EventRef inEvent)
{
    return inEvent ? inEvent->refs : 0;
}

EventRef CopyEvent(EventRef inOther)
{
    if (!inOther)
        return nullptr;
    // The parameter bytes are duplicated, so later changes to one event do not show in the other.
    // A pointer held in a parameter is copied as bare bytes, and what it points to is shared.
    auto* copy = new (std::nothrow) OpaqueEventRef(*inOther);
    // The source's count was copied too, but the new event has a single holder.
    if (copy)
        copy->refs = 1;
    return copy;
}

UInt32 GetEventClass(EventRef inEvent)
{
    return inEvent ? inEvent->eventClass : 0;
}

UInt32 GetEventKind(EventRef inEvent)
{
    return inEvent ? inEvent->eventKind : 0;
}

EventTime GetEventTime(EventRef inEvent)
{
    return inEvent ? inEvent->when : 0;
}

OSStatus SetEventTime(EventRef inEvent, EventTime inTime)
{
    if (!inEvent)
        return paramErr;
    inEvent->when = inTime;
    return noErr;
}

EventAttributes GetEventAttributes(EventRef inEvent)
{
    return inEvent ? inEvent->attributes : 0;
}

OSStatus SetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inType, UInt32 inSize,
                           const void* inDataPtr)
{
    // The wildcard type is refused because it has a meaning only when reading. A size of 0 with
    // null data is allowed and stores an empty value.
    if (!inEvent || inType == typeWildCard || (inSize && !inDataPtr))
        return paramErr;
    OpaqueEventRef::Param* param = inEvent->Find(inName);
    // A name already present has its type and bytes replaced, so each name occurs once in the
    // list.
    if (!param) {
        inEvent->params.push_back({inName, inType, {}});
        param = &inEvent->params.back();
    }
    param->type = inType;
    const auto* bytes = static_cast<const UInt8*>(inDataPtr);
    param->data.assign(bytes, bytes + inSize);
    return noErr;
}

OSStatus GetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inDesiredType,
                           EventParamType* outActualType, UInt32 inBufferSize, UInt32* outActualSize, void* outData)
{
    if (!inEvent)
        return paramErr;
    OpaqueEventRef::Param* param = inEvent->Find(inName);
    if (!param)
        return eventParameterNotFoundErr;
    // Values are not converted: the requested type must equal the stored one, or be the wildcard.
    if (inDesiredType != typeWildCard && inDesiredType != param->type)
        return errAECoercionFail;
    const auto size = static_cast<UInt32>(param->data.size());
    // A short buffer is refused whole: 8 stored bytes and a 4-byte buffer give paramErr with no
    // output written. To learn the size first, pass a null outData and an outActualSize.
    if (outData && inBufferSize < size)
        return paramErr;
    if (outActualType)
        *outActualType = param->type;
    if (outActualSize)
        *outActualSize = size;
    if (outData && size)
        std::memcpy(outData, param->data.data(), size);
    return noErr;
}

OSStatus RemoveEventParameter(EventRef inEvent, EventParamName inName)
{
    if (!inEvent)
        return paramErr;
    for (auto it = inEvent->params.begin(); it != inEvent->params.end(); ++it)
        if (it->name == inName) {
            // Erasing invalidates the iterator, so the loop must end here; names are unique, so
            // nothing is left to find.
            inEvent->params.erase(it);
            return noErr;
        }
    return eventParameterNotFoundErr;
}

EventTime GetCurrentEventTime()
{
    return GetPlatformBackend()->Now();
}

// These are the modifiers of the latest raw input noted, which may be newer than those in force
// when a queued event was posted.
UInt32 GetCurrentEventKeyModifiers()
{
    return CurrentInputState().modifiers;
}

UInt32 GetCurrentKeyModifiers()
{
    return CurrentInputState().modifiers;
}

UInt32 EventTimeToTicks(EventTime inTime)
{
    // There are 60 ticks to a second and the fraction is dropped: 1.99 seconds is 119.4, giving
    // 119 ticks.
    return static_cast<UInt32>(inTime * 60.0);
}

EventTime TicksToEventTime(UInt32 inTicks)
{
    // Dividing by 60.0 keeps the fraction, so 90 ticks become 1.5 seconds.
    return inTicks / 60.0;
}

UInt32 TickCount()
{
    return EventTimeToTicks(GetCurrentEventTime());
}
