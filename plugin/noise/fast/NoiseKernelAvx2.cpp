// Eight points per vector, one lane each; every lane does the scalar path's
// operations in the scalar path's order. What the lanes share is the point:
// at all but the finest octaves eight neighbouring pixels fall within a few
// consecutive columns of one or two lattice rows, so their gradients come
// from a handful of plain loads handed to the lanes by a permute instead of
// 24 gathers (gathers are slow on the processors we measured). Points that
// scatter wider load their table entries as they are and transpose them.
#include "NoiseKernelTables.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define FN_AVX2 __attribute__((target("avx2")))
// Every helper is inlined into the few entry points. GCC 12 returns a struct
// holding one __m256 in ymm0 and then ends the function with vzeroupper,
// which clears the upper half of the result; the identity tests caught it.
#define FN_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace {

FN_AVX2_INLINE __m256 Combine(__m128 lo, __m128 hi)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
}

FN_AVX2_INLINE __m256i Combine(__m128i lo, __m128i hi)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Cell index and offset of eight coordinates held as two halves of four.
FN_AVX2_INLINE void Split(__m256d a, __m256d b, __m256i& index, __m256& offset)
{
    const __m128i ia = _mm256_cvttpd_epi32(a);
    const __m128i ib = _mm256_cvttpd_epi32(b);
    index = Combine(ia, ib);
    offset = Combine(_mm256_cvtpd_ps(_mm256_sub_pd(a, _mm256_cvtepi32_pd(ia))),
                     _mm256_cvtpd_ps(_mm256_sub_pd(b, _mm256_cvtepi32_pd(ib))));
}

FN_AVX2_INLINE __m256i FarIndex(__m256i i0, __m256i repeat)
{
    const __m256i i1 = _mm256_add_epi32(i0, _mm256_set1_epi32(1));
    return _mm256_andnot_si256(_mm256_cmpeq_epi32(i1, repeat), i1);
}

FN_AVX2_INLINE __m256 Weight(__m256 f)
{
    return _mm256_mul_ps(_mm256_mul_ps(f, f),
                         _mm256_add_ps(_mm256_mul_ps(f, _mm256_set1_ps(-2.0f)), _mm256_set1_ps(3.0f)));
}

FN_AVX2_INLINE __m256 Lerp(__m256 a, __m256 b, __m256 s)
{
    return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), s));
}

FN_AVX2_INLINE __m256 Corner(__m256 dx, __m256 gx, __m256 dy, __m256 gy, __m256 gzt)
{
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, gx), _mm256_mul_ps(dy, gy)), gzt);
}

FN_AVX2_INLINE __m256i HorizontalMin(__m256i v)
{
    __m256i m = _mm256_min_epi32(v, _mm256_permute2x128_si256(v, v, 1));
    m = _mm256_min_epi32(m, _mm256_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm256_min_epi32(m, _mm256_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
}

FN_AVX2_INLINE bool AllAtMost(__m256i v, int32_t limit)
{
    const __m256i l = _mm256_set1_epi32(limit);
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_max_epu32(v, l), l)) == -1;
}

// The x half of one octave for eight points, and where their columns lie.
struct X8 {
    __m256i ix0, ix1;
    __m256 fx, fx1, sx;
    __m256i lane;    // column minus the leftmost column
    uint32_t first;  // the leftmost column
    __m256 wrap;     // lanes whose far column is column 0
};

// Gradients of the near and far column of one lattice row in one time slice.
struct GRAD8 {
    __m256 gx0, gy0, gz0, gx1, gy1, gz1;
};

// How the points' columns lie, for picking the code that fetches their
// gradients: all in one column, within 4 or 8 consecutive columns, with or
// without a far column that wraps to column 0; kScattered for anything
// wider.
enum EWindow : int { kWindow1, kWindow1Wrap, kWindow4, kWindow4Wrap, kWindow8, kWindow8Wrap, kScattered };

constexpr int WindowWidth(int window)
{
    return window <= kWindow1Wrap ? 1 : window <= kWindow4Wrap ? 4 : 8;
}

