// What the kernel paths share: the per-render tables and the scalar lattice
// step that every path falls back on for points it cannot batch.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "../LatticeInterpolation.h"

// Columns hash through a 256-entry table; the vector windows read up to 8
// entries past any start index, so the column tables repeat their head.
inline constexpr int kNoiseTableWrap = 256;
inline constexpr int kNoiseColumnTableSize = kNoiseTableWrap + 16;

struct alignas(64) NOISE_KERNEL_TABLES {
    // Gradient of the column hash i, i.e. of permutation entry i, with its z
    // already multiplied by the near (ft) and far (ft1) time offsets: the
    // products the lattice forms at every corner are the same every time.
    struct ENTRY {
        float gx, gy, gz0, gz1;
    };
    // Twice over and then the first again: a column below 256 plus a row hash
    // below 256, and the column after it, need no wrap of their own.
    ENTRY aEntry[2 * kNoiseTableWrap + 1];
    // The same columns as separate arrays for the vector paths.
    alignas(64) float afGX[kNoiseColumnTableSize];
    alignas(64) float afGY[kNoiseColumnTableSize];
    alignas(64) float afGZ0[kNoiseColumnTableSize];
    alignas(64) float afGZ1[kNoiseColumnTableSize];
    // Row hash of row iy & 255 in the near and the far time slice: the time
    // hash is fixed for a render, so it is folded into these.
    alignas(64) int32_t anRowHash0[kNoiseTableWrap];
    alignas(64) int32_t anRowHash1[kNoiseTableWrap];
    // The four row hashes of row iy & 255 and of the row after it, a byte
    // each (near row near slice, far row near slice, near row far slice,
    // far row far slice), so that one load finds a point's rows.
    alignas(64) uint32_t auRowQuad[kNoiseTableWrap];

    uint32_t uRepeatX;
    uint32_t uRepeatY;
    int32_t nOctaves;
    float flGain;
    float flWeight;  // the sum of the squared amplitudes, the same for every point
    float flSt;      // time weight
};

// Truncation toward zero with the processor's answer, -2^31, for NaN and for
// values outside the 32-bit range, so that the scalar and the vector paths
// agree on every double.
inline int32_t NoiseTruncate(double d)
{
#if defined(__x86_64__)
    return _mm_cvttsd_si32(_mm_set_sd(d));
#else
    if (d > -2147483649.0 && d < 2147483648.0) {
        return int32_t(d);
    }
    return INT32_MIN;
#endif
}

// The far column of a cell: the next one, or column 0 where the repeat wraps.
// A repeat of 0 needs no test of its own: the next column is only 0 when it
// is 0 anyway.
inline uint32_t NoiseFarIndex(int32_t i0, uint32_t uRepeat)
{
    const uint32_t i1 = uint32_t(i0) + 1u;
    return i1 == uRepeat ? 0u : i1;
}

// What one octave of the lattice needs of a point's y alone: its offsets in
// the cell, the y weight and the four row hashes (near and far row in the
// near and far time slice). A run whose points share one y shares these.
struct NOISE_ROW {
    float fy, fy1, sy;
    uint32_t h00, h01, h10, h11;
};

inline NOISE_ROW NoiseRow(const NOISE_KERNEL_TABLES& t, double y, uint32_t uRepeatY)
{
    const int32_t iy0 = NoiseTruncate(y);
    const uint32_t iy1 = NoiseFarIndex(iy0, uRepeatY);
    NOISE_ROW r;
    r.fy = float(y - double(iy0));
    r.fy1 = r.fy - 1.0f;
    r.sy = NoiseWeight(r.fy);
    r.h00 = uint32_t(t.anRowHash0[uint32_t(iy0) & 255u]);
    r.h01 = uint32_t(t.anRowHash0[iy1 & 255u]);
    r.h10 = uint32_t(t.anRowHash1[uint32_t(iy0) & 255u]);
    r.h11 = uint32_t(t.anRowHash1[iy1 & 255u]);
    return r;
}

