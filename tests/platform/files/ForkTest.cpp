/*
 * Runs the read-only data fork calls on a real 1000-byte file: opening, sizing, reading from the
 * start, the mark and the end, closing, and the error for each kind of bad input. A path becomes
 * an FSRef through RefFor and then a fork number through FSOpenFork. The file is written anew for
 * every test, so a test may delete it. Whatever a test opens it must also close, since TearDown
 * counts the forks still open.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/CoreFoundation.h"
#include "platform/Files.h"

namespace {

namespace fs = std::filesystem;

class ForkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's folder.
        m_dir = fs::path(FN_BINARY_DIR) / ("fork_test_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        // 1000 bytes, byte i being i % 251, so every offset reads back recognisably.
        std::ofstream out(m_dir / "data.pct", std::ios::binary);
        // 251 shares no factor with 256 or 512, so a read that lands a block off shows other
        // bytes: offset 512 holds 10, offset 0 holds 0.
        for (int i = 0; i < 1000; ++i)
            out.put(char(i % 251));
    }
    void TearDown() override
    {
        EXPECT_EQ(0, FSCountOpenForks());
        fs::remove_all(m_dir);
    }

    // Goes from path to CFString to CFURL to FSRef and gives false when the file does not exist.
    // Both CF objects come from Create calls, so they are released here on either outcome.
    bool RefFor(const fs::path& path, FSRef* ref)
    {
        CFStringRef s = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
        CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, s, kCFURLPOSIXPathStyle, false);
        const bool ok = CFURLGetFSRef(url, ref);
        CFRelease(url);
        CFRelease(s);
        return ok;
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The caller has
    // to close the number it gets.
    FSIORefNum Open()
    {
        FSRef ref;
        EXPECT_TRUE(RefFor(m_dir / "data.pct", &ref));
        HFSUniStr255 dataFork;
        EXPECT_EQ(noErr, FSGetDataForkName(&dataFork));
        FSIORefNum refNum = 0;
        EXPECT_EQ(noErr, FSOpenFork(&ref, dataFork.length, dataFork.unicode, fsRdPerm, &refNum));
        return refNum;
    }

    fs::path m_dir;
};

TEST_F(ForkTest, ReferenceNamesAnExistingFileAndGivesItsUrlBack)
{
    FSRef ref;
    ASSERT_TRUE(RefFor(m_dir / "data.pct", &ref));
    EXPECT_FALSE(RefFor(m_dir / "missing.pct", &ref));
    // The failed lookup may have changed ref, so it is filled again before it is used.
    ASSERT_TRUE(RefFor(m_dir / "data.pct", &ref));
    CFURLRef url = CFURLCreateFromFSRef(nullptr, &ref);
    ASSERT_NE(nullptr, url);
    UInt8 path[1024];
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(url, true, path, sizeof path));
    EXPECT_EQ((m_dir / "data.pct").string(), reinterpret_cast<const char*>(path));
    CFRelease(url);
}

TEST_F(ForkTest, ReadsFromThePositionTheModeGives)
{
    FSIORefNum refNum = Open();
    SInt64 size = 0;
    ASSERT_EQ(noErr, FSGetForkSize(refNum, &size));
    EXPECT_EQ(1000, size);
    // The rows share one fork and depend on their order, as each read moves the mark. 512 + 488
    // ends at 1000, so the next read at the mark gets nothing; later, reads of 0 to 3 and 4 to 7
    // leave the mark at 8, and 2 further on is 10.
    struct Case {
        const char* name;
        UInt16 mode;
        SInt64 offset;
        ByteCount count;
        OSErr result;
        ByteCount got;
        int firstByteIndex;
    } cases[] = {
        {"after the header", fsFromStart, 512, 488, noErr, 488, 512},
        {"at the mark, at the end", fsAtMark, 0, 10, eofErr, 0, -1},
        {"from the start", fsFromStart, 0, 4, noErr, 4, 0},
        {"at the mark", fsAtMark, 0, 4, noErr, 4, 4},
        {"from the mark", fsFromMark, 2, 4, noErr, 4, 10},
        {"from the end", fsFromLEOF, -10, 10, noErr, 10, 990},
        {"across the end", fsFromStart, 900, 200, eofErr, 100, 900},
        {"before the start", fsFromStart, -1, 4, errFSBadPosMode, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UInt8> buffer(c.count, 0xEE);
        ByteCount got = 12345;
        EXPECT_EQ(c.result, FSReadFork(refNum, c.mode, c.offset, c.count, buffer.data(), &got));
        // Has to stop the test on a mismatch, because the loop below indexes buffer up to got.
        ASSERT_EQ(c.got, got);
        for (ByteCount i = 0; i < got; ++i)
            ASSERT_EQ(UInt8((c.firstByteIndex + int(i)) % 251), buffer[i]) << i;
    }
    EXPECT_EQ(noErr, FSCloseFork(refNum));
    EXPECT_EQ(rfNumErr, FSCloseFork(refNum));
    // Both pointers are null, so the closed number has to be refused before anything is read.
    EXPECT_EQ(rfNumErr, FSReadFork(refNum, fsFromStart, 0, 1, nullptr, nullptr));
}

TEST_F(ForkTest, OpeningRefusesWhatIsNotAReadableDataFork)
{
    FSRef file, folder, bogus{};
    ASSERT_TRUE(RefFor(m_dir / "data.pct", &file));
    ASSERT_TRUE(RefFor(m_dir, &folder));
    const UniChar resourceFork[] = {'R', 'S', 'R', 'C'};
    struct Case {
        const char* name;
        const FSRef* ref;
        // Length 0 names the data fork, so the array of characters matters only in the row with
        // length 4.
        UniCharCount nameLength;
        SInt8 permissions;
        OSErr result;
    } cases[] = {
        {"for writing", &file, 0, fsWrPerm, permErr},
        {"for reading and writing", &file, 0, fsRdWrPerm, permErr},
        {"another fork", &file, 4, fsRdPerm, errFSForkNotFound},
        {"a folder", &folder, 0, fsRdPerm, errFSForkNotFound},
        {"not a reference", &bogus, 0, fsRdPerm, errFSBadFSRef},
        {"no reference", nullptr, 0, fsRdPerm, errFSBadFSRef},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 77 so that the 0 expected below shows that a failed open clears it.
        FSIORefNum refNum = 77;
        EXPECT_EQ(c.result, FSOpenFork(c.ref, c.nameLength, resourceFork, c.permissions, &refNum));
        EXPECT_EQ(0, refNum);
    }
}

TEST_F(ForkTest, FileRemovedAfterItsReferenceWasMadeIsNotFound)
{
    FSRef ref;
    ASSERT_TRUE(RefFor(m_dir / "data.pct", &ref));
    fs::remove(m_dir / "data.pct");
    FSIORefNum refNum = 0;
    // The reference was well formed when made, so the answer differs from the errFSBadFSRef that a
    // zeroed one gets.
    EXPECT_EQ(fnfErr, FSOpenFork(&ref, 0, nullptr, fsRdPerm, &refNum));
}

}  // namespace
