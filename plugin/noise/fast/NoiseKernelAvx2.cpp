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
FN_AVX2_INLINE __m256 ScatteredRow(const char* base, const uint32_t* nearOffset, const uint32_t* farOffset,
                                   const X8& x, __m256 dy)
{
    __m256 gx0, gy0, gz0, gx1, gy1, gz1;
    Transposed<kSlice>(base, nearOffset, gx0, gy0, gz0);
    if constexpr (kWrap) {
        Transposed<kSlice>(base, farOffset, gx1, gy1, gz1);
    } else {
        Transposed<kSlice>(base + sizeof(NOISE_KERNEL_TABLES::ENTRY), nearOffset, gx1, gy1, gz1);
    }
    return Lerp(Corner(x.fx, gx0, dy, gy0, gz0), Corner(x.fx1, gx1, dy, gy1, gz1), x.sx);
}

// Makes the compiler store the array before this point and load it again
// after it.
template <class ARRAY>
FN_AVX2_INLINE void KeepInMemory(ARRAY& a)
{
    __asm__("" : "+m"(a));
}

// Each lane's four row hashes packed as auRowQuad packs them, from one
// table load per lane, and the lanes whose far row wraps to row 0.
FN_AVX2_INLINE __m256i RowQuads(const NOISE_KERNEL_TABLES& t, const ROWS8& rows, __m256i& wrapped)
{
    alignas(32) int32_t r[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(r), _mm256_and_si256(rows.iy0, _mm256_set1_epi32(255)));
    KeepInMemory(r);
    const uint32_t* q = t.auRowQuad;
    wrapped = _mm256_xor_si256(_mm256_cmpeq_epi32(rows.iy1, _mm256_add_epi32(rows.iy0, _mm256_set1_epi32(1))),
                               _mm256_set1_epi32(-1));
    return _mm256_setr_epi32(int32_t(q[r[0]]), int32_t(q[r[1]]), int32_t(q[r[2]]), int32_t(q[r[3]]),
                             int32_t(q[r[4]]), int32_t(q[r[5]]), int32_t(q[r[6]]), int32_t(q[r[7]]));
}

// Byte kByte of every lane's quad times 2^kShift, with the row-0 hash where
// the far row wraps.
template <int kByte, int kShift>
FN_AVX2_INLINE __m256i QuadByte(__m256i quad, __m256i wrapped, int32_t row0)
{
    constexpr int kRight = 8 * kByte - kShift;
    const __m256i shifted = kRight >= 0 ? _mm256_srli_epi32(quad, kRight) : _mm256_slli_epi32(quad, -kRight);
    const __m256i h = _mm256_and_si256(shifted, _mm256_set1_epi32(255 << kShift));
    if constexpr (kByte == 1 || kByte == 3) {
        if (_mm256_movemask_epi8(wrapped) != 0) {
            return _mm256_blendv_epi8(h, _mm256_set1_epi32(row0 << kShift), wrapped);
        }
    }
    return h;
}

// Each lane's four row hashes; lanes whose far row wraps to row 0 take row
// 0's hashes instead of the next row's.
FN_AVX2_INLINE void RowHashes(const NOISE_KERNEL_TABLES& t, const ROWS8& rows, __m256i& h00, __m256i& h01,
                              __m256i& h10, __m256i& h11)
{
    __m256i wrapped;
    const __m256i quad = RowQuads(t, rows, wrapped);
    h00 = QuadByte<0, 0>(quad, wrapped, 0);
    h01 = QuadByte<1, 0>(quad, wrapped, t.anRowHash0[0]);
    h10 = QuadByte<2, 0>(quad, wrapped, 0);
    h11 = QuadByte<3, 0>(quad, wrapped, t.anRowHash1[0]);
}

FN_AVX2_INLINE void StoreOffsets(uint32_t* offset, __m256i column, __m256i hash)
{
    const __m256i index = _mm256_and_si256(_mm256_add_epi32(column, hash), _mm256_set1_epi32(255));
    _mm256_store_si256(reinterpret_cast<__m256i*>(offset), _mm256_slli_epi32(index, 4));
}

