// The object model behind every CF reference.
//
// A reference is the address of an object derived (singly, non-virtually)
// from CFRuntimeObject. The Itanium ABI places such a primary base at offset
// 0, so the object's address and its base's address are the same and a
// CFTypeRef converts back to the base by a plain cast.
#pragma once

#include <atomic>
#include <string>

#include "platform/CoreFoundation.h"

enum : CFTypeID {
    kCFRuntimeNullTypeID = 1,
    kCFRuntimeStringTypeID = 7,
    kCFRuntimeURLTypeID = 29,
    kCFRuntimeBundleTypeID = 31,
};

struct CFRuntimeObject {
    explicit CFRuntimeObject(CFAllocatorRef alloc) : m_alloc(alloc) {}
    virtual ~CFRuntimeObject() = default;
    CFRuntimeObject(const CFRuntimeObject&) = delete;
    CFRuntimeObject& operator=(const CFRuntimeObject&) = delete;

    virtual CFTypeID TypeID() const = 0;
    // UTF-8 text for CFCopyDescription and %@.
    virtual std::string Describe() const = 0;
    // Called only with an object of the same type ID.
    virtual bool SameContents(const CFRuntimeObject& other) const { return this == &other; }
    virtual CFHashCode Hash() const { return CFHashCode(reinterpret_cast<uintptr_t>(this)); }

    // Immortal objects (constant strings, registered bundles) are never freed.
    void MakeImmortal() { m_immortal = true; }
    bool IsImmortal() const { return m_immortal; }

    std::atomic<CFIndex> m_retainCount{1};
    CFAllocatorRef m_alloc;
    bool m_immortal = false;
};

// The retain count reported for immortal objects.
inline constexpr CFIndex kCFRuntimeImmortalCount = CFIndex(1) << 60;

inline const CFRuntimeObject* CFRuntimeFromRef(CFTypeRef cf)
{
    return static_cast<const CFRuntimeObject*>(cf);
}
