// Eight points per vector, one lane each; every lane does the scalar path's
// operations in the scalar path's order. What the lanes share is the point:
// at all but the finest octaves eight neighbouring pixels fall within a few
// consecutive columns of one or two lattice rows, so their gradients come
// from a handful of plain loads handed to the lanes by a permute instead of
// 24 gathers (gathers are slow on the processors we measured). Points that
// scatter wider load their table entries as they are and transpose them.
//
// One octave of one vector is a long chain of dependent operations, longer
// than the processor can look ahead over; so where two neighbouring vectors
// take the same path they are computed together, N = 2, their operations
// interleaved, and each keeps the other's units busy.
#include "NoiseKernelTables.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define FN_AVX2 __attribute__((target("avx2")))
// Every helper is inlined into the few entry points. GCC 12 returns a struct
// holding one __m256 in ymm0 and then ends the function with vzeroupper,
// which clears the upper half of the result; the identity tests caught it.
#define FN_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace {

template <int N>
struct VF {
    __m256 v[N];
};

template <int N>
struct VI {
    __m256i v[N];
};

template <int N>
FN_AVX2_INLINE VF<N> Splat(float f)
{
    VF<N> r;
    for (int j = 0; j < N; ++j) {
        r.v[j] = _mm256_set1_ps(f);
    }
    return r;
}

template <int N>
FN_AVX2_INLINE VF<N> Add(const VF<N>& a, const VF<N>& b)
{
    VF<N> r;
    for (int j = 0; j < N; ++j) {
        r.v[j] = _mm256_add_ps(a.v[j], b.v[j]);
    }
    return r;
}

template <int N>
FN_AVX2_INLINE VF<N> Sub(const VF<N>& a, const VF<N>& b)
{
    VF<N> r;
    for (int j = 0; j < N; ++j) {
        r.v[j] = _mm256_sub_ps(a.v[j], b.v[j]);
    }
    return r;
}

template <int N>
FN_AVX2_INLINE VF<N> Mul(const VF<N>& a, const VF<N>& b)
{
    VF<N> r;
    for (int j = 0; j < N; ++j) {
        r.v[j] = _mm256_mul_ps(a.v[j], b.v[j]);
    }
    return r;
}

template <int N>
FN_AVX2_INLINE VF<N> Weight(const VF<N>& f)
{
    return Mul(Mul(f, f), Add(Mul(f, Splat<N>(-2.0f)), Splat<N>(3.0f)));
}

template <int N>
FN_AVX2_INLINE VF<N> Lerp(const VF<N>& a, const VF<N>& b, const VF<N>& s)
{
    return Add(a, Mul(Sub(b, a), s));
}

template <int N>
FN_AVX2_INLINE VF<N> Corner(const VF<N>& dx, const VF<N>& gx, const VF<N>& dy, const VF<N>& gy, const VF<N>& gzt)
{
    return Add(Add(Mul(dx, gx), Mul(dy, gy)), gzt);
}

// Cell index and offset of eight coordinates held as two halves of four.
FN_AVX2_INLINE void Split(__m256d a, __m256d b, __m256i& index, __m256& offset)
{
    const __m128i ia = _mm256_cvttpd_epi32(a);
    const __m128i ib = _mm256_cvttpd_epi32(b);
    index = _mm256_inserti128_si256(_mm256_castsi128_si256(ia), ib, 1);
    offset = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(_mm256_sub_pd(a, _mm256_cvtepi32_pd(ia)))),
                                  _mm256_cvtpd_ps(_mm256_sub_pd(b, _mm256_cvtepi32_pd(ib))), 1);
}

