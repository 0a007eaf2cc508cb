// printf-style formatting into UTF-16, with %@ for objects.
//
// Numbers go through the C library's snprintf, run in the "C" locale so a
// host that switched its locale still gets a decimal point. The string
// conversions that the C library does not know (%@, %C, %S) are done here,
// with width and precision counted in UTF-16 units.
#include <cstdio>
#include <locale.h>
#include <string>

#include "corefoundation/CFStringImpl.h"

namespace {

class CLocaleScope {
public:
    CLocaleScope()
    {
        static locale_t s_c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        m_previous = s_c ? uselocale(s_c) : locale_t(0);
    }
    ~CLocaleScope()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous;
};

template <typename... Args>
std::string Print(const std::string& format, Args... args)
{
    CLocaleScope cLocale;
    int size = std::snprintf(nullptr, 0, format.c_str(), args...);
    if (size <= 0)
        return std::string();
    std::string out(size_t(size) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), args...);
    out.resize(size_t(size));
    return out;
}

enum class Length { None, hh, h, l, ll, L, z, t, j };

// What stands between a '%' and its conversion letter.
struct Conversion {
    std::string flags;
    int width = -1;
    int precision = -1;
    Length length = Length::None;
    bool leftAlign = false;
};

void AppendPadded(std::u16string& out, std::u16string text, const Conversion& c)
{
    if (c.precision >= 0 && text.size() > size_t(c.precision))
        text.resize(size_t(c.precision));
    size_t pad = c.width > 0 && size_t(c.width) > text.size() ? size_t(c.width) - text.size() : 0;
    if (!c.leftAlign)
        out.append(pad, u' ');
    out += text;
    if (c.leftAlign)
        out.append(pad, u' ');
}

// The conversion for snprintf, with * already resolved and the length modifier
// replaced by the one the widened argument has.
std::string LibraryFormat(const Conversion& c, const char* lengthModifier, char conversion)
{
    // Appended piece by piece: "literal" + string trips a false -Wrestrict in GCC 12.
    std::string s(1, '%');
    s += c.flags;
    if (c.width >= 0)
        s += std::to_string(c.width);
    if (c.precision >= 0) {
        s += '.';
        s += std::to_string(c.precision);
    }
    return s + lengthModifier + conversion;
}

long long SignedArgument(Length length, va_list& args)
{
    switch (length) {
    case Length::hh: return static_cast<signed char>(va_arg(args, int));
    case Length::h: return static_cast<short>(va_arg(args, int));
    case Length::l: return va_arg(args, long);
    case Length::ll: return va_arg(args, long long);
    case Length::z: return va_arg(args, ssize_t);
    case Length::t: return va_arg(args, ptrdiff_t);
    case Length::j: return va_arg(args, intmax_t);
    default: return va_arg(args, int);
    }
}

unsigned long long UnsignedArgument(Length length, va_list& args)
{
    switch (length) {
    case Length::hh: return static_cast<unsigned char>(va_arg(args, unsigned int));
    case Length::h: return static_cast<unsigned short>(va_arg(args, unsigned int));
    case Length::l: return va_arg(args, unsigned long);
    case Length::ll: return va_arg(args, unsigned long long);
    case Length::z: return va_arg(args, size_t);
    case Length::t: return static_cast<unsigned long long>(va_arg(args, ptrdiff_t));
    case Length::j: return va_arg(args, uintmax_t);
    default: return va_arg(args, unsigned int);
    }
}

std::u16string DescribeObject(CFTypeRef object)
{
    if (!object)
        return u"(null)";
    if (const OpaqueCFString* s = cfstring::FromRef(object))
        return s->m_units;
    return cfstring::FromUTF8(CFRuntimeFromRef(object)->Describe());
}

