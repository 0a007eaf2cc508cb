/*
 * Checks file URLs by building them from paths and reading the paths back. The first test derives
 * URLs from earlier ones by appending and deleting components, and the second converts a URL to
 * raw bytes in buffers of different sizes. Path supplies the POSIX path as text for the
 * comparisons.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "CFTestSupport.h"

namespace {

std::string Path(CFURLRef url)
{
    Owned<CFStringRef> path(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
    return Text(path);
}

} // namespace

TEST(CFURL, PathsAndComponents)
{
    Owned<CFURLRef> dir(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, CFSTR("/app/Contents/"),
                                                      kCFURLPOSIXPathStyle, true));
    ASSERT_NE(dir.get(), nullptr);
    // The path comes back without its trailing slash, while the URL still knows that it names a
    // directory.
    EXPECT_EQ(Path(dir), "/app/Contents");
    EXPECT_TRUE(CFURLHasDirectoryPath(dir));

    Owned<CFURLRef> file(CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, dir, CFSTR("Frameworks"), false));
    EXPECT_EQ(Path(file), "/app/Contents/Frameworks");
    EXPECT_FALSE(CFURLHasDirectoryPath(file));
    Owned<CFStringRef> last(CFURLCopyLastPathComponent(file));
    EXPECT_EQ(Text(last), "Frameworks");

    Owned<CFURLRef> parent(CFURLCreateCopyDeletingLastPathComponent(kCFAllocatorDefault, file));
    EXPECT_TRUE(CFEqual(parent, dir));

    Owned<CFURLRef> root(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, CFSTR("/"), kCFURLPOSIXPathStyle, true));
    // The root already ends in a slash, so appending must not add another and give "//etc".
    Owned<CFURLRef> top(CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, root, CFSTR("etc"), true));
    EXPECT_EQ(Path(top), "/etc");

    EXPECT_EQ(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, CFSTR(""), kCFURLPOSIXPathStyle, false), nullptr);
    EXPECT_EQ(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, nullptr, kCFURLPOSIXPathStyle, false), nullptr);
}

TEST(CFURL, FileSystemRepresentationNeedsRoom)
{
    const char* path = "/r\xC3\xA9s/file.pct";
    Owned<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path), CFIndex(std::strlen(path)), false));
    ASSERT_NE(url.get(), nullptr);
    UInt8 buffer[32];
    // The count is in bytes, with one more for the terminating zero: 14 for the path, whose
    // accented letter takes two, so 15 in all.
    const CFIndex needed = CFIndex(std::strlen(path)) + 1;
    // The filler shows whether the failed call wrote anything at the start of the buffer: one byte
    // too few must leave the first 'x' in place.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(url, true, buffer, needed - 1));
    EXPECT_EQ(buffer[0], 'x');
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(url, true, buffer, needed));
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer), path);
    EXPECT_EQ(Path(url), path);
}
