// The fractal octave sum for a whole run of plane points at once. Every point
// gets the float the one-point sum gives it, to the bit; the kernel only
// removes repeated work (everything fixed for a render is built once here)
// and spreads the rest over the vector units this processor has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct NOISE_KERNEL_TABLES;

class CNoiseKernel {
public:
    enum EPath : int {
        kPathScalar = 0,
        kPathSse2 = 1,
        kPathAvx2 = 2,
    };

    // The same inputs the one-point sum takes, in the same order: the
    // permutation (256 bytes), the lattice's 256 gradients as x, y, z float
    // triples, the repeats in cells (0 leaves that axis unwrapped), the octave
    // count, the gain and the time lattice position. Uses DefaultPath().
    CNoiseKernel(const unsigned char* pabPerm, const float* pflGradientXYZ, int32_t nRepeatX, int32_t nRepeatY,
                 int32_t nOctaves, float flGain, int32_t t0, float ft, int32_t t1, float ft1);
    // The same on a chosen path; a path this processor lacks falls back to the
    // best one it has, so Path() tells which one runs.
    CNoiseKernel(const unsigned char* pabPerm, const float* pflGradientXYZ, int32_t nRepeatX, int32_t nRepeatY,
                 int32_t nOctaves, float flGain, int32_t t0, float ft, int32_t t1, float ft1, EPath path);
    ~CNoiseKernel();
    CNoiseKernel(const CNoiseKernel&) = delete;
    CNoiseKernel& operator=(const CNoiseKernel&) = delete;

    // pflOut[i] = the octave sum at (pdX[i], pdY[i]) for i < n. Any doubles
    // are accepted; a coordinate whose truncation leaves the 32-bit range
    // takes the integer -2^31, as the processor's own conversion gives it.
    // Neighbouring points should be neighbouring pixels (one image row per
    // call): the vector paths batch points that share lattice cells, and a
    // run whose y values all have the same bits, as in an unrotated row,
    // hashes its lattice rows once.
    void CalcRun(const double* pdX, const double* pdY, float* pflOut, size_t n) const;

    EPath Path() const { return m_path; }

    static bool IsSupported(EPath path);
    // The fastest supported path, unless the environment variable
    // FN_NOISE_PATH names one (scalar, sse2 or avx2); read once per process.
    static EPath DefaultPath();
    static const char* PathName(EPath path);

private:
    using RunFunc = void (*)(const NOISE_KERNEL_TABLES&, const double*, const double*, float*, size_t);

    // Heap, not inline: the tables are about 16 KB, more than a render's stack
    // frame should grow by.
    std::unique_ptr<NOISE_KERNEL_TABLES> m_pTables;
    RunFunc m_pfnRun;
    EPath m_path;
};
