// The noise renderer: the render loop over a host image, the fractal sum and
// the per-pixel output. One is made on the stack for each render.
#pragma once

#include <cstddef>

#include "FractalParam.h"
#include "PIOffscreen.h"
#include "PIProgress.h"
#include "epi/EPI.h"

class CLatticeNoise;

// What the output of a render's pixels shares: the colour (16-bit channels
// already widened for wide images), the opacity and the channel indices.
struct OUTPUT_COLOUR {
    SInt32 R, G, B;
    double o;
    SInt32 ia, ir, ig, ib;
};

class CFractalNoiseFilter {
public:
    virtual ~CFractalNoiseFilter() = default;

    // Checks the image, clips the rectangle (null: the whole image), begins
    // the progress display, polls the abort query and renders. Returns 0,
    // EPIERR_ABORTED or EPIERR_FAILED. The caller ends the progress display.
    SInt32 DoFractalNoise(EPIRECORD* record, PIOffscreen* image, FRACTAL_PARAM& param, tagRECT* rect,
                          PIProgressBar* progress, PIAbort* abort);

    // The pixel loop over a clipped rectangle of the locked image; 0 when the
    // abort query stopped it, non-zero when it finished.
    SInt32 FractalNoiseMain(PIOffscreen* image, FRACTAL_PARAM& param, tagRECT& rect, PIProgressBar* progress,
                            PIAbort* abort);

    // The fractal sum of the octaves at plane point (x, y), wrapped by the
    // caller into [0, repeatX) x [0, repeatY); a repeat of 0 leaves its axis
    // unwrapped. Normalised by the sum of the squared amplitudes.
    static float CalcNoise(double x, double y, SInt32 nRepeatX, SInt32 nRepeatY, SInt32 nOctaves, float flGain,
                           const CLatticeNoise& lattice, SInt32 t0, float ft, SInt32 t1, float ft1);

    // Combines noise value v (0..1) at opacity o (0..1) in the colour (R, G, B)
    // with one pixel in the composite mode. The four indices locate alpha, red,
    // green and blue inside the pixel: bytes for OutputPixel32, 16-bit words
    // for OutputPixel64. An unknown mode leaves the pixel as it is.
    static void OutputPixel32(SInt32 nComposite, unsigned char* pPixel, float v, double o, SInt32 R, SInt32 G,
                              SInt32 B, SInt32 ia, SInt32 ir, SInt32 ig, SInt32 ib);
    static void OutputPixel64(SInt32 nComposite, unsigned char* pPixel, float v, double o, SInt32 R, SInt32 G,
                              SInt32 B, SInt32 ia, SInt32 ir, SInt32 ig, SInt32 ib);

    // OutputPixel32 or 64 on the pixels xs[i] of one row, with value v[i],
    // chosen once for a render by mode and depth.
    using OutputRunFunc = void (*)(unsigned char* row, const SInt32* xs, const float* v, size_t n,
                                   const OUTPUT_COLOUR& colour);
    static OutputRunFunc OutputRun(SInt32 nComposite, bool fWide);
};
