/*
 * Counts the references to CF objects, deletes them when the last one goes, and passes questions
 * about type, contents, hash and description on to the object behind the reference.
 */
#include "corefoundation/CFRuntime.h"
#include "corefoundation/CFStringImpl.h"

CFTypeRef CFRetain(CFTypeRef cf)
{
    if (cf) {
        auto* object = const_cast<CFRuntimeObject*>(CFRuntimeFromRef(cf));
        // Relaxed order is enough, since the caller already holds a reference that keeps the
        // object alive.
        if (!object->IsImmortal())
            object->m_retainCount.fetch_add(1, std::memory_order_relaxed);
    }
    return cf;
}

void CFRelease(CFTypeRef cf)
{
    if (!cf)
        return;
    auto* object = const_cast<CFRuntimeObject*>(CFRuntimeFromRef(cf));
    if (object->IsImmortal())
        return;
    // fetch_sub returns the count before the release, so 1 means this was the last. The stronger
    // order makes other threads' writes to the object visible before it is deleted.
    if (object->m_retainCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete object;
}

CFIndex CFGetRetainCount(CFTypeRef cf)
{
    if (!cf)
        return 0;
    const CFRuntimeObject* object = CFRuntimeFromRef(cf);
    return object->IsImmortal() ? kCFRuntimeImmortalCount : object->m_retainCount.load(std::memory_order_relaxed);
}

CFTypeID CFGetTypeID(CFTypeRef cf)
{
    return cf ? CFRuntimeFromRef(cf)->TypeID() : kCFRuntimeNullTypeID;
}

CFTypeID CFNullGetTypeID()
{
    return kCFRuntimeNullTypeID;
}

CFStringRef CFCopyDescription(CFTypeRef cf)
{
    if (!cf)
        return nullptr;
    // A string is described by its own text.
    if (CFGetTypeID(cf) == kCFRuntimeStringTypeID)
        return CFStringCreateCopy(kCFAllocatorDefault, static_cast<CFStringRef>(cf));
    return cfstring::Make(kCFAllocatorDefault, cfstring::FromUTF8(CFRuntimeFromRef(cf)->Describe()));
}

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2)
{
    // Null equals nothing, not even another null.
    if (!cf1 || !cf2)
        return false;
    if (cf1 == cf2)
        return true;
    const CFRuntimeObject* a = CFRuntimeFromRef(cf1);
    const CFRuntimeObject* b = CFRuntimeFromRef(cf2);
    // The types are compared first, so SameContents is only given an object of its own type.
    return a->TypeID() == b->TypeID() && a->SameContents(*b);
}

CFHashCode CFHash(CFTypeRef cf)
{
    return cf ? CFRuntimeFromRef(cf)->Hash() : 0;
}

CFAllocatorRef CFGetAllocator(CFTypeRef cf)
{
    return cf ? CFRuntimeFromRef(cf)->m_alloc : kCFAllocatorDefault;
}