// Points on one shared row where no far column wraps: the four rows differ
// only in where their entries start, so one column offset per lane serves
// all of them.
FN_AVX2_INLINE __m256 ScatteredOnRow(const NOISE_KERNEL_TABLES& t, const X8& x, const Y8& y, const NOISE_ROW& r)
{
    alignas(32) uint32_t column[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(column),
                       _mm256_slli_epi32(_mm256_and_si256(x.ix0, _mm256_set1_epi32(255)), 4));
    KeepInMemory(column);
    const NOISE_KERNEL_TABLES::ENTRY* e = t.aEntry;
    const __m256 n0 = Lerp(ScatteredRow<0, false>(reinterpret_cast<const char*>(e + r.h00), column, column, x, y.fy),
                           ScatteredRow<0, false>(reinterpret_cast<const char*>(e + r.h01), column, column, x, y.fy1),
                           y.sy);
    const __m256 n1 = Lerp(ScatteredRow<1, false>(reinterpret_cast<const char*>(e + r.h10), column, column, x, y.fy),
                           ScatteredRow<1, false>(reinterpret_cast<const char*>(e + r.h11), column, column, x, y.fy1),
                           y.sy);
    return Lerp(n0, n1, _mm256_set1_ps(t.flSt));
}

// Points on rows of their own where no far column wraps: an entry lies at
// the lane's column plus its row's hash in the doubled table, with no wrap
// of its own.
FN_AVX2_INLINE __m256 ScatteredOnOwnRows(const NOISE_KERNEL_TABLES& t, const X8& x, const Y8& y, const ROWS8& rows)
{
    __m256i wrapped;
    const __m256i quad = RowQuads(t, rows, wrapped);
    const __m256i column = _mm256_slli_epi32(_mm256_and_si256(x.ix0, _mm256_set1_epi32(255)), 4);
    const __m256i hash[4] = {QuadByte<0, 4>(quad, wrapped, 0), QuadByte<1, 4>(quad, wrapped, t.anRowHash0[0]),
                             QuadByte<2, 4>(quad, wrapped, 0), QuadByte<3, 4>(quad, wrapped, t.anRowHash1[0])};
    alignas(32) uint32_t offset[4][8];
    for (int s = 0; s < 4; ++s) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(offset[s]), _mm256_add_epi32(column, hash[s]));
    }
    KeepInMemory(offset);
    const char* base = reinterpret_cast<const char*>(t.aEntry);
    const __m256 n0 = Lerp(ScatteredRow<0, false>(base, offset[0], offset[0], x, y.fy),
                           ScatteredRow<0, false>(base, offset[1], offset[1], x, y.fy1), y.sy);
    const __m256 n1 = Lerp(ScatteredRow<1, false>(base, offset[2], offset[2], x, y.fy),
                           ScatteredRow<1, false>(base, offset[3], offset[3], x, y.fy1), y.sy);
    return Lerp(n0, n1, _mm256_set1_ps(t.flSt));
}

template <bool kWrap>
FN_AVX2_INLINE __m256 Scattered(const NOISE_KERNEL_TABLES& t, const X8& x, const Y8& y, __m256i h00, __m256i h01,
                                __m256i h10, __m256i h11)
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
    // Read back through memory: left alone, GCC extracts the 32 offsets from
    // the vectors one by one, two vector operations each, where a store and
    // plain loads use the load ports.
    KeepInMemory(nearOffset);
    KeepInMemory(farOffset);
    const char* base = reinterpret_cast<const char*>(t.aEntry);
    const __m256 n0 = Lerp(ScatteredRow<0, kWrap>(base, nearOffset[0], farOffset[0], x, y.fy),
                           ScatteredRow<0, kWrap>(base, nearOffset[1], farOffset[kWrap ? 1 : 0], x, y.fy1), y.sy);
    const __m256 n1 = Lerp(ScatteredRow<1, kWrap>(base, nearOffset[2], farOffset[kWrap ? 2 : 0], x, y.fy),
                           ScatteredRow<1, kWrap>(base, nearOffset[3], farOffset[kWrap ? 3 : 0], x, y.fy1), y.sy);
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
        if (_mm256_movemask_ps(x.wrap) == 0) {
            return ScatteredOnRow(t, x, y, r);
        }
        return ::Scattered<true>(t, x, y, _mm256_set1_epi32(int32_t(r.h00)), _mm256_set1_epi32(int32_t(r.h01)),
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
        if (_mm256_movemask_ps(x.wrap) == 0) {
            return ScatteredOnOwnRows(t, x, y, rows);
        }
        __m256i h00, h01, h10, h11;
        RowHashes(t, rows, h00, h01, h10, h11);
        return ::Scattered<true>(t, x, y, h00, h01, h10, h11);
    }
};

