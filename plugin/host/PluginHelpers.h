// Small free functions the plug-in's parts share: its rounding, a scaled
// multiply-divide, the packed colour word of the settings (0x00BBGGRR, red in
// the low byte) against the platform's 16-bit colour record, a C to Str255
// copy, the three integer terms of the HSV-to-RGB step and a resampler over
// the host's image procedures.
#pragma once

#include "epi/EPI.h"
#include "platform/Drawing.h"

class PIOffscreen;

// Nearest integer, with the fraction first rounded to three decimals and an
// exact half going toward zero: 2.5 -> 2, 2.5006 -> 3, 0.4999 -> 0. Values
// beyond the 32-bit range saturate and NaN gives 0.
SInt32 Double2Int(double d);
// a * b / c in doubles, rounded as Double2Int does; 0 when c is 0.
SInt32 piMulDiv(SInt32 a, SInt32 b, SInt32 c);

// The high byte of each component; the top byte is 0.
UInt32 RGBtoCOLORREF(const RGBColor& rgb);
// Each byte repeated in both halves of its component (byte * 257).
void COLORREFtoRGB(RGBColor& rgb, UInt32 color);

// At most 255 bytes are copied; the length byte says how many.
void CtoPascalString(StringPtr dst, const char* src);

// p, q and t of the 16-bit HSV-to-RGB step, in unsigned 32-bit arithmetic
// with floor divisions: v, s in 0..65535, f the fraction of the sector in
// 1/65536.
UInt32 GetParam1(UInt32 v, UInt32 s);
UInt32 GetParam2(UInt32 v, UInt32 s, UInt32 f);
UInt32 GetParam3(UInt32 v, UInt32 s, UInt32 f);

// Resamples src into dst: a box average where dst is smaller, the nearest
// source pixel where it is larger. Equal sizes are one host copy. Returns 0.
SInt32 ChangeResolution(PIOffscreen& dst, PIOffscreen& src);