constexpr bool WindowWraps(int window)
{
    return window == kWindow1Wrap || window == kWindow4Wrap || window == kWindow8Wrap;
}

// The gradients of columns first .. first + width for every lane: one
// column is a broadcast, four an in-lane permute of a broadcast, eight have
// to cross lanes.
template <int kWidth>
FN_AVX2_INLINE __m256 Take(const float* p, __m256i lane)
{
    if constexpr (kWidth == 1) {
        return _mm256_broadcast_ss(p);
    } else if constexpr (kWidth == 4) {
        // vbroadcastf128 takes any address; p need not be 16-byte aligned.
        return _mm256_permutevar_ps(_mm256_broadcast_ps(reinterpret_cast<const __m128*>(p)), lane);
    } else {
        return _mm256_permutevar8x32_ps(_mm256_loadu_ps(p), lane);
    }
}

template <int kWindow>
FN_AVX2_INLINE GRAD8 Window(const NOISE_KERNEL_TABLES& t, const float* gz, uint32_t rowHash, const X8& x)
{
    constexpr int kWidth = WindowWidth(kWindow);
    const uint32_t s = (x.first + rowHash) & 255u;
    GRAD8 g = {Take<kWidth>(t.afGX + s, x.lane),     Take<kWidth>(t.afGY + s, x.lane),
               Take<kWidth>(gz + s, x.lane),         Take<kWidth>(t.afGX + s + 1, x.lane),
               Take<kWidth>(t.afGY + s + 1, x.lane), Take<kWidth>(gz + s + 1, x.lane)};
    if constexpr (WindowWraps(kWindow)) {
        const uint32_t w = rowHash & 255u;  // column 0 of this row
        g.gx1 = _mm256_blendv_ps(g.gx1, _mm256_broadcast_ss(t.afGX + w), x.wrap);
        g.gy1 = _mm256_blendv_ps(g.gy1, _mm256_broadcast_ss(t.afGY + w), x.wrap);
        g.gz1 = _mm256_blendv_ps(g.gz1, _mm256_broadcast_ss(gz + w), x.wrap);
    }
    return g;
}

FN_AVX2_INLINE GRAD8 Blend(const GRAD8& a, const GRAD8& b, __m256 useB)
{
    return {_mm256_blendv_ps(a.gx0, b.gx0, useB), _mm256_blendv_ps(a.gy0, b.gy0, useB),
            _mm256_blendv_ps(a.gz0, b.gz0, useB), _mm256_blendv_ps(a.gx1, b.gx1, useB),
            _mm256_blendv_ps(a.gy1, b.gy1, useB), _mm256_blendv_ps(a.gz1, b.gz1, useB)};
}

FN_AVX2_INLINE __m256 RowLerp(const GRAD8& g, const X8& x, __m256 dy)
{
    return Lerp(Corner(x.fx, g.gx0, dy, g.gy0, g.gz0), Corner(x.fx1, g.gx1, dy, g.gy1, g.gz1), x.sx);
}

// The y half of one octave for eight points.
struct Y8 {
    __m256 fy, fy1, sy;
};

// The lattice rows the eight points use in one octave: all one row (hash
// holds its four row hashes), rows a and a + 1 (lanes in a + 1 set in
// useB), or more (count 0; iy0 and iy1 are each lane's rows).
struct ROWS8 {
    int count;
    NOISE_ROW hash;
    uint32_t a, farA, farB;
    __m256 useB;
    __m256i iy0, iy1;
};

// The lattice when all eight points lie in one lattice row.
template <int kWindow>
FN_AVX2_INLINE __m256 OneRow(const NOISE_KERNEL_TABLES& t, const X8& x, const Y8& y, const NOISE_ROW& r)
{
    const __m256 n0 = Lerp(RowLerp(Window<kWindow>(t, t.afGZ0, r.h00, x), x, y.fy),
                           RowLerp(Window<kWindow>(t, t.afGZ0, r.h01, x), x, y.fy1), y.sy);
    const __m256 n1 = Lerp(RowLerp(Window<kWindow>(t, t.afGZ1, r.h10, x), x, y.fy),
                           RowLerp(Window<kWindow>(t, t.afGZ1, r.h11, x), x, y.fy1), y.sy);
    return Lerp(n0, n1, _mm256_set1_ps(t.flSt));
}

