// Integer hexcone HSV for the saturation composite mode. H is in 1/65536 of a
// 60-degree sector (0..393215), S and V are 0..65535. Every value is a
// 32-bit signed integer; outputs come first. Channels are 0..255 (8-bit) or
// 0..65535 (16-bit), as they come out of a pixel.
#pragma once

#include "NoiseTypes.h"

void RGB32toHSV(SInt32& H, SInt32& S, SInt32& V, SInt32 r, SInt32 g, SInt32 b);  // 8-bit channels
void RGB64toHSV(SInt32& H, SInt32& S, SInt32& V, SInt32 r, SInt32 g, SInt32 b);  // 16-bit channels
void HSVtoRGB64(SInt32& R, SInt32& G, SInt32& B, SInt32 H, SInt32 S, SInt32 V);
void HSVtoRGB32(SInt32& R, SInt32& G, SInt32& B, SInt32 H, SInt32 S, SInt32 V);
