/*
 * Implements immutable and mutable strings as UTF-16 units held in OpaqueCFString, with lengths,
 * indexes and ranges counted in units, not characters. Public calls turn a reference into the
 * object through FromRef, or MutableFromRef when they change it, and read text through Units.
 * Bytes enter through Decode or FromUTF8 and leave through Encode. Creation calls return null on
 * input they reject, while the editing calls leave the string as it was. Apart from the locked
 * table of constant strings, nothing here synchronises access, so a mutable string shared between
 * threads needs a lock of the caller's.
 */
#include <algorithm>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <map>
#include <mutex>

#include "corefoundation/CFStringImpl.h"

std::string OpaqueCFString::Describe() const
{
    // Goes through the lossy converter, so an unpaired surrogate comes out as U+FFFD instead of
    // failing the description.
    return cfstring::ToUTF8(m_units);
}

namespace cfstring {

// The type ID is checked before the downcast, so a reference to another kind of CF object yields
// null just as a null reference does. The object must still be alive, since the check is a virtual
// call on it.
const OpaqueCFString* FromRef(CFTypeRef cf)
{
    if (!cf || CFRuntimeFromRef(cf)->TypeID() != kCFRuntimeStringTypeID)
        return nullptr;
    return static_cast<const OpaqueCFString*>(CFRuntimeFromRef(cf));
}

// Gate for the editing calls: an immutable string yields null here, which turns the edit into a
// no-op. CFStringCreateCopy relies on that, because it hands out the same object as its own copy.
OpaqueCFString* MutableFromRef(CFMutableStringRef str)
{
    const OpaqueCFString* s = FromRef(str);
    return s && s->m_mutable ? const_cast<OpaqueCFString*>(s) : nullptr;
}

// The new object starts with a retain count of one, which belongs to the caller.
CFStringRef Make(CFAllocatorRef alloc, std::u16string units)
{
    return new OpaqueCFString(alloc, std::move(units), false);
}

// The view points into the string's own storage, so it holds only until the string is edited or
// freed. A null or foreign reference reads as empty; callers that must tell that apart from an
// empty string test FromRef first.
std::u16string_view Units(CFStringRef str)
{
    const OpaqueCFString* s = FromRef(str);
    return s ? std::u16string_view(s->m_units) : std::u16string_view();
}

} // namespace cfstring

namespace {

// Ranges that do not lie within [0, length] select nothing.
bool ClipRange(CFRange range, size_t length, size_t& begin, size_t& count)
{
    // The sign tests come first because a negative value cast to size_t would turn huge. A
    // location equal to the length is accepted and selects zero units. On false, begin and count
    // are left unset.
    if (range.location < 0 || range.length < 0 || size_t(range.location) > length)
        return false;
    begin = size_t(range.location);
    // Only the end is clipped: location 3, length 10 on a string of 5 units gives begin 3, count
    // 2.
    count = std::min(size_t(range.length), length - begin);
    return true;
}

// Case folding follows the C library's Unicode tables (C.UTF-8), one UTF-16
// unit at a time; without that locale only ASCII letters fold.
char16_t FoldCase(char16_t unit)
{
    static locale_t s_utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    // Half of a surrogate pair is not a character by itself, so letters outside the basic plane
    // compare by exact value even when case is ignored.
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return unit;
    if (s_utf8)
        return char16_t(towlower_l(wint_t(unit), s_utf8));
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
}

bool UnitsEqual(char16_t a, char16_t b, bool caseInsensitive)
{
    return a == b || (caseInsensitive && FoldCase(a) == FoldCase(b));
}

bool IsSpace(char16_t unit)
{
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
}

bool IsDigit(char16_t unit)
{
    return unit >= u'0' && unit <= u'9';
}

} // namespace

CFTypeID CFStringGetTypeID()
{
    return kCFRuntimeStringTypeID;
}

