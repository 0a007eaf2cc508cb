// Conversions between our UTF-16 strings and the byte encodings, done by the
// C library's iconv. Its MACINTOSH table is the Mac Roman we need (euro sign
// at 0xDB) except for two bytes, which we map as the desktop platform does:
// 0xC6 is INCREMENT U+2206 (iconv: Greek capital delta) and 0xF0 is U+F8FF
// (iconv: U+E01E).
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>

#include "corefoundation/CFStringImpl.h"

namespace {

constexpr const char* kUTF16Native = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

const char* IconvName(CFStringEncoding encoding)
{
    switch (encoding) {
    case kCFStringEncodingUTF8: return "UTF-8";
    case kCFStringEncodingMacRoman: return "MACINTOSH";
    case kCFStringEncodingASCII: return "ASCII";
    default: return nullptr;
    }
}

// One converter per conversion: strings may be converted from static
// destructors, after any per-thread cache would be gone, and the C library
// keeps the loaded tables itself.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (m_cd != iconv_t(-1))
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Runs the whole input through iconv. In lossy mode an input unit that does
// not convert is skipped (skipBytes) and replaced by `replacement`.
std::optional<std::string> Run(const char* to, const char* from, std::string_view input, bool lossy,
                               size_t skipBytes, std::string_view replacement)
{
    Converter converter(to, from);
    iconv_t cd = converter.get();
    if (cd == iconv_t(-1))
        return std::nullopt;
    std::string out;
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char chunk[1024];
    while (inLeft > 0) {
        char* outPtr = chunk;
        size_t outLeft = sizeof chunk;
        size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(chunk, size_t(outPtr - chunk));
        if (rc != size_t(-1))
            continue;
        if (errno == E2BIG)
            continue;
        if (!lossy)
            return std::nullopt;
        size_t skip = std::min(skipBytes, inLeft);
        in += skip;
        inLeft -= skip;
        out.append(replacement);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* outPtr = chunk;
    size_t outLeft = sizeof chunk;
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == size_t(-1) && !lossy)
        return std::nullopt;
    out.append(chunk, size_t(outPtr - chunk));
    return out;
}

std::u16string UnitsFromBytes(const std::string& bytes)
{
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
    return units;
}

struct MacRomanFix {
    char16_t platform;
    char16_t iconv;
};
constexpr MacRomanFix kMacRomanFixes[] = {{0x2206, 0x0394}, {0xF8FF, 0xE01E}};

void FixMacRomanDecoded(std::u16string& units)
{
    for (char16_t& u : units)
        for (const MacRomanFix& fix : kMacRomanFixes)
            if (u == fix.iconv)
                u = fix.platform;
}

std::u16string PrepareMacRomanEncode(std::u16string_view units)
{
    std::u16string prepared(units);
    for (char16_t& u : prepared)
        for (const MacRomanFix& fix : kMacRomanFixes)
            if (u == fix.platform)
                u = fix.iconv;
    return prepared;
}

std::string_view BytesOf(std::u16string_view units)
{
    return std::string_view(reinterpret_cast<const char*>(units.data()), units.size() * 2);
}

} // namespace

namespace cfstring {

std::optional<std::u16string> Decode(std::string_view bytes, CFStringEncoding encoding)
{
    if (encoding == kCFStringEncodingASCII) {
        std::u16string units;
        units.reserve(bytes.size());
        for (unsigned char c : bytes) {
            if (c >= 0x80)
                return std::nullopt;
            units.push_back(char16_t(c));
        }
        return units;
    }
    const char* name = IconvName(encoding);
    if (!name)
        return std::nullopt;
    auto raw = Run(kUTF16Native, name, bytes, false, 0, {});
    if (!raw)
        return std::nullopt;
    std::u16string units = UnitsFromBytes(*raw);
    if (encoding == kCFStringEncodingMacRoman)
        FixMacRomanDecoded(units);
    return units;
}

std::optional<std::string> Encode(std::u16string_view units, CFStringEncoding encoding)
{
    if (encoding == kCFStringEncodingASCII) {
        std::string bytes;
        bytes.reserve(units.size());
        for (char16_t u : units) {
            if (u >= 0x80)
                return std::nullopt;
            bytes.push_back(char(u));
        }
        return bytes;
    }
    const char* name = IconvName(encoding);
    if (!name)
        return std::nullopt;
    if (encoding == kCFStringEncodingMacRoman)
        return Run(name, kUTF16Native, BytesOf(PrepareMacRomanEncode(units)), false, 0, {});
    return Run(name, kUTF16Native, BytesOf(units), false, 0, {});
}

std::u16string FromUTF8(std::string_view bytes)
{
    static const char16_t kReplacement = 0xFFFD;
    auto raw = Run(kUTF16Native, "UTF-8", bytes, true, 1,
                   std::string_view(reinterpret_cast<const char*>(&kReplacement), 2));
    return raw ? UnitsFromBytes(*raw) : std::u16string();
}

std::string ToUTF8(std::u16string_view units)
{
    auto raw = Run("UTF-8", kUTF16Native, BytesOf(units), true, 2, "\xEF\xBF\xBD");
    return raw ? *raw : std::string();
}

} // namespace cfstring
