/*
 * Checks string formatting by passing known arguments to a format and comparing the UTF-8 result
 * with the exact expected text. The first two tests and most of the third go through Format, which
 * uses the va_list entry point, while the last test calls the variadic create and append functions
 * directly. Numbers come first, then text and objects, then malformed formats.
 */
#include <gtest/gtest.h>

#include "CFTestSupport.h"

namespace {

// The arguments pass through untyped, so their types have to match the conversions as they would
// for printf. A null result would show up as "<null>" in the comparison.
std::string Format(CFStringRef format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Owned<CFStringRef> result(CFStringCreateWithFormatAndArguments(kCFAllocatorDefault, nullptr, format, arguments));
    va_end(arguments);
    return Text(result);
}

} // namespace

TEST(CFStringFormat, NumberConversions)
{
    EXPECT_EQ(Format(CFSTR("%d"), -42), "-42");
    EXPECT_EQ(Format(CFSTR("R:%d G:%d B:%d"), 255, 0, 128), "R:255 G:0 B:128");
    EXPECT_EQ(Format(CFSTR("%ld"), CFIndex(1) << 40), "1099511627776");
    EXPECT_EQ(Format(CFSTR("%lu|%u"), 4294967296ul, 4294967295u), "4294967296|4294967295");
    EXPECT_EQ(Format(CFSTR("%lld|%qd"), -9000000000ll, 7ll), "-9000000000|7");
    // Both arguments arrive as int and are cut to the width of the conversion: 300 - 256 = 44 for
    // %hhd, and 70000 - 65536 = 4464 for %hd.
    EXPECT_EQ(Format(CFSTR("%hhd|%hd"), 300, 70000), "44|4464");
    EXPECT_EQ(Format(CFSTR("%x|%X|%o|%#x"), 255, 255, 8, 16), "ff|FF|10|0x10");
    EXPECT_EQ(Format(CFSTR("[%5d|%-5d|%05d|%+d]"), 42, 42, 42, 42), "[   42|42   |00042|+42]");
    EXPECT_EQ(Format(CFSTR("%f"), 1.5), "1.500000");
    EXPECT_EQ(Format(CFSTR("%.1f"), 2.26), "2.3");
    EXPECT_EQ(Format(CFSTR("%.1f"), 3.0), "3.0");
    // A star takes an int argument ahead of the value, so 3 is the precision and 3.14159 the
    // number.
    EXPECT_EQ(Format(CFSTR("%.*f"), 3, 3.14159), "3.142");
    EXPECT_EQ(Format(CFSTR("%*d|%-*d|"), 4, 7, 3, 8), "   7|8  |");
    EXPECT_EQ(Format(CFSTR("%8.3f|%e|%g"), -1.0, 12345.678, 0.0001), "  -1.000|1.234568e+04|0.0001");
    EXPECT_EQ(Format(CFSTR("%Lf"), 0.5L), "0.500000");
    EXPECT_EQ(Format(CFSTR("%zu"), size_t(12)), "12");
}

TEST(CFStringFormat, TextAndObjectConversions)
{
    Owned<CFStringRef> word(MakeString("w\xC3\xB6rd"));
    Owned<CFURLRef> url(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, CFSTR("/x/y.pct"), kCFURLPOSIXPathStyle,
                                                      false));
    EXPECT_EQ(Format(CFSTR("<%@>"), word.get()), "<w\xC3\xB6rd>");
    EXPECT_EQ(Format(CFSTR("%@ at %@"), CFSTR("picture"), url.get()), "picture at file:///x/y.pct");
    // Width and precision count characters, not UTF-8 bytes. The word has four characters in five
    // bytes, so a width of 6 adds two spaces, and a precision of 2 keeps the two-byte second
    // letter whole.
    EXPECT_EQ(Format(CFSTR("[%6@|%-6@|%.2@]"), word.get(), word.get(), word.get()), "[  w\xC3\xB6rd|w\xC3\xB6rd  |w\xC3\xB6]");
    EXPECT_EQ(Format(CFSTR("%@"), static_cast<CFTypeRef>(nullptr)), "(null)");
    EXPECT_EQ(Format(CFSTR("%s and %s"), "plain", "\xE2\x82\xAC"), "plain and \xE2\x82\xAC");
    EXPECT_EQ(Format(CFSTR("%.3s"), "abcdef"), "abc");
    EXPECT_EQ(Format(CFSTR("%c%C"), 'A', unsigned(0x20AC)), "A\xE2\x82\xAC");
    // %S reads UTF-16 units up to a zero, so the array has to carry its own terminator.
    const UniChar wide[] = {'h', 'i', 0};
    EXPECT_EQ(Format(CFSTR("%S!"), wide), "hi!");
    EXPECT_EQ(Format(CFSTR("100%% %d%%"), 5), "100% 5%");
}

TEST(CFStringFormat, MalformedFormatsStayLiteral)
{
    EXPECT_EQ(Format(CFSTR("tail %")), "tail %");
    // An unknown conversion is copied through and takes no argument, which leaves 3 for the %d.
    EXPECT_EQ(Format(CFSTR("%y %d"), 3), "%y 3");
    int written = 17;
    EXPECT_EQ(Format(CFSTR("a%nb"), &written), "ab");
    EXPECT_EQ(written, 17) << "%n must not write through its argument";
    EXPECT_EQ(CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, nullptr), nullptr);
}

TEST(CFStringFormat, WithFormatAndAppendFormat)
{
    Owned<CFStringRef> made(CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("%d-%@"), 7, CFSTR("x")));
    EXPECT_EQ(Text(made), "7-x");
    Owned<CFMutableStringRef> str(CFStringCreateMutable(kCFAllocatorDefault, 0));
    // 0.125 is exact in binary, so two decimals are a true tie; rounding to even gives 0.12, not
    // 0.13.
    CFStringAppendFormat(str, nullptr, CFSTR("%.2f"), 0.125);
    CFStringAppendFormat(str, nullptr, CFSTR(" %@"), made.get());
    EXPECT_EQ(Text(str), "0.12 7-x");
}