FN_AVX2_INLINE X8 SplitX(__m256d xa, __m256d xb, __m256i repeatX)
{
    X8 x;
    Split(xa, xb, x.ix0, x.fx);
    // With no repeat, a next column of 0 counts as a wrap to column 0,
    // which it is anyway.
    const __m256i next = _mm256_add_epi32(x.ix0, _mm256_set1_epi32(1));
    const __m256i wraps = _mm256_cmpeq_epi32(next, repeatX);
    x.ix1 = _mm256_andnot_si256(wraps, next);
    x.wrap = _mm256_castsi256_ps(wraps);
    x.fx1 = _mm256_sub_ps(x.fx, _mm256_set1_ps(1.0f));
    x.sx = Weight(x.fx);
    const __m256i first = HorizontalMin(x.ix0);
    x.lane = _mm256_sub_epi32(x.ix0, first);
    x.first = uint32_t(_mm256_cvtsi256_si32(first));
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

// The last lattice row that held all eight points of a group, in every
// lane, with its hashes: along a rotated row the next groups mostly lie in
// it too. Valid for one octave.
struct LAST_ROW {
    bool fSeen;
    __m256i row;
    NOISE_ROW hash;
};

// Which rows the lanes of rows.iy0 use, with their hashes.
FN_AVX2_INLINE void DescribeRows(const NOISE_KERNEL_TABLES& t, uint32_t repeatY, __m256i repeatYs, ROWS8& rows,
                                 LAST_ROW& last)
{
    rows.iy1 = FarIndex(rows.iy0, repeatYs);
    if (last.fSeen && _mm256_movemask_epi8(_mm256_cmpeq_epi32(rows.iy0, last.row)) == -1) {
        rows.count = 1;
        rows.hash = last.hash;
        return;
    }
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
        last = {true, first, rows.hash};
    } else if (AllAtMost(row, 1)) {
        rows.count = 2;
        rows.farB = NoiseFarIndex(int32_t(rows.a + 1u), repeatY);
        rows.useB = _mm256_castsi256_ps(_mm256_cmpeq_epi32(row, _mm256_set1_epi32(1)));
    } else {
        rows.count = 0;
    }
}

// One octave of the scalar path's state, the same for every point.
struct OCTAVE8 {
    int32_t k;
    __m256d scale;  // 2^k: doubling k times and one product by 2^k round alike
    __m256i repeatX, repeatYs;
    uint32_t repeatY;
};

// The lattice at eight points in octave o.
template <bool kSharedRows>
FN_AVX2_INLINE __m256 Lattice8(const NOISE_KERNEL_TABLES& t, const NOISE_SHARED_ROWS& shared, const OCTAVE8& o,
                               LAST_ROW& last, const double* pdX, const double* pdY)
{
    const X8 x = SplitX(_mm256_mul_pd(_mm256_loadu_pd(pdX), o.scale), _mm256_mul_pd(_mm256_loadu_pd(pdX + 4), o.scale),
                        o.repeatX);
    if constexpr (kSharedRows) {
        const NOISE_ROW& r = shared.aRow[o.k];
        const Y8 y = {_mm256_set1_ps(r.fy), _mm256_set1_ps(r.fy1), _mm256_set1_ps(r.sy)};
        return ByWindow(WindowOf(x), SHARED_ROW{t, x, y, r});
    } else {
        Y8 y;
        ROWS8 rows;
        Split(_mm256_mul_pd(_mm256_loadu_pd(pdY), o.scale), _mm256_mul_pd(_mm256_loadu_pd(pdY + 4), o.scale), rows.iy0,
              y.fy);
        y.fy1 = _mm256_sub_ps(y.fy, _mm256_set1_ps(1.0f));
        y.sy = Weight(y.fy);
        DescribeRows(t, o.repeatY, o.repeatYs, rows, last);
        return ByWindow(rows.count == 0 ? kScattered : WindowOf(x), OWN_ROWS{t, x, y, rows});
    }
}

