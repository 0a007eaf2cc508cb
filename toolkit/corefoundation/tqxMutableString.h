// TQXMutableString: a string that is copied on its first edit unless this
// object created it mutable itself.
#pragma once

#include "tqxString.h"

class TQXMutableString : public TQXString {
public:
    TQXMutableString();
    // Even a mutable refString is copied before the first edit.
    TQXMutableString(CFStringRef refString, Boolean fRetain);
    TQXMutableString(const TQXMutableString& other);
    TQXMutableString& operator=(const TQXMutableString& other);

    // nMaxLength 0 means no limit.
    void CreateMutable(CFIndex nMaxLength, CFAllocatorRef refAlloc);
    void CreateMutable(CFStringRef refString, CFIndex nMaxLength, CFAllocatorRef refAlloc);
    // Afterwards the object holds a mutable string of its own.
    void ConvertMutable();

    void Append(CFStringRef refAppendedString);
    void Append(const char* pStr, CFStringEncoding uEncoding);
    void Delete(CFRange cfRange);

    operator CFMutableStringRef() const { return m_refMutableString; }

protected:
    typedef CFMutableStringRef __attribute__((__may_alias__)) AliasedMutableStringRef;

    AliasedMutableStringRef& m_refMutableString;
};