// One time slice when the points lie in rows a and a + 1; the far row of a
// is usually row a + 1 itself.
template <int kWindow>
FN_AVX2_INLINE __m256 TwoRowSlice(const NOISE_KERNEL_TABLES& t, const int32_t* rowHash, const float* gz, const X8& x,
                                  const Y8& y, const ROWS8& rows)
{
    const uint32_t b = rows.a + 1u;
    const GRAD8 rowA = Window<kWindow>(t, gz, uint32_t(rowHash[rows.a & 255u]), x);
    const GRAD8 rowB = Window<kWindow>(t, gz, uint32_t(rowHash[b & 255u]), x);
    const GRAD8 farA = rows.farA == b ? rowB : Window<kWindow>(t, gz, uint32_t(rowHash[rows.farA & 255u]), x);
    const GRAD8 farB = Window<kWindow>(t, gz, uint32_t(rowHash[rows.farB & 255u]), x);
    return Lerp(RowLerp(Blend(rowA, rowB, rows.useB), x, y.fy), RowLerp(Blend(farA, farB, rows.useB), x, y.fy1),
                y.sy);
}

// Points spread over more than eight columns or two rows: each lane's two
// table entries (x, y and both time-scaled z of a column) are loaded as
// they are and transposed into per-component vectors, four lanes to a
// 128-bit half. Entry offsets are in bytes; unless a far column wraps, the
// far entry is the one after the near entry.
FN_AVX2_INLINE __m256 EntryPair(const char* base, const uint32_t* offset, int j)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(reinterpret_cast<const float*>(base + offset[j]))),
                                _mm_load_ps(reinterpret_cast<const float*>(base + offset[j + 4])), 1);
}

// The entries of eight lanes as gx, gy and the gz of time slice kSlice.
template <int kSlice>
FN_AVX2_INLINE void Transposed(const char* base, const uint32_t* offset, __m256& gx, __m256& gy, __m256& gz)
{
    const __m256 a0 = EntryPair(base, offset, 0);
    const __m256 a1 = EntryPair(base, offset, 1);
    const __m256 a2 = EntryPair(base, offset, 2);
    const __m256 a3 = EntryPair(base, offset, 3);
    const __m256 xy01 = _mm256_unpacklo_ps(a0, a1);
    const __m256 xy23 = _mm256_unpacklo_ps(a2, a3);
    const __m256 zz01 = _mm256_unpackhi_ps(a0, a1);
    const __m256 zz23 = _mm256_unpackhi_ps(a2, a3);
    gx = _mm256_shuffle_ps(xy01, xy23, _MM_SHUFFLE(1, 0, 1, 0));
    gy = _mm256_shuffle_ps(xy01, xy23, _MM_SHUFFLE(3, 2, 3, 2));
    gz = kSlice == 0 ? _mm256_shuffle_ps(zz01, zz23, _MM_SHUFFLE(1, 0, 1, 0))
                     : _mm256_shuffle_ps(zz01, zz23, _MM_SHUFFLE(3, 2, 3, 2));
}

// One lattice row of one time slice.
template <int kSlice, bool kWrap>
FN_AVX2_INLINE __m256 ScatteredRow(const NOISE_KERNEL_TABLES& t, const uint32_t* nearOffset, const uint32_t* farOffset,
                                   const X8& x, __m256 dy)
{
    const char* base = reinterpret_cast<const char*>(t.aEntry);
    __m256 gx0, gy0, gz0, gx1, gy1, gz1;
    Transposed<kSlice>(base, nearOffset, gx0, gy0, gz0);
    if constexpr (kWrap) {
        Transposed<kSlice>(base, farOffset, gx1, gy1, gz1);
    } else {
        Transposed<kSlice>(base + sizeof(NOISE_KERNEL_TABLES::ENTRY), nearOffset, gx1, gy1, gz1);
    }
    return Lerp(Corner(x.fx, gx0, dy, gy0, gz0), Corner(x.fx1, gx1, dy, gy1, gz1), x.sx);
}

