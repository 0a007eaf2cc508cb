/*
 * Edits a CFMutableString that sits in the base class's single slot, so the inherited readers see
 * each change at once. The editing methods first call ConvertMutable, which fills an empty object
 * or copies a string that m_fMutable does not mark as this object's own. They then pass the slot
 * to the matching CFString call.
 */
#include "tqxMutableString.h"

TQXMutableString::TQXMutableString()
    : TQXString(), m_refMutableString(reinterpret_cast<AliasedMutableStringRef&>(const_cast<void*&>(m_refObject)))
{
}

TQXMutableString::TQXMutableString(CFStringRef refString, Boolean fRetain)
    : TQXString(refString, fRetain), m_refMutableString(reinterpret_cast<AliasedMutableStringRef&>(const_cast<void*&>(m_refObject)))
{
}

// The reference member has to bind to this object's own slot; an implicit copy would bind it to
// the slot of other.
TQXMutableString::TQXMutableString(const TQXMutableString& other)
    : TQXString(other), m_refMutableString(reinterpret_cast<AliasedMutableStringRef&>(const_cast<void*&>(m_refObject)))
{
}

TQXMutableString& TQXMutableString::operator=(const TQXMutableString& other)
{
    TQXString::operator=(other);
    return *this;
}

void TQXMutableString::CreateMutable(CFIndex nMaxLength, CFAllocatorRef refAlloc)
{
    CFMutableStringRef refString = CFStringCreateMutable(refAlloc, nMaxLength);
    Release();
    m_refMutableString = refString;
    // Set after Release, which clears the flag.
    m_fMutable = true;
}

void TQXMutableString::CreateMutable(CFStringRef refString, CFIndex nMaxLength, CFAllocatorRef refAlloc)
{
    CFMutableStringRef refCopy = CFStringCreateMutableCopy(refAlloc, nMaxLength, refString);
    Release();
    m_refMutableString = refCopy;
    m_fMutable = true;
}

void TQXMutableString::ConvertMutable()
{
    if (m_fMutable && m_refObject)
        return;
    if (!m_refObject) {
        CreateMutable(0, kCFAllocatorDefault);
        return;
    }
    CFStringRef refOld = m_refString;
    // Emptying the slot keeps the Release inside CreateMutable from dropping the reference that is
    // given back below, after the copy.
    m_refObject = nullptr;
    CreateMutable(refOld, 0, kCFAllocatorDefault);
    CFRelease(refOld);
}

void TQXMutableString::Append(CFStringRef refAppendedString)
{
    ConvertMutable();
    CFStringAppend(m_refMutableString, refAppendedString);
}

void TQXMutableString::Append(const char* pStr, CFStringEncoding uEncoding)
{
    CFStringEncoding uResolved = ResolveEncoding(uEncoding);
    ConvertMutable();
    CFStringAppendCString(m_refMutableString, pStr, uResolved);
}

void TQXMutableString::Delete(CFRange cfRange)
{
    ConvertMutable();
    CFStringDelete(m_refMutableString, cfRange);
}
