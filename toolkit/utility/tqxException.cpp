/*
 * Turns an error code and a place in the source into a thrown object that holds its own copy of
 * the file name, so the caller's string need not outlive the throw.
 */
#include "tqxException.h"

#include <cstring>

TQXException::TQXException() : m_szFile{}, m_nLine(0), m_nErrorCode(noErr) {}

TQXException::TQXException(const char* szFile, int nLine, OSStatus nErrorCode)
    : m_szFile{}, m_nLine(nLine), m_nErrorCode(nErrorCode)
{
    // The array starts zeroed and at most 1023 bytes are copied, so a terminator always remains: a
    // 1500-character path keeps its first 1023.
    if (szFile)
        std::strncpy(m_szFile, szFile, sizeof(m_szFile) - 1);
}

TQXException::TQXException(const TQXException& rcException) : TQXException()
{
    CopyMembers(rcException);
}

TQXException& TQXException::operator=(const TQXException& rcException)
{
    if (this != &rcException)
        CopyMembers(rcException);
    return *this;
}

TQXException::~TQXException() = default;

void TQXException::CopyMembers(const TQXException& rcException)
{
    std::memcpy(m_szFile, rcException.m_szFile, sizeof(m_szFile));
    m_nLine = rcException.m_nLine;
    m_nErrorCode = rcException.m_nErrorCode;
}

void tqxThrowError(OSStatus nErrorCode, const char* szFile, int nLine)
{
    throw TQXException(szFile, nLine, nErrorCode);
}
