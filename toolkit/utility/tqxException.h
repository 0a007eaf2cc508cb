// The toolkit's one exception type and the error record the event dispatcher
// posts when an exception escapes a handler.
#pragma once

#include "platform/MacTypes.h"

class TQXException {
public:
    TQXException();
    TQXException(const char* szFile, int nLine, OSStatus nErrorCode);
    TQXException(const TQXException& rcException);
    TQXException& operator=(const TQXException& rcException);
    virtual ~TQXException();

    void CopyMembers(const TQXException& rcException);

    const char* GetFile() const { return m_szFile; }
    int GetLine() const { return m_nLine; }
    OSStatus GetErrorCode() const { return m_nErrorCode; }

protected:
    char m_szFile[1024];
    int m_nLine;
    OSStatus m_nErrorCode;
};

// Code first, then where: the reverse of the constructor.
[[noreturn]] void tqxThrowError(OSStatus nErrorCode, const char* szFile, int nLine);

// Names this header as the place of the throw, whoever called it.
inline void tqxThrowIfError(OSStatus nErrorCode)
{
    if (nErrorCode != noErr)
        tqxThrowError(nErrorCode, __FILE__, __LINE__);
}

// Travels by value inside an event parameter, so its layout is fixed.
struct TQX_ERROR {
    Str255 strError;
    SInt32 nErrorCode;
    UInt32 uEventClass;
    UInt32 uEventKind;
};

static_assert(sizeof(TQX_ERROR) == 268);
static_assert(offsetof(TQX_ERROR, nErrorCode) == 256);
static_assert(offsetof(TQX_ERROR, uEventClass) == 260);
static_assert(offsetof(TQX_ERROR, uEventKind) == 264);
