/*
 * Holds one Core Foundation reference and releases it on destruction. Attach retains the object
 * only when fRetain is set and otherwise takes over the caller's reference. Detach gives the held
 * reference up without releasing it, so the caller must do so.
 */
#include "tqxCFObject.h"

TQXCFObject::TQXCFObject() : m_refObject(nullptr) {}

TQXCFObject::TQXCFObject(const TQXCFObject& other) : m_refObject(CFRetain(other.m_refObject)) {}

TQXCFObject& TQXCFObject::operator=(const TQXCFObject& other)
{
    // Retains before Replace releases the old object, so assigning a holder to itself doesn't free
    // what it holds.
    Replace(CFRetain(other.m_refObject));
    return *this;
}

TQXCFObject::~TQXCFObject()
{
    if (m_refObject)
        CFRelease(m_refObject);
}

CFTypeID TQXCFObject::GetTypeID() const
{
    return m_refObject ? CFGetTypeID(m_refObject) : CFNullGetTypeID();
}

CFStringRef TQXCFObject::GetDescription() const
{
    return m_refObject ? CFCopyDescription(m_refObject) : nullptr;
}

CFIndex TQXCFObject::GetRetainCount() const
{
    return m_refObject ? CFGetRetainCount(m_refObject) : 0;
}

void TQXCFObject::Attach(CFTypeRef refObject, Boolean fRetain)
{
    // Take the new reference before letting go of the old one: attaching the
    // object already held must not free it in between.
    if (fRetain && refObject)
        CFRetain(refObject);
    Release();
    m_refObject = refObject;
}

CFTypeRef TQXCFObject::Detach()
{
    CFTypeRef refObject = m_refObject;
    m_refObject = nullptr;
    return refObject;
}

CFTypeRef TQXCFObject::Retain() const
{
    // Adds a reference for the caller to release; the holder keeps its own.
    return m_refObject ? CFRetain(m_refObject) : nullptr;
}

void TQXCFObject::Release()
{
    if (m_refObject) {
        CFRelease(m_refObject);
        m_refObject = nullptr;
    }
}

Boolean TQXCFObject::Equal(CFTypeRef refObject) const
{
    return CFEqual(m_refObject, refObject);
}

CFAllocatorRef TQXCFObject::GetAllocator() const
{
    return CFGetAllocator(m_refObject);
}

void TQXCFObject::Replace(CFTypeRef refObject)
{
    CFTypeRef old = m_refObject;
    // Takes over refObject without retaining it, and stores it before the old object is released.
    m_refObject = refObject;
    if (old)
        CFRelease(old);
}
