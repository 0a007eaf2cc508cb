/*
 * Copies a clipped rectangle between two offscreens or within one. ClipAxis trims each axis on its
 * own, and the trimmed sizes then drive one of two paths: whole rows by memcpy when SameLayout
 * holds, otherwise single pixels through ConvertPixel. Both paths read the full rectangle into a
 * temporary buffer before the first write.
 */
#include "CopyArea.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace epihost {

namespace {

// Shrinks one axis of the copy so that both ranges lie inside their images.
bool ClipAxis(int64_t& d, int64_t& s, int64_t& n, int64_t dLimit, int64_t sLimit)
{
    // A negative start on either side moves both starts by the same amount, which keeps source and
    // destination pixels paired: d=-3, s=2, n=10 with limits 8 and 20 gives lead 3, then d=0, s=5,
    // n=7.
    const int64_t lead = std::max({int64_t(0), -d, -s});
    d += lead;
    s += lead;
    n -= lead;
    n = std::min({n, dLimit - d, sLimit - s});
    return n > 0;
}

bool SameLayout(const Offscreen& a, const Offscreen& b)
{
    if (a.Depth() != b.Depth())
        return false;
    const ChannelOrder &x = a.Order(), &y = b.Order();
    // The alpha index is ignored at 24 bits, where a pixel has no alpha element.
    return x.r == y.r && x.g == y.g && x.b == y.b && (a.Depth() == 24 || x.a == y.a);
}

}  // namespace

void CopyArea(Offscreen& dst, int dx, int dy, int w, int h, const Offscreen& src, int sx, int sy)
{
    if (!dst.IsAllocated() || !src.IsAllocated())
        return;
    int64_t x0 = dx, y0 = dy, sx0 = sx, sy0 = sy, cw = w, ch = h;
    if (!ClipAxis(x0, sx0, cw, dst.Width(), src.Width()) || !ClipAxis(y0, sy0, ch, dst.Height(), src.Height()))
        return;

    if (SameLayout(dst, src)) {
        const size_t rowLen = size_t(cw) * size_t(src.BytesPerPixel());
        std::vector<uint8_t> buffer(rowLen * size_t(ch));
        for (int64_t y = 0; y < ch; ++y)
            std::memcpy(buffer.data() + size_t(y) * rowLen,
                        src.Data() + size_t(sy0 + y) * size_t(src.RowBytes()) + size_t(sx0) * size_t(src.BytesPerPixel()),
                        rowLen);
        for (int64_t y = 0; y < ch; ++y)
            std::memcpy(dst.Data() + size_t(y0 + y) * size_t(dst.RowBytes()) + size_t(x0) * size_t(dst.BytesPerPixel()),
                        buffer.data() + size_t(y) * rowLen, rowLen);
        return;
    }

    std::vector<Pixel> buffer(size_t(cw) * size_t(ch));
    for (int64_t y = 0; y < ch; ++y)
        for (int64_t x = 0; x < cw; ++x)
            buffer[size_t(y * cw + x)] = ConvertPixel(src.Get(int(sx0 + x), int(sy0 + y)), src.ChannelMax(), dst.ChannelMax());
    for (int64_t y = 0; y < ch; ++y)
        for (int64_t x = 0; x < cw; ++x)
            dst.Set(int(x0 + x), int(y0 + y), buffer[size_t(y * cw + x)]);
}

}  // namespace epihost
