#include "HSV.h"

namespace {

// Both widths share one conversion: the divisions run on unsigned magnitudes,
// which truncates toward zero exactly like the signed 8-bit arithmetic and
// keeps the 16-bit products inside 32 bits. Only V's scale differs.
template <UInt32 kValueScale>
void RGBtoHSV(SInt32& H, SInt32& S, SInt32& V, SInt32 r, SInt32 g, SInt32 b)
{
    // Ties go to red, then green: blue wins only when it exceeds both.
    SInt32 max, min, num;
    UInt32 offset;
    if (r >= g && r >= b) {
        if (r == 0 || (r == g && r == b)) {
            H = 0;
            S = 0;
            V = SInt32(UInt32(b) * kValueScale);
            return;
        }
        max = r;
        min = g < b ? g : b;
        num = g - b;
        offset = g >= b ? 0u : 393216u;
    } else if (g >= b) {
        max = g;
        min = r < b ? r : b;
        num = b - r;
        offset = 131072u;
    } else {
        max = b;
        min = r < g ? r : g;
        num = r - g;
        offset = 262144u;
    }
    const UInt32 delta = UInt32(max - min);
    V = SInt32(UInt32(max) * kValueScale);
    S = SInt32(delta * 65535u / UInt32(max));
    const UInt32 hue = (num >= 0 ? UInt32(num) : UInt32(-num)) * 65536u / delta;
    H = SInt32(num >= 0 ? offset + hue : offset - hue);
}

}  // namespace

void RGB32toHSV(SInt32& H, SInt32& S, SInt32& V, SInt32 r, SInt32 g, SInt32 b)
{
    RGBtoHSV<257>(H, S, V, r, g, b);
}

void RGB64toHSV(SInt32& H, SInt32& S, SInt32& V, SInt32 r, SInt32 g, SInt32 b)
{
    RGBtoHSV<1>(H, S, V, r, g, b);
}

void HSVtoRGB64(SInt32& R, SInt32& G, SInt32& B, SInt32 H, SInt32 S, SInt32 V)
{
    const UInt32 f = UInt32(H) & 0xFFFFu;
    const SInt32 sector = H >> 16;
    const UInt32 s = UInt32(S);
    const UInt32 v = UInt32(V);
    const SInt32 p = SInt32(v * (65535u - s) / 65535u);
    const SInt32 q = SInt32(v * (65535u - ((s * f) >> 16)) / 65535u);
    const SInt32 t = SInt32(v * (65535u - ((s * (65536u - f)) >> 16)) / 65535u);
    switch (sector) {
    case 0: R = V; G = t; B = p; break;
    case 1: R = q; G = V; B = p; break;
    case 2: R = p; G = V; B = t; break;
    case 3: R = p; G = q; B = V; break;
    case 4: R = t; G = p; B = V; break;
    default: R = V; G = p; B = q; break;
    }
}

void HSVtoRGB32(SInt32& R, SInt32& G, SInt32& B, SInt32 H, SInt32 S, SInt32 V)
{
    HSVtoRGB64(R, G, B, H, S, V);
    R >>= 8;
    G >>= 8;
    B >>= 8;
}
