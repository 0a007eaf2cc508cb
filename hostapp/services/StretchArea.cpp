/*
 * Resamples a rectangle between images in two passes over separate axes' weights. AxisTaps first
 * lists, for each visible destination column and row, the source indices and weights that feed it.
 * StretchArea then combines a column list with a row list for each pixel, collects the results in
 * a buffer and writes them to the destination last.
 */
#include "StretchArea.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace epihost {

namespace {

struct Tap {
    int index;  // in source image coordinates
    double weight;
};

// The taps of destination positions i0..i1-1 of one axis of dn positions.
// first..last is the part of the source range that lies inside the image.
std::vector<std::vector<Tap>> AxisTaps(int64_t i0, int64_t i1, int dn, int sStart, int sn, int first, int last)
{
    std::vector<std::vector<Tap>> taps(size_t(i1 - i0));
    const double ratio = double(sn) / double(dn);
    // Taps beyond the usable source range fall back on its edge pixel, so every index can be read.
    auto clampIndex = [&](int64_t j) { return int(std::clamp<int64_t>(int64_t(sStart) + j, first, last)); };
    for (int64_t i = i0; i < i1; ++i) {
        std::vector<Tap>& t = taps[size_t(i - i0)];
        if (dn <= sn) {
            // The source span under position i: 3 pixels onto 2 gives ratio 1.5, so position 0
            // spans 0 to 1.5 and takes pixel 0 with weight 1 and pixel 1 with 0.5. At equal sizes
            // each span is exactly one pixel, which makes a copy.
            const double lo = double(i) * ratio, hi = double(i + 1) * ratio;
            for (int64_t j = int64_t(std::floor(lo)); double(j) < hi; ++j) {
                const double cover = std::min(hi, double(j + 1)) - std::max(lo, double(j));
                if (cover > 0)
                    t.push_back({clampIndex(j), cover});
            }
        } else {
            // The halves line up pixel centres: 2 pixels onto 4 puts position 1 at 0.25, so pixel
            // 0 weighs 0.75 and pixel 1 weighs 0.25. Position 0 lands at -0.25, where both taps
            // clamp to the first pixel.
            const double c = (double(i) + 0.5) * ratio - 0.5;
            const double j0 = std::floor(c);
            const double f = c - j0;
            t.push_back({clampIndex(int64_t(j0)), 1.0 - f});
            t.push_back({clampIndex(int64_t(j0) + 1), f});
        }
        // Coverage adds up to the ratio, not to 1; dividing turns 1 and 0.5 into 2/3 and 1/3, so
        // flat areas keep their value.
        double sum = 0;
        for (const Tap& tap : t)
            sum += tap.weight;
        for (Tap& tap : t)
            tap.weight /= sum;
    }
    return taps;
}

}  // namespace

void StretchArea(Offscreen& dst, int dx, int dy, int dw, int dh, const Offscreen& src, int sx, int sy, int sw, int sh)
{
    if (!dst.IsAllocated() || !src.IsAllocated() || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    // The last indices are inclusive, hence the -1.
    const int firstX = std::max(sx, 0), lastX = int(std::min<int64_t>(int64_t(sx) + sw, src.Width()) - 1);
    const int firstY = std::max(sy, 0), lastY = int(std::min<int64_t>(int64_t(sy) + sh, src.Height()) - 1);
    if (firstX > lastX || firstY > lastY)
        return;

    // Only destination pixels inside the image are computed.
    const int64_t i0 = std::max<int64_t>(0, -int64_t(dx)), i1 = std::min<int64_t>(dw, int64_t(dst.Width()) - dx);
    // These ranges count from the rectangle's own corner: dy = -3 starts at row 3, and the scale
    // still follows the full dh.
    const int64_t j0 = std::max<int64_t>(0, -int64_t(dy)), j1 = std::min<int64_t>(dh, int64_t(dst.Height()) - dy);
    if (i0 >= i1 || j0 >= j1)
        return;
    const auto tapsX = AxisTaps(i0, i1, dw, sx, sw, firstX, lastX);
    const auto tapsY = AxisTaps(j0, j1, dh, sy, sh, firstY, lastY);
    const size_t outW = size_t(i1 - i0), outH = size_t(j1 - j0);

    // Read every output first: the source and destination may be one image.
    std::vector<Pixel> out(outW * outH);
    for (size_t j = 0; j < outH; ++j) {
        for (size_t i = 0; i < outW; ++i) {
            double acc[4] = {0, 0, 0, 0};
            for (const Tap& ty : tapsY[j]) {
                for (const Tap& tx : tapsX[i]) {
                    const Pixel p = src.Get(tx.index, ty.index);
                    const double w = tx.weight * ty.weight;
                    acc[0] += w * p.r;
                    acc[1] += w * p.g;
                    acc[2] += w * p.b;
                    acc[3] += w * p.a;
                }
            }
            const double max = src.ChannelMax();
            // Rounds to nearest in the source's channel range; the change of depth comes
            // afterwards.
            auto channel = [max](double v) { return uint16_t(std::clamp(std::lround(v), 0L, long(max))); };
            const Pixel p{channel(acc[0]), channel(acc[1]), channel(acc[2]), channel(acc[3])};
            out[j * outW + i] = ConvertPixel(p, src.ChannelMax(), dst.ChannelMax());
        }
    }
    for (size_t j = 0; j < outH; ++j)
        for (size_t i = 0; i < outW; ++i)
            dst.Set(int(dx + i0 + int64_t(i)), int(dy + j0 + int64_t(j)), out[j * outW + i]);
}

}  // namespace epihost
