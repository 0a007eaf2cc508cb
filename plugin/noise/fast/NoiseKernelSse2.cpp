// Four points per vector, one lane each, with the scalar path's operations
// in the scalar path's order. SSE2 has no permute with a per-lane index, so
// unless all four points share a cell, each lane's table entries (x, y and
// both time-scaled z of a column) are loaded as they are and transposed into
// per-component vectors; what is saved over the scalar path is the
// arithmetic, four lanes at a time.
#include "NoiseKernelTables.h"

#if defined(__x86_64__)

#include <emmintrin.h>

namespace {

// Cell index and offset of four coordinates held as two halves of two.
inline void Split(__m128d a, __m128d b, __m128i& index, __m128& offset)
{
    const __m128i ia = _mm_cvttpd_epi32(a);
    const __m128i ib = _mm_cvttpd_epi32(b);
    index = _mm_unpacklo_epi64(ia, ib);
    offset = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(a, _mm_cvtepi32_pd(ia))),
                           _mm_cvtpd_ps(_mm_sub_pd(b, _mm_cvtepi32_pd(ib))));
}

inline __m128i FarIndex(__m128i i0, __m128i repeat)
{
    const __m128i i1 = _mm_add_epi32(i0, _mm_set1_epi32(1));
    return _mm_andnot_si128(_mm_cmpeq_epi32(i1, repeat), i1);
}

inline __m128 Weight(__m128 f)
{
    return _mm_mul_ps(_mm_mul_ps(f, f), _mm_add_ps(_mm_mul_ps(f, _mm_set1_ps(-2.0f)), _mm_set1_ps(3.0f)));
}

inline __m128 Lerp(__m128 a, __m128 b, __m128 s)
{
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), s));
}

inline __m128 Corner(__m128 dx, __m128 gx, __m128 dy, __m128 gy, __m128 gzt)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, gx), _mm_mul_ps(dy, gy)), gzt);
}

struct X4 {
    __m128i ix0, ix1;
    __m128 fx, fx1, sx;
};

struct Y4 {
    __m128 fy, fy1, sy;
};

// The entries of four lanes as gx, gy and the gz of time slice kSlice;
// offsets are in bytes.
template <int kSlice>
inline void Transposed(const char* base, const uint32_t* offset, __m128& gx, __m128& gy, __m128& gz)
{
    const __m128 a0 = _mm_load_ps(reinterpret_cast<const float*>(base + offset[0]));
    const __m128 a1 = _mm_load_ps(reinterpret_cast<const float*>(base + offset[1]));
    const __m128 a2 = _mm_load_ps(reinterpret_cast<const float*>(base + offset[2]));
    const __m128 a3 = _mm_load_ps(reinterpret_cast<const float*>(base + offset[3]));
    const __m128 xy01 = _mm_unpacklo_ps(a0, a1);
    const __m128 xy23 = _mm_unpacklo_ps(a2, a3);
    const __m128 zz01 = _mm_unpackhi_ps(a0, a1);
    const __m128 zz23 = _mm_unpackhi_ps(a2, a3);
    gx = _mm_movelh_ps(xy01, xy23);
    gy = _mm_movehl_ps(xy23, xy01);
    gz = kSlice == 0 ? _mm_movelh_ps(zz01, zz23) : _mm_movehl_ps(zz23, zz01);
}

// One lattice row of one time slice; unless a far column wraps, the far
// entry is the one after the near entry.
template <int kSlice, bool kWrap>
inline __m128 Row(const NOISE_KERNEL_TABLES& t, const uint32_t* nearOffset, const uint32_t* farOffset, const X4& x,
                  __m128 dy)
{
    const char* base = reinterpret_cast<const char*>(t.aEntry);
    __m128 gx0, gy0, gz0, gx1, gy1, gz1;
    Transposed<kSlice>(base, nearOffset, gx0, gy0, gz0);
    if constexpr (kWrap) {
        Transposed<kSlice>(base, farOffset, gx1, gy1, gz1);
    } else {
        Transposed<kSlice>(base + sizeof(NOISE_KERNEL_TABLES::ENTRY), nearOffset, gx1, gy1, gz1);
    }
    return Lerp(Corner(x.fx, gx0, dy, gy0, gz0), Corner(x.fx1, gx1, dy, gy1, gz1), x.sx);
}

