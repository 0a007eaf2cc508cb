// File references name a path kept in a table of the process; fork
// reference numbers name open files. Only the data fork exists.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace {

constexpr UInt32 kRefMagic = 0x46535246;  // marks references made here

// Paths are only ever appended, so an index stored in a reference keeps its meaning for the life
// of the process. A pointer to an element is good only until the next append, which may move the
// strings.
std::vector<std::string>& Paths()
{
    static auto* paths = new std::vector<std::string>;
    return *paths;
}

// The mark is the position for the next read at the mark, counted in bytes from the start.
// Destroying the record closes the file through the deleter.
struct OpenFork {
    std::unique_ptr<FILE, int (*)(FILE*)> file{nullptr, std::fclose};
    SInt64 mark = 0;
};

// Map entries stay at their address while others come and go, so a pointer from ForkOf holds until
// that fork itself is closed.
std::map<FSIORefNum, OpenFork>& Forks()
{
    static auto* forks = new std::map<FSIORefNum, OpenFork>;
    return *forks;
}

// Equal paths share one index, and the unused bytes are zeroed, so two references to the same path
// are identical byte for byte. Making references for paths A, B and A again gives the indexes 0, 1
// and 0. Paths are compared as text.
void MakeRef(const std::string& path, FSRef* ref)
{
    auto& paths = Paths();
    UInt32 index = 0;
    while (index < paths.size() && paths[index] != path)
        ++index;
    if (index == paths.size())
        paths.push_back(path);
    std::memset(ref, 0, sizeof(FSRef));
    std::memcpy(ref->hidden, &kRefMagic, 4);
    std::memcpy(ref->hidden + 4, &index, 4);
}

// Returns null for a null reference, one without the marker, or an index beyond the table. The
// pointer must not be kept across a call of MakeRef.
const std::string* PathOf(const FSRef* ref)
{
    if (!ref)
        return nullptr;
    UInt32 magic = 0, index = 0;
    std::memcpy(&magic, ref->hidden, 4);
    std::memcpy(&index, ref->hidden + 4, 4);
    if (magic != kRefMagic || index >= Paths().size())
        return nullptr;
    return &Paths()[index];
}

OpenFork* ForkOf(FSIORefNum refNum)
{
    auto it = Forks().find(refNum);
    return it == Forks().end() ? nullptr : &it->second;
}

}  // namespace

Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef)
{
    if (!url || !fsRef)
        return false;
    std::vector<UInt8> path(4096);
    if (!CFURLGetFileSystemRepresentation(url, true, path.data(), CFIndex(path.size())))
        return false;
    const std::string p(reinterpret_cast<const char*>(path.data()));
    struct stat st {};
    // Only an existing file or directory gets a reference; later calls go by the stored path and
    // have to cope with its having vanished since.
    if (p.empty() || ::stat(p.c_str(), &st) != 0)
        return false;
    MakeRef(p, fsRef);
    return true;
}

CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef* fsRef)
{
    const std::string* path = PathOf(fsRef);
    if (!path)
        return nullptr;
    struct stat st {};
    // Whether the path is a directory is asked afresh; a path that no longer exists is taken as a
    // plain file and still yields a URL.
    const bool directory = ::stat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return CFURLCreateFromFileSystemRepresentation(allocator, reinterpret_cast<const UInt8*>(path->data()),
                                                   CFIndex(path->size()), directory);
}

OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 pathBufferSize)
{
    const std::string* p = PathOf(ref);
    if (!p)
        return errFSBadFSRef;
    // The terminating zero needs room too: a path of 10 bytes is refused with a buffer of 10 and
    // fits in one of 11.
    if (!path || pathBufferSize <= p->size())
        return errFSBadBuffer;
    std::memcpy(path, p->c_str(), p->size() + 1);
    return noErr;
}

// The data fork's name is the empty one, matching the zero name length that FSOpenFork requires.
OSErr FSGetDataForkName(HFSUniStr255* dataForkName)
{
    if (!dataForkName)
        return paramErr;
    dataForkName->length = 0;
    return noErr;
}

OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar*, SInt8 permissions,
                 FSIORefNum* forkRefNum)
{
    if (!forkRefNum)
        return paramErr;
    *forkRefNum = 0;
    const std::string* path = PathOf(ref);
    if (!path)
        return errFSBadFSRef;
    if (forkNameLength != 0)
        return errFSForkNotFound;
    // Forks are opened for reading only, so a request that asks for writing is turned down here
    // rather than at the first write.
    if (permissions != fsCurPerm && permissions != fsRdPerm)
        return permErr;
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0)
        return fnfErr;
    if (!S_ISREG(st.st_mode))
        return errFSForkNotFound;
    // At most 32766 numbers are taken past this point, so the search below finds a free one
    // between 1 and 32767.
    if (Forks().size() >= 32767)
        return tmfoErr;
    FILE* file = std::fopen(path->c_str(), "rb");
    if (!file)
        return permErr;
    // The lowest free number is used: with 1 and 3 open, the next fork is 2. Zero is never given
    // out, so the zero stored on entry marks a failed open.
    FSIORefNum refNum = 1;
    while (Forks().count(refNum))
        ++refNum;
    Forks()[refNum].file.reset(file);
    *forkRefNum = refNum;
    return noErr;
}

OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64* forkSize)
{
    OpenFork* fork = ForkOf(forkRefNum);
    if (!fork)
        return rfNumErr;
    if (!forkSize)
        return paramErr;
    struct stat st {};
    if (::fstat(fileno(fork->file.get()), &st) != 0)
        return ioErr;
    *forkSize = SInt64(st.st_size);
    return noErr;
}

// The low two bits of the mode choose the base of the offset and the other bits are ignored. In a
// file of 100 bytes, an offset of -10 from the end starts at 90; a request for 20 bytes then
// delivers 10, moves the mark to 100 and returns eofErr.
OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                 void* buffer, ByteCount* actualCount)
{
    if (actualCount)
        *actualCount = 0;
    OpenFork* fork = ForkOf(forkRefNum);
    if (!fork)
        return rfNumErr;
    if (!buffer && requestCount > 0)
        return paramErr;
    SInt64 size = 0;
    if (OSErr err = FSGetForkSize(forkRefNum, &size))
        return err;
    SInt64 start = 0;
    switch (positionMode & 3) {
    case fsAtMark:
        start = fork->mark;
        break;
    case fsFromStart:
        start = positionOffset;
        break;
    case fsFromLEOF:
        start = size + positionOffset;
        break;
    case fsFromMark:
        start = fork->mark + positionOffset;
        break;
    }
    if (start < 0)
        return errFSBadPosMode;
    // A read starting at or beyond the end delivers nothing but still moves the mark there. A
    // request for zero bytes passes this test and is no end-of-file error.
    if (start >= size && requestCount > 0) {
        fork->mark = start;
        return eofErr;
    }
    // Positions are worked out from the mark and the file size, so the stream is placed explicitly
    // before each read.
    if (std::fseek(fork->file.get(), long(start), SEEK_SET) != 0)
        return ioErr;
    const size_t got = std::fread(buffer, 1, requestCount, fork->file.get());
    fork->mark = start + SInt64(got);
    if (actualCount)
        *actualCount = ByteCount(got);
    // The bytes that did arrive are in the buffer and counted even when an error is returned, so a
    // caller can use the tail of a file.
    if (got < requestCount)
        return std::ferror(fork->file.get()) ? OSErr(ioErr) : OSErr(eofErr);
    return noErr;
}

// Erasing the entry also closes the file and frees the number for the next open.
OSErr FSCloseFork(FSIORefNum forkRefNum)
{
    return Forks().erase(forkRefNum) ? OSErr(noErr) : OSErr(rfNumErr);
}

long FSCountOpenForks()
{
    return long(Forks().size());
}