// Each lane's hash of its own row.
FN_AVX2_INLINE __m256i RowHashes(const int32_t* table, __m256i row)
{
    alignas(32) int32_t r[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(r), _mm256_and_si256(row, _mm256_set1_epi32(255)));
    return _mm256_setr_epi32(table[r[0]], table[r[1]], table[r[2]], table[r[3]], table[r[4]], table[r[5]],
                             table[r[6]], table[r[7]]);
}

FN_AVX2_INLINE void StoreOffsets(uint32_t* offset, __m256i column, __m256i hash)
{
    const __m256i index = _mm256_and_si256(_mm256_add_epi32(column, hash), _mm256_set1_epi32(255));
    _mm256_store_si256(reinterpret_cast<__m256i*>(offset), _mm256_slli_epi32(index, 4));
}

// Out of line, so that the windowed paths around it stay a small loop.
template <bool kWrap>
FN_AVX2 __attribute__((noinline)) __m256 Scattered(const NOISE_KERNEL_TABLES& t, const X8& x, const Y8& y, __m256i h00,
                                                   __m256i h01, __m256i h10, __m256i h11)
{
    static_assert(sizeof(NOISE_KERNEL_TABLES::ENTRY) == 16);
    const __m256i hashes[4] = {h00, h01, h10, h11};
    alignas(32) uint32_t nearOffset[4][8];
    alignas(32) uint32_t farOffset[kWrap ? 4 : 1][8];
    for (int s = 0; s < 4; ++s) {
        StoreOffsets(nearOffset[s], x.ix0, hashes[s]);
        if constexpr (kWrap) {
            StoreOffsets(farOffset[s], x.ix1, hashes[s]);
        }
    }
    const __m256 n0 = Lerp(ScatteredRow<0, kWrap>(t, nearOffset[0], farOffset[0], x, y.fy),
                           ScatteredRow<0, kWrap>(t, nearOffset[1], farOffset[kWrap ? 1 : 0], x, y.fy1), y.sy);
    const __m256 n1 = Lerp(ScatteredRow<1, kWrap>(t, nearOffset[2], farOffset[kWrap ? 2 : 0], x, y.fy),
                           ScatteredRow<1, kWrap>(t, nearOffset[3], farOffset[kWrap ? 3 : 0], x, y.fy1), y.sy);
    return Lerp(n0, n1, _mm256_set1_ps(t.flSt));
}

FN_AVX2_INLINE __m256 Scattered(const NOISE_KERNEL_TABLES& t, const X8& x, const Y8& y, __m256i h00, __m256i h01,
                                __m256i h10, __m256i h11)
{
    return _mm256_movemask_ps(x.wrap) == 0 ? Scattered<false>(t, x, y, h00, h01, h10, h11)
                                           : Scattered<true>(t, x, y, h00, h01, h10, h11);
}

// The lattice at eight points by how their columns lie; kind supplies the
// windowed code for their rows and the scattered fallback.
template <class KIND>
FN_AVX2_INLINE __m256 ByWindow(int window, const KIND& kind)
{
    switch (window) {
    case kWindow1:
        return kind.template Windowed<kWindow1>();
    case kWindow1Wrap:
        return kind.template Windowed<kWindow1Wrap>();
    case kWindow4:
        return kind.template Windowed<kWindow4>();
    case kWindow4Wrap:
        return kind.template Windowed<kWindow4Wrap>();
    case kWindow8:
        return kind.template Windowed<kWindow8>();
    case kWindow8Wrap:
        return kind.template Windowed<kWindow8Wrap>();
    default:
        return kind.Scattered();
    }
}

// All eight points on one row the whole run shares.
struct SHARED_ROW {
    const NOISE_KERNEL_TABLES& t;
    const X8& x;
    const Y8& y;
    const NOISE_ROW& r;

