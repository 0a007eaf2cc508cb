// The string object and the helpers the string, format and bundle code share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corefoundation/CFRuntime.h"

struct OpaqueCFString final : CFRuntimeObject {
    OpaqueCFString(CFAllocatorRef alloc, std::u16string units, bool mutableString)
        : CFRuntimeObject(alloc), m_units(std::move(units)), m_mutable(mutableString)
    {
    }

    CFTypeID TypeID() const override { return kCFRuntimeStringTypeID; }
    std::string Describe() const override;
    bool SameContents(const CFRuntimeObject& other) const override
    {
        return m_units == static_cast<const OpaqueCFString&>(other).m_units;
    }
    CFHashCode Hash() const override { return std::hash<std::u16string>{}(m_units); }

    std::u16string m_units;
    const bool m_mutable;
};

namespace cfstring {

// Null for a null reference or an object that is not a string.
const OpaqueCFString* FromRef(CFTypeRef cf);
// Null unless the string was created mutable.
OpaqueCFString* MutableFromRef(CFMutableStringRef str);

CFStringRef Make(CFAllocatorRef alloc, std::u16string units);

// Strict conversions: nullopt for bytes that are invalid in the encoding, or
// characters that have no form in it.
std::optional<std::u16string> Decode(std::string_view bytes, CFStringEncoding encoding);
std::optional<std::string> Encode(std::u16string_view units, CFStringEncoding encoding);

// UTF-8 conversions that cannot fail: malformed input becomes U+FFFD.
std::u16string FromUTF8(std::string_view bytes);
std::string ToUTF8(std::u16string_view units);

// The text of a string reference; empty for null.
std::u16string_view Units(CFStringRef str);

std::u16string Format(CFStringRef format, va_list arguments);

} // namespace cfstring