// Equal bytes give the same pointer on every call, and a null argument shares the entry of the
// empty string. Callers own no reference they need to release.
CFStringRef CFStringMakeConstantString(const char* cStr)
{
    // Heap-held and never destroyed: constant strings outlive every static
    // destructor that might still use one.
    static std::mutex* s_lock = new std::mutex;
    static auto* s_strings = new std::map<std::string, CFStringRef, std::less<>>;
    // Held from the lookup to the insertion, so two threads asking for the same new text cannot
    // create two objects.
    std::lock_guard<std::mutex> guard(*s_lock);
    std::string_view key(cStr ? cStr : "");
    auto it = s_strings->find(key);
    if (it != s_strings->end())
        return it->second;
    // FromUTF8 replaces malformed bytes with U+FFFD, where Decode would reject the whole text.
    auto* str = new OpaqueCFString(kCFAllocatorDefault, cfstring::FromUTF8(key), false);
    str->MakeImmortal();
    s_strings->emplace(std::string(key), str);
    return str;
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean)
{
    // A null pointer is accepted only with a count of zero, which makes an empty string.
    if ((!bytes && numBytes != 0) || numBytes < 0)
        return nullptr;
    // Decoding is strict: one invalid byte or an unsupported encoding gives null, not a partial
    // string.
    auto units = cfstring::Decode(std::string_view(reinterpret_cast<const char*>(bytes), size_t(numBytes)), encoding);
    return units ? cfstring::Make(alloc, std::move(*units)) : nullptr;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding)
{
    if (!cStr)
        return nullptr;
    return CFStringCreateWithBytes(alloc, reinterpret_cast<const UInt8*>(cStr), CFIndex(std::strlen(cStr)), encoding,
                                   false);
}

CFStringRef CFStringCreateWithPascalString(CFAllocatorRef alloc, ConstStr255Param pStr, CFStringEncoding encoding)
{
    if (!pStr)
        return nullptr;
    // The first byte is the length, so the text starts at pStr + 1, may hold zero bytes and is at
    // most 255 bytes long.
    return CFStringCreateWithBytes(alloc, pStr + 1, pStr[0], encoding, false);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars)
{
    if ((!chars && numChars != 0) || numChars < 0)
        return nullptr;
    return cfstring::Make(alloc, std::u16string(reinterpret_cast<const char16_t*>(chars), size_t(numChars)));
}

// The caller owns one reference to the result in both cases, but for an immutable source alloc
// goes unused and the result is the same address.
CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef theString)
{
    const OpaqueCFString* s = cfstring::FromRef(theString);
    if (!s)
        return nullptr;
    // An immutable string cannot change under the copy, so the copy is itself.
    if (!s->m_mutable)
        return static_cast<CFStringRef>(CFRetain(s));
    return cfstring::Make(alloc, s->m_units);
}

CFStringRef CFStringCreateWithSubstring(CFAllocatorRef alloc, CFStringRef str, CFRange range)
{
    const OpaqueCFString* s = cfstring::FromRef(str);
    size_t begin, count;
    // A range running past the end is shortened, not refused; only a negative value or a start
    // beyond the end gives null.
    if (!s || !ClipRange(range, s->m_units.size(), begin, count))
        return nullptr;
    return cfstring::Make(alloc, s->m_units.substr(begin, count));
}

CFIndex CFStringGetLength(CFStringRef theString)
{
    return CFIndex(cfstring::Units(theString).size());
}

UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx)
{
    std::u16string_view units = cfstring::Units(theString);
    // An index outside the string returns 0, which looks the same as a stored U+0000.
    return idx >= 0 && size_t(idx) < units.size() ? UniChar(units[size_t(idx)]) : 0;
}

void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer)
{
    std::u16string_view units = cfstring::Units(theString);
    // Unlike ClipRange this is all or nothing: a range that overruns the text copies no units and
    // leaves the buffer untouched. The location is tested before the subtraction, which would
    // otherwise wrap.
    if (!buffer || range.location < 0 || range.length < 0 || size_t(range.location) > units.size() ||
        size_t(range.length) > units.size() - size_t(range.location))
        return;
    std::copy_n(units.begin() + range.location, range.length, buffer);
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    if (!cfstring::FromRef(theString) || !buffer || bufferSize <= 0)
        return false;
    auto bytes = cfstring::Encode(cfstring::Units(theString), encoding);
    // Equality fails too, because the terminator needs a byte: 5 encoded bytes need a bufferSize
    // of at least 6. Nothing is written on failure.
    if (!bytes || bytes->size() >= size_t(bufferSize))
        return false;
    std::memcpy(buffer, bytes->data(), bytes->size());
    buffer[bytes->size()] = '\0';
    return true;
}

Boolean CFStringGetPascalString(CFStringRef theString, StringPtr buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    if (!cfstring::FromRef(theString) || !buffer || bufferSize <= 0)
        return false;
    auto bytes = cfstring::Encode(cfstring::Units(theString), encoding);
    // The length byte can count to 255 and takes one byte of the buffer itself, so 10 encoded
    // bytes need a bufferSize of at least 11.
    if (!bytes || bytes->size() > 255 || bytes->size() >= size_t(bufferSize))
        return false;
    buffer[0] = UInt8(bytes->size());
    std::memcpy(buffer + 1, bytes->data(), bytes->size());
    return true;
}

