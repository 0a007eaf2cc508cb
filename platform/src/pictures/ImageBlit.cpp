/*
 * Draws a block of 32-bit pixels into a port, scaled to a destination rectangle by nearest pixel.
 * DrawPixels first offers the image to a picture being recorded and draws only if that declines.
 * It then clips to the port and lets BlitPart fill each drawable rectangle, mixing with BlendOver
 * unless the blend is Copy.
 */
#include "pictures/ImageBlit.h"

#include <vector>

#include "drawing/Port.h"
#include "offscreen/PixMaps.h"

namespace {

struct Blit {
    CGrafPtr port;
    Rect dst;
    SInt16 width;
    SInt16 height;
    const UInt32* pixels;
    long rowWords;
    PixelBlend blend;
};

void BlitPart(const Rect& part, void* data)
{
    const Blit& b = *static_cast<const Blit*>(data);
    const long dstW = b.dst.right - b.dst.left, dstH = b.dst.bottom - b.dst.top;
    std::vector<long> columns(size_t(part.right - part.left));
    // Scaled from the full destination, not the clipped part, so clipping does not shift the
    // image. Two source columns over four pixels give 0, 0, 1, 1.
    for (SInt16 x = part.left; x < part.right; ++x)
        columns[size_t(x - part.left)] = (x - b.dst.left) * b.width / dstW;
    for (SInt16 y = part.top; y < part.bottom; ++y) {
        const UInt32* in = b.pixels + ((y - b.dst.top) * b.height / dstH) * b.rowWords;
        UInt32* out = &b.port->pixels[size_t(y) * b.port->width + part.left];
        for (long sx : columns) {
            *out = b.blend == PixelBlend::Copy ? in[sx] : BlendOver(in[sx], *out);
            ++out;
        }
    }
    MarkPortDirty(b.port, part);
}

}  // namespace

UInt32 BlendOver(UInt32 over, UInt32 under)
{
    const UInt32 sa = over >> 24;
    if (sa == 255)
        return over;
    if (sa == 0)
        return under;
    const UInt32 da = under >> 24;
    // Straight (not premultiplied) alpha: out = src * sa + dst * da * (1 - sa), over the union's alpha.
    const UInt32 dw = da * (255 - sa);  // dst weight, scaled by 255
    // Not zero here, because sa is at least 1, so the division below is defined. Half-covered red
    // 80FF0000 over opaque blue FF0000FF gives 65025, alpha 255 and the result FF80007F.
    const UInt32 outA255 = sa * 255 + dw;
    UInt32 result = ((outA255 + 127) / 255) << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        const UInt32 sc = (over >> shift) & 0xFF, dc = (under >> shift) & 0xFF;
        const UInt32 c = (sc * sa * 255 + dc * dw + outA255 / 2) / outA255;
        result |= c << shift;
    }
    return result;
}

void DrawPixels(CGrafPtr port, const Rect& dst, SInt16 width, SInt16 height, const UInt32* pixels, long rowWords,
                PixelBlend blend)
{
    if (!IsLivePort(port) || !pixels || width <= 0 || height <= 0 || EmptyRect(&dst))
        return;
    if (PictureRecordImage(port, dst, width, height, pixels, rowWords, blend))
        return;
    Rect area;
    const Rect bounds{0, 0, port->height, port->width};
    if (!SectRect(&dst, &bounds, &area))
        return;
    Blit b{port, dst, width, height, pixels, rowWords, blend};
    ForEachDrawableRect(port, area, nullptr, BlitPart, &b);
}