inline void StoreOffsets(uint32_t* offset, __m128i column, __m128i hash)
{
    const __m128i index = _mm_and_si128(_mm_add_epi32(column, hash), _mm_set1_epi32(255));
    _mm_store_si128(reinterpret_cast<__m128i*>(offset), _mm_slli_epi32(index, 4));
}

// hashes: the row hashes h00, h01, h10, h11 of every lane.
template <bool kWrap>
inline __m128 Lattice(const NOISE_KERNEL_TABLES& t, const X4& x, const Y4& y, const __m128i* hashes)
{
    static_assert(sizeof(NOISE_KERNEL_TABLES::ENTRY) == 16);
    alignas(16) uint32_t nearOffset[4][4];
    alignas(16) uint32_t farOffset[kWrap ? 4 : 1][4];
    for (int s = 0; s < 4; ++s) {
        StoreOffsets(nearOffset[s], x.ix0, hashes[s]);
        if constexpr (kWrap) {
            StoreOffsets(farOffset[s], x.ix1, hashes[s]);
        }
    }
    const __m128 n0 = Lerp(Row<0, kWrap>(t, nearOffset[0], farOffset[0], x, y.fy),
                           Row<0, kWrap>(t, nearOffset[1], farOffset[kWrap ? 1 : 0], x, y.fy1), y.sy);
    const __m128 n1 = Lerp(Row<1, kWrap>(t, nearOffset[2], farOffset[kWrap ? 2 : 0], x, y.fy),
                           Row<1, kWrap>(t, nearOffset[3], farOffset[kWrap ? 3 : 0], x, y.fy1), y.sy);
    return Lerp(n0, n1, _mm_set1_ps(t.flSt));
}

// All four points in one cell: every corner is one table entry for all
// lanes, spread by shuffles instead of transposed.
template <int kSlice>
inline __m128 UniformRow(const NOISE_KERNEL_TABLES& t, uint32_t column0, uint32_t column1, uint32_t rowHash,
                         const X4& x, __m128 dy)
{
    const __m128 e0 = _mm_load_ps(&t.aEntry[(column0 + rowHash) & 255u].gx);
    const __m128 e1 = _mm_load_ps(&t.aEntry[(column1 + rowHash) & 255u].gx);
    constexpr int kZ = kSlice == 0 ? _MM_SHUFFLE(2, 2, 2, 2) : _MM_SHUFFLE(3, 3, 3, 3);
    const __m128 c0 = Corner(x.fx, _mm_shuffle_ps(e0, e0, _MM_SHUFFLE(0, 0, 0, 0)), dy,
                             _mm_shuffle_ps(e0, e0, _MM_SHUFFLE(1, 1, 1, 1)), _mm_shuffle_ps(e0, e0, kZ));
    const __m128 c1 = Corner(x.fx1, _mm_shuffle_ps(e1, e1, _MM_SHUFFLE(0, 0, 0, 0)), dy,
                             _mm_shuffle_ps(e1, e1, _MM_SHUFFLE(1, 1, 1, 1)), _mm_shuffle_ps(e1, e1, kZ));
    return Lerp(c0, c1, x.sx);
}

// hashes: h00, h01, h10, h11, the same for every lane.
inline __m128 UniformLattice(const NOISE_KERNEL_TABLES& t, const X4& x, const Y4& y, const uint32_t* hashes)
{
    const uint32_t column0 = uint32_t(_mm_cvtsi128_si32(x.ix0));
    const uint32_t column1 = uint32_t(_mm_cvtsi128_si32(x.ix1));
    const __m128 n0 = Lerp(UniformRow<0>(t, column0, column1, hashes[0], x, y.fy),
                           UniformRow<0>(t, column0, column1, hashes[1], x, y.fy1), y.sy);
    const __m128 n1 = Lerp(UniformRow<1>(t, column0, column1, hashes[2], x, y.fy),
                           UniformRow<1>(t, column0, column1, hashes[3], x, y.fy1), y.sy);
    return Lerp(n0, n1, _mm_set1_ps(t.flSt));
}