// The result leaves out the terminator, so a buffer for CFStringGetCString needs one byte more.
// Returns -1 for a negative length, an unknown encoding or a product that would overflow.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding)
{
    if (length < 0)
        return -1;
    switch (encoding) {
    case kCFStringEncodingASCII:
    case kCFStringEncodingMacRoman:
        return length;
    case kCFStringEncodingUTF8:
        // A unit takes at most three bytes; a surrogate pair takes four for two.
        return length <= LONG_MAX / 3 ? length * 3 : -1;
    default:
        return -1;
    }
}

// Orders by unit value, not by language rules: "a" (0x61) sorts after "B" (0x42), but with case
// ignored it sorts before "b" (0x62). When one string is a prefix of the other, the shorter comes
// first. A null reference compares as empty.
CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2, CFStringCompareFlags compareOptions)
{
    std::u16string_view a = cfstring::Units(theString1);
    std::u16string_view b = cfstring::Units(theString2);
    const bool fold = compareOptions & kCFCompareCaseInsensitive;
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        char16_t x = fold ? FoldCase(a[i]) : a[i];
        char16_t y = fold ? FoldCase(b[i]) : b[i];
        if (x != y)
            return x < y ? kCFCompareLessThan : kCFCompareGreaterThan;
    }
    if (a.size() == b.size())
        return kCFCompareEqualTo;
    return a.size() < b.size() ? kCFCompareLessThan : kCFCompareGreaterThan;
}

CFRange CFStringFind(CFStringRef theString, CFStringRef stringToFind, CFStringCompareFlags compareOptions)
{
    std::u16string_view text = cfstring::Units(theString);
    std::u16string_view needle = cfstring::Units(stringToFind);
    const CFRange notFound{kCFNotFound, 0};
    // Besides making an empty needle not found, this keeps the subtraction for last from wrapping
    // below zero.
    if (needle.empty() || needle.size() > text.size())
        return notFound;
    const bool fold = compareOptions & kCFCompareCaseInsensitive;
    const bool backwards = compareOptions & kCFCompareBackwards;
    const bool anchored = compareOptions & kCFCompareAnchored;
    auto matchesAt = [&](size_t pos) {
        for (size_t i = 0; i < needle.size(); ++i)
            if (!UnitsEqual(text[pos + i], needle[i], fold))
                return false;
        return true;
    };
    // The last start at which the needle still fits, so matchesAt never reads past the text. For
    // "bc" in "abcabc" it is 4: a backward search matches there at once, a forward one at 1.
    const size_t last = text.size() - needle.size();
    // An anchored search tries one position only: the start, or the end when searching backwards.
    if (anchored) {
        size_t pos = backwards ? last : 0;
        return matchesAt(pos) ? CFRange{CFIndex(pos), CFIndex(needle.size())} : notFound;
    }
    for (size_t step = 0; step <= last; ++step) {
        size_t pos = backwards ? last - step : step;
        if (matchesAt(pos))
            return CFRange{CFIndex(pos), CFIndex(needle.size())};
    }
    return notFound;
}

// Parses leading spaces, one sign and then digits, stopping at the first other unit: "12abc" gives
// 12, and text without digits gives 0. Results beyond the SInt32 range are clamped to its ends.
SInt32 CFStringGetIntValue(CFStringRef str)
{
    std::u16string_view units = cfstring::Units(str);
    size_t i = 0;
    while (i < units.size() && IsSpace(units[i]))
        ++i;
    bool negative = false;
    if (i < units.size() && (units[i] == u'+' || units[i] == u'-'))
        negative = units[i++] == u'-';
    // Accumulate as a negative number so INT_MIN itself is reachable.
    long long value = 0;
    for (; i < units.size() && IsDigit(units[i]); ++i) {
        value = value * 10 - (units[i] - u'0');
        // One below INT_MIN marks overflow, and stopping here keeps the next multiplication far
        // inside long long however many digits follow.
        if (value < INT_MIN) {
            value = INT_MIN - 1LL;
            break;
        }
    }
    if (negative)
        return value < INT_MIN ? INT_MIN : SInt32(value);
    // "2147483648" accumulates to exactly INT_MIN, which is no overflow for a negative number but
    // clamps to INT_MAX here.
    return -value > INT_MAX ? INT_MAX : SInt32(-value);
}

