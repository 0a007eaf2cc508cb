// The common base of windows, controls and menus: a kind, an event target and
// a registry of live objects, so that a stale reference is told apart from a
// live one instead of being followed.
#pragma once

#include "platform/Events.h"

struct OpaqueHIObjectRef {
    enum class Kind { Window, Control, Menu };

    explicit OpaqueHIObjectRef(Kind k);
    virtual ~OpaqueHIObjectRef();
    OpaqueHIObjectRef(const OpaqueHIObjectRef&) = delete;
    OpaqueHIObjectRef& operator=(const OpaqueHIObjectRef&) = delete;

    Kind kind;
    EventTargetRef target = nullptr;
};

// True while an object of that kind lives at the address.
bool IsLiveHIObject(const void* p, OpaqueHIObjectRef::Kind kind);
