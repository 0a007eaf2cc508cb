// Pixel output: the noise value combined with one pixel, or a run of pixels
// of one row, in one of the twelve composite modes.
#pragma once

#include <cstddef>

#include "NoiseTypes.h"
#include "fast/NoiseKernel.h"

// What the output of a render's pixels shares: the colour (16-bit channels
// already widened for wide images), the opacity and the channel indices.
struct OUTPUT_COLOUR {
    SInt32 R, G, B;
    double o;
    SInt32 ia, ir, ig, ib;
};

// Combines noise value v (0..1) at opacity o (0..1) in the colour (R, G, B)
// with one pixel in the composite mode. The four indices locate alpha, red,
// green and blue inside the pixel: bytes for OutputPixel32, 16-bit words
// for OutputPixel64. An unknown mode leaves the pixel as it is.
void OutputPixel32(SInt32 nComposite, unsigned char* pPixel, float v, double o, SInt32 R, SInt32 G, SInt32 B,
                   SInt32 ia, SInt32 ir, SInt32 ig, SInt32 ib);
void OutputPixel64(SInt32 nComposite, unsigned char* pPixel, float v, double o, SInt32 R, SInt32 G, SInt32 B,
                   SInt32 ia, SInt32 ir, SInt32 ig, SInt32 ib);

// OutputPixel32 or 64 on the pixels xs[i] of one row, xs rising, with value
// v[i], the same bytes; chosen once for a render by mode, depth and the
// render's vector path (only the AVX2 path has a vector output).
using OutputRunFunc = void (*)(unsigned char* row, const SInt32* xs, const float* v, size_t n,
                               const OUTPUT_COLOUR& colour);
OutputRunFunc OutputRun(SInt32 nComposite, bool fWide, CNoiseKernel::EPath path);
