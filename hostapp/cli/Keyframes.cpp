/*
 * Parses a constant or a list of keys and evaluates it at a frame. Parse sorts the keys and
 * refuses duplicates, and At relies on both: it searches by bisection and divides by the distance
 * between neighbouring frames. At also needs at least one key, which Parse and Constant both
 * provide.
 */
#include "Keyframes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace epihost::cli {

namespace {

double ParseNumber(std::string_view text, std::string_view whole)
{
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // from_chars stops at the first character it cannot use, so the end check refuses "12x". It
    // does accept "inf" and "nan", which is why the finite check is needed.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v))
        throw std::invalid_argument("'" + std::string(text) + "' in '" + std::string(whole) + "' is not a number");
    return v;
}

int ParseFrame(std::string_view text, std::string_view whole)
{
    int v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end)
        throw std::invalid_argument("'" + std::string(text) + "' in '" + std::string(whole) + "' is not a frame number");
    return v;
}

}  // namespace

Keyframes Keyframes::Parse(std::string_view text)
{
    // A constant becomes a single key at frame 0, and At holds that key's value in both
    // directions.
    if (text.find('@') == std::string_view::npos)
        return Constant(ParseNumber(text, text));

    std::vector<Key> keys;
    size_t pos = 0;
    // The comparison includes the end so that a trailing comma is caught: "0@0," yields an empty
    // second item, which has no '@' and throws. After the last item pos is size + 1 and the loop
    // ends.
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string_view::npos)
            comma = text.size();
        const std::string_view item = text.substr(pos, comma - pos);
        const size_t at = item.find('@');
        if (at == std::string_view::npos)
            throw std::invalid_argument("key '" + std::string(item) + "' is not VALUE@FRAME");
        keys.push_back({ParseFrame(item.substr(at + 1), text), ParseNumber(item.substr(0, at), text)});
        pos = comma + 1;
    }
    // Keys may be given in any order; sorting also brings equal frames next to each other for the
    // check below.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.frame < b.frame; });
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i].frame == keys[i - 1].frame)
            throw std::invalid_argument("two keys for frame " + std::to_string(keys[i].frame));
    return Keyframes(std::move(keys));
}

double Keyframes::At(int frame) const
{
    if (frame <= m_keys.front().frame)
        return m_keys.front().value;
    if (frame >= m_keys.back().frame)
        return m_keys.back().value;
    // The frame now lies strictly between the first and last key, so next is neither begin nor end
    // and has a predecessor. For "0@0,1000@99" at frame 33, a is frame 0, b is frame 99, t is 1/3
    // and the result about 333.33.
    const auto next = std::upper_bound(m_keys.begin(), m_keys.end(), frame,
                                       [](int f, const Key& k) { return f < k.frame; });
    const Key& b = *next;
    const Key& a = *(next - 1);
    if (frame == a.frame)
        return a.value;
    // Frame distances in 64 bits: keys may lie at both ends of the int range.
    const double t = double(int64_t(frame) - a.frame) / double(int64_t(b.frame) - a.frame);
    // lerp is monotonic and exact at both keys; the clamp keeps rounding from
    // stepping outside them, and so outside the parameter's range.
    return std::clamp(std::lerp(a.value, b.value, t), std::min(a.value, b.value), std::max(a.value, b.value));
}

}  // namespace epihost::cli
