/*
 * Weighs the five PNG row filters against each other and writes a row through the chosen one,
 * using SSE2. Both entry points walk the row in 16-byte blocks: Load gathers a block with its
 * neighbours and Filtered turns it into one filter's output. Sharing Filtered makes the sums
 * compared those of the bytes later written.
 */
#include "PngFilters.h"

#include <emmintrin.h>

namespace epihost::cli {

namespace {

struct Neighbours {
    __m128i cur, left, up, upLeft;
};

inline Neighbours Load(const uint8_t* cur, const uint8_t* prev, size_t i, size_t bpp)
{
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    return {load(cur + i), load(cur + i - bpp), load(prev + i), load(prev + i - bpp)};
}

// (left + up) >> 1 without overflow: the rounded-up mean less the odd bit.
inline __m128i Average(__m128i a, __m128i b)
{
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// The Paeth predictor of eight pixels' bytes widened to 16 bits.
inline __m128i Paeth16(__m128i a, __m128i b, __m128i c)
{
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    // With p = a + b - c, the distances of p from a, b and c reduce to |b - c|, |a - c| and |(b -
    // c) + (a - c)|. For a = 10, b = 20, c = 12 they are 8, 2 and 6, so b is taken.
    const __m128i pa = Abs16(bc), pb = Abs16(ac), pc = Abs16(_mm_add_epi16(bc, ac));
    // Strict comparisons make ties fall to a, then b, the order PNG decoders use.
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i notB = _mm_cmpgt_epi16(pb, pc);
    const __m128i bOrC = _mm_or_si128(_mm_andnot_si128(notB, b), _mm_and_si128(notB, c));
    return _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(notA, bOrC));
}

inline __m128i Paeth(const Neighbours& v)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = Paeth16(_mm_unpacklo_epi8(v.left, zero), _mm_unpacklo_epi8(v.up, zero),
                                _mm_unpacklo_epi8(v.upLeft, zero));
    const __m128i high = Paeth16(_mm_unpackhi_epi8(v.left, zero), _mm_unpackhi_epi8(v.up, zero),
                                 _mm_unpackhi_epi8(v.upLeft, zero));
    return _mm_packus_epi16(low, high);
}

inline __m128i Filtered(int filter, const Neighbours& v)
{
    switch (filter) {
    case 1:
        return _mm_sub_epi8(v.cur, v.left);
    case 2:
        return _mm_sub_epi8(v.cur, v.up);
    case 3:
        return _mm_sub_epi8(v.cur, Average(v.left, v.up));
    case 4:
        return _mm_sub_epi8(v.cur, Paeth(v));
    default:
        return v.cur;
    }
}

// Sums of |byte as signed| in two 64-bit lanes; the masked-off lanes count 0.
inline __m128i Weigh(__m128i sum, __m128i filtered, __m128i keep)
{
    // The smaller of x and its negation is the magnitude of x read as signed: 0xFE weighs 2, 0x80
    // weighs 128.
    const __m128i weight = _mm_min_epu8(filtered, _mm_sub_epi8(_mm_setzero_si128(), filtered));
    return _mm_add_epi64(sum, _mm_sad_epu8(_mm_and_si128(weight, keep), _mm_setzero_si128()));
}

inline uint64_t Total(__m128i sum)
{
    return uint64_t(_mm_cvtsi128_si64(sum)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
}

}  // namespace

int ChooseFilter(const uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp)
{
    __m128i sums[5] = {};
    const __m128i all = _mm_set1_epi8(-1);
    for (size_t i = 0; i < n; i += 16) {
        __m128i keep = all;
        // In a 20-byte row the second block has 4 real bytes; without the mask the slack after
        // them would count too.
        if (n - i < 16) {
            alignas(16) uint8_t mask[16] = {};
            for (size_t k = 0; k < n - i; ++k)
                mask[k] = 0xFF;
            keep = _mm_load_si128(reinterpret_cast<const __m128i*>(mask));
        }
        const Neighbours v = Load(cur, prev, i, bpp);
        for (int f = 0; f < 5; ++f)
            sums[f] = Weigh(sums[f], Filtered(f, v), keep);
    }
    int best = 0;
    uint64_t bestSum = Total(sums[0]);
    for (int f = 1; f < 5; ++f) {
        const uint64_t s = Total(sums[f]);
        if (s < bestSum) {
            best = f;
            bestSum = s;
        }
    }
    return best;
}

// Stores whole blocks, so the last may run past the row: 20 bytes take two stores, 12 bytes too
// many. Rows packed one after another must therefore be written top to bottom, each overwriting
// the spill of the one before.
void ApplyFilter(int filter, const uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp, uint8_t* out)
{
    out[0] = uint8_t(filter);
    for (size_t i = 0; i < n; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 1 + i), Filtered(filter, Load(cur, prev, i, bpp)));
}

}  // namespace epihost::cli
