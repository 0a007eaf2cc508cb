// TQXCFObject: owns one reference to a platform object.
#pragma once

#include "platform/CoreFoundation.h"

class TQXCFObject {
public:
    TQXCFObject();
    // Copies share the object: each holds its own reference.
    TQXCFObject(const TQXCFObject& other);
    TQXCFObject& operator=(const TQXCFObject& other);
    virtual ~TQXCFObject();

    Boolean IsValid() const { return m_refObject != nullptr; }

    virtual CFTypeID GetTypeID() const;
    // The caller owns the description.
    virtual CFStringRef GetDescription() const;
    virtual CFIndex GetRetainCount() const;
    // fRetain true shares the caller's object; false adopts the caller's reference.
    virtual void Attach(CFTypeRef refObject, Boolean fRetain);
    // Hands the reference to the caller and leaves the object empty.
    virtual CFTypeRef Detach();
    // An extra reference for the caller to keep.
    virtual CFTypeRef Retain() const;
    virtual void Release();
    virtual Boolean Equal(CFTypeRef refObject) const;
    virtual CFAllocatorRef GetAllocator() const;

    operator CFTypeRef() const { return m_refObject; }

protected:
    // Puts refObject (already owned) in the slot and gives back the old one.
    void Replace(CFTypeRef refObject);

    CFTypeRef m_refObject;
};
