// Event targets and their handler chains. Dispatch takes a snapshot of the
// matching handlers, newest first, so handlers may be installed or removed
// (themselves included) while an event is being handled; a removed handler
// is skipped, and a target that is disposed mid-dispatch runs no standard
// handler afterwards.
#pragma once

#include <memory>
#include <vector>

#include "platform/Events.h"

// The end of every chain: the behaviour of the target itself.
typedef OSStatus (*StandardEventHandler)(EventHandlerCallRef call, EventRef event, void* owner);
// Where an unhandled command goes next; null at the top.
typedef EventTargetRef (*ParentTargetProc)(void* owner);

struct HandlerRecord {
    EventTargetRef target = nullptr;
    EventHandlerUPP proc = nullptr;
    void* userData = nullptr;
    std::vector<EventTypeSpec> types;
    bool removed = false;

    bool Wants(UInt32 eventClass, UInt32 eventKind) const;
};

struct OpaqueEventTargetRef {
    UInt64 serial = 0;  // tells a target from a later one at the same address
    void* owner = nullptr;
    StandardEventHandler standard = nullptr;
    ParentTargetProc parent = nullptr;
    std::vector<std::shared_ptr<HandlerRecord>> handlers;  // in order of installation
};

EventTargetRef NewEventTarget(void* owner, StandardEventHandler standard, ParentTargetProc parent);
// Its handlers are marked removed; their references stay valid for
// RemoveEventHandler.
void DisposeEventTarget(EventTargetRef target);
bool IsLiveEventTarget(EventTargetRef target);
bool IsSameLiveEventTarget(EventTargetRef target, UInt64 serial);
