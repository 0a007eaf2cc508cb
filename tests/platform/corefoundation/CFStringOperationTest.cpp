/*
 * Checks comparison, searching, number parsing and in-place editing of strings. The first four
 * tests walk tables of literals, turning each row into a string and tracing it so that a failure
 * names its row. The editing tests instead apply steps in sequence, so an expected text there
 * depends on the edits before it.
 */
#include <climits>
#include <cmath>
#include <gtest/gtest.h>

#include "CFTestSupport.h"

TEST(CFStringCompare, OrderAndCase)
{
    struct Case {
        const char* a;
        const char* b;
        CFStringCompareFlags flags;
        CFComparisonResult expected;
    };
    // Without flags the order follows the character codes: 'a' (0x61) sorts after 'A' (0x41), and
    // a prefix sorts before the longer string. Ignoring case has to work beyond ASCII too, as the
    // row with accented letters requires.
    const Case cases[] = {
        {"abc", "abc", 0, kCFCompareEqualTo},
        {"abc", "abd", 0, kCFCompareLessThan},
        {"abd", "abc", 0, kCFCompareGreaterThan},
        {"ab", "abc", 0, kCFCompareLessThan},
        {"abc", "ab", 0, kCFCompareGreaterThan},
        {"", "", 0, kCFCompareEqualTo},
        {"arrowCursor", "ArrowCursor", 0, kCFCompareGreaterThan},
        {"arrowCursor", "ArrowCursor", kCFCompareCaseInsensitive, kCFCompareEqualTo},
        {"arrowcursor", "arrowCursor", 0, kCFCompareGreaterThan},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", kCFCompareCaseInsensitive, kCFCompareEqualTo},
        {"ABC", "abd", kCFCompareCaseInsensitive, kCFCompareLessThan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        Owned<CFStringRef> a(MakeString(c.a));
        Owned<CFStringRef> b(MakeString(c.b));
        EXPECT_EQ(CFStringCompare(a, b, c.flags), c.expected);
    }
}

TEST(CFStringFind, ForwardBackwardAnchored)
{
    // The text is 16 characters long: the first space is at 4, "px" at 5, the last space at 13 and
    // "PX" at 14.
    Owned<CFStringRef> text(MakeString("12.5 px and 3 PX"));
    struct Case {
        const char* needle;
        CFStringCompareFlags flags;
        CFIndex location;
    };
    // An anchored search matches only at the start of the text, or only at the end when combined
    // with backwards, so "px" at 5 does not count. An empty needle is reported as not found, not
    // as a match at 0.
    const Case cases[] = {
        {" ", 0, 4},
        {" ", kCFCompareBackwards, 13},
        {"px", 0, 5},
        {"PX", 0, 14},
        {"px", kCFCompareCaseInsensitive | kCFCompareBackwards, 14},
        {"12", kCFCompareAnchored, 0},
        {"px", kCFCompareAnchored, kCFNotFound},
        {"PX", kCFCompareAnchored | kCFCompareBackwards, 14},
        {"absent", 0, kCFNotFound},
        {"", 0, kCFNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle);
        Owned<CFStringRef> needle(MakeString(c.needle));
        CFRange found = CFStringFind(text, needle, c.flags);
        EXPECT_EQ(found.location, c.location);
        if (c.location != kCFNotFound) {
            EXPECT_EQ(found.length, CFStringGetLength(needle));
        }
    }
    Owned<CFStringRef> head(CFStringCreateWithSubstring(kCFAllocatorDefault, text, CFRangeMake(0, 4)));
    EXPECT_EQ(Text(head), "12.5");
    // A start of 17 lies beyond the 16 characters, so the result is null instead of an empty
    // string.
    EXPECT_EQ(CFStringCreateWithSubstring(kCFAllocatorDefault, text, CFRangeMake(17, 1)), nullptr);
}

TEST(CFStringNumbers, LeadingInteger)
{
    struct Case {
        const char* text;
        SInt32 value;
    };
    // Leading white space is skipped, then one sign and the digits directly after it are read, up
    // to the first other character. No digits gives 0, which is why "- 5" is 0. Values that do not
    // fit stop at the limit: 2147483648 becomes INT_MAX.
    const Case cases[] = {
        {"42", 42},
        {"  -17 px", -17},
        {"+8", 8},
        {"\t\n 5", 5},
        {"12.9", 12},
        {"007", 7},
        {"250abc", 250},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"- 5", 0},
        {"1 2", 1},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", INT_MAX},
        {"-99999999999999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Owned<CFStringRef> str(MakeString(c.text));
        EXPECT_EQ(CFStringGetIntValue(str), c.value);
    }
    EXPECT_EQ(CFStringGetIntValue(nullptr), 0);
}

TEST(CFStringNumbers, LeadingDouble)
{
    struct Case {
        const char* text;
        double value;
    };
    // An exponent counts only if digits follow it, so "1e+" is read as 1. The parse is narrower
    // than strtod, which would accept "inf", "nan" and "0x10"; here the last one stops at the x
    // and gives 0. A comma ends the number.
    const Case cases[] = {
        {"2.3", 2.3},
        {"  -0.25 px", -0.25},
        {"+4", 4.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"-2.5E-2x", -0.025},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"3.0.1", 3.0},
        {"--1..5", 0.0},
        {"abc", 0.0},
        {".", 0.0},
        {"", 0.0},
        {"inf", 0.0},
        {"nan", 0.0},
        {"0x10", 0.0},
        {"1,5", 1.0},
        {"0.1", 0.1},
        {"10000", 10000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Owned<CFStringRef> str(MakeString(c.text));
        // The parse must be the correctly rounded double, not merely close.
        EXPECT_EQ(CFStringGetDoubleValue(str), c.value);
    }
    // A value too large for a double becomes infinity and is not held at the largest finite
    // number.
    Owned<CFStringRef> huge(MakeString("1e999"));
    EXPECT_TRUE(std::isinf(CFStringGetDoubleValue(huge)));
}

TEST(CFMutableString, Editing)
{
    // A maximum length of 0 means no limit, so the string may grow with the edits below.
    Owned<CFMutableStringRef> str(CFStringCreateMutable(kCFAllocatorDefault, 0));
    ASSERT_NE(str.get(), nullptr);
    EXPECT_EQ(CFStringGetLength(str), 0);
    CFStringAppend(str, CFSTR("hello"));
    CFStringAppendCString(str, " w\xC3\xB6rld", kCFStringEncodingUTF8);
    EXPECT_EQ(Text(str), "hello w\xC3\xB6rld");
    CFStringAppendCString(str, "\xFF", kCFStringEncodingUTF8); // invalid: nothing appended
    // The length counts UTF-16 units: 5 + 1 + 5 = 11, with the accented letter as one unit
    // although it takes two UTF-8 bytes.
    EXPECT_EQ(CFStringGetLength(str), 11);
    CFStringInsert(str, 0, CFSTR(">"));
    CFStringInsert(str, CFStringGetLength(str), CFSTR("<"));
    // An index past the end drops the insertion; it is not moved to the end.
    CFStringInsert(str, 99, CFSTR("never"));
    EXPECT_EQ(Text(str), ">hello w\xC3\xB6rld<");
    CFStringDelete(str, CFRangeMake(0, 1));
    // With the leading ">" deleted, the first five units are "hello" again.
    CFStringReplace(str, CFRangeMake(0, 5), CFSTR("goodbye"));
    EXPECT_EQ(Text(str), "goodbye w\xC3\xB6rld<");
    // A range running past the end is cut at the end.
    CFStringDelete(str, CFRangeMake(7, 100));
    EXPECT_EQ(Text(str), "goodbye");
    CFStringDelete(str, CFRangeMake(50, 1));
    EXPECT_EQ(Text(str), "goodbye");
    // Source and destination are the same object, so the append has to use the text as it was
    // before growing.
    CFStringAppend(str, str);
    EXPECT_EQ(Text(str), "goodbyegoodbye");
    CFStringReplaceAll(str, CFSTR("x"));
    EXPECT_EQ(Text(str), "x");
}

TEST(CFMutableString, ImmutableStringsIgnoreEdits)
{
    Owned<CFStringRef> fixed(MakeString("fixed"));
    // The cast only satisfies the parameter type. The object stays immutable, so the edit
    // functions have to recognise that at run time and leave it alone.
    auto asMutable = const_cast<CFMutableStringRef>(fixed.get());
    CFStringAppend(asMutable, CFSTR("!"));
    CFStringDelete(asMutable, CFRangeMake(0, 2));
    EXPECT_EQ(Text(fixed), "fixed");
    CFStringAppend(const_cast<CFMutableStringRef>(CFSTR("constant")), CFSTR("!"));
    EXPECT_EQ(Text(CFSTR("constant")), "constant");
}

TEST(CFMutableString, MutableCopyIsIndependent)
{
    Owned<CFStringRef> original(MakeString("base"));
    Owned<CFMutableStringRef> copy(CFStringCreateMutableCopy(kCFAllocatorDefault, 0, original));
    CFStringAppend(copy, CFSTR("+"));
    EXPECT_EQ(Text(original), "base");
    EXPECT_EQ(Text(copy), "base+");
    // A count of 1 shows that the copy holds no reference to the original.
    EXPECT_EQ(CFGetRetainCount(original), 1);
}