inline bool AllLanesEqual(__m128i v)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_shuffle_epi32(v, 0))) == 0xFFFF;
}

// Each lane's four row hashes, from one table load per lane; lanes whose
// far row wraps to row 0 take row 0's hashes instead of the next row's.
inline void RowHashes(const NOISE_KERNEL_TABLES& t, __m128i iy0, __m128i iy1, __m128i* hashes)
{
    alignas(16) int32_t r[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(r), _mm_and_si128(iy0, _mm_set1_epi32(255)));
    const uint32_t* q = t.auRowQuad;
    const __m128i quad = _mm_setr_epi32(int32_t(q[r[0]]), int32_t(q[r[1]]), int32_t(q[r[2]]), int32_t(q[r[3]]));
    const __m128i byte = _mm_set1_epi32(255);
    hashes[0] = _mm_and_si128(quad, byte);
    hashes[1] = _mm_and_si128(_mm_srli_epi32(quad, 8), byte);
    hashes[2] = _mm_and_si128(_mm_srli_epi32(quad, 16), byte);
    hashes[3] = _mm_srli_epi32(quad, 24);
    const __m128i kept = _mm_cmpeq_epi32(iy1, _mm_add_epi32(iy0, _mm_set1_epi32(1)));
    if (_mm_movemask_epi8(kept) != 0xFFFF) {
        const __m128i row0Near = _mm_set1_epi32(t.anRowHash0[0]), row0Far = _mm_set1_epi32(t.anRowHash1[0]);
        hashes[1] = _mm_or_si128(_mm_and_si128(kept, hashes[1]), _mm_andnot_si128(kept, row0Near));
        hashes[3] = _mm_or_si128(_mm_and_si128(kept, hashes[3]), _mm_andnot_si128(kept, row0Far));
    }
}

// The lattice at four points in octave k of a point's scalar state: x and y
// already scaled by 2^k, the repeats shifted by k.
template <bool kSharedRows>
inline __m128 Lattice4(const NOISE_KERNEL_TABLES& t, const NOISE_SHARED_ROWS& shared, int32_t k, __m128d scale,
                       uint32_t repeatX, uint32_t repeatY, const double* pdX, const double* pdY)
{
    X4 x;
    Split(_mm_mul_pd(_mm_loadu_pd(pdX), scale), _mm_mul_pd(_mm_loadu_pd(pdX + 2), scale), x.ix0, x.fx);
    x.ix1 = FarIndex(x.ix0, _mm_set1_epi32(int32_t(repeatX)));
    x.fx1 = _mm_sub_ps(x.fx, _mm_set1_ps(1.0f));
    x.sx = Weight(x.fx);
    Y4 y;
    __m128i hashes[4];
    uint32_t rowHashes[4];
    bool oneRow = true;
    if constexpr (kSharedRows) {
        const NOISE_ROW& r = shared.aRow[k];
        y = {_mm_set1_ps(r.fy), _mm_set1_ps(r.fy1), _mm_set1_ps(r.sy)};
        rowHashes[0] = r.h00, rowHashes[1] = r.h01, rowHashes[2] = r.h10, rowHashes[3] = r.h11;
    } else {
        __m128i iy0;
        Split(_mm_mul_pd(_mm_loadu_pd(pdY), scale), _mm_mul_pd(_mm_loadu_pd(pdY + 2), scale), iy0, y.fy);
        const __m128i iy1 = FarIndex(iy0, _mm_set1_epi32(int32_t(repeatY)));
        y.fy1 = _mm_sub_ps(y.fy, _mm_set1_ps(1.0f));
        y.sy = Weight(y.fy);
        RowHashes(t, iy0, iy1, hashes);
        oneRow = AllLanesEqual(iy0);
        for (int s = 0; s < 4; ++s) {
            rowHashes[s] = uint32_t(_mm_cvtsi128_si32(hashes[s]));
        }
    }
    if (oneRow && AllLanesEqual(x.ix0)) {
        return UniformLattice(t, x, y, rowHashes);
    }
    if constexpr (kSharedRows) {
        for (int s = 0; s < 4; ++s) {
            hashes[s] = _mm_set1_epi32(int32_t(rowHashes[s]));
        }
    }
    const __m128i next = _mm_add_epi32(x.ix0, _mm_set1_epi32(1));
    const bool wraps = _mm_movemask_epi8(_mm_cmpeq_epi32(x.ix1, next)) != 0xFFFF;
    return wraps ? Lattice<true>(t, x, y, hashes) : Lattice<false>(t, x, y, hashes);
}

