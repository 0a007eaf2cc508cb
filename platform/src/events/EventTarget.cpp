/*
 * Handlers are installed on event targets, and sending an event runs the matching ones from newest
 * to oldest, then the target's standard handler. A handler that returns anything but
 * eventNotHandledErr ends the dispatch; one that wants the others to run first uses
 * CallNextEventHandler. Command events nobody handled go on to the target's parent. Handlers may
 * remove themselves or others and even dispose the target during a dispatch, so targets and
 * handlers are looked up in registries of live ones, and running chains hold shared records.
 */
#include "events/EventTarget.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

// The progress of one event through one target. It lives on the stack of DispatchToTarget, so a
// handler must not keep the reference after it returns. The chain is a snapshot: handlers
// installed during the dispatch do not join it.
struct OpaqueEventHandlerCallRef {
    std::vector<std::shared_ptr<HandlerRecord>> chain;  // matching handlers, newest first
    size_t next = 0;
    // Set once the standard handler has had its turn or has lost it because a handler took the
    // event.
    bool standardDone = false;
    EventTargetRef target = nullptr;
    // Told apart from the address because a new target may be allocated where a disposed one was.
    UInt64 serial = 0;
    StandardEventHandler standard = nullptr;
    void* owner = nullptr;
};

namespace {

// Both registries are never destroyed, so handlers may be removed by static
// destructors at exit.
std::unordered_set<EventTargetRef>& LiveTargets()
{
    static auto* live = new std::unordered_set<EventTargetRef>;
    return *live;
}

// A handler's record lives until RemoveEventHandler, even when its target
// goes first, so the reference its owner keeps never dangles.
std::unordered_map<EventHandlerRef, std::shared_ptr<HandlerRecord>>& LiveHandlers()
{
    static auto* live = new std::unordered_map<EventHandlerRef, std::shared_ptr<HandlerRecord>>;
    return *live;
}

// The reference is just the record's address, used as a registry key; go through FindHandler
// before using it, as it may be stale.
EventHandlerRef RefOf(HandlerRecord* record)
{
    return reinterpret_cast<EventHandlerRef>(record);
}

std::shared_ptr<HandlerRecord> FindHandler(EventHandlerRef ref)
{
    auto it = LiveHandlers().find(ref);
    return it == LiveHandlers().end() ? nullptr : it->second;
}

OSStatus ApplicationStandardHandler(EventHandlerCallRef, EventRef, void*)
{
    return eventNotHandledErr;
}

// Runs the chain from where it stands; shared by the first call and by
// CallNextEventHandler, so each handler runs at most once per dispatch.
OSStatus RunChain(EventHandlerCallRef call, EventRef event)
{
    while (call->next < call->chain.size()) {
        // The position moves on before the call, so a nested CallNextEventHandler starts at the
        // following handler. The shared pointer keeps the record alive if the handler removes
        // itself.
        std::shared_ptr<HandlerRecord> handler = call->chain[call->next++];
        // An earlier handler in this same dispatch may have removed this one after the chain was
        // built.
        if (handler->removed)
            continue;
        OSStatus result = handler->proc(call, event, handler->userData);
        if (result != eventNotHandledErr) {
            // Closing the chain matters for nested calls. With handlers C, B, A, if C calls on and
            // B handles the event, then C returns eventNotHandledErr, the outer loop finds nothing
            // left and A does not run. The outcome is what C returned, not what B did.
            call->next = call->chain.size();
            call->standardDone = true;
            return result;
        }
    }
    if (!call->standardDone) {
        call->standardDone = true;
        // A handler may have disposed the target, and its owner may be gone with it, so the
        // standard handler runs only if the very same target still lives.
        if (call->standard && IsSameLiveEventTarget(call->target, call->serial))
            return call->standard(call, event, call->owner);
    }
    return eventNotHandledErr;
}

OSStatus DispatchToTarget(EventRef event, EventTargetRef target)
{
    OpaqueEventHandlerCallRef call;
    const UInt32 eventClass = GetEventClass(event);
    const UInt32 eventKind = GetEventKind(event);
    // Handlers are appended on installation, so walking backwards puts the newest first.
    for (auto it = target->handlers.rbegin(); it != target->handlers.rend(); ++it)
        if (!(*it)->removed && (*it)->Wants(eventClass, eventKind))
            call.chain.push_back(*it);
    call.target = target;
    call.serial = target->serial;
    // The standard handler and owner are copied now, because the target may not exist when
    // RunChain needs them.
    call.standard = target->standard;
    call.owner = target->owner;
    return RunChain(&call, event);
}

}  // namespace

bool HandlerRecord::Wants(UInt32 eventClass, UInt32 eventKind) const
{
    // Class and kind must both match; a handler with an empty type list gets no events.
    return std::any_of(types.begin(), types.end(), [&](const EventTypeSpec& t) {
        return t.eventClass == eventClass && t.eventKind == eventKind;
    });
}

EventTargetRef NewEventTarget(void* owner, StandardEventHandler standard, ParentTargetProc parent)
{
    static UInt64 serials = 0;
    auto* target = new OpaqueEventTargetRef;
    target->serial = ++serials;
    target->owner = owner;
    target->standard = standard;
    target->parent = parent;
    LiveTargets().insert(target);
    return target;
}

void DisposeEventTarget(EventTargetRef target)
{
    // A target that is null, unknown or already disposed has no entry, so nothing is touched.
    if (!LiveTargets().erase(target))
        return;
    for (auto& handler : target->handlers) {
        // Chains still running skip these records, and clearing the target tells
        // RemoveEventHandler that there is no list left to clean up.
        handler->removed = true;
        handler->target = nullptr;
    }
    delete target;
}

