/*
 * Splits a path pattern once into the text before the frame number, the number's format and the
 * text after it. PathFor then only formats the number and joins the pieces.
 */
#include "OutputPattern.h"

#include <cstdio>
#include <stdexcept>

namespace epihost::cli {

OutputPattern::OutputPattern(std::string pattern)
{
    // Literal text goes wherever this points: the prefix at first, the suffix once a conversion
    // has been read.
    std::string* part = &m_prefix;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            *part += pattern[i];
            continue;
        }
        size_t j = i + 1;
        if (j < pattern.size() && pattern[j] == '%') {
            *part += '%';
            i = j;
            continue;
        }
        bool zero = false;
        if (j < pattern.size() && pattern[j] == '0') {
            zero = true;
            ++j;
        }
        int width = 0;
        // Reading stops as soon as the width reaches 100, so it cannot grow past 999 and overflow
        // before it is refused below.
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && width < 100)
            width = width * 10 + (pattern[j++] - '0');
        if (j >= pattern.size() || pattern[j] != 'd' || width >= 100)
            throw std::invalid_argument("'" + pattern + "': only %d, %Nd, %0Nd and %% may follow a percent sign");
        if (m_hasConversion)
            throw std::invalid_argument("'" + pattern + "' holds more than one frame number");
        m_hasConversion = true;
        m_zeroPad = zero;
        m_width = width;
        part = &m_suffix;
        i = j;
    }
}

std::string OutputPattern::PathFor(int frame) const
{
    if (!m_hasConversion)
        return m_prefix;
    // The width is at most 99 and an int needs at most 11 characters, so the buffer always
    // suffices. For noise_%04d.png, frame 7 gives noise_0007.png.
    char buf[128];
    std::snprintf(buf, sizeof buf, m_zeroPad ? "%0*d" : "%*d", m_width, frame);
    return m_prefix + buf + m_suffix;
}

}  // namespace epihost::cli
