#include "NoiseKernelTables.h"

void NoiseRunSse2(const NOISE_KERNEL_TABLES& t, const double* pdX, const double* pdY, float* pflOut, size_t n)
{
    NoiseRunScalar(t, pdX, pdY, pflOut, n);  // WIP
}