// One octave at one point, the lattice's arithmetic in its order with the
// per-render factors looked up instead of formed.
inline float NoiseLatticeScalar(const NOISE_KERNEL_TABLES& t, int32_t ix0, uint32_t ix1, float fx, const NOISE_ROW& r)
{
    const float fx1 = fx - 1.0f;
    const float sx = NoiseWeight(fx);
    const NOISE_KERNEL_TABLES::ENTRY* e = t.aEntry;

    const NOISE_KERNEL_TABLES::ENTRY& a00 = e[(uint32_t(ix0) + r.h00) & 255u];
    const NOISE_KERNEL_TABLES::ENTRY& a10 = e[(ix1 + r.h00) & 255u];
    const NOISE_KERNEL_TABLES::ENTRY& a01 = e[(uint32_t(ix0) + r.h01) & 255u];
    const NOISE_KERNEL_TABLES::ENTRY& a11 = e[(ix1 + r.h01) & 255u];
    const float n0 = NoiseLerp(NoiseLerp(((fx * a00.gx) + (r.fy * a00.gy)) + a00.gz0,
                                         ((fx1 * a10.gx) + (r.fy * a10.gy)) + a10.gz0, sx),
                               NoiseLerp(((fx * a01.gx) + (r.fy1 * a01.gy)) + a01.gz0,
                                         ((fx1 * a11.gx) + (r.fy1 * a11.gy)) + a11.gz0, sx),
                               r.sy);

    const NOISE_KERNEL_TABLES::ENTRY& b00 = e[(uint32_t(ix0) + r.h10) & 255u];
    const NOISE_KERNEL_TABLES::ENTRY& b10 = e[(ix1 + r.h10) & 255u];
    const NOISE_KERNEL_TABLES::ENTRY& b01 = e[(uint32_t(ix0) + r.h11) & 255u];
    const NOISE_KERNEL_TABLES::ENTRY& b11 = e[(ix1 + r.h11) & 255u];
    const float n1 = NoiseLerp(NoiseLerp(((fx * b00.gx) + (r.fy * b00.gy)) + b00.gz1,
                                         ((fx1 * b10.gx) + (r.fy * b10.gy)) + b10.gz1, sx),
                               NoiseLerp(((fx * b01.gx) + (r.fy1 * b01.gy)) + b01.gz1,
                                         ((fx1 * b11.gx) + (r.fy1 * b11.gy)) + b11.gz1, sx),
                               r.sy);
    return NoiseLerp(n0, n1, t.flSt);
}

// A run whose points all have the same y (every unrotated row) shares its
// rows, octave by octave; up to this many octaves are kept.
inline constexpr int kNoiseMaxSharedRowOctaves = 32;

struct NOISE_SHARED_ROWS {
    bool fShared;
    NOISE_ROW aRow[kNoiseMaxSharedRowOctaves];
};

// Fills rows when every y of the run has the same bits.
inline void NoiseShareRows(const NOISE_KERNEL_TABLES& t, const double* pdY, size_t n, NOISE_SHARED_ROWS& rows)
{
    rows.fShared = false;
    if (n == 0 || t.nOctaves > kNoiseMaxSharedRowOctaves) {
        return;
    }
    uint64_t first;
    __builtin_memcpy(&first, pdY, sizeof first);
    for (size_t i = 1; i < n; ++i) {
        uint64_t bits;
        __builtin_memcpy(&bits, pdY + i, sizeof bits);
        if (bits != first) {
            return;
        }
    }
    double y = pdY[0];
    uint32_t repeatY = t.uRepeatY;
    for (int32_t k = 0; k < t.nOctaves; ++k) {
        rows.aRow[k] = NoiseRow(t, y, repeatY);
        repeatY <<= 1;
        y = y + y;
    }
    rows.fShared = true;
}

// The points of a run from whole on, fewer than a vector, padded with
// copies of the last point, which keeps the padding in the cells of its
// neighbours. Nothing is read when the run fills its vectors.
template <size_t kLanes>
struct NOISE_TAIL {
    alignas(32) double x[kLanes];
    alignas(32) double y[kLanes];

    NOISE_TAIL(const double* pdX, const double* pdY, size_t whole, size_t n)
    {
        for (size_t j = 0; whole < n && j < kLanes; ++j) {
            const size_t from = whole + j < n ? whole + j : n - 1;
            x[j] = pdX[from];
            y[j] = pdY[from];
        }
    }
};

// Path entry points, each in its own file so that each is compiled for its
// own instruction set.
void NoiseRunScalar(const NOISE_KERNEL_TABLES& t, const double* pdX, const double* pdY, float* pflOut, size_t n);
void NoiseRunSse2(const NOISE_KERNEL_TABLES& t, const double* pdX, const double* pdY, float* pflOut, size_t n);
void NoiseRunAvx2(const NOISE_KERNEL_TABLES& t, const double* pdX, const double* pdY, float* pflOut, size_t n);