    template <int kWindow>
    FN_AVX2_INLINE __m256 Windowed() const
    {
        return OneRow<kWindow>(t, x, y, r);
    }
    FN_AVX2_INLINE __m256 Scattered() const
    {
        return ::Scattered(t, x, y, _mm256_set1_epi32(int32_t(r.h00)), _mm256_set1_epi32(int32_t(r.h01)),
                           _mm256_set1_epi32(int32_t(r.h10)), _mm256_set1_epi32(int32_t(r.h11)));
    }
};

// Each point on its own row.
struct OWN_ROWS {
    const NOISE_KERNEL_TABLES& t;
    const X8& x;
    const Y8& y;
    const ROWS8& rows;

    template <int kWindow>
    FN_AVX2_INLINE __m256 Windowed() const
    {
        if (rows.count == 1) {
            return OneRow<kWindow>(t, x, y, rows.hash);
        }
        return Lerp(TwoRowSlice<kWindow>(t, t.anRowHash0, t.afGZ0, x, y, rows),
                    TwoRowSlice<kWindow>(t, t.anRowHash1, t.afGZ1, x, y, rows), _mm256_set1_ps(t.flSt));
    }
    FN_AVX2_INLINE __m256 Scattered() const
    {
        return ::Scattered(t, x, y, RowHashes(t.anRowHash0, rows.iy0), RowHashes(t.anRowHash0, rows.iy1),
                           RowHashes(t.anRowHash1, rows.iy0), RowHashes(t.anRowHash1, rows.iy1));
    }
};

FN_AVX2_INLINE X8 SplitX(__m256d xa, __m256d xb, __m256i repeatX)
{
    X8 x;
    Split(xa, xb, x.ix0, x.fx);
    x.ix1 = FarIndex(x.ix0, repeatX);
    x.fx1 = _mm256_sub_ps(x.fx, _mm256_set1_ps(1.0f));
    x.sx = Weight(x.fx);
    const __m256i first = HorizontalMin(x.ix0);
    x.lane = _mm256_sub_epi32(x.ix0, first);
    x.first = uint32_t(_mm256_cvtsi256_si32(first));
    const __m256i next = _mm256_add_epi32(x.ix0, _mm256_set1_epi32(1));
    x.wrap = _mm256_castsi256_ps(_mm256_xor_si256(_mm256_cmpeq_epi32(x.ix1, next), _mm256_set1_epi32(-1)));
    return x;
}

FN_AVX2_INLINE int WindowOf(const X8& x)
{
    const int spread = AllAtMost(x.lane, 0)   ? kWindow1
                       : AllAtMost(x.lane, 3) ? kWindow4
                       : AllAtMost(x.lane, 7) ? kWindow8
                                              : kScattered;
    return spread == kScattered || _mm256_movemask_ps(x.wrap) == 0 ? spread : spread + 1;
}

// Which rows the lanes of rows.iy0 use, with their hashes.
FN_AVX2_INLINE void DescribeRows(const NOISE_KERNEL_TABLES& t, uint32_t repeatY, __m256i repeatYs, ROWS8& rows)
{
    rows.iy1 = FarIndex(rows.iy0, repeatYs);
    const __m256i first = HorizontalMin(rows.iy0);
    const __m256i row = _mm256_sub_epi32(rows.iy0, first);
    rows.a = uint32_t(_mm256_cvtsi256_si32(first));
    rows.farA = NoiseFarIndex(int32_t(rows.a), repeatY);
    if (AllAtMost(row, 0)) {
        rows.count = 1;
        rows.hash.h00 = uint32_t(t.anRowHash0[rows.a & 255u]);
        rows.hash.h01 = uint32_t(t.anRowHash0[rows.farA & 255u]);
        rows.hash.h10 = uint32_t(t.anRowHash1[rows.a & 255u]);
        rows.hash.h11 = uint32_t(t.anRowHash1[rows.farA & 255u]);
    } else if (AllAtMost(row, 1)) {
        rows.count = 2;
        rows.farB = NoiseFarIndex(int32_t(rows.a + 1u), repeatY);
        rows.useB = _mm256_castsi256_ps(_mm256_cmpeq_epi32(row, _mm256_set1_epi32(1)));
    } else {
        rows.count = 0;
    }
}

