/*
 * Provides rounding, colour and string conversions, integer scaling of 16-bit values and an image
 * resampler. The functions share no state; piMulDiv rounds through Double2Int, and
 * ChangeResolution applies SourceSpan to each axis and averages the pixels it covers.
 */
#include "PluginHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "PIOffscreen.h"

// Rounds the fraction to thousandths first, then to a whole number. 2.5004 gives k = 500 and so 2,
// while 2.5006 gives k = 501 and so 3; -2.5006 gives -3. NaN gives 0.
SInt32 Double2Int(double d)
{
    if (std::isnan(d))
        return 0;
    double whole = 0.0;
    const double fraction = std::fabs(std::modf(d, &whole));
    const double thousandths = fraction * 1000.0;
    double k = std::trunc(thousandths);
    if (thousandths - k >= 0.5)
        k += 1.0;
    const double rounded = k / 1000.0;
    // An exact half stays with the whole part: only more than .500 (a
    // fraction rounded up to a whole included) goes away from zero.
    double result = whole;
    if (rounded > 0.5)
        result = d >= 0.0 ? whole + 1.0 : whole - 1.0;
    // Converting a double outside the SInt32 range is undefined, so large values and infinities
    // are held at the limits.
    if (result >= double(std::numeric_limits<SInt32>::max()))
        return std::numeric_limits<SInt32>::max();
    if (result <= double(std::numeric_limits<SInt32>::min()))
        return std::numeric_limits<SInt32>::min();
    return SInt32(result);
}

SInt32 piMulDiv(SInt32 a, SInt32 b, SInt32 c)
{
    if (c == 0)
        return 0;
    // The product is formed in double, so it cannot overflow 32 bits. 5 * 1 / 2 is 2.5 and gives
    // 2.
    return Double2Int(double(a) * double(b) / double(c));
}

UInt32 RGBtoCOLORREF(const RGBColor& rgb)
{
    // Keeps the high byte of each 16-bit channel, with red lowest: red 0xFFFF, green 0x8000, blue
    // 0 gives 0x000080FF.
    return (UInt32(rgb.blue >> 8) << 16) | (UInt32(rgb.green >> 8) << 8) | UInt32(rgb.red >> 8);
}

void COLORREFtoRGB(RGBColor& rgb, UInt32 color)
{
    // Multiplying by 257 repeats the byte, so 0x80 becomes 0x8080 and 0xFF the full 0xFFFF;
    // RGBtoCOLORREF gets the same byte back.
    rgb.red = UInt16((color & 0xFF) * 257);
    rgb.green = UInt16(((color >> 8) & 0xFF) * 257);
    rgb.blue = UInt16(((color >> 16) & 0xFF) * 257);
}

void CtoPascalString(StringPtr dst, const char* src)
{
    // The length must fit the single leading byte, so longer text is cut at 255. No terminator is
    // written.
    const size_t length = std::min<size_t>(std::strlen(src), 255);
    dst[0] = UInt8(length);
    std::memcpy(dst + 1, src, length);
}

UInt32 GetParam1(UInt32 v, UInt32 s)
{
    // With v and s at most 65535 the product fits 32 bits. s = 0 returns v and s = 65535 returns
    // 0.
    return v * (65535u - s) / 65535u;
}

UInt32 GetParam2(UInt32 v, UInt32 s, UInt32 f)
{
    // f is a fraction in 65536ths that weakens s: f = 0 returns v, and v = s = 65535 with f =
    // 32768 gives 32768.
    return v * (65535u - ((s * f) >> 16)) / 65535u;
}

UInt32 GetParam3(UInt32 v, UInt32 s, UInt32 f)
{
    // Uses the complement of f, so f = 65536 returns v and f = 0 gives the same result as
    // GetParam1.
    return v * (65535u - ((s * (65536u - f)) >> 16)) / 65535u;
}

namespace {

// The source span [begin, end) that destination pixel i reads along one axis.
void SourceSpan(SInt32 i, SInt32 srcSize, SInt32 dstSize, SInt32& begin, SInt32& end)
{
    // Shrinking 10 to 4, pixel 1 reads 2 up to 5. Enlarging 2 to 4, pixel 3 reads just source
    // pixel 1. A span holds at least one pixel, so the averaging never divides by zero.
    begin = SInt32(SInt64(i) * srcSize / dstSize);
    end = srcSize > dstSize ? SInt32(SInt64(i + 1) * srcSize / dstSize) : begin + 1;
}

}  // namespace

SInt32 ChangeResolution(PIOffscreen& dst, PIOffscreen& src)
{
    const SInt32 dstWidth = dst.GetWidth();
    const SInt32 dstHeight = dst.GetHeight();
    const SInt32 srcWidth = src.GetWidth();
    const SInt32 srcHeight = src.GetHeight();
    if (dstWidth == srcWidth && dstHeight == srcHeight) {
        src.pProcs->CopyArea(dst.hObject, 0, 0, dstWidth, dstHeight, src.hObject, 0, 0);
        return 0;
    }
    // An empty side leaves nothing to read or nothing to write.
    if (dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return 0;

    if (!dst.fLocked)
        dst.Lock(1);
    if (!src.fLocked)
        src.Lock(0);
    dst.pProcs->SetPos(dst.hObject, 0, 0);
    src.pProcs->SetPos(src.hObject, 0, 0);

    for (SInt32 y = 0; y < dstHeight; ++y) {
        SInt32 y0 = 0, y1 = 0;
        SourceSpan(y, srcHeight, dstHeight, y0, y1);
        for (SInt32 x = 0; x < dstWidth; ++x) {
            SInt32 x0 = 0, x1 = 0;
            SourceSpan(x, srcWidth, dstWidth, x0, x1);
            UInt32 red = 0, green = 0, blue = 0, samples = 0;
            for (SInt32 sy = y0; sy < y1; ++sy)
                for (SInt32 sx = x0; sx < x1; ++sx) {
                    src.pProcs->SetPos(src.hObject, sx, sy);
                    const UInt32 colour = src.pProcs->GetRGB(src.hObject);
                    red += colour & 0xFF;
                    green += (colour >> 8) & 0xFF;
                    blue += (colour >> 16) & 0xFF;
                    ++samples;
                }
            dst.pProcs->SetPos(dst.hObject, x, y);
            // Each channel's average is cut to a whole number: samples 10 and 11 give 10.
            dst.pProcs->SetRGB(dst.hObject, ((blue / samples) << 16) | ((green / samples) << 8) | (red / samples));
        }
    }

    if (dst.fLocked)
        dst.Unlock();
    if (src.fLocked)
        src.Unlock();
    return 0;
}
