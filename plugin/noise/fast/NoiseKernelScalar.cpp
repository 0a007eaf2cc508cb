/*
 * Sums octaves of lattice noise point by point, computing each point's row or sharing rows across
 * a run of equal y.
 */
#include "NoiseKernelTables.h"

namespace {

template <bool kSharedRows>
float OctaveSum(const NOISE_KERNEL_TABLES& t, const NOISE_SHARED_ROWS& rows, double x, double y)
{
    float sum = 0.0f;
    float amplitude = 1.0f;
    uint32_t repeatX = t.uRepeatX;
    uint32_t repeatY = t.uRepeatY;
    for (int32_t k = 0; k < t.nOctaves; ++k) {
        const int32_t ix0 = NoiseTruncate(x);
        const float fx = float(x - double(ix0));
        // aRow[k] equals what NoiseRow would return here, because NoiseShareRows doubles y and the
        // repeat in the same steps.
        const float n = NoiseLatticeScalar(t, ix0, NoiseFarIndex(ix0, repeatX), fx,
                                           kSharedRows ? rows.aRow[k] : NoiseRow(t, y, repeatY));
        sum = n * amplitude + sum;
        amplitude = amplitude * t.flGain;
        // The period doubles with the coordinates: a repeat of 4 wraps at column 8 when k is 1.
        repeatX <<= 1;
        repeatY <<= 1;
        x = x + x;
        y = y + y;
    }
    return sum / t.flWeight;
}

}  // namespace

void NoiseRunScalar(const NOISE_KERNEL_TABLES& t, const double* pdX, const double* pdY, float* pflOut, size_t n)
{
    NOISE_SHARED_ROWS rows;
    NoiseShareRows(t, pdY, n, rows);
    // Without fShared, aRow is left unfilled and must not be read.
    if (rows.fShared) {
        for (size_t i = 0; i < n; ++i) {
            pflOut[i] = OctaveSum<true>(t, rows, pdX[i], pdY[i]);
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            pflOut[i] = OctaveSum<false>(t, rows, pdX[i], pdY[i]);
        }
    }
}
