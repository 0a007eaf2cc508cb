/*
 * Checks the rules common to the object types: reference counting, null arguments, type IDs,
 * equality, hashing, descriptions and copying. Strings are the main subject, with URLs and the
 * main bundle as contrast. Owned holds references that a test must give back, while raw references
 * are released by hand where the count itself is under test.
 */
#include <gtest/gtest.h>

#include "CFTestSupport.h"

TEST(CFObject, RetainAndReleaseCountAndFreeAtZero)
{
    CFStringRef str = MakeString("counted");
    ASSERT_NE(str, nullptr);
    EXPECT_EQ(CFGetRetainCount(str), 1);
    EXPECT_EQ(CFRetain(str), str);
    EXPECT_EQ(CFGetRetainCount(str), 2);
    CFRelease(str);
    EXPECT_EQ(CFGetRetainCount(str), 1);
    // The last release frees the string; the sanitizer build reports a leak
    // if it does not.
    CFRelease(str);
}

TEST(CFObject, ConstantStringsAreImmortalAndUnique)
{
    CFStringRef a = CFSTR("immortal text");
    CFStringRef b = CFSTR("immortal text");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, CFSTR("other text"));
    const CFIndex count = CFGetRetainCount(a);
    // At least 2^30, far beyond any real count, marks an object that is not counted.
    EXPECT_GE(count, CFIndex(1) << 30);
    // Three releases without a retain would destroy an ordinary string; here neither they nor the
    // retain below may change the count.
    for (int i = 0; i < 3; ++i)
        CFRelease(a);
    CFRetain(a);
    EXPECT_EQ(CFGetRetainCount(a), count);
    EXPECT_EQ(Text(a), "immortal text");
}

TEST(CFObject, NullIsTolerated)
{
    EXPECT_EQ(CFRetain(nullptr), nullptr);
    CFRelease(nullptr);
    EXPECT_EQ(CFGetRetainCount(nullptr), 0);
    EXPECT_EQ(CFGetTypeID(nullptr), CFNullGetTypeID());
    EXPECT_EQ(CFCopyDescription(nullptr), nullptr);
    // Two nulls are not equal, because there is no object to compare.
    EXPECT_FALSE(CFEqual(nullptr, nullptr));
    EXPECT_FALSE(CFEqual(CFSTR("x"), nullptr));
    EXPECT_EQ(CFGetAllocator(nullptr), kCFAllocatorDefault);
}

TEST(CFObject, TypeIDsAreDistinct)
{
    Owned<CFStringRef> path(MakeString("/tmp"));
    Owned<CFURLRef> url(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, path, kCFURLPOSIXPathStyle, true));
    EXPECT_EQ(CFGetTypeID(path), CFStringGetTypeID());
    EXPECT_EQ(CFGetTypeID(url), CFURLGetTypeID());
    // The main bundle comes from a Get function, so it is not wrapped in Owned.
    EXPECT_EQ(CFGetTypeID(CFBundleGetMainBundle()), CFBundleGetTypeID());
    EXPECT_NE(CFStringGetTypeID(), CFNullGetTypeID());
    EXPECT_NE(CFStringGetTypeID(), CFURLGetTypeID());
    EXPECT_NE(CFURLGetTypeID(), CFBundleGetTypeID());
}

TEST(CFObject, EqualAndHashFollowContents)
{
    Owned<CFStringRef> a(MakeString("same"));
    Owned<CFStringRef> b(MakeString("same"));
    Owned<CFStringRef> c(MakeString("Same"));
    // Two separate objects, so the equality below must come from the characters and not from the
    // pointers.
    EXPECT_NE(a.get(), b.get());
    EXPECT_TRUE(CFEqual(a, b));
    EXPECT_TRUE(CFEqual(a, CFSTR("same")));
    // Equal objects need equal hashes, or a hashed collection would miss one when given the other.
    EXPECT_EQ(CFHash(a), CFHash(b));
    EXPECT_FALSE(CFEqual(a, c));

    // A string and a URL with the same text are different objects.
    Owned<CFURLRef> url(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, a, kCFURLPOSIXPathStyle, false));
    EXPECT_FALSE(CFEqual(a, url));
}

TEST(CFObject, DescriptionOfStringIsItsText)
{
    Owned<CFStringRef> str(MakeString("described"));
    Owned<CFStringRef> description(CFCopyDescription(str));
    EXPECT_EQ(Text(description), "described");

    Owned<CFURLRef> url(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, CFSTR("/a/b"), kCFURLPOSIXPathStyle, true));
    Owned<CFStringRef> urlDescription(CFCopyDescription(url));
    // The closing slash comes from the directory flag passed as true; the path itself has none.
    EXPECT_EQ(Text(urlDescription), "file:///a/b/");
}

TEST(CFObject, CopyOfImmutableStringIsShared)
{
    Owned<CFStringRef> str(MakeString("shared"));
    Owned<CFStringRef> copy(CFStringCreateCopy(kCFAllocatorDefault, str));
    // Nothing can alter an immutable string, so a copy is the same object with one more reference:
    // str and copy make 2.
    EXPECT_EQ(copy.get(), str.get());
    EXPECT_EQ(CFGetRetainCount(str), 2);

    // A mutable string must not change under its copy.
    Owned<CFMutableStringRef> mutableStr(CFStringCreateMutableCopy(kCFAllocatorDefault, 0, str));
    // Taken before the append, so the snapshot has to hold characters of its own; a shared object
    // would read "shared!" below.
    Owned<CFStringRef> snapshot(CFStringCreateCopy(kCFAllocatorDefault, mutableStr));
    CFStringAppend(mutableStr, CFSTR("!"));
    EXPECT_EQ(Text(snapshot), "shared");
    EXPECT_EQ(Text(mutableStr), "shared!");
}
