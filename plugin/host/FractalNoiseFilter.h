// The render loop as the plug-in's callers reach it, over host objects: the
// checks of the host image, its lock, the progress display and the abort
// query. The drawing itself is RenderNoise, over a plain view of the pixels.
// One is made on the stack for each render.
#pragma once

#include "CalcNoise.h"
#include "Composite.h"
#include "FractalParam.h"
#include "PIOffscreen.h"
#include "PIProgress.h"
#include "epi/EPI.h"

class CLatticeNoise;

class CFractalNoiseFilter {
public:
    virtual ~CFractalNoiseFilter() = default;

    // Checks the image, clips the rectangle (null: the whole image), begins
    // the progress display, polls the abort query and renders. Returns 0,
    // EPIERR_ABORTED or EPIERR_FAILED. The caller ends the progress display.
    SInt32 DoFractalNoise(EPIRECORD* record, PIOffscreen* image, FRACTAL_PARAM& param, tagRECT* rect,
                          PIProgressBar* progress, PIAbort* abort);

    // The pixel loop over a clipped rectangle of the locked image; 0 when the
    // abort query stopped it, non-zero when it finished. Throws when the image
    // has no pixels or a channel index outside the pixel.
    SInt32 FractalNoiseMain(PIOffscreen* image, FRACTAL_PARAM& param, tagRECT& rect, PIProgressBar* progress,
                            PIAbort* abort);

    // The noise code's one-point sum and pixel output under the names the
    // rest of the plug-in uses.
    static float CalcNoise(double x, double y, SInt32 nRepeatX, SInt32 nRepeatY, SInt32 nOctaves, float flGain,
                           const CLatticeNoise& lattice, SInt32 t0, float ft, SInt32 t1, float ft1)
    {
        return ::CalcNoise(x, y, nRepeatX, nRepeatY, nOctaves, flGain, lattice, t0, ft, t1, ft1);
    }
    static void OutputPixel32(SInt32 nComposite, unsigned char* pPixel, float v, double o, SInt32 R, SInt32 G,
                              SInt32 B, SInt32 ia, SInt32 ir, SInt32 ig, SInt32 ib)
    {
        ::OutputPixel32(nComposite, pPixel, v, o, R, G, B, ia, ir, ig, ib);
    }
    static void OutputPixel64(SInt32 nComposite, unsigned char* pPixel, float v, double o, SInt32 R, SInt32 G,
                              SInt32 B, SInt32 ia, SInt32 ir, SInt32 ig, SInt32 ib)
    {
        ::OutputPixel64(nComposite, pPixel, v, o, R, G, B, ia, ir, ig, ib);
    }
};
