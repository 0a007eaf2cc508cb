/*
 * Sums lattice noise over octaves, scaling the amplitude by flGain each time while the time
 * arguments stay fixed.
 */
#include "CalcNoise.h"

float CalcNoise(double x, double y, SInt32 nRepeatX, SInt32 nRepeatY, SInt32 nOctaves, float flGain,
                const CLatticeNoise& lattice, SInt32 t0, float ft, SInt32 t1, float ft1)
{
    float sum = 0.0f;
    float amplitude = 1.0f;
    float weight = 0.0f;
    for (SInt32 octave = 0; octave < nOctaves; ++octave) {
        const SInt32 ix0 = SInt32(x);
        const float fx = float(x - double(ix0));
        SInt32 ix1 = ix0 + 1;
        // With a repeat of 4, x = 3.5 blends columns 3 and 0, closing the tile.
        if (nRepeatX != 0 && ix1 == nRepeatX)
            ix1 = 0;
        const SInt32 iy0 = SInt32(y);
        const float fy = float(y - double(iy0));
        SInt32 iy1 = iy0 + 1;
        if (nRepeatY != 0 && iy1 == nRepeatY)
            iy1 = 0;

        const float n = lattice.CalcLattice(ix0, ix1, fx, iy0, iy1, fy, t0, t1, ft, ft1);
        sum = n * amplitude + sum;
        weight = amplitude * amplitude + weight;
        amplitude = amplitude * flGain;

        // Doubled along with the point, so x stays below a nonzero period and the equality tests
        // above suffice.
        nRepeatX <<= 1;
        nRepeatY <<= 1;
        x = x + x;
        y = y + y;
    }
    return sum / weight;
}
