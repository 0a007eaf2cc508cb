/*
 * Scales a rectangle of an image into a port's 32-bit pixels by walking the destination pixels and
 * computing a source position for each. The destination is cut to the port's bounds before the
 * loops, so row and column offsets stay inside the port, and its clip region then decides which
 * pixels are written. An unusable port or image returns a message, while an empty or fully hidden
 * rectangle returns the empty string.
 */
#include "PortDrawing.h"

#include <algorithm>
#include <cstdint>

#include "platform/Drawing.h"
#include "platform/QDOffscreen.h"
#include "platform/Regions.h"

namespace epihost {

namespace {

UInt32 PortWord(const Offscreen& src, int x, int y)
{
    Pixel p = src.Get(x, y);
    // Only 64-bit images hold 16-bit channels; they must be narrowed first, or the shifts below
    // would overlap.
    if (src.Depth() == 64)
        p = ConvertPixel(p, 65535, 255);
    return UInt32(p.a) << 24 | UInt32(p.r) << 16 | UInt32(p.g) << 8 | UInt32(p.b);
}

// Owns a region for the length of one call.
struct Region {
    RgnHandle rgn = NewRgn();
    ~Region() { DisposeRgn(rgn); }
};

}  // namespace

std::string DrawOffscreenToPort(void* port, SInt32 dx, SInt32 dy, SInt32 dw, SInt32 dh, const Offscreen& src,
                                SInt32 sx, SInt32 sy, SInt32 sw, SInt32 sh)
{
    CGrafPtr dst = static_cast<CGrafPtr>(port);
    if (!dst || !IsValidPort(dst))
        return "the port is not a live port";
    if (!src.IsAllocated())
        return "the image has no pixels";
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return {};
    Rect bounds;
    GetPortBounds(dst, &bounds);
    UInt32* pixels = GetPortPixels(dst);
    const long rowBytes = GetPortRowBytes(dst);
    if (!pixels || rowBytes <= 0)
        return "the port has no pixels";

    // The part of the destination rectangle inside the port, in the port's
    // local coordinates, which start at its bounds' top left.
    const int64_t left = std::max<int64_t>(dx, bounds.left), top = std::max<int64_t>(dy, bounds.top);
    // Added in 64 bits, since dx + dw can exceed SInt32.
    const int64_t right = std::min<int64_t>(int64_t(dx) + dw, bounds.right);
    const int64_t bottom = std::min<int64_t>(int64_t(dy) + dh, bounds.bottom);
    if (left >= right || top >= bottom)
        return {};
    Region area, clip;
    SetRectRgn(area.rgn, SInt16(left), SInt16(top), SInt16(right), SInt16(bottom));
    GetPortClipRegion(dst, clip.rgn);
    // The intersection replaces the clip, so equality with area means that the clip removes
    // nothing.
    SectRgn(area.rgn, clip.rgn, clip.rgn);
    // Most calls draw inside the clip; only the others test pixel by pixel.
    const bool whole = EqualRgn(area.rgn, clip.rgn);

    for (int64_t y = top; y < bottom; ++y) {
        // y is never below dy, so the division rounds down: sh = 2 over dh = 4 gives source rows
        // 0, 0, 1, 1.
        const int64_t srcY = sy + (y - dy) * sh / dh;
        if (srcY < 0 || srcY >= src.Height())
            continue;
        UInt32* row = reinterpret_cast<UInt32*>(reinterpret_cast<uint8_t*>(pixels) + (y - bounds.top) * rowBytes);
        for (int64_t x = left; x < right; ++x) {
            const int64_t srcX = sx + (x - dx) * sw / dw;
            if (srcX < 0 || srcX >= src.Width())
                continue;
            if (!whole && !PtInRgn(Point{SInt16(y), SInt16(x)}, clip.rgn))
                continue;
            row[x - bounds.left] = PortWord(src, int(srcX), int(srcY));
        }
    }
    return {};
}

}  // namespace epihost