// The length modifier at format[i], if any.
Length ReadLength(std::u16string_view format, size_t& i)
{
    auto next = [&](char16_t c) {
        if (i < format.size() && format[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    if (next(u'h'))
        return next(u'h') ? Length::hh : Length::h;
    if (next(u'l'))
        return next(u'l') ? Length::ll : Length::l;
    if (next(u'q'))
        return Length::ll;
    if (next(u'L'))
        return Length::L;
    if (next(u'z'))
        return Length::z;
    if (next(u't'))
        return Length::t;
    if (next(u'j'))
        return Length::j;
    return Length::None;
}

// The text of one conversion, its argument taken from args.
using AppendFunc = void (*)(std::u16string& out, const Conversion& c, char letter, va_list& args);

void AppendPercent(std::u16string& out, const Conversion&, char, va_list&)
{
    out.push_back(u'%');
}

void AppendSigned(std::u16string& out, const Conversion& c, char letter, va_list& args)
{
    out += cfstring::FromUTF8(Print(LibraryFormat(c, "ll", letter), SignedArgument(c.length, args)));
}

void AppendUnsigned(std::u16string& out, const Conversion& c, char letter, va_list& args)
{
    out += cfstring::FromUTF8(Print(LibraryFormat(c, "ll", letter), UnsignedArgument(c.length, args)));
}

void AppendFloating(std::u16string& out, const Conversion& c, char letter, va_list& args)
{
    if (c.length == Length::L)
        out += cfstring::FromUTF8(Print(LibraryFormat(c, "L", letter), va_arg(args, long double)));
    else
        out += cfstring::FromUTF8(Print(LibraryFormat(c, "", letter), va_arg(args, double)));
}

void AppendChar(std::u16string& out, const Conversion& c, char, va_list& args)
{
    out += cfstring::FromUTF8(Print(LibraryFormat(c, "", 'c'), va_arg(args, int)));
}

void AppendPointer(std::u16string& out, const Conversion& c, char, va_list& args)
{
    out += cfstring::FromUTF8(Print(LibraryFormat(c, "", 'p'), va_arg(args, void*)));
}

void AppendCString(std::u16string& out, const Conversion& c, char, va_list& args)
{
    out += cfstring::FromUTF8(Print(LibraryFormat(c, "", 's'), va_arg(args, const char*)));
}

void AppendUniChar(std::u16string& out, const Conversion& c, char, va_list& args)
{
    AppendPadded(out, std::u16string(1, char16_t(va_arg(args, unsigned int))), c);
}

void AppendUniChars(std::u16string& out, const Conversion& c, char, va_list& args)
{
    const auto* chars = reinterpret_cast<const char16_t*>(va_arg(args, const UniChar*));
    AppendPadded(out, chars ? std::u16string(chars) : std::u16string(u"(null)"), c);
}

void AppendObject(std::u16string& out, const Conversion& c, char, va_list& args)
{
    AppendPadded(out, DescribeObject(va_arg(args, CFTypeRef)), c);
}

// Writing through an argument pointer is never wanted from a format that may
// come from a strings file: %n only takes its argument.
void SkipCount(std::u16string&, const Conversion&, char, va_list& args)
{
    (void)va_arg(args, void*);
}

// Null for a letter that is not a conversion we know.
AppendFunc AppendFor(char16_t letter)
{
    switch (letter) {
    case u'%': return &AppendPercent;
    case u'd': case u'i': return &AppendSigned;
    case u'o': case u'u': case u'x': case u'X': return &AppendUnsigned;
    case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': case u'a': case u'A': return &AppendFloating;
    case u'c': return &AppendChar;
    case u'p': return &AppendPointer;
    case u's': return &AppendCString;
    case u'C': return &AppendUniChar;
    case u'S': return &AppendUniChars;
    case u'@': return &AppendObject;
    case u'n': return &SkipCount;
    default: return nullptr;
    }
}

// A run of decimal digits at format[i], added to value (which starts at -1
// when nothing was given).
int ReadNumber(std::u16string_view format, size_t& i, int value)
{
    for (; i < format.size() && format[i] >= u'0' && format[i] <= u'9'; ++i)
        value = std::max(value, 0) * 10 + (format[i] - u'0');
    return value;
}

// Flags, width, precision and length from format[i] on; a * takes its value
// from args, a negative width meaning left alignment.
Conversion ReadConversion(std::u16string_view format, size_t& i, va_list& args)
{
    Conversion c;
    while (i < format.size() && std::u16string_view(u"-+ #0'").find(format[i]) != std::u16string_view::npos) {
        c.leftAlign |= format[i] == u'-';
        c.flags.push_back(char(format[i++]));
    }
    if (i < format.size() && format[i] == u'*') {
        c.width = va_arg(args, int);
        if (c.width < 0) {
            c.leftAlign = true;
            c.flags.push_back('-');
            c.width = -c.width;
        }
        ++i;
    } else {
        c.width = ReadNumber(format, i, -1);
    }
    if (i < format.size() && format[i] == u'.') {
        ++i;
        if (i < format.size() && format[i] == u'*') {
            c.precision = va_arg(args, int);
            ++i;
        } else {
            c.precision = ReadNumber(format, i, 0);
        }
    }
    c.length = ReadLength(format, i);
    return c;
}

} // namespace

namespace cfstring {

std::u16string Format(CFStringRef formatRef, va_list arguments)
{
    va_list args;
    va_copy(args, arguments);
    const std::u16string_view format = Units(formatRef);
    std::u16string out;
    size_t i = 0;
    while (i < format.size()) {
        if (format[i] != u'%') {
            out.push_back(format[i++]);
            continue;
        }
        const size_t start = i++;
        const Conversion c = ReadConversion(format, i, args);
        if (i >= format.size()) {
            out.append(format.substr(start));
            break;
        }
        const char16_t letter = format[i++];
        if (const AppendFunc append = AppendFor(letter))
            append(out, c, char(letter), args);
        else
            out.append(format.substr(start, i - start));  // not a conversion we know: kept as written
    }
    va_end(args);
    return out;
}

} // namespace cfstring

CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef alloc, CFDictionaryRef, CFStringRef format,
                                                 va_list arguments)
{
    if (!cfstring::FromRef(format))
        return nullptr;
    return cfstring::Make(alloc, cfstring::Format(format, arguments));
}

CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef formatOptions, CFStringRef format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    CFStringRef result = CFStringCreateWithFormatAndArguments(alloc, formatOptions, format, arguments);
    va_end(arguments);
    return result;
}