double CFStringGetDoubleValue(CFStringRef str)
{
    std::u16string_view units = cfstring::Units(str);
    size_t i = 0;
    while (i < units.size() && IsSpace(units[i]))
        ++i;
    // Collect the longest prefix that is a decimal number, then let the C
    // library round it (correctly, and with the point as decimal separator).
    std::string number;
    if (i < units.size() && (units[i] == u'+' || units[i] == u'-'))
        number.push_back(char(units[i++]));
    size_t digits = 0;
    for (; i < units.size() && IsDigit(units[i]); ++i, ++digits)
        number.push_back(char(units[i]));
    if (i < units.size() && units[i] == u'.') {
        number.push_back('.');
        for (++i; i < units.size() && IsDigit(units[i]); ++i, ++digits)
            number.push_back(char(units[i]));
    }
    // A lone sign or point is not a number. Digits on either side of the point suffice, so ".5"
    // and "5." both pass.
    if (digits == 0)
        return 0.0;
    if (i < units.size() && (units[i] == u'e' || units[i] == u'E')) {
        // The exponent is read ahead into its own string and joined only if it has digits, so
        // "2e+" still gives 2.
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < units.size() && (units[j] == u'+' || units[j] == u'-'))
            exponent.push_back(char(units[j++]));
        size_t expDigits = 0;
        for (; j < units.size() && IsDigit(units[j]); ++j, ++expDigits)
            exponent.push_back(char(units[j]));
        if (expDigits > 0)
            number += exponent;
    }
    static locale_t s_c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(number.c_str(), nullptr, s_c);
}

// The capacity argument is ignored; the string grows as needed.
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef alloc, CFIndex)
{
    return new OpaqueCFString(alloc, std::u16string(), true);
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex, CFStringRef theString)
{
    // A null source gives an empty mutable string, where CFStringCreateCopy returns null.
    return new OpaqueCFString(alloc, std::u16string(cfstring::Units(theString)), true);
}

void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString)
{
    // The source is copied before the target changes, so a string can be appended to itself.
    if (OpaqueCFString* s = cfstring::MutableFromRef(theString))
        s->m_units += std::u16string(cfstring::Units(appendedString));
}

void CFStringAppendCString(CFMutableStringRef theString, const char* cStr, CFStringEncoding encoding)
{
    OpaqueCFString* s = cfstring::MutableFromRef(theString);
    if (!s || !cStr)
        return;
    // Text that does not decode is dropped whole, leaving the target unchanged.
    if (auto units = cfstring::Decode(cStr, encoding))
        s->m_units += *units;
}

void CFStringAppendCharacters(CFMutableStringRef theString, const UniChar* chars, CFIndex numChars)
{
    OpaqueCFString* s = cfstring::MutableFromRef(theString);
    if (!s || !chars || numChars <= 0)
        return;
    s->m_units.append(reinterpret_cast<const char16_t*>(chars), size_t(numChars));
}

void CFStringAppendFormat(CFMutableStringRef theString, CFDictionaryRef, CFStringRef format, ...)
{
    OpaqueCFString* s = cfstring::MutableFromRef(theString);
    if (!s || !cfstring::FromRef(format))
        return;
    va_list arguments;
    va_start(arguments, format);
    // Format finishes its text before the append, so an argument may be the target itself: "ab"
    // with the format "-%@" and itself becomes "ab-ab".
    s->m_units += cfstring::Format(format, arguments);
    va_end(arguments);
}

void CFStringInsert(CFMutableStringRef str, CFIndex idx, CFStringRef insertedStr)
{
    OpaqueCFString* s = cfstring::MutableFromRef(str);
    // An index equal to the length is valid and appends.
    if (!s || idx < 0 || size_t(idx) > s->m_units.size())
        return;
    s->m_units.insert(size_t(idx), std::u16string(cfstring::Units(insertedStr)));
}

void CFStringDelete(CFMutableStringRef theString, CFRange range)
{
    OpaqueCFString* s = cfstring::MutableFromRef(theString);
    size_t begin, count;
    if (s && ClipRange(range, s->m_units.size(), begin, count))
        s->m_units.erase(begin, count);
}

// An empty range inserts at its location, and a null or empty replacement deletes the range.
void CFStringReplace(CFMutableStringRef theString, CFRange range, CFStringRef replacement)
{
    OpaqueCFString* s = cfstring::MutableFromRef(theString);
    size_t begin, count;
    if (s && ClipRange(range, s->m_units.size(), begin, count))
        s->m_units.replace(begin, count, std::u16string(cfstring::Units(replacement)));
}

// A null replacement empties the string.
void CFStringReplaceAll(CFMutableStringRef theString, CFStringRef replacement)
{
    if (OpaqueCFString* s = cfstring::MutableFromRef(theString))
        s->m_units = std::u16string(cfstring::Units(replacement));
}
