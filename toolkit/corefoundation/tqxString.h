// TQXString: an owned, immutable platform string.
//
// An encoding argument of -1 stands for the application's text encoding.
#pragma once

#include "tqxCFObject.h"

class TQXString : public TQXCFObject {
public:
    TQXString();
    // fRetain true shares refString, false adopts the caller's reference.
    TQXString(CFStringRef refString, Boolean fRetain);
    TQXString(const char* szString, CFStringEncoding uEncoding, CFAllocatorRef refAlloc);
    TQXString(ConstStr255Param strString, CFStringEncoding uEncoding, CFAllocatorRef refAlloc);
    // A copy shares the string and is never mutable, so neither side can edit
    // what the other holds.
    TQXString(const TQXString& other);
    TQXString& operator=(const TQXString& other);

    void Attach(CFTypeRef refObject, Boolean fRetain) override;
    CFTypeRef Detach() override;
    void Release() override;

    void Create(const char* szString, CFStringEncoding uEncoding, CFAllocatorRef refAlloc);
    void Create(ConstStr255Param strString, CFStringEncoding uEncoding, CFAllocatorRef refAlloc);
    void CreateFormat(CFStringRef refFormat, ...);
    // The text for refKey in refTable (null: the default table) of refBundle
    // (null: the main bundle); the key itself when the table lacks it.
    void CreateLocalizedString(CFStringRef refKey, CFStringRef refTable, CFBundleRef refBundle);

    // False, with the buffer untouched, when empty or when the text does not
    // fit the buffer or the encoding.
    Boolean GetCString(char* pBuffer, CFIndex nBufferSize, CFStringEncoding uEncoding) const;
    Boolean GetPascalString(StringPtr pBuffer, CFIndex nBufferSize, CFStringEncoding uEncoding) const;

    operator CFStringRef() const { return m_refString; }

protected:
    static CFStringEncoding ResolveEncoding(CFStringEncoding uEncoding);

    // The alias reads the base's one slot through another pointer type;
    // may_alias keeps that access well defined under type-based alias rules.
    typedef CFStringRef __attribute__((__may_alias__)) AliasedStringRef;

    AliasedStringRef& m_refString;
    Boolean m_fMutable;
};
