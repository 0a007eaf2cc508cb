// Handles: the master pointer is the first member of a block record, so the
// Handle (the master pointer's address) is the record's address as well.
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "platform/MacMemory.h"

namespace {

// Record behind one handle. It keeps its address for the handle's whole life, while master can
// change on a resize, so a pointer read from the handle earlier must be read again after
// SetHandleSize.
struct Block {
    Ptr master = nullptr;  // must stay first
    Size size = 0;
    bool locked = false;
};

// Kept per thread, so MemError reports on calls made by the same thread.
thread_local OSErr s_memError = noErr;

std::unordered_set<Handle>& LiveHandles()
{
    static auto* live = new std::unordered_set<Handle>;
    return *live;
}

// Failure records nilHandleErr, but success leaves the error as it was; callers that succeed set
// noErr themselves.
Block* BlockOf(Handle h)
{
    if (!h || !LiveHandles().count(h)) {
        s_memError = nilHandleErr;
        return nullptr;
    }
    return reinterpret_cast<Block*>(h);
}

// One byte at least, so an empty handle still has a master pointer.
Ptr Allocate(Size byteCount, bool clear)
{
    const size_t bytes = size_t(byteCount > 0 ? byteCount : 1);
    return static_cast<Ptr>(clear ? std::calloc(1, bytes) : std::malloc(bytes));
}

Handle Make(Size byteCount, bool clear)
{
    if (byteCount < 0) {
        s_memError = memSCErr;
        return nullptr;
    }
    // The data comes before the record, so running out of memory here leaves nothing to undo.
    Ptr data = Allocate(byteCount, clear);
    if (!data) {
        s_memError = memFullErr;
        return nullptr;
    }
    auto* block = new Block;
    block->master = data;
    block->size = byteCount;
    Handle h = &block->master;
    LiveHandles().insert(h);
    s_memError = noErr;
    return h;
}

}  // namespace

Handle NewHandle(Size byteCount)
{
    return Make(byteCount, false);
}

Handle NewHandleClear(Size byteCount)
{
    return Make(byteCount, true);
}

void DisposeHandle(Handle h)
{
    Block* block = BlockOf(h);
    if (!block)
        return;
    LiveHandles().erase(h);
    std::free(block->master);
    delete block;
    s_memError = noErr;
}

void HLock(Handle h)
{
    if (Block* block = BlockOf(h)) {
        block->locked = true;
        s_memError = noErr;
    }
}

void HUnlock(Handle h)
{
    if (Block* block = BlockOf(h)) {
        block->locked = false;
        s_memError = noErr;
    }
}

Boolean HIsLocked(Handle h)
{
    Block* block = BlockOf(h);
    return block && block->locked;
}

Size GetHandleSize(Handle h)
{
    Block* block = BlockOf(h);
    if (!block)
        return 0;
    s_memError = noErr;
    return block->size;
}

void SetHandleSize(Handle h, Size newSize)
{
    Block* block = BlockOf(h);
    if (!block)
        return;
    if (newSize < 0) {
        s_memError = memSCErr;
        return;
    }
    // The result is kept apart from master because a failed realloc leaves the old block valid;
    // the handle then keeps its old data and size. Asking for at least one byte avoids realloc
    // with size zero.
    Ptr data = static_cast<Ptr>(std::realloc(block->master, size_t(newSize > 0 ? newSize : 1)));
    if (!data) {
        s_memError = memFullErr;
        return;
    }
    // Growth is zeroed even for handles made by NewHandle: going from 4 to 10 bytes clears bytes 4
    // to 9.
    if (newSize > block->size)
        std::memset(data + block->size, 0, size_t(newSize - block->size));
    block->master = data;
    block->size = newSize;
    s_memError = noErr;
}

OSErr HandAndHand(Handle hand1, Handle hand2)
{
    Block* from = BlockOf(hand1);
    Block* to = BlockOf(hand2);
    if (!from || !to)
        return nilHandleErr;
    // hand1 may be hand2: take the size before growing.
    const Size add = from->size;
    const Size oldSize = to->size;
    SetHandleSize(hand2, oldSize + add);
    if (s_memError != noErr)
        return s_memError;
    // Both master pointers are read after the resize, which may have moved the data. With one
    // handle for both, three bytes "abc" become "abcabc".
    std::memmove(to->master + oldSize, from->master, size_t(add));
    return noErr;
}

OSErr PtrToHand(const void* srcPtr, Handle* dstHndl, long size)
{
    // A null source is fine for size zero and yields an empty handle.
    if (!dstHndl || (!srcPtr && size > 0))
        return paramErr;
    *dstHndl = NewHandle(size);
    if (!*dstHndl)
        return s_memError;
    if (size > 0)
        std::memcpy(**dstHndl, srcPtr, size_t(size));
    return noErr;
}

OSErr MemError()
{
    return s_memError;
}

Boolean IsHandleValid(Handle h)
{
    // Asks the registry directly rather than through BlockOf, so a test leaves MemError unchanged.
    return h && LiveHandles().count(h) != 0;
}
