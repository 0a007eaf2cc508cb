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
std::string Print(const std::string& spec, Args... args)
{
    CLocaleScope cLocale;
    int size = std::snprintf(nullptr, 0, spec.c_str(), args...);
    if (size <= 0)
        return std::string();
    std::string out(size_t(size) + 1, '\0');
    std::snprintf(out.data(), out.size(), spec.c_str(), args...);
    out.resize(size_t(size));
    return out;
}

enum class Length { None, hh, h, l, ll, L, z, t, j };

struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    Length length = Length::None;
    bool leftAlign = false;
};

void AppendPadded(std::u16string& out, std::u16string text, const Spec& spec)
{
    if (spec.precision >= 0 && text.size() > size_t(spec.precision))
        text.resize(size_t(spec.precision));
    size_t pad = spec.width > 0 && size_t(spec.width) > text.size() ? size_t(spec.width) - text.size() : 0;
    if (!spec.leftAlign)
        out.append(pad, u' ');
    out += text;
    if (spec.leftAlign)
        out.append(pad, u' ');
}

// The conversion for snprintf, with * already resolved and the length modifier
// replaced by the one the widened argument has.
std::string NumericSpec(const Spec& spec, const char* lengthModifier, char conversion)
{
    // Appended piece by piece: "literal" + string trips a false -Wrestrict in GCC 12.
    std::string s(1, '%');
    s += spec.flags;
    if (spec.width >= 0)
        s += std::to_string(spec.width);
    if (spec.precision >= 0) {
        s += '.';
        s += std::to_string(spec.precision);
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
        char16_t unit = format[i];
        if (unit != u'%') {
            out.push_back(unit);
            ++i;
            continue;
        }
        const size_t start = i++;
        Spec spec;
        while (i < format.size() && std::u16string_view(u"-+ #0'").find(format[i]) != std::u16string_view::npos) {
            spec.leftAlign |= format[i] == u'-';
            spec.flags.push_back(char(format[i++]));
        }
        if (i < format.size() && format[i] == u'*') {
            spec.width = va_arg(args, int);
            if (spec.width < 0) {
                spec.leftAlign = true;
                spec.flags.push_back('-');
                spec.width = -spec.width;
            }
            ++i;
        } else {
            for (; i < format.size() && format[i] >= u'0' && format[i] <= u'9'; ++i)
                spec.width = std::max(spec.width, 0) * 10 + (format[i] - u'0');
        }
        if (i < format.size() && format[i] == u'.') {
            ++i;
            spec.precision = 0;
            if (i < format.size() && format[i] == u'*') {
                spec.precision = va_arg(args, int);
                ++i;
            } else {
                for (; i < format.size() && format[i] >= u'0' && format[i] <= u'9'; ++i)
                    spec.precision = spec.precision * 10 + (format[i] - u'0');
            }
        }
        auto next = [&](char16_t c) {
            if (i < format.size() && format[i] == c) {
                ++i;
                return true;
            }
            return false;
        };
        if (next(u'h'))
            spec.length = next(u'h') ? Length::hh : Length::h;
        else if (next(u'l'))
            spec.length = next(u'l') ? Length::ll : Length::l;
        else if (next(u'q'))
            spec.length = Length::ll;
        else if (next(u'L'))
            spec.length = Length::L;
        else if (next(u'z'))
            spec.length = Length::z;
        else if (next(u't'))
            spec.length = Length::t;
        else if (next(u'j'))
            spec.length = Length::j;
        if (i >= format.size()) {
            out.append(format.substr(start));
            break;
        }
        const char16_t conversion = format[i++];
        switch (conversion) {
        case u'%':
            out.push_back(u'%');
            break;
        case u'd':
        case u'i':
            out += FromUTF8(Print(NumericSpec(spec, "ll", char(conversion)), SignedArgument(spec.length, args)));
            break;
        case u'o':
        case u'u':
        case u'x':
        case u'X':
            out += FromUTF8(Print(NumericSpec(spec, "ll", char(conversion)), UnsignedArgument(spec.length, args)));
            break;
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            if (spec.length == Length::L)
                out += FromUTF8(Print(NumericSpec(spec, "L", char(conversion)), va_arg(args, long double)));
            else
                out += FromUTF8(Print(NumericSpec(spec, "", char(conversion)), va_arg(args, double)));
            break;
        case u'c':
            out += FromUTF8(Print(NumericSpec(spec, "", 'c'), va_arg(args, int)));
            break;
        case u'p':
            out += FromUTF8(Print(NumericSpec(spec, "", 'p'), va_arg(args, void*)));
            break;
        case u's':
            out += FromUTF8(Print(NumericSpec(spec, "", 's'), va_arg(args, const char*)));
            break;
        case u'C':
            AppendPadded(out, std::u16string(1, char16_t(va_arg(args, unsigned int))), spec);
            break;
        case u'S': {
            const auto* chars = reinterpret_cast<const char16_t*>(va_arg(args, const UniChar*));
            AppendPadded(out, chars ? std::u16string(chars) : std::u16string(u"(null)"), spec);
            break;
        }
        case u'@':
            AppendPadded(out, DescribeObject(va_arg(args, CFTypeRef)), spec);
            break;
        case u'n':
            // Writing through an argument pointer is never wanted from a
            // format that may come from a strings file.
            (void)va_arg(args, void*);
            break;
        default:
            // Not a conversion we know: keep the text as written.
            out.append(format.substr(start, i - start));
            break;
        }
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
