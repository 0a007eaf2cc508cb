/*
 * Creates, shares and reads a CFString held in the base class's one slot, which m_refString views
 * as a CFStringRef. The constructors that take C or Pascal text start empty and go through Create,
 * and each creating method ends with Release followed by a store into the slot. m_fMutable records
 * whether a derived class put a mutable string of its own there; replacing, sharing or giving away
 * the string clears it. C and Pascal text passes through ResolveEncoding in both directions.
 */
#include "tqxString.h"

#include <cstdarg>

// Binding the alias to m_refObject makes a store through either name change the same pointer; the
// other constructors delegate here to get that binding.
TQXString::TQXString()
    : m_refString(reinterpret_cast<AliasedStringRef&>(m_refObject)), m_fMutable(false)
{
}

TQXString::TQXString(CFStringRef refString, Boolean fRetain) : TQXString()
{
    // An adopted null leaves the object empty.
    m_refObject = fRetain ? CFRetain(refString) : refString;
}

TQXString::TQXString(const char* szString, CFStringEncoding uEncoding, CFAllocatorRef refAlloc) : TQXString()
{
    Create(szString, uEncoding, refAlloc);
}

TQXString::TQXString(ConstStr255Param strString, CFStringEncoding uEncoding, CFAllocatorRef refAlloc) : TQXString()
{
    Create(strString, uEncoding, refAlloc);
}

TQXString::TQXString(const TQXString& other) : TQXString()
{
    m_refObject = CFRetain(other.m_refObject);
}

TQXString& TQXString::operator=(const TQXString& other)
{
    if (this != &other) {
        Replace(CFRetain(other.m_refObject));
        m_fMutable = false;
    }
    return *this;
}

void TQXString::Attach(CFTypeRef refObject, Boolean fRetain)
{
    TQXCFObject::Attach(refObject, fRetain);
    m_fMutable = false;
}

CFTypeRef TQXString::Detach()
{
    m_fMutable = false;
    return TQXCFObject::Detach();
}

void TQXString::Release()
{
    TQXCFObject::Release();
    m_fMutable = false;
}

CFStringEncoding TQXString::ResolveEncoding(CFStringEncoding uEncoding)
{
    return uEncoding == CFStringEncoding(-1) ? GetApplicationTextEncoding() : uEncoding;
}

// Each Create makes the new string before releasing the old one, so the
// string already held may itself be an argument.
void TQXString::Create(const char* szString, CFStringEncoding uEncoding, CFAllocatorRef refAlloc)
{
    CFStringRef refString = CFStringCreateWithCString(refAlloc, szString, ResolveEncoding(uEncoding));
    Release();
    m_refString = refString;
}

void TQXString::Create(ConstStr255Param strString, CFStringEncoding uEncoding, CFAllocatorRef refAlloc)
{
    CFStringRef refString = CFStringCreateWithPascalString(refAlloc, strString, ResolveEncoding(uEncoding));
    Release();
    m_refString = refString;
}

void TQXString::CreateFormat(CFStringRef refFormat, ...)
{
    va_list arguments;
    va_start(arguments, refFormat);
    CFStringRef refString = CFStringCreateWithFormatAndArguments(kCFAllocatorDefault, nullptr, refFormat, arguments);
    va_end(arguments);
    Release();
    m_refString = refString;
}

void TQXString::CreateLocalizedString(CFStringRef refKey, CFStringRef refTable, CFBundleRef refBundle)
{
    CFBundleRef bundle = refBundle ? refBundle : CFBundleGetMainBundle();
    // refKey is passed twice, the second time as the value to return when no translation is found.
    // The result is already owned, so it is stored without a retain.
    CFStringRef refString = CFBundleCopyLocalizedString(bundle, refKey, refKey, refTable);
    Release();
    m_refString = refString;
}

Boolean TQXString::GetCString(char* pBuffer, CFIndex nBufferSize, CFStringEncoding uEncoding) const
{
    if (!m_refString)
        return false;
    // The size has to include the terminator: "abc" in ASCII needs 4 bytes.
    return CFStringGetCString(m_refString, pBuffer, nBufferSize, ResolveEncoding(uEncoding));
}

Boolean TQXString::GetPascalString(StringPtr pBuffer, CFIndex nBufferSize, CFStringEncoding uEncoding) const
{
    if (!m_refString)
        return false;
    // The length byte takes one place, so three one-byte characters need 4, and a Pascal string
    // holds at most 255.
    return CFStringGetPascalString(m_refString, pBuffer, nBufferSize, ResolveEncoding(uEncoding));
}
