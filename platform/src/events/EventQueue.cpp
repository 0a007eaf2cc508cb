/*
 * Events wait here until the loop sends them, highest priority first and in posting order within a
 * priority. Each entry owns one reference to its event, taken on posting and given up on removal,
 * flushing or after dispatch. There is a single queue, and calls given another queue reference
 * refuse it or report it as empty.
 */
#include <algorithm>
#include <deque>

#include "events/EventLoop.h"
#include "events/EventTarget.h"

struct OpaqueEventQueueRef {
    struct Entry {
        EventRef event;
        EventPriority priority;
        UInt64 order;
    };
    // New entries go to the back, so position in the list is posting order.
    std::deque<Entry> entries;
    UInt64 posted = 0;
};

namespace {

OpaqueEventQueueRef& MainQueue()
{
    static auto* queue = new OpaqueEventQueueRef;
    return *queue;
}

OpaqueEventQueueRef* Resolve(EventQueueRef queue)
{
    return queue == &MainQueue() ? queue : nullptr;
}

}  // namespace

EventQueueRef GetMainEventQueue()
{
    return &MainQueue();
}

EventQueueRef GetCurrentEventQueue()
{
    return &MainQueue();
}

OSStatus PostEventToQueue(EventQueueRef inQueue, EventRef inEvent, EventPriority inPriority)
{
    OpaqueEventQueueRef* queue = Resolve(inQueue);
    if (!queue || !inEvent || inPriority < kEventPriorityLow || inPriority > kEventPriorityHigh)
        return paramErr;
    // An event can wait here once at a time, so removal by event reference is unambiguous.
    if (IsEventInQueue(inQueue, inEvent))
        return eventAlreadyPostedErr;
    // The queue takes its own reference, so the poster may release the event straight after
    // posting.
    queue->entries.push_back({RetainEvent(inEvent), inPriority, queue->posted++});
    return noErr;
}

OSStatus RemoveEventFromQueue(EventQueueRef inQueue, EventRef inEvent)
{
    OpaqueEventQueueRef* queue = Resolve(inQueue);
    if (!queue)
        return paramErr;
    auto& entries = queue->entries;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.event == inEvent; });
    if (it == entries.end())
        return eventNotInQueueErr;
    entries.erase(it);
    // This may free the event, so a caller that wants to go on using it must hold its own
    // reference.
    ReleaseEvent(inEvent);
    return noErr;
}

UInt32 GetNumEventsInQueue(EventQueueRef inQueue)
{
    OpaqueEventQueueRef* queue = Resolve(inQueue);
    return queue ? static_cast<UInt32>(queue->entries.size()) : 0;
}

Boolean IsEventInQueue(EventQueueRef inQueue, EventRef inEvent)
{
    OpaqueEventQueueRef* queue = Resolve(inQueue);
    if (!queue)
        return false;
    return std::any_of(queue->entries.begin(), queue->entries.end(),
                       [&](const auto& e) { return e.event == inEvent; });
}

OSStatus FlushEventQueue(EventQueueRef inQueue)
{
    OpaqueEventQueueRef* queue = Resolve(inQueue);
    if (!queue)
        return paramErr;
    // The entries are taken out before their events are released, so the queue does not hold a
    // freed event even briefly.
    auto entries = std::move(queue->entries);
    queue->entries.clear();
    for (auto& e : entries)
        ReleaseEvent(e.event);
    return noErr;
}

bool QueueIsEmpty()
{
    return MainQueue().entries.empty();
}

bool DispatchOneQueuedEvent()
{
    auto& entries = MainQueue().entries;
    if (entries.empty())
        return false;
    auto best = entries.begin();
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->priority > best->priority)
            best = it;
    EventRef event = best->event;
    // The entry is gone before any handler runs, so a handler may post the same event again or
    // flush the queue. The reference the entry held now belongs to this function until the release
    // below.
    entries.erase(best);

    EventTargetRef target = nullptr;
    OSStatus status = GetEventParameter(event, kEventParamPostTarget, typeEventTargetRef, nullptr, sizeof(target),
                                        nullptr, &target);
    // A post target that is missing or stored under another type sends the event to the
    // application.
    if (status != noErr)
        target = GetApplicationEventTarget();
    // A post target that went away meanwhile (a closed window) gets nothing.
    if (IsLiveEventTarget(target))
        SendEventToEventTarget(event, target);
    ReleaseEvent(event);
    // True means an event was taken from the queue, even if its target was gone or no handler
    // wanted it.
    return true;
}