FN_AVX2_INLINE void Accumulate(float* pflSum, __m256 n, __m256 amplitude)
{
    _mm256_store_ps(pflSum, _mm256_add_ps(_mm256_mul_ps(n, amplitude), _mm256_load_ps(pflSum)));
}

// Octave by octave over a whole block of points rather than point by point:
// neighbouring points of one octave share cells and take the same branches,
// and their lattices are independent of each other, so the processor can
// overlap them; each point's sum still adds its octaves in order.
inline constexpr size_t kBlockPoints = 256;

template <bool kSharedRows>
FN_AVX2 void Block(const NOISE_KERNEL_TABLES& t, const NOISE_SHARED_ROWS& shared, const double* pdX,
                   const double* pdY, float* pflOut, size_t n)
{
    alignas(32) float sum[kBlockPoints];
    const size_t whole = n & ~size_t(7);
    for (size_t i = 0; i < n; i += 8) {
        _mm256_store_ps(sum + i, _mm256_setzero_ps());
    }
    const NOISE_TAIL<8> tail(pdX, pdY, whole, n);
    OCTAVE8 o = {0, _mm256_set1_pd(1.0), _mm256_set1_epi32(int32_t(t.uRepeatX)), _mm256_set1_epi32(int32_t(t.uRepeatY)),
                 t.uRepeatY};
    float amplitude = 1.0f;
    for (; o.k < t.nOctaves; ++o.k) {
        const __m256 a = _mm256_set1_ps(amplitude);
        LAST_ROW last = {false, _mm256_setzero_si256(), {}};
        for (size_t i = 0; i < whole; i += 8) {
            Accumulate(sum + i, Lattice8<kSharedRows>(t, shared, o, last, pdX + i, pdY + i), a);
        }
        if (whole < n) {
            Accumulate(sum + whole, Lattice8<kSharedRows>(t, shared, o, last, tail.x, tail.y), a);
        }
        amplitude = amplitude * t.flGain;
        o.scale = _mm256_add_pd(o.scale, o.scale);
        o.repeatX = _mm256_slli_epi32(o.repeatX, 1);
        o.repeatYs = _mm256_slli_epi32(o.repeatYs, 1);
        o.repeatY <<= 1;
    }
    const __m256 weight = _mm256_set1_ps(t.flWeight);
    for (size_t i = 0; i < whole; i += 8) {
        _mm256_storeu_ps(pflOut + i, _mm256_div_ps(_mm256_load_ps(sum + i), weight));
    }
    for (size_t i = whole; i < n; ++i) {
        pflOut[i] = sum[i] / t.flWeight;
    }
}

template <bool kSharedRows>
FN_AVX2 void Run(const NOISE_KERNEL_TABLES& t, const NOISE_SHARED_ROWS& rows, const double* pdX, const double* pdY,
                 float* pflOut, size_t n)
{
    for (size_t i = 0; i < n; i += kBlockPoints) {
        const size_t m = n - i < kBlockPoints ? n - i : kBlockPoints;
        Block<kSharedRows>(t, rows, pdX + i, pdY + i, pflOut + i, m);
    }
}

}  // namespace

FN_AVX2 void NoiseRunAvx2(const NOISE_KERNEL_TABLES& t, const double* pdX, const double* pdY, float* pflOut, size_t n)
{
    // Octave k scales by 2^k, which is finite up to k = 1023; zero doubled
    // any number of times stays zero, zero times an infinite 2^k would not.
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

#endif
