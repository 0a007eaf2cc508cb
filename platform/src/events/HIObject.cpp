/*
 * Keeps the registry of live objects that lets a caller test a pointer before following it. The
 * base constructor enters each object with its kind and the destructor takes it out. Both lookups
 * search by address alone, so a stale pointer is compared but never dereferenced.
 */
#include "events/HIObject.h"

#include <unordered_map>

#include "events/EventTarget.h"

namespace {
// Never destroyed: objects may outlive static destruction at exit.
std::unordered_map<const void*, OpaqueHIObjectRef::Kind>& LiveObjects()
{
    static auto* live = new std::unordered_map<const void*, OpaqueHIObjectRef::Kind>;
    return *live;
}
}  // namespace

OpaqueHIObjectRef::OpaqueHIObjectRef(Kind k) : kind(k)
{
    LiveObjects()[this] = k;
}

OpaqueHIObjectRef::~OpaqueHIObjectRef()
{
    // Taken out of the registry before the target is disposed, so any lookup made during the
    // disposal already finds the object gone.
    LiveObjects().erase(this);
    if (target)
        DisposeEventTarget(target);
}

bool IsLiveHIObject(const void* p, OpaqueHIObjectRef::Kind kind)
{
    if (!p)
        return false;
    auto it = LiveObjects().find(p);
    return it != LiveObjects().end() && it->second == kind;
}

EventTargetRef HIObjectGetEventTarget(HIObjectRef inObject)
{
    if (!inObject)
        return nullptr;
    auto it = LiveObjects().find(inObject);
    return it == LiveObjects().end() ? nullptr : inObject->target;
}
