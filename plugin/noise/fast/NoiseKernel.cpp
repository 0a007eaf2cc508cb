/*
 * Builds, once per render, the tables that the octave noise sum reads, and picks the routine that
 * runs over them. The constructor folds the time position into the gradients and row hashes, so a
 * point later needs only its x and y. The path comes from the caller or from DefaultPath, and is
 * checked against the processor before its routine is stored. CalcRun then calls through that
 * pointer with no further choice.
 */
#include "NoiseKernel.h"

#include <cstdlib>
#include <cstring>

#include "NoiseKernelTables.h"

namespace {

CNoiseKernel::EPath PathFromEnvironment(CNoiseKernel::EPath fallback)
{
    const char* name = std::getenv("FN_NOISE_PATH");
    if (name == nullptr) {
        return fallback;
    }
    // The match is exact and case-sensitive; an unknown name counts as none.
    for (CNoiseKernel::EPath path : {CNoiseKernel::kPathScalar, CNoiseKernel::kPathSse2, CNoiseKernel::kPathAvx2}) {
        if (std::strcmp(name, CNoiseKernel::PathName(path)) == 0) {
            return path;
        }
    }
    return fallback;
}

CNoiseKernel::EPath BestSupportedPath()
{
    for (CNoiseKernel::EPath path : {CNoiseKernel::kPathAvx2, CNoiseKernel::kPathSse2}) {
        if (CNoiseKernel::IsSupported(path)) {
            return path;
        }
    }
    return CNoiseKernel::kPathScalar;
}

}  // namespace

bool CNoiseKernel::IsSupported(EPath path)
{
    // Off x86-64 the vector cases are not compiled, so both vector paths reach default and count
    // as unsupported.
    switch (path) {
    case kPathScalar:
        return true;
#if defined(__x86_64__)
    case kPathSse2:
        return true;
    case kPathAvx2:
        return __builtin_cpu_supports("avx2");
#endif
    default:
        return false;
    }
}

CNoiseKernel::EPath CNoiseKernel::DefaultPath()
{
    static const EPath s_path = [] {
        const EPath chosen = PathFromEnvironment(BestSupportedPath());
        return IsSupported(chosen) ? chosen : BestSupportedPath();
    }();
    return s_path;
}

const char* CNoiseKernel::PathName(EPath path)
{
    switch (path) {
    case kPathSse2:
        return "sse2";
    case kPathAvx2:
        return "avx2";
    default:
        return "scalar";
    }
}

CNoiseKernel::CNoiseKernel(const unsigned char* pabPerm, const float* pflGradientXYZ, int32_t nRepeatX,
                           int32_t nRepeatY, int32_t nOctaves, float flGain, int32_t t0, float ft, int32_t t1,
                           float ft1)
    : CNoiseKernel(pabPerm, pflGradientXYZ, nRepeatX, nRepeatY, nOctaves, flGain, t0, ft, t1, ft1, DefaultPath())
{
}

CNoiseKernel::CNoiseKernel(const unsigned char* pabPerm, const float* pflGradientXYZ, int32_t nRepeatX,
                           int32_t nRepeatY, int32_t nOctaves, float flGain, int32_t t0, float ft, int32_t t1,
                           float ft1, EPath path)
    : m_pTables(new NOISE_KERNEL_TABLES)
{
    NOISE_KERNEL_TABLES& t = *m_pTables;
    for (int i = 0; i < kNoiseTableWrap; ++i) {
        const float* g = pflGradientXYZ + 3 * pabPerm[i];
        t.aEntry[i] = {g[0], g[1], ft * g[2], ft1 * g[2]};
    }
    // The second copy lets a lookup add column and row hash without wrapping the sum: each is at
    // most 255, so the near entry is at most 510 and the far one after it 511.
    for (int i = kNoiseTableWrap; i <= 2 * kNoiseTableWrap; ++i) {
        t.aEntry[i] = t.aEntry[i - kNoiseTableWrap];
    }
    for (int i = 0; i < kNoiseColumnTableSize; ++i) {
        const NOISE_KERNEL_TABLES::ENTRY& e = t.aEntry[i % kNoiseTableWrap];
        t.afGX[i] = e.gx;
        t.afGY[i] = e.gy;
        t.afGZ0[i] = e.gz0;
        t.afGZ1[i] = e.gz1;
    }
    // The mask also wraps negative positions: t0 = -1 becomes 255.
    const unsigned ht0 = pabPerm[uint32_t(t0) & 255u];
    const unsigned ht1 = pabPerm[uint32_t(t1) & 255u];
    for (unsigned i = 0; i < 256; ++i) {
        t.anRowHash0[i] = pabPerm[(i + ht0) & 255u];
        t.anRowHash1[i] = pabPerm[(i + ht1) & 255u];
    }
    for (unsigned i = 0; i < 256; ++i) {
        // Row 255 is followed by row 0. The low two bytes hold the near and far row hash of the
        // first time slice, the high two those of the second, so one load fetches all four.
        const unsigned next = (i + 1) & 255u;
        t.auRowQuad[i] = uint32_t(t.anRowHash0[i]) | uint32_t(t.anRowHash0[next]) << 8 |
                         uint32_t(t.anRowHash1[i]) << 16 | uint32_t(t.anRowHash1[next]) << 24;
    }

    t.uRepeatX = uint32_t(nRepeatX);
    t.uRepeatY = uint32_t(nRepeatY);
    t.nOctaves = nOctaves;
    t.flGain = flGain;
    // Every point sums the same amplitudes, so their squares are summed once,
    // in the order the one-point sum adds them.
    float amplitude = 1.0f;
    // With gain 0.5 and three octaves this ends at 1 + 0.25 + 0.0625 = 1.3125.
    float weight = 0.0f;
    for (int32_t k = 0; k < nOctaves; ++k) {
        weight = amplitude * amplitude + weight;
        amplitude = amplitude * flGain;
    }
    t.flWeight = weight;
    t.flSt = NoiseWeight(ft);

    // Settled before m_path is stored, so that Path() and the routine agree.
    if (!IsSupported(path)) {
        path = BestSupportedPath();
    }
    m_path = path;
    switch (path) {
#if defined(__x86_64__)
    case kPathAvx2:
        m_pfnRun = NoiseRunAvx2;
        break;
    case kPathSse2:
        m_pfnRun = NoiseRunSse2;
        break;
#endif
    default:
        m_pfnRun = NoiseRunScalar;
        break;
    }
}

// Defined here because unique_ptr needs the complete table type to delete it, and the header only
// forward-declares that type.
CNoiseKernel::~CNoiseKernel() = default;

void CNoiseKernel::CalcRun(const double* pdX, const double* pdY, float* pflOut, size_t n) const
{
    m_pfnRun(*m_pTables, pdX, pdY, pflOut, n);
}
