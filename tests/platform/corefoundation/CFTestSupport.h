// Small helpers shared by the Core Foundation tests.
#pragma once

#include <string>

#include "platform/CoreFoundation.h"

// Owns one reference, like the toolkit's wrappers but without depending on them.
template <typename Ref>
class Owned {
public:
    explicit Owned(Ref ref = nullptr) : m_ref(ref) {}
    ~Owned()
    {
        if (m_ref)
            CFRelease(m_ref);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Ref get() const { return m_ref; }
    operator Ref() const { return m_ref; }

private:
    Ref m_ref;
};

inline CFStringRef MakeString(const char* utf8)
{
    return CFStringCreateWithCString(kCFAllocatorDefault, utf8, kCFStringEncodingUTF8);
}

// The text as UTF-8; "<null>" for a null reference.
inline std::string Text(CFStringRef str)
{
    if (!str)
        return "<null>";
    std::string buffer(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(str), kCFStringEncodingUTF8)) + 1,
                       '\0');
    if (!CFStringGetCString(str, buffer.data(), CFIndex(buffer.size()), kCFStringEncodingUTF8))
        return "<unconvertible>";
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}
