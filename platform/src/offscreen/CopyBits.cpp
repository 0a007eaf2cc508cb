// CopyBits: nearest-pixel scaling from a source rectangle to a destination
// rectangle. Destination pixel x takes source column
// srcRect.left + (x - dstRect.left) * srcWidth / dstWidth (rounded down), so
// halving takes every other column starting with the first, and doubling
// takes every column twice.
#include <vector>

#include "drawing/Port.h"
#include "offscreen/PixMaps.h"
#include "pictures/Recording.h"

namespace {

struct Copy {
    PixelView src;
    PixelView dst;
    Rect srcRect;
    Rect dstRect;
};

void CopyPart(const Rect& part, void* data)
{
    const Copy& c = *static_cast<const Copy*>(data);
    const long srcW = c.srcRect.right - c.srcRect.left, srcH = c.srcRect.bottom - c.srcRect.top;
    const long dstW = c.dstRect.right - c.dstRect.left, dstH = c.dstRect.bottom - c.dstRect.top;
    std::vector<long> columns(size_t(part.right - part.left));
    for (SInt16 x = part.left; x < part.right; ++x)
        columns[size_t(x - part.left)] = c.srcRect.left + (x - c.dstRect.left) * srcW / dstW;
    bool drawn = false;
    for (SInt16 y = part.top; y < part.bottom; ++y) {
        const long sy = c.srcRect.top + (y - c.dstRect.top) * srcH / dstH;
        if (sy < c.src.bounds.top || sy >= c.src.bounds.bottom)
            continue;
        UInt32* out = c.dst.At(part.left, y);
        const UInt32* in = c.src.At(c.src.bounds.left, SInt16(sy));
        for (long sx : columns) {
            if (sx >= c.src.bounds.left && sx < c.src.bounds.right) {
                *out = in[sx - c.src.bounds.left];
                drawn = true;
            }
            ++out;
        }
    }
    if (c.dst.port && drawn)
        MarkPortDirty(c.dst.port, part);
}

// Into a port that records a picture: the part of the source that exists,
// kept as an image placed where it would have been drawn.
void Record(const Copy& c)
{
    Rect src;
    if (!SectRect(&c.srcRect, &c.src.bounds, &src))
        return;
    const long srcW = c.srcRect.right - c.srcRect.left, srcH = c.srcRect.bottom - c.srcRect.top;
    const long dstW = c.dstRect.right - c.dstRect.left, dstH = c.dstRect.bottom - c.dstRect.top;
    const Rect dst{SInt16(c.dstRect.top + (src.top - c.srcRect.top) * dstH / srcH),
                   SInt16(c.dstRect.left + (src.left - c.srcRect.left) * dstW / srcW),
                   SInt16(c.dstRect.top + (src.bottom - c.srcRect.top) * dstH / srcH),
                   SInt16(c.dstRect.left + (src.right - c.srcRect.left) * dstW / srcW)};
    PictureRecordImage(c.dst.port, dst, SInt16(src.right - src.left), SInt16(src.bottom - src.top),
                       c.src.At(src.left, src.top), c.src.rowWords, PixelBlend::Copy);
}

}  // namespace

void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect, const Rect* dstRect, SInt16,
              RgnHandle maskRgn)
{
    Copy c;
    if (!srcRect || !dstRect || EmptyRect(srcRect) || EmptyRect(dstRect) || !ViewOfBits(srcBits, &c.src) ||
        !ViewOfBits(dstBits, &c.dst))
        return;
    c.srcRect = *srcRect;
    c.dstRect = *dstRect;
    if (c.dst.port && PictureRecording(c.dst.port)) {
        Record(c);
        return;
    }
    Rect area;
    if (!SectRect(dstRect, &c.dst.bounds, &area))
        return;
    // Within one port the source could be overwritten before it is read.
    std::vector<UInt32> snapshot;
    if (c.src.base == c.dst.base) {
        const long rows = c.src.bounds.bottom - c.src.bounds.top;
        snapshot.assign(c.src.base, c.src.base + rows * c.src.rowWords);
        c.src.base = snapshot.data();
    }
    if (c.dst.port)
        ForEachDrawableRect(c.dst.port, area, maskRgn, CopyPart, &c);
    else
        CopyPart(area, &c);
}