bool IsLiveEventTarget(EventTargetRef target)
{
    return target && LiveTargets().count(target) != 0;
}

bool IsSameLiveEventTarget(EventTargetRef target, UInt64 serial)
{
    // The registry is checked first, so the serial is not read from a freed target.
    return IsLiveEventTarget(target) && target->serial == serial;
}

EventTargetRef GetApplicationEventTarget()
{
    static EventTargetRef app = NewEventTarget(nullptr, ApplicationStandardHandler, nullptr);
    return app;
}

EventTargetRef GetEventDispatcherTarget()
{
    return GetApplicationEventTarget();
}

OSStatus InstallEventHandler(EventTargetRef inTarget, EventHandlerUPP inHandler, UInt32 inNumTypes,
                             const EventTypeSpec* inList, void* inUserData, EventHandlerRef* outRef)
{
    // Cleared first, so a failed installation leaves null behind. Without outRef the handler still
    // works, but the caller gets no reference to remove it by.
    if (outRef)
        *outRef = nullptr;
    if (!IsLiveEventTarget(inTarget) || !inHandler || (inNumTypes && !inList))
        return paramErr;
    auto record = std::make_shared<HandlerRecord>();
    record->target = inTarget;
    record->proc = inHandler;
    record->userData = inUserData;
    record->types.assign(inList, inList + inNumTypes);
    inTarget->handlers.push_back(record);
    // The record is held both by the target's list and by this registry; the registry's share
    // outlives the target.
    LiveHandlers()[RefOf(record.get())] = record;
    if (outRef)
        *outRef = RefOf(record.get());
    return noErr;
}

OSStatus InstallApplicationEventHandler(EventHandlerUPP inHandler, UInt32 inNumTypes, const EventTypeSpec* inList,
                                        void* inUserData, EventHandlerRef* outRef)
{
    return InstallEventHandler(GetApplicationEventTarget(), inHandler, inNumTypes, inList, inUserData, outRef);
}

OSStatus RemoveEventHandler(EventHandlerRef inHandlerRef)
{
    std::shared_ptr<HandlerRecord> record = FindHandler(inHandlerRef);
    if (!record)
        return paramErr;
    record->removed = true;
    // The target is null here if it was disposed first, and then only the registry entry remains
    // to be dropped.
    if (IsLiveEventTarget(record->target)) {
        auto& list = record->target->handlers;
        list.erase(std::remove(list.begin(), list.end(), record), list.end());
    }
    record->target = nullptr;
    LiveHandlers().erase(inHandlerRef);
    return noErr;
}

OSStatus AddEventTypesToHandler(EventHandlerRef inHandlerRef, UInt32 inNumTypes, const EventTypeSpec* inList)
{
    std::shared_ptr<HandlerRecord> record = FindHandler(inHandlerRef);
    if (!record || (inNumTypes && !inList))
        return paramErr;
    // Pairs already present are skipped, including repeats within inList. A dispatch under way is
    // not affected, since types are tested only when its chain is built.
    for (UInt32 i = 0; i < inNumTypes; ++i)
        if (!record->Wants(inList[i].eventClass, inList[i].eventKind))
            record->types.push_back(inList[i]);
    return noErr;
}

OSStatus RemoveEventTypesFromHandler(EventHandlerRef inHandlerRef, UInt32 inNumTypes, const EventTypeSpec* inList)
{
    std::shared_ptr<HandlerRecord> record = FindHandler(inHandlerRef);
    if (!record || (inNumTypes && !inList))
        return paramErr;
    for (UInt32 i = 0; i < inNumTypes; ++i) {
        auto& types = record->types;
        // Pairs the handler does not have are ignored without an error. A handler left with no
        // types stays installed and can be given new ones.
        types.erase(std::remove_if(types.begin(), types.end(),
                                   [&](const EventTypeSpec& t) {
                                       return t.eventClass == inList[i].eventClass &&
                                              t.eventKind == inList[i].eventKind;
                                   }),
                    types.end());
    }
    return noErr;
}

OSStatus CallNextEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent)
{
    if (!inCallRef || !inEvent)
        return paramErr;
    // Runs the rest of the chain and then the standard handler, all before returning to the
    // caller. A second call in the same dispatch finds the chain used up and returns
    // eventNotHandledErr.
    OSStatus result = RunChain(inCallRef, inEvent);
    inCallRef->next = inCallRef->chain.size();
    inCallRef->standardDone = true;
    return result;
}

OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget)
{
    if (!inEvent || !IsLiveEventTarget(inTarget))
        return paramErr;
    // Handlers may release their reference; the event outlives the dispatch.
    RetainEvent(inEvent);
    const bool propagates = GetEventClass(inEvent) == kEventClassCommand;
    OSStatus result = eventNotHandledErr;
    EventTargetRef target = inTarget;
    while (target) {
        // Read before the dispatch, because afterwards the target may be freed or its address
        // reused.
        const UInt64 serial = target->serial;
        result = DispatchToTarget(inEvent, target);
        // Climbing stops when the event is handled, when it is not a command, when the target did
        // not survive its handlers, or when it has no parent procedure.
        if (result != eventNotHandledErr || !propagates || !IsSameLiveEventTarget(target, serial) ||
            !target->parent)
            break;
        // The parent is asked for only now, so it reflects changes the handlers made. A parent
        // that is null or no longer live ends the climb with eventNotHandledErr.
        EventTargetRef parent = target->parent(target->owner);
        target = IsLiveEventTarget(parent) ? parent : nullptr;
    }
    ReleaseEvent(inEvent);
    return result;
}