FN_AVX2_INLINE __m256i FarIndex(__m256i i0, __m256i repeat)
{
    const __m256i i1 = _mm256_add_epi32(i0, _mm256_set1_epi32(1));
    return _mm256_andnot_si256(_mm256_cmpeq_epi32(i1, repeat), i1);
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

// The x half of one octave for N vectors, and where their columns lie.
template <int N>
struct XS {
    VI<N> ix0, ix1;
    VF<N> fx, fx1, sx;
    VI<N> lane;         // column minus the vector's leftmost column
    VF<N> wrap;         // lanes whose far column is column 0
    uint32_t first[N];  // the vector's leftmost column
};

template <int N>
FN_AVX2_INLINE XS<N> SplitX(const __m256d* coord, __m256i repeatX)
{
    XS<N> x;
    for (int j = 0; j < N; ++j) {
        Split(coord[2 * j], coord[2 * j + 1], x.ix0.v[j], x.fx.v[j]);
        x.ix1.v[j] = FarIndex(x.ix0.v[j], repeatX);
    }
    x.fx1 = Sub(x.fx, Splat<N>(1.0f));
    x.sx = Weight(x.fx);
    for (int j = 0; j < N; ++j) {
        const __m256i first = HorizontalMin(x.ix0.v[j]);
        x.lane.v[j] = _mm256_sub_epi32(x.ix0.v[j], first);
        x.first[j] = uint32_t(_mm256_cvtsi256_si32(first));
        const __m256i next = _mm256_add_epi32(x.ix0.v[j], _mm256_set1_epi32(1));
        x.wrap.v[j] =
            _mm256_castsi256_ps(_mm256_xor_si256(_mm256_cmpeq_epi32(x.ix1.v[j], next), _mm256_set1_epi32(-1)));
    }
    return x;
}

// Vector j of a group on its own.
template <int N>
FN_AVX2_INLINE XS<1> Part(const XS<N>& x, int j)
{
    return {{{x.ix0.v[j]}}, {{x.ix1.v[j]}}, {{x.fx.v[j]}}, {{x.fx1.v[j]}}, {{x.sx.v[j]}},
            {{x.lane.v[j]}}, {{x.wrap.v[j]}}, {x.first[j]}};
}

// The y half of one octave for N vectors.
template <int N>
struct YS {
    VF<N> fy, fy1, sy;
};

template <int N>
FN_AVX2_INLINE YS<1> Part(const YS<N>& y, int j)
{
    return {{{y.fy.v[j]}}, {{y.fy1.v[j]}}, {{y.sy.v[j]}}};
}

// How a vector's columns lie, for picking the code that fetches their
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

template <int N>
FN_AVX2_INLINE int WindowOf(const XS<N>& x, int j)
{
    const __m256i lane = x.lane.v[j];
    const int spread = AllAtMost(lane, 0)   ? kWindow1
                       : AllAtMost(lane, 3) ? kWindow4
                       : AllAtMost(lane, 7) ? kWindow8
                                            : kScattered;
    return spread == kScattered || _mm256_movemask_ps(x.wrap.v[j]) == 0 ? spread : spread + 1;
}

// Gradients of the near and far column of one lattice row in one time slice.
template <int N>
struct GRAD {
    VF<N> gx0, gy0, gz0, gx1, gy1, gz1;
};

// The gradients of columns first .. first + width for every lane: one
// column is a broadcast, four an in-lane permute of a broadcast, eight have
// to cross lanes.
template <int kWidth>
FN_AVX2_INLINE __m256 Take(const float* p, __m256i lane)
{
    if constexpr (kWidth == 1) {
        return _mm256_broadcast_ss(p);
    } else if constexpr (kWidth == 4) {
        return _mm256_permutevar_ps(_mm256_broadcast_ps(reinterpret_cast<const __m128*>(p)), lane);
    } else {
        return _mm256_permutevar8x32_ps(_mm256_loadu_ps(p), lane);
    }
}

// rowHash[j]: the row hash of vector j.
template <int kWindow, int N>
FN_AVX2_INLINE GRAD<N> Window(const NOISE_KERNEL_TABLES& t, const float* gz, const uint32_t* rowHash, const XS<N>& x)
{
    constexpr int kWidth = WindowWidth(kWindow);
    GRAD<N> g;
    for (int j = 0; j < N; ++j) {
        const uint32_t s = (x.first[j] + rowHash[j]) & 255u;
        const __m256i lane = x.lane.v[j];
        g.gx0.v[j] = Take<kWidth>(t.afGX + s, lane);
        g.gy0.v[j] = Take<kWidth>(t.afGY + s, lane);
        g.gz0.v[j] = Take<kWidth>(gz + s, lane);
        g.gx1.v[j] = Take<kWidth>(t.afGX + s + 1, lane);
        g.gy1.v[j] = Take<kWidth>(t.afGY + s + 1, lane);
        g.gz1.v[j] = Take<kWidth>(gz + s + 1, lane);
        if constexpr (WindowWraps(kWindow)) {
            const uint32_t w = rowHash[j] & 255u;  // column 0 of this row
            const __m256 wrap = x.wrap.v[j];
            g.gx1.v[j] = _mm256_blendv_ps(g.gx1.v[j], _mm256_broadcast_ss(t.afGX + w), wrap);
            g.gy1.v[j] = _mm256_blendv_ps(g.gy1.v[j], _mm256_broadcast_ss(t.afGY + w), wrap);
            g.gz1.v[j] = _mm256_blendv_ps(g.gz1.v[j], _mm256_broadcast_ss(gz + w), wrap);
        }
    }
    return g;
}

template <int N>
FN_AVX2_INLINE GRAD<N> Blend(const GRAD<N>& a, const GRAD<N>& b, const VF<N>& useB)
{
    GRAD<N> g;
    for (int j = 0; j < N; ++j) {
        const __m256 m = useB.v[j];
        g.gx0.v[j] = _mm256_blendv_ps(a.gx0.v[j], b.gx0.v[j], m);
        g.gy0.v[j] = _mm256_blendv_ps(a.gy0.v[j], b.gy0.v[j], m);
        g.gz0.v[j] = _mm256_blendv_ps(a.gz0.v[j], b.gz0.v[j], m);
        g.gx1.v[j] = _mm256_blendv_ps(a.gx1.v[j], b.gx1.v[j], m);
        g.gy1.v[j] = _mm256_blendv_ps(a.gy1.v[j], b.gy1.v[j], m);
        g.gz1.v[j] = _mm256_blendv_ps(a.gz1.v[j], b.gz1.v[j], m);
    }
    return g;
}

template <int N>
FN_AVX2_INLINE VF<N> RowLerp(const GRAD<N>& g, const XS<N>& x, const VF<N>& dy)
{
    return Lerp(Corner(x.fx, g.gx0, dy, g.gy0, g.gz0), Corner(x.fx1, g.gx1, dy, g.gy1, g.gz1), x.sx);
}

// The rows a vector's points use in one octave: all one row (the four row
// hashes of near and far row in the near and far time slice), rows a and
// a + 1 (lanes in a + 1 set in useB), or more (count 0; iy0 and iy1 are each
// lane's rows).
struct ROWS8 {
    int count;
    uint32_t h00, h01, h10, h11;
    uint32_t a, farA, farB;
    __m256 useB;
    __m256i iy0, iy1;
};

// The lattice when each vector's points lie in one lattice row.
template <int kWindow, int N>
FN_AVX2_INLINE VF<N> OneRow(const NOISE_KERNEL_TABLES& t, const XS<N>& x, const YS<N>& y, const ROWS8* rows)
{
    uint32_t h00[N], h01[N], h10[N], h11[N];
    for (int j = 0; j < N; ++j) {
        h00[j] = rows[j].h00, h01[j] = rows[j].h01, h10[j] = rows[j].h10, h11[j] = rows[j].h11;
    }
    const VF<N> n0 = Lerp(RowLerp(Window<kWindow>(t, t.afGZ0, h00, x), x, y.fy),
                          RowLerp(Window<kWindow>(t, t.afGZ0, h01, x), x, y.fy1), y.sy);
    const VF<N> n1 = Lerp(RowLerp(Window<kWindow>(t, t.afGZ1, h10, x), x, y.fy),
                          RowLerp(Window<kWindow>(t, t.afGZ1, h11, x), x, y.fy1), y.sy);
    return Lerp(n0, n1, Splat<N>(t.flSt));
}

// One time slice when each vector's points lie in its rows a and a + 1; the
// far row of a is usually row a + 1 itself.
template <int kWindow, int N>
FN_AVX2_INLINE VF<N> TwoRowSlice(const NOISE_KERNEL_TABLES& t, const int32_t* rowHash, const float* gz,
                                 const XS<N>& x, const YS<N>& y, const ROWS8* rows)
{
    uint32_t hashA[N], hashB[N], hashFarA[N], hashFarB[N];
    bool farIsB = true;
    VF<N> useB;
    for (int j = 0; j < N; ++j) {
        const uint32_t b = rows[j].a + 1u;
        hashA[j] = uint32_t(rowHash[rows[j].a & 255u]);
        hashB[j] = uint32_t(rowHash[b & 255u]);
        hashFarA[j] = uint32_t(rowHash[rows[j].farA & 255u]);
        hashFarB[j] = uint32_t(rowHash[rows[j].farB & 255u]);
        farIsB = farIsB && rows[j].farA == b;
        useB.v[j] = rows[j].useB;
    }
    const GRAD<N> rowA = Window<kWindow>(t, gz, hashA, x);
    const GRAD<N> rowB = Window<kWindow>(t, gz, hashB, x);
    const GRAD<N> farA = farIsB ? rowB : Window<kWindow>(t, gz, hashFarA, x);
    const GRAD<N> farB = Window<kWindow>(t, gz, hashFarB, x);
    return Lerp(RowLerp(Blend(rowA, rowB, useB), x, y.fy), RowLerp(Blend(farA, farB, useB), x, y.fy1), y.sy);
}

template <int kWindow, int N>
FN_AVX2_INLINE VF<N> Windowed(const NOISE_KERNEL_TABLES& t, const XS<N>& x, const YS<N>& y, const ROWS8* rows)
{
    if (rows[0].count == 1) {
        return OneRow<kWindow>(t, x, y, rows);
    }
    return Lerp(TwoRowSlice<kWindow>(t, t.anRowHash0, t.afGZ0, x, y, rows),
                TwoRowSlice<kWindow>(t, t.anRowHash1, t.afGZ1, x, y, rows), Splat<N>(t.flSt));
}

// Points spread over more than eight columns or two rows: each lane's two
// table entries (x, y and both time-scaled z of a column) are loaded as they
// are and transposed into per-component vectors, four lanes to a 128-bit
// half. Entry offsets are in bytes; unless a far column wraps, the far entry
// is the one after the near entry.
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
FN_AVX2_INLINE VF<1> ScatteredRow(const NOISE_KERNEL_TABLES& t, const uint32_t* nearOffset, const uint32_t* farOffset,
                                  const XS<1>& x, const VF<1>& dy)
{
    const char* base = reinterpret_cast<const char*>(t.aEntry);
    GRAD<1> g;
    Transposed<kSlice>(base, nearOffset, g.gx0.v[0], g.gy0.v[0], g.gz0.v[0]);
    if constexpr (kWrap) {
        Transposed<kSlice>(base, farOffset, g.gx1.v[0], g.gy1.v[0], g.gz1.v[0]);
    } else {
        Transposed<kSlice>(base + sizeof(NOISE_KERNEL_TABLES::ENTRY), nearOffset, g.gx1.v[0], g.gy1.v[0],
                           g.gz1.v[0]);
    }
    return RowLerp(g, x, dy);
}

// Row hashes of each lane's own row.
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

template <bool kWrap>
FN_AVX2 __attribute__((noinline)) __m256 Scattered(const NOISE_KERNEL_TABLES& t, const XS<1>& x, const YS<1>& y,
                                                   __m256i h00, __m256i h01, __m256i h10, __m256i h11)
{
    static_assert(sizeof(NOISE_KERNEL_TABLES::ENTRY) == 16);
    const __m256i hashes[4] = {h00, h01, h10, h11};
    alignas(32) uint32_t nearOffset[4][8];
    alignas(32) uint32_t farOffset[kWrap ? 4 : 1][8];
    for (int s = 0; s < 4; ++s) {
        StoreOffsets(nearOffset[s], x.ix0.v[0], hashes[s]);
        if constexpr (kWrap) {
            StoreOffsets(farOffset[s], x.ix1.v[0], hashes[s]);
        }
    }
    const VF<1> n0 = Lerp(ScatteredRow<0, kWrap>(t, nearOffset[0], farOffset[kWrap ? 0 : 0], x, y.fy),
                          ScatteredRow<0, kWrap>(t, nearOffset[1], farOffset[kWrap ? 1 : 0], x, y.fy1), y.sy);
    const VF<1> n1 = Lerp(ScatteredRow<1, kWrap>(t, nearOffset[2], farOffset[kWrap ? 2 : 0], x, y.fy),
                          ScatteredRow<1, kWrap>(t, nearOffset[3], farOffset[kWrap ? 3 : 0], x, y.fy1), y.sy);
    return Lerp(n0, n1, Splat<1>(t.flSt)).v[0];
}

FN_AVX2_INLINE __m256 Scattered(const NOISE_KERNEL_TABLES& t, const XS<1>& x, const YS<1>& y, const ROWS8& rows)
{
    __m256i h00, h01, h10, h11;
    if (rows.count == 1) {
        h00 = _mm256_set1_epi32(int32_t(rows.h00));
        h01 = _mm256_set1_epi32(int32_t(rows.h01));
        h10 = _mm256_set1_epi32(int32_t(rows.h10));
        h11 = _mm256_set1_epi32(int32_t(rows.h11));
    } else {
        h00 = RowHashes(t.anRowHash0, rows.iy0);
        h01 = RowHashes(t.anRowHash0, rows.iy1);
        h10 = RowHashes(t.anRowHash1, rows.iy0);
        h11 = RowHashes(t.anRowHash1, rows.iy1);
    }
    return _mm256_movemask_ps(x.wrap.v[0]) == 0 ? Scattered<false>(t, x, y, h00, h01, h10, h11)
                                                : Scattered<true>(t, x, y, h00, h01, h10, h11);
}

// The lattice for N vectors that all take the path window.
template <int N>
FN_AVX2_INLINE VF<N> ByWindow(int window, const NOISE_KERNEL_TABLES& t, const XS<N>& x, const YS<N>& y,
                              const ROWS8* rows)
{
    switch (window) {
    case kWindow1:
        return Windowed<kWindow1>(t, x, y, rows);
    case kWindow1Wrap:
        return Windowed<kWindow1Wrap>(t, x, y, rows);
    case kWindow4:
        return Windowed<kWindow4>(t, x, y, rows);
    case kWindow4Wrap:
        return Windowed<kWindow4Wrap>(t, x, y, rows);
    case kWindow8:
        return Windowed<kWindow8>(t, x, y, rows);
    case kWindow8Wrap:
        return Windowed<kWindow8Wrap>(t, x, y, rows);
    default: {
        VF<N> n;
        for (int j = 0; j < N; ++j) {
            n.v[j] = Scattered(t, Part(x, j), Part(y, j), rows[j]);
        }
        return n;
    }
    }
}

// Which rows the lanes of iy0 use, with their hashes.
FN_AVX2_INLINE ROWS8 DescribeRows(const NOISE_KERNEL_TABLES& t, __m256i iy0, uint32_t repeatY, __m256i repeatYs)
{
    ROWS8 rows;
    rows.iy0 = iy0;
    rows.iy1 = FarIndex(iy0, repeatYs);
    const __m256i first = HorizontalMin(iy0);
    const __m256i row = _mm256_sub_epi32(iy0, first);
    rows.a = uint32_t(_mm256_cvtsi256_si32(first));
    rows.farA = NoiseFarIndex(int32_t(rows.a), repeatY);
    if (AllAtMost(row, 0)) {
        rows.count = 1;
        rows.h00 = uint32_t(t.anRowHash0[rows.a & 255u]);
        rows.h01 = uint32_t(t.anRowHash0[rows.farA & 255u]);
        rows.h10 = uint32_t(t.anRowHash1[rows.a & 255u]);
        rows.h11 = uint32_t(t.anRowHash1[rows.farA & 255u]);
    } else if (AllAtMost(row, 1)) {
        rows.count = 2;
        rows.farB = NoiseFarIndex(int32_t(rows.a + 1u), repeatY);
        rows.useB = _mm256_castsi256_ps(_mm256_cmpeq_epi32(row, _mm256_set1_epi32(1)));
    } else {
        rows.count = 0;
    }
    return rows;
}

// The path of vector j, and whether the others of its group share it.
template <int N>
FN_AVX2_INLINE int PathOf(const XS<N>& x, const ROWS8* rows, int j)
{
    return rows[j].count == 0 ? kScattered : WindowOf(x, j);
}

// The octave sum at 8 * N points.
template <int N, bool kSharedRows>
FN_AVX2_INLINE void Sum(const NOISE_KERNEL_TABLES& t, const NOISE_SHARED_ROWS& shared, const double* pdX,
                        const double* pdY, float* pflOut)
{
    __m256d xs[2 * N], ys[2 * N];
    for (int j = 0; j < 2 * N; ++j) {
        xs[j] = _mm256_loadu_pd(pdX + 4 * j);
        ys[j] = kSharedRows ? _mm256_setzero_pd() : _mm256_loadu_pd(pdY + 4 * j);
    }
    // Vectors, not scalars broadcast anew each octave: a broadcast from a
    // register queues for the one lane-crossing unit.
    __m256i repeatX = _mm256_set1_epi32(int32_t(t.uRepeatX));
    __m256i repeatYs = _mm256_set1_epi32(int32_t(t.uRepeatY));
    uint32_t repeatY = t.uRepeatY;
    const VF<N> gain = Splat<N>(t.flGain);
    VF<N> amplitude = Splat<N>(1.0f);
    VF<N> sum = Splat<N>(0.0f);
    for (int32_t k = 0; k < t.nOctaves; ++k) {
        const XS<N> x = SplitX<N>(xs, repeatX);
        YS<N> y;
        ROWS8 rows[N];
        if constexpr (kSharedRows) {
            const NOISE_ROW& r = shared.aRow[k];
            y = {Splat<N>(r.fy), Splat<N>(r.fy1), Splat<N>(r.sy)};
            for (int j = 0; j < N; ++j) {
                rows[j].count = 1;
                rows[j].h00 = r.h00, rows[j].h01 = r.h01, rows[j].h10 = r.h10, rows[j].h11 = r.h11;
            }
        } else {
            for (int j = 0; j < N; ++j) {
                __m256i iy0;
                Split(ys[2 * j], ys[2 * j + 1], iy0, y.fy.v[j]);
                rows[j] = DescribeRows(t, iy0, repeatY, repeatYs);
            }
            y.fy1 = Sub(y.fy, Splat<N>(1.0f));
            y.sy = Weight(y.fy);
        }
        const int path = PathOf(x, rows, 0);
        bool together = true;
        for (int j = 1; j < N; ++j) {
            together = together && PathOf(x, rows, j) == path && rows[j].count == rows[0].count;
        }
        VF<N> n;
        if (together) {
            n = ByWindow(path, t, x, y, rows);
        } else {
            for (int j = 0; j < N; ++j) {
                n.v[j] = ByWindow(PathOf(x, rows, j), t, Part(x, j), Part(y, j), rows + j).v[0];
            }
        }
        sum = Add(Mul(n, amplitude), sum);
        amplitude = Mul(amplitude, gain);
        repeatX = _mm256_slli_epi32(repeatX, 1);
        repeatYs = _mm256_slli_epi32(repeatYs, 1);
        repeatY <<= 1;
        for (int j = 0; j < 2 * N; ++j) {
            xs[j] = _mm256_add_pd(xs[j], xs[j]);
            if constexpr (!kSharedRows) {
                ys[j] = _mm256_add_pd(ys[j], ys[j]);
            }
        }
    }
    for (int j = 0; j < N; ++j) {
        _mm256_storeu_ps(pflOut + 8 * j, _mm256_div_ps(sum.v[j], _mm256_set1_ps(t.flWeight)));
    }
}

template <bool kSharedRows>
FN_AVX2 void Run(const NOISE_KERNEL_TABLES& t, const NOISE_SHARED_ROWS& rows, const double* pdX, const double* pdY,
                 float* pflOut, size_t n)
{
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Sum<2, kSharedRows>(t, rows, pdX + i, pdY + i, pflOut + i);
    }
    for (; i + 8 <= n; i += 8) {
        Sum<1, kSharedRows>(t, rows, pdX + i, pdY + i, pflOut + i);
    }
    if (i < n) {
        NOISE_TAIL<8> tail(pdX + i, pdY + i, n - i);
        Sum<1, kSharedRows>(t, rows, tail.x, tail.y, tail.out);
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
