/*
 * Exercises the handle calls of the memory layer: creation, size, locking, disposal, resizing and
 * appending one block to another. Contents are compared as strings of exact length, and MemError
 * is read straight after a call that returns no status of its own. Several cases pin down edges
 * that other code relies on, such as a size of zero, negative sizes and handles that are null or
 * already disposed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/MacMemory.h"

namespace {

// Takes the length from the handle instead of stopping at a zero byte, so zeros inside the data
// count in a comparison.
std::string Bytes(Handle h)
{
    return std::string(*h, size_t(GetHandleSize(h)));
}

// The new handle has its own copy of the bytes and belongs to the caller, who must dispose it.
Handle HandleOf(const std::string& bytes)
{
    Handle h = nullptr;
    EXPECT_EQ(noErr, PtrToHand(bytes.data(), &h, long(bytes.size())));
    return h;
}

TEST(HandleTest, NewHandleHasTheSizeAskedFor)
{
    // A size of zero still has to give a valid handle with a master pointer that is not null.
    for (Size size : {Size(0), Size(1), Size(488), Size(100000)}) {
        SCOPED_TRACE(size);
        Handle h = NewHandle(size);
        ASSERT_NE(nullptr, h);
        EXPECT_EQ(noErr, MemError());
        EXPECT_NE(nullptr, *h);
        EXPECT_EQ(size, GetHandleSize(h));
        EXPECT_TRUE(IsHandleValid(h));
        DisposeHandle(h);
        EXPECT_FALSE(IsHandleValid(h));
    }
}

TEST(HandleTest, NewHandleClearZeroesEveryByte)
{
    Handle h = NewHandleClear(512);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(std::string(512, '\0'), Bytes(h));
    DisposeHandle(h);
}

// A picture file shorter than its 512-byte header asks for a negative size.
TEST(HandleTest, NegativeSizeGivesNoHandle)
{
    // For example, a file of 500 bytes less the 512 of the header gives -12.
    EXPECT_EQ(nullptr, NewHandle(-12));
    EXPECT_EQ(memSCErr, MemError());
    EXPECT_EQ(nullptr, NewHandleClear(-1));
    EXPECT_EQ(memSCErr, MemError());
}

TEST(HandleTest, LockStateFollowsLockAndUnlock)
{
    Handle h = NewHandle(4);
    EXPECT_FALSE(HIsLocked(h));
    HLock(h);
    EXPECT_TRUE(HIsLocked(h));
    HUnlock(h);
    EXPECT_FALSE(HIsLocked(h));
    DisposeHandle(h);
}

TEST(HandleTest, DisposedOrNullHandlesAreRefused)
{
    Handle h = NewHandle(8);
    DisposeHandle(h);
    // An empty handle also has size 0, so only MemError tells the two apart.
    EXPECT_EQ(0, GetHandleSize(h));
    EXPECT_EQ(nilHandleErr, MemError());
    DisposeHandle(h);  // a second time does nothing
    DisposeHandle(nullptr);
    EXPECT_EQ(nilHandleErr, HandAndHand(nullptr, nullptr));
}

TEST(HandleTest, HandAndHandAppendsTheFirstToTheSecond)
{
    struct Case {
        std::string first, second, result;
    } cases[] = {
        {"cd", "ab", "abcd"},
        {"", "ab", "ab"},
        {"xyz", "", "xyz"},
    };
    for (const Case& c : cases) {
        Handle first = HandleOf(c.first), second = HandleOf(c.second);
        ASSERT_EQ(noErr, HandAndHand(first, second));
        EXPECT_EQ(c.result, Bytes(second));
        EXPECT_EQ(c.first, Bytes(first));
        DisposeHandle(first);
        DisposeHandle(second);
    }
}

TEST(HandleTest, HandAndHandOfAHandleWithItselfDoublesIt)
{
    // Source and destination are one block here, and growing it may move the very bytes being
    // appended.
    Handle h = HandleOf("ab");
    ASSERT_EQ(noErr, HandAndHand(h, h));
    EXPECT_EQ("abab", Bytes(h));
    DisposeHandle(h);
}

// The picture importer's data: 512 zero bytes, then the picture.
TEST(HandleTest, HeaderBeforeDataKeepsBothWhole)
{
    Handle header = NewHandleClear(512);
    Handle picture = HandleOf("PICTURE");
    ASSERT_EQ(noErr, HandAndHand(picture, header));
    ASSERT_EQ(519, GetHandleSize(header));
    EXPECT_EQ(std::string(512, '\0') + "PICTURE", Bytes(header));
    DisposeHandle(header);
    DisposeHandle(picture);
}

TEST(HandleTest, SetHandleSizeKeepsWhatFitsAndZeroesTheRest)
{
    Handle h = HandleOf("abcdef");
    SetHandleSize(h, 3);
    EXPECT_EQ("abc", Bytes(h));
    // Growing again must show zeros in the last two places, not the old "de".
    SetHandleSize(h, 5);
    // The explicit length keeps the two zeros; without it the string would end after "abc".
    EXPECT_EQ(std::string("abc\0\0", 5), Bytes(h));
    // A refused size leaves the handle as it was, at 5 bytes.
    SetHandleSize(h, -1);
    EXPECT_EQ(memSCErr, MemError());
    EXPECT_EQ(5, GetHandleSize(h));
    DisposeHandle(h);
}

}  // namespace
