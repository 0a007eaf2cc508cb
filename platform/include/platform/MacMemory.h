// Relocatable memory: a Handle points at a master pointer that points at the
// block. A block moves only when its size changes (SetHandleSize,
// HandAndHand), so code must not keep the block's address across those.
#pragma once

#include "platform/MacTypes.h"

enum : OSErr {
    nilHandleErr = -109,  // a null or disposed handle
    memSCErr = -116,      // a negative size
};

// Null when the size is negative or memory runs out; MemError says which.
Handle NewHandle(Size byteCount);
// The same, with every byte zero.
Handle NewHandleClear(Size byteCount);
// Null and handles that are not (or no longer) ours are ignored.
void DisposeHandle(Handle h);
void HLock(Handle h);
void HUnlock(Handle h);
// True while the handle is locked; for tests and assertions.
Boolean HIsLocked(Handle h);
// 0 for a null or unknown handle.
Size GetHandleSize(Handle h);
// Grows or shrinks the block, keeping what fits; new bytes are zero.
void SetHandleSize(Handle h, Size newSize);
// Appends the bytes of hand1 to hand2 (hand1 is unchanged).
OSErr HandAndHand(Handle hand1, Handle hand2);
// A new handle holding a copy of the bytes.
OSErr PtrToHand(const void* srcPtr, Handle* dstHndl, long size);
// The result of the last memory call on this thread.
OSErr MemError();
// True for a handle made by NewHandle and not disposed yet.
Boolean IsHandleValid(Handle h);
