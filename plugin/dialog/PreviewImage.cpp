/*
 * Pixel work for the preview on whole images. Where the code touches pixels itself, it locks the
 * images first, hands them to CLockScope, and only then asks for base addresses or moves the pixel
 * cursor, so that early returns unlock too. SetWhiteMat and CopyAllOffscreen work on raw rows,
 * while StretchCopy leaves the scaling to the host or steps pixel by pixel. An image that does not
 * meet a function's terms keeps its pixels, and the caller gets no error.
 */
#include "PreviewImage.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "PIOffscreen.h"

namespace {

// Every image a helper locked itself is unlocked on the way out, in the
// order the helpers' callers expect: destination first, then source.
class CLockScope {
public:
    // Locks nothing itself: declare it straight after the Lock calls it has to balance.
    CLockScope(PIOffscreen& first, PIOffscreen* second = nullptr) : m_first(first), m_second(second) {}
    ~CLockScope()
    {
        m_first.Unlock();
        if (m_second)
            m_second->Unlock();
    }
    CLockScope(const CLockScope&) = delete;
    CLockScope& operator=(const CLockScope&) = delete;

private:
    PIOffscreen& m_first;
    PIOffscreen* m_second;
};

// Coverage a of full scale M over white: M - (M - c) * a / M, floored, which
// never leaves 0..M for 0 <= c, a <= M.
template <typename Channel, UInt32 M>
void MatRows(unsigned char* first, SInt32 rowBytes, SInt32 rows, SInt32 columns, SInt32 a, SInt32 r, SInt32 g,
             SInt32 b)
{
    for (SInt32 y = 0; y < rows; ++y) {
        auto* pixel = reinterpret_cast<Channel*>(first + ptrdiff_t(y) * rowBytes);
        for (SInt32 x = 0; x < columns; ++x, pixel += 4) {
            // Read as UInt32 so that the product below is unsigned. At 16 bits its largest value
            // is 65535 * 65535 = 4294836225, which just fits in 32 bits.
            const UInt32 alpha = pixel[a];
            if (alpha == 0) {
                pixel[r] = pixel[g] = pixel[b] = Channel(M);
            } else if (alpha < M) {
                // For example, with M = 255, a channel of 100 at coverage 128 gives 155 * 128 /
                // 255 = 77, and 255 - 77 = 178.
                for (SInt32 c : {r, g, b})
                    pixel[c] = Channel(M - (M - UInt32(pixel[c])) * alpha / M);
            }
            // Full coverage makes a second pass harmless, as a pixel with alpha M keeps its
            // colours.
            pixel[a] = Channel(M);
        }
    }
}

}  // namespace

void SetWhiteMat(PIOffscreen& image, tagRECT const& rect)
{
    image.Lock(1);
    CLockScope unlock(image);
    EPIOFFSCREENPROCS* procs = image.pProcs;
    // The address is asked for with the cursor at 0, 0, because the offset to the rectangle is
    // added by hand below.
    procs->SetPos(image.hObject, 0, 0);
    auto* base = static_cast<unsigned char*>(procs->GetBaseAddr(image.hObject));
    const SInt32 rowBytes = procs->GetRowBytes(image.hObject);
    const SInt32 height = image.GetHeight();
    const SInt32 width = image.GetWidth();
    const SInt32 depth = image.GetDepth();
    SInt32 a = 3, r = 2, g = 1, b = 0;
    image.GetChannelIndex(&a, &r, &g, &b);

    if (depth != 32 && depth != 64)
        return;
    const SInt32 bottom = rect.bottom < height ? rect.bottom : height;
    const SInt32 right = rect.right < width ? rect.right : width;
    if (!base || rect.left < 0 || rect.top < 0 || bottom <= rect.top || right <= rect.left)
        return;
    // Depth is in bits, so depth >> 3 is the pixel size: 4 bytes at 32 and 8 at 64.
    unsigned char* first = base + ptrdiff_t(rowBytes) * rect.top + ptrdiff_t(depth >> 3) * rect.left;
    if (depth == 32)
        MatRows<uint8_t, 255>(first, rowBytes, bottom - rect.top, right - rect.left, a, r, g, b);
    else
        MatRows<uint16_t, 65535>(first, rowBytes, bottom - rect.top, right - rect.left, a, r, g, b);
}

void StretchCopy(PIOffscreen& dst, PIOffscreen& src)
{
    EPIOFFSCREENPROCS* procs = dst.pProcs;
    const SInt32 dstWidth = dst.GetWidth();
    const SInt32 dstHeight = dst.GetHeight();
    const SInt32 srcWidth = src.GetWidth();
    const SInt32 srcHeight = src.GetHeight();
    if (procs->nVersion > 183) {
        procs->StretchArea(dst.hObject, 0, 0, dstWidth, dstHeight, src.hObject, 0, 0, srcWidth, srcHeight);
        return;
    }
    // Keeps the two divisions below from dividing by zero.
    if (dstWidth <= 0 || dstHeight <= 0)
        return;
    const double xr = double(srcWidth) / dstWidth;
    const double yr = double(srcHeight) / dstHeight;
    dst.Lock(1);
    src.Lock(0);
    CLockScope unlock(dst, &src);
    procs->SetPos(dst.hObject, 0, 0);
    src.pProcs->SetPos(src.hObject, 0, 0);
    for (SInt32 y = 0; y < dstHeight; ++y) {
        procs->SetPos(dst.hObject, 0, y);
        // Truncation keeps the index inside the source: 300 rows into 100 give a ratio of 3.0, and
        // the last row, 99, reads row 297.
        const SInt32 sy = SInt32(y * yr);
        for (SInt32 x = 0; x < dstWidth; ++x) {
            src.pProcs->SetPos(src.hObject, SInt32(x * xr), sy);
            procs->SetPixelValue(dst.hObject, src.pProcs->GetPixelValue(src.hObject));
            procs->NextPixel(dst.hObject);
        }
    }
}

void CopyAllOffscreen(PIOffscreen& dst, PIOffscreen& src)
{
    // Tested before any lock is taken, so this return has nothing to release.
    if (dst.GetWidth() != src.GetWidth() || dst.GetHeight() != src.GetHeight() || dst.GetDepth() != src.GetDepth())
        return;
    src.Lock(0);
    dst.Lock(1);
    CLockScope unlock(dst, &src);
    src.pProcs->SetPos(src.hObject, 0, 0);
    dst.pProcs->SetPos(dst.hObject, 0, 0);
    const auto* srcRow = static_cast<const unsigned char*>(src.pProcs->GetBaseAddr(src.hObject));
    auto* dstRow = static_cast<unsigned char*>(dst.pProcs->GetBaseAddr(dst.hObject));
    const SInt32 srcRowBytes = src.pProcs->GetRowBytes(src.hObject);
    const SInt32 dstRowBytes = dst.pProcs->GetRowBytes(dst.hObject);
    const SInt32 width = src.GetWidth();
    const SInt32 height = src.GetHeight();
    const SInt32 depth = src.GetDepth();
    if (!srcRow || !dstRow || width <= 0)
        return;
    // Bits rounded up to whole bytes: 100 pixels at 32 bits make 400. The two images may pad their
    // rows differently, so each pointer moves by its own stride.
    const size_t rowLength = (size_t(width) * size_t(depth) + 7) >> 3;
    for (SInt32 y = 0; y < height; ++y) {
        std::memcpy(dstRow, srcRow, rowLength);
        srcRow += srcRowBytes;
        dstRow += dstRowBytes;
    }
}
