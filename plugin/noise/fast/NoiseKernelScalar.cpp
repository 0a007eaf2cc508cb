#include "NoiseKernelTables.h"

namespace {

float OctaveSum(const NOISE_KERNEL_TABLES& t, double x, double y)
{
    float sum = 0.0f;
    float amplitude = 1.0f;
    uint32_t repeatX = t.uRepeatX;
    uint32_t repeatY = t.uRepeatY;
    for (int32_t k = 0; k < t.nOctaves; ++k) {
        const int32_t ix0 = NoiseTruncate(x);
        const float fx = float(x - double(ix0));
        const int32_t iy0 = NoiseTruncate(y);
        const float fy = float(y - double(iy0));
        const float n = NoiseLatticeScalar(t, ix0, NoiseFarIndex(ix0, repeatX), fx, iy0, NoiseFarIndex(iy0, repeatY),
                                           fy);
        sum = n * amplitude + sum;
        amplitude = amplitude * t.flGain;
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
    for (size_t i = 0; i < n; ++i) {
        pflOut[i] = OctaveSum(t, pdX[i], pdY[i]);
    }
}