template <bool kSharedRows>
FN_AVX2_INLINE void Sum8(const NOISE_KERNEL_TABLES& t, const NOISE_SHARED_ROWS& shared, const double* pdX,
                         const double* pdY, float* pflOut)
{
    __m256d xa = _mm256_loadu_pd(pdX);
    __m256d xb = _mm256_loadu_pd(pdX + 4);
    __m256d ya = _mm256_setzero_pd();
    __m256d yb = _mm256_setzero_pd();
    if constexpr (!kSharedRows) {
        ya = _mm256_loadu_pd(pdY);
        yb = _mm256_loadu_pd(pdY + 4);
    }
    __m256i repeatX = _mm256_set1_epi32(int32_t(t.uRepeatX));
    __m256i repeatYs = _mm256_set1_epi32(int32_t(t.uRepeatY));
    uint32_t repeatY = t.uRepeatY;
    const __m256 gain = _mm256_set1_ps(t.flGain);
    __m256 amplitude = _mm256_set1_ps(1.0f);
    __m256 sum = _mm256_setzero_ps();
    for (int32_t k = 0; k < t.nOctaves; ++k) {
        const X8 x = SplitX(xa, xb, repeatX);
        __m256 n;
        if constexpr (kSharedRows) {
            const NOISE_ROW& r = shared.aRow[k];
            const Y8 y = {_mm256_set1_ps(r.fy), _mm256_set1_ps(r.fy1), _mm256_set1_ps(r.sy)};
            n = ByWindow(WindowOf(x), SHARED_ROW{t, x, y, r});
        } else {
            Y8 y;
            ROWS8 rows;
            Split(ya, yb, rows.iy0, y.fy);
            y.fy1 = _mm256_sub_ps(y.fy, _mm256_set1_ps(1.0f));
            y.sy = Weight(y.fy);
            DescribeRows(t, repeatY, repeatYs, rows);
            n = ByWindow(rows.count == 0 ? kScattered : WindowOf(x), OWN_ROWS{t, x, y, rows});
        }
        sum = _mm256_add_ps(_mm256_mul_ps(n, amplitude), sum);
        amplitude = _mm256_mul_ps(amplitude, gain);
        repeatX = _mm256_slli_epi32(repeatX, 1);
        repeatYs = _mm256_slli_epi32(repeatYs, 1);
        repeatY <<= 1;
        xa = _mm256_add_pd(xa, xa);
        xb = _mm256_add_pd(xb, xb);
        if constexpr (!kSharedRows) {
            ya = _mm256_add_pd(ya, ya);
            yb = _mm256_add_pd(yb, yb);
        }
    }
    _mm256_storeu_ps(pflOut, _mm256_div_ps(sum, _mm256_set1_ps(t.flWeight)));
}

template <bool kSharedRows>
FN_AVX2 void Run(const NOISE_KERNEL_TABLES& t, const NOISE_SHARED_ROWS& rows, const double* pdX, const double* pdY,
                 float* pflOut, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Sum8<kSharedRows>(t, rows, pdX + i, pdY + i, pflOut + i);
    }
    if (i < n) {
        NOISE_TAIL<8> tail(pdX + i, pdY + i, n - i);
        Sum8<kSharedRows>(t, rows, tail.x, tail.y, tail.out);
        tail.Store(pflOut + i);
    }
}

}  // namespace

FN_AVX2 void NoiseRunAvx2(const NOISE_KERNEL_TABLES& t, const double* pdX, const double* pdY, float* pflOut, size_t n)
{
    NOISE_SHARED_ROWS rows;
    NoiseShareRows(t, pdY, n, rows);
    if (rows.fShared) {
        Run<true>(t, rows, pdX, pdY, pflOut, n);
    } else {
        Run<false>(t, rows, pdX, pdY, pflOut, n);
    }
}

#endif
