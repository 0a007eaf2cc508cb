// File references and fork access over ordinary files. A file's data fork is
// the file's contents; there are no other forks.
#pragma once

#include "platform/CFURL.h"
#include "platform/MacTypes.h"

// Names a file or directory that existed when the reference was made.
struct FSRef {
    UInt8 hidden[80];
};

typedef SInt16 FSIORefNum;
typedef UInt32 ByteCount;
typedef UInt32 UniCharCount;

struct HFSUniStr255 {
    UInt16 length;
    UniChar unicode[255];
};

enum : OSErr {
    ioErr = -36,
    eofErr = -39,
    tmfoErr = -42,  // too many forks open
    fnfErr = -43,
    rfNumErr = -51,
    permErr = -54,
    errFSBadFSRef = -1401,
    errFSBadBuffer = -1404,
    errFSForkNotFound = -1409,
    errFSBadPosMode = -1410,
};

// Fork permissions.
enum : SInt8 {
    fsCurPerm = 0,
    fsRdPerm = 1,
    fsWrPerm = 2,
    fsRdWrPerm = 3,
};

// Position modes of fork reads.
enum : UInt16 {
    fsAtMark = 0,
    fsFromStart = 1,
    fsFromLEOF = 2,
    fsFromMark = 3,
};

// False when the URL names nothing that exists.
Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef);
// Null for a reference that is not one of ours. The caller owns the result.
CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef* fsRef);
// The path as zero-terminated UTF-8; errFSBadFSRef or errFSBadBuffer.
OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 pathBufferSize);

// The data fork's name, which is empty.
OSErr FSGetDataForkName(HFSUniStr255* dataForkName);
// Opens the data fork (the only fork: any other name gives errFSForkNotFound)
// for reading; write permissions give permErr.
OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName, SInt8 permissions,
                 FSIORefNum* forkRefNum);
OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64* forkSize);
// Reads from the position the mode and offset give and moves the fork's mark
// past what was read. A read that reaches the end gives eofErr with
// *actualCount the bytes read (actualCount may be null).
OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                 void* buffer, ByteCount* actualCount);
OSErr FSCloseFork(FSIORefNum forkRefNum);
// Forks open now; for tests that check nothing is left open.
long FSCountOpenForks();
