/*
 * Covers conversion between CFString's UTF-16 units and bytes in ASCII, Mac Roman and UTF-8,
 * through C strings and through Pascal strings with a leading length byte. A conversion succeeds
 * whole or fails: creation then gives null, and reading out leaves the caller's buffer as it was.
 * Tests of limits try the largest size that fails and the next one that works. Non-ASCII text is
 * written as byte escapes to make the exact input visible.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "CFTestSupport.h"

namespace {

// Gives the raw UTF-16 units, so surrogate pairs can be checked without a second conversion to
// bytes.
std::vector<UniChar> Units(CFStringRef str)
{
    std::vector<UniChar> units(size_t(CFStringGetLength(str)));
    CFStringGetCharacters(str, CFRangeMake(0, CFIndex(units.size())), units.data());
    return units;
}

} // namespace

TEST(CFStringEncoding, ConstantsAreDistinct)
{
    EXPECT_EQ(kCFStringEncodingMacRoman, 0u);
    EXPECT_EQ(kCFStringEncodingASCII, 0x0600u);
    EXPECT_EQ(kCFStringEncodingUTF8, 0x08000100u);
    EXPECT_EQ(GetApplicationTextEncoding(), kCFStringEncodingUTF8);
}

TEST(CFStringEncoding, CreationDecodesOrRejects)
{
    struct Case {
        const char* bytes;
        CFStringEncoding encoding;
        std::vector<UniChar> units; // empty with valid=false: rejected
        bool valid;
    };
    // The surrogate pair is worked out from U+1F600: less 0x10000 that is 0xF600, whose upper ten
    // bits, 0x3D, give D83D and whose lower ten, 0x200, give DE00.
    const Case cases[] = {
        {"plain", kCFStringEncodingASCII, {'p', 'l', 'a', 'i', 'n'}, true},
        {"\x80", kCFStringEncodingASCII, {}, false},
        {"caf\xC3\xA9", kCFStringEncodingUTF8, {'c', 'a', 'f', 0x00E9}, true},
        {"\xF0\x9F\x98\x80", kCFStringEncodingUTF8, {0xD83D, 0xDE00}, true}, // outside the BMP: a surrogate pair
        {"\xC3", kCFStringEncodingUTF8, {}, false},                          // truncated sequence
        {"\xC0\xAF", kCFStringEncodingUTF8, {}, false},                      // overlong form
        {"\xED\xA0\x80", kCFStringEncodingUTF8, {}, false},                  // encoded surrogate
        {"\xFF", kCFStringEncodingUTF8, {}, false},
        {"caf\x8E", kCFStringEncodingMacRoman, {'c', 'a', 'f', 0x00E9}, true},
        {"\x80\xA5\xC6\xCA\xDB\xF0", kCFStringEncodingMacRoman, {0x00C4, 0x2022, 0x2206, 0x00A0, 0x20AC, 0xF8FF}, true},
        {"x", 0x12345678u, {}, false}, // unknown encoding
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        Owned<CFStringRef> str(CFStringCreateWithCString(kCFAllocatorDefault, c.bytes, c.encoding));
        if (!c.valid) {
            EXPECT_EQ(str.get(), nullptr);
            continue;
        }
        ASSERT_NE(str.get(), nullptr);
        EXPECT_EQ(Units(str), c.units);
    }
    EXPECT_EQ(CFStringCreateWithCString(kCFAllocatorDefault, nullptr, kCFStringEncodingUTF8), nullptr);
}

TEST(CFStringEncoding, MacRomanRoundTripsEveryByte)
{
    Str255 all;
    // The length byte. With it the 256 bytes of a Str255 are full, holding the values 1 to 255;
    // zero is left out.
    all[0] = 255;
    for (int b = 1; b <= 255; ++b)
        all[b] = UInt8(b);
    Owned<CFStringRef> str(CFStringCreateWithPascalString(kCFAllocatorDefault, all, kCFStringEncodingMacRoman));
    ASSERT_NE(str.get(), nullptr);
    ASSERT_EQ(CFStringGetLength(str), 255);
    // The lower half is ASCII; the upper half never decodes to a C1 control.
    for (CFIndex i = 0; i < 255; ++i) {
        UniChar u = CFStringGetCharacterAtIndex(str, i);
        // Index i holds byte i + 1, as byte values start at 1 and indices at 0.
        if (i + 1 < 0x80)
            EXPECT_EQ(u, UniChar(i + 1));
        else
            EXPECT_TRUE(u < 0x80 || u > 0x9F) << "byte " << i + 1;
    }
    Str255 back;
    ASSERT_TRUE(CFStringGetPascalString(str, back, sizeof back, kCFStringEncodingMacRoman));
    // Compares the length byte as well. An exact return also proves that no two bytes decode to
    // the same character.
    EXPECT_EQ(std::memcmp(all, back, 256), 0);
}

TEST(CFStringEncoding, UTF8RoundTrip)
{
    // The literal is split after \x9F because the following e would otherwise be read as another
    // hex digit. Units: five for the first word, one each for three spaces, the euro sign and the
    // last character, two for the emoji, 12 in all.
    const char* text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80 \xE6\xBC\xA2";
    Owned<CFStringRef> str(MakeString(text));
    ASSERT_NE(str.get(), nullptr);
    EXPECT_EQ(CFStringGetLength(str), 12); // the emoji takes two units
    EXPECT_EQ(Text(str), text);
}

TEST(CFStringEncoding, CStringNeedsRoomForTheTerminator)
{
    struct Case {
        const char* utf8;
        CFStringEncoding encoding;
        // Equals the length in bytes of the encoded text, since the terminator needs one more. The
        // same three characters take 5 bytes in UTF-8 and 3 in Mac Roman, so 6 and 4 are the first
        // sizes that work.
        CFIndex tooSmall; // largest size that fails
        const char* expected;
    };
    const Case cases[] = {
        {"abc", kCFStringEncodingASCII, 3, "abc"},
        {"\xC3\xA9t\xC3\xA9", kCFStringEncodingUTF8, 5, "\xC3\xA9t\xC3\xA9"},
        {"\xC3\xA9t\xC3\xA9", kCFStringEncodingMacRoman, 3, "\x8Et\x8E"},
        {"", kCFStringEncodingUTF8, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        Owned<CFStringRef> str(MakeString(c.utf8));
        char buffer[16];
        // A known filling shows whether a failed call wrote anything.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_FALSE(CFStringGetCString(str, buffer, c.tooSmall, c.encoding));
        EXPECT_EQ(buffer[0], 'x') << "a failed conversion must leave the buffer alone";
        ASSERT_TRUE(CFStringGetCString(str, buffer, c.tooSmall + 1, c.encoding));
        EXPECT_STREQ(buffer, c.expected);
    }
}

TEST(CFStringEncoding, UnrepresentableCharacterFails)
{
    struct Case {
        const char* utf8;
        CFStringEncoding encoding;
    };
    const Case cases[] = {
        {"caf\xC3\xA9", kCFStringEncodingASCII},
        {"\xE6\xBC\xA2", kCFStringEncodingMacRoman},
        {"\xF0\x9F\x98\x80", kCFStringEncodingMacRoman},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        Owned<CFStringRef> str(MakeString(c.utf8));
        char buffer[64] = "untouched";
        Str255 pascal = {3, 'o', 'l', 'd'};
        EXPECT_FALSE(CFStringGetCString(str, buffer, sizeof buffer, c.encoding));
        EXPECT_STREQ(buffer, "untouched");
        EXPECT_FALSE(CFStringGetPascalString(str, pascal, sizeof pascal, c.encoding));
        // The old length byte must survive, or the caller would see a damaged string after a
        // failure.
        EXPECT_EQ(pascal[0], 3);
    }
    // A lone surrogate has no form in any byte encoding.
    const UniChar lone[] = {'a', 0xD800};
    // UTF-8 has no valid form for D800 alone; this is the counterpart of the rejected bytes ED A0
    // 80 in CreationDecodesOrRejects.
    Owned<CFStringRef> broken(CFStringCreateWithCharacters(kCFAllocatorDefault, lone, 2));
    char buffer[16];
    EXPECT_FALSE(CFStringGetCString(broken, buffer, sizeof buffer, kCFStringEncodingUTF8));
}

TEST(CFStringEncoding, PascalStringLimits)
{
    Str255 buffer;
    Owned<CFStringRef> abc(MakeString("abc"));
    // The size includes the length byte: three characters need 4 bytes. No terminator is counted.
    EXPECT_FALSE(CFStringGetPascalString(abc, buffer, 3, kCFStringEncodingASCII));
    ASSERT_TRUE(CFStringGetPascalString(abc, buffer, 4, kCFStringEncodingASCII));
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(std::memcmp(buffer + 1, "abc", 3), 0);

    std::string longest(255, 'L');
    Owned<CFStringRef> fits(MakeString(longest.c_str()));
    ASSERT_TRUE(CFStringGetPascalString(fits, buffer, sizeof buffer, kCFStringEncodingUTF8));
    EXPECT_EQ(buffer[0], 255);

    // One byte more cannot be counted in the length byte, whatever the buffer.
    std::string tooLong(256, 'L');
    Owned<CFStringRef> overflow(MakeString(tooLong.c_str()));
    // Far larger than needed, so a failure can only come from the limit of 255.
    unsigned char big[1024];
    EXPECT_FALSE(CFStringGetPascalString(overflow, big, sizeof big, kCFStringEncodingUTF8));

    // The length is in bytes of the encoding: 128 two-byte characters do not fit.
    std::string wide;
    // 128 characters make 256 bytes in UTF-8, one over the limit, but only 128 in Mac Roman.
    for (int i = 0; i < 128; ++i)
        wide += "\xC3\xA9";
    Owned<CFStringRef> accented(MakeString(wide.c_str()));
    EXPECT_FALSE(CFStringGetPascalString(accented, big, sizeof big, kCFStringEncodingUTF8));
    EXPECT_TRUE(CFStringGetPascalString(accented, big, sizeof big, kCFStringEncodingMacRoman));
    EXPECT_EQ(big[0], 128);
}

TEST(CFStringEncoding, CreateFromPascalString)
{
    // The X lies beyond the five counted characters and must not appear in the string.
    const unsigned char pascal[] = {5, 'h', 'e', 'l', 'l', 'o', 'X'};
    Owned<CFStringRef> str(CFStringCreateWithPascalString(kCFAllocatorDefault, pascal, kCFStringEncodingASCII));
    EXPECT_EQ(Text(str), "hello");
    const unsigned char empty[] = {0};
    Owned<CFStringRef> none(CFStringCreateWithPascalString(kCFAllocatorDefault, empty, kCFStringEncodingUTF8));
    // A length of zero is valid input and gives an empty string, unlike undecodable bytes, which
    // give null.
    ASSERT_NE(none.get(), nullptr);
    EXPECT_EQ(CFStringGetLength(none), 0);
    const unsigned char invalid[] = {1, 0xFF};
    EXPECT_EQ(CFStringCreateWithPascalString(kCFAllocatorDefault, invalid, kCFStringEncodingUTF8), nullptr);
}

TEST(CFStringEncoding, MaximumSizeCoversTheWorstCase)
{
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, kCFStringEncodingMacRoman), 10);
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, kCFStringEncodingASCII), 10);
    // Three bytes per unit is the worst case: a surrogate pair takes 4 bytes for two units, only 2
    // for each.
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, kCFStringEncodingUTF8), 30);
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, 0x12345678u), -1);
    // Three-byte characters reach the bound exactly.
    Owned<CFStringRef> str(MakeString("\xE2\x82\xAC\xE2\x82\xAC"));
    char buffer[7];
    // The maximum leaves out the terminator: two units times 3, plus 1, is 7, and the text fills
    // that buffer completely.
    ASSERT_EQ(CFStringGetMaximumSizeForEncoding(CFStringGetLength(str), kCFStringEncodingUTF8) + 1, 7);
    EXPECT_TRUE(CFStringGetCString(str, buffer, sizeof buffer, kCFStringEncodingUTF8));
}

TEST(CFStringAccess, OutOfRangeReadsNothing)
{
    Owned<CFStringRef> str(MakeString("abc"));
    EXPECT_EQ(CFStringGetCharacterAtIndex(str, 2), 'c');
    EXPECT_EQ(CFStringGetCharacterAtIndex(str, 3), 0);
    EXPECT_EQ(CFStringGetCharacterAtIndex(str, -1), 0);
    UniChar buffer[4] = {'x', 'x', 'x', 'x'};
    // The range ends at 4, past the length of 3. It is refused as a whole, not cut short, so even
    // the valid part is not copied.
    CFStringGetCharacters(str, CFRangeMake(1, 3), buffer);
    EXPECT_EQ(buffer[0], 'x');
    CFStringGetCharacters(str, CFRangeMake(1, 2), buffer);
    EXPECT_EQ(buffer[0], 'b');
    EXPECT_EQ(buffer[1], 'c');
    EXPECT_EQ(CFStringGetLength(nullptr), 0);
}