inline void Accumulate(float* pflSum, __m128 n, __m128 amplitude)
{
    _mm_store_ps(pflSum, _mm_add_ps(_mm_mul_ps(n, amplitude), _mm_load_ps(pflSum)));
}

// Octave by octave over a block of points, as the AVX2 path does it.
inline constexpr size_t kBlockPoints = 256;

template <bool kSharedRows>
void Block(const NOISE_KERNEL_TABLES& t, const NOISE_SHARED_ROWS& shared, const double* pdX, const double* pdY,
           float* pflOut, size_t n)
{
    alignas(16) float sum[kBlockPoints];
    const size_t whole = n & ~size_t(3);
    for (size_t i = 0; i < n; i += 4) {
        _mm_store_ps(sum + i, _mm_setzero_ps());
    }
    const NOISE_TAIL<4> tail(pdX, pdY, whole, n);
    __m128d scale = _mm_set1_pd(1.0);
    uint32_t repeatX = t.uRepeatX;
    uint32_t repeatY = t.uRepeatY;
    float amplitude = 1.0f;
    for (int32_t k = 0; k < t.nOctaves; ++k) {
        const __m128 a = _mm_set1_ps(amplitude);
        for (size_t i = 0; i < whole; i += 4) {
            Accumulate(sum + i, Lattice4<kSharedRows>(t, shared, k, scale, repeatX, repeatY, pdX + i, pdY + i), a);
        }
        if (whole < n) {
            Accumulate(sum + whole, Lattice4<kSharedRows>(t, shared, k, scale, repeatX, repeatY, tail.x, tail.y), a);
        }
        amplitude = amplitude * t.flGain;
        scale = _mm_add_pd(scale, scale);
        repeatX <<= 1;
        repeatY <<= 1;
    }
    const __m128 weight = _mm_set1_ps(t.flWeight);
    for (size_t i = 0; i < whole; i += 4) {
        _mm_storeu_ps(pflOut + i, _mm_div_ps(_mm_load_ps(sum + i), weight));
    }
    for (size_t i = whole; i < n; ++i) {
        pflOut[i] = sum[i] / t.flWeight;
    }
}

template <bool kSharedRows>
void Run(const NOISE_KERNEL_TABLES& t, const NOISE_SHARED_ROWS& rows, const double* pdX, const double* pdY,
         float* pflOut, size_t n)
{
    for (size_t i = 0; i < n; i += kBlockPoints) {
        Block<kSharedRows>(t, rows, pdX + i, pdY + i, pflOut + i, n - i < kBlockPoints ? n - i : kBlockPoints);
    }
}

}  // namespace

void NoiseRunSse2(const NOISE_KERNEL_TABLES& t, const double* pdX, const double* pdY, float* pflOut, size_t n)
{
    // Octave k scales by 2^k, which is finite up to k = 1023.
    if (t.nOctaves > 1024) {
        NoiseRunScalar(t, pdX, pdY, pflOut, n);
        return;
    }
    NOISE_SHARED_ROWS rows;
    NoiseShareRows(t, pdY, n, rows);
    if (rows.fShared) {
        Run<true>(t, rows, pdX, pdY, pflOut, n);
    } else {
        Run<false>(t, rows, pdX, pdY, pflOut, n);
    }
}

#else

void NoiseRunSse2(const NOISE_KERNEL_TABLES& t, const double* pdX, const double* pdY, float* pflOut, size_t n)
{
    NoiseRunScalar(t, pdX, pdY, pflOut, n);
}

#endif
