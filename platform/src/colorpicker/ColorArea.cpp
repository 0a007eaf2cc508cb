/*
 * Computes the colour plane from pixel positions alone: AreaColor turns a point into hue,
 * saturation and value, and FromHsv turns those into bytes.
 */
#include "colorpicker/ColorArea.h"

#include <algorithm>
#include <cmath>

namespace colorpicker {

namespace {

UInt8 ToByte(double unit)
{
    return UInt8(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0));
}

Bytes FromHsv(double hue, double saturation, double value)
{
    const double chroma = value * saturation;
    const double sector = hue / 60.0;
    // Hue 90 at full saturation and value gives sector 1.5 and x 0.5, so case 1 yields 128, 255,
    // 0.
    const double x = chroma * (1.0 - std::fabs(std::fmod(sector, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    switch (int(sector) % 6) {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
    }
    const double m = value - chroma;
    return Bytes{ToByte(r + m), ToByte(g + m), ToByte(b + m)};
}

}  // namespace

Bytes AreaColor(SInt32 h, SInt32 v, SInt32 width, SInt32 height)
{
    // A height of 1 would make middle 0 and the divisions below meaningless.
    if (width <= 0 || height <= 1)
        return Bytes{0, 0, 0};
    h = std::clamp(h, SInt32(0), width - 1);
    v = std::clamp(v, SInt32(0), height - 1);
    const double hue = 360.0 * double(h) / double(width);
    // For height 160 this is 79.5: row 79 has saturation 0.994, row 80 has value 0.994.
    const double middle = double(height - 1) / 2.0;
    if (v <= middle)
        return FromHsv(hue, double(v) / middle, 1.0);
    return FromHsv(hue, 1.0, 1.0 - (double(v) - middle) / (double(height - 1) - middle));
}

}  // namespace colorpicker
