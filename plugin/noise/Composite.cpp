// Per-pixel output: the twelve composite modes, written once as a kernel over
// the channel type and instantiated for 8- and 16-bit channels.
#include "Composite.h"

#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "FractalParam.h"
#include "HSV.h"

namespace {

template <typename T>
struct CHANNEL;

template <>
struct CHANNEL<uint8_t> {
    static constexpr SInt32 kFull = 255;
    static void ToHSV(SInt32& h, SInt32& s, SInt32& v, SInt32 r, SInt32 g, SInt32 b) { RGB32toHSV(h, s, v, r, g, b); }
    static void FromHSV(SInt32& r, SInt32& g, SInt32& b, SInt32 h, SInt32 s, SInt32 v) { HSVtoRGB32(r, g, b, h, s, v); }
};

template <>
struct CHANNEL<uint16_t> {
    static constexpr SInt32 kFull = 65535;
    static void ToHSV(SInt32& h, SInt32& s, SInt32& v, SInt32 r, SInt32 g, SInt32 b) { RGB64toHSV(h, s, v, r, g, b); }
    static void FromHSV(SInt32& r, SInt32& g, SInt32& b, SInt32 h, SInt32 s, SInt32 v) { HSVtoRGB64(r, g, b, h, s, v); }
};

// Host rows promise no alignment for 16-bit elements, so every access copies.
template <typename T>
SInt32 Load(const unsigned char* pixel, SInt32 index)
{
    T value;
    std::memcpy(&value, pixel + index * SInt32(sizeof(T)), sizeof(T));
    return SInt32(value);
}

template <typename T>
void Store(unsigned char* pixel, SInt32 index, SInt32 value)
{
    const T stored = T(value);
    std::memcpy(pixel + index * SInt32(sizeof(T)), &stored, sizeof(T));
}

inline SInt32 Clamp(SInt32 value, SInt32 hi)
{
    return value < 0 ? 0 : (value > hi ? hi : value);
}

// Out-of-range strengths would carry the blends outside 0..M, and NaN
// would reach an integer conversion; both are held here.
inline void HoldStrengths(float& v, double& o)
{
    if (!(v >= 0.0f))
        v = 0.0f;
    else if (v > 1.0f)
        v = 1.0f;
    if (!(o >= 0.0))
        o = 0.0;
    else if (o > 1.0)
        o = 1.0;
}

// The saturation mode: the pixel's saturation moved by (2m - o) of full scale.
template <typename T>
inline void Saturate(unsigned char* pixel, double m, double o, const SInt32 (&index)[3])
{
    SInt32 h, s, val, rgb[3];
    CHANNEL<T>::ToHSV(h, s, val, Load<T>(pixel, index[0]), Load<T>(pixel, index[1]), Load<T>(pixel, index[2]));
    s = Clamp(s + SInt32(((m + m) - o) * 65535.0), 65535);
    CHANNEL<T>::FromHSV(rgb[0], rgb[1], rgb[2], h, s, val);
    for (int i = 0; i < 3; ++i)
        Store<T>(pixel, index[i], rgb[i]);
}

template <typename T>
[[gnu::always_inline]] inline void Composite(SInt32 mode, unsigned char* pixel, float v, double o,
                                             const SInt32 (&colour)[3], const SInt32 (&index)[3], SInt32 alphaIndex)
{
    constexpr SInt32 M = CHANNEL<T>::kFull;
    constexpr double dM = double(M);

    HoldStrengths(v, o);
    const double m = double(v) * o;
    const double k = 1.0 - m;
    auto blend = [m, k](SInt32 x, SInt32 c0) { return SInt32((double(x) * m) + (double(c0) * k)); };

    // Applies f(C, c0) to red, green and blue in that order.
    auto perChannel = [&](auto f) {
        for (int i = 0; i < 3; ++i)
            Store<T>(pixel, index[i], f(colour[i], Load<T>(pixel, index[i])));
    };

    switch (mode) {
    case COMPOSITE_SRC_COPY:
        perChannel([&](SInt32 C, SInt32 c0) { return blend(C, c0); });
        break;
    case COMPOSITE_OVERWRITE:
        Store<T>(pixel, alphaIndex, SInt32(m * dM));
        perChannel([](SInt32 C, SInt32) { return C; });
        break;
    case COMPOSITE_ALPHA:
        Store<T>(pixel, alphaIndex, SInt32((m + (1.0 - o)) * double(Load<T>(pixel, alphaIndex))));
        break;
    case COMPOSITE_BRIGHTNESS: {
        const SInt32 d = SInt32(((m + m) - o) * dM);
        perChannel([d](SInt32, SInt32 c0) { return Clamp(c0 + d, M); });
        break;
    }
    case COMPOSITE_SATURATION:
        Saturate<T>(pixel, m, o, index);
        break;
    case COMPOSITE_ADD_PIN:
        perChannel([m](SInt32 C, SInt32 c0) {
            const SInt32 c = c0 + SInt32(double(C) * m);
            return c > M ? M : c;
        });
        break;
    case COMPOSITE_ADD_MAX:
        perChannel([&](SInt32 C, SInt32 c0) { return C > c0 ? blend(C, c0) : c0; });
        break;
    case COMPOSITE_ADD_MIN:
        perChannel([&](SInt32 C, SInt32 c0) { return C < c0 ? blend(C, c0) : c0; });
        break;
    case COMPOSITE_SUB_PIN:
        perChannel([m](SInt32 C, SInt32 c0) {
            const SInt32 c = c0 - SInt32(double(C) * m);
            return c < 0 ? 0 : c;
        });
        break;
    case COMPOSITE_ABSOLUTE_VALUE:
        perChannel([&](SInt32 C, SInt32 c0) { return blend(C > c0 ? C - c0 : c0 - C, c0); });
        break;
    case COMPOSITE_MULTIPLICATION:
        perChannel([&](SInt32 C, SInt32 c0) { return blend(SInt32(UInt32(C) * UInt32(c0) / UInt32(M)), c0); });
        break;
    case COMPOSITE_SCREEN:
        perChannel([&](SInt32 C, SInt32 c0) {
            return blend(SInt32(UInt32(M) - UInt32(M - C) * UInt32(M - c0) / UInt32(M)), c0);
        });
        break;
    default:
        break;
    }
}

// A run of pixels in one mode known when compiled, so the switch above folds
// away inside the loop.
template <typename T, SInt32 kMode>
void CompositeRun(unsigned char* row, const SInt32* xs, const float* v, size_t n, const OUTPUT_COLOUR& c)
{
    const SInt32 colour[3] = {c.R, c.G, c.B};
    const SInt32 index[3] = {c.ir, c.ig, c.ib};
    constexpr ptrdiff_t kBytesPerPixel = 4 * ptrdiff_t(sizeof(T));
    for (size_t i = 0; i < n; ++i)
        Composite<T>(kMode, row + ptrdiff_t(xs[i]) * kBytesPerPixel, v[i], c.o, colour, index, c.ia);
}

#if defined(__x86_64__) || defined(__i386__)
// A mode's arithmetic on the four channels of one pixel as the lanes of a
// vector, in doubles that hold the same integers and products as the scalar
// SInt32 and double arithmetic of Composite: C the colour, c0 the pixel,
// m and k the pixel's strength and its complement, o the opacity. Integer
// truncations are rounds toward zero; the unsigned products and quotients
// of multiplication and screen stay below 2^32, so their doubles are exact
// and a quotient's truncation is the integer quotient. The alpha lane's
// result is chosen by the caller.
#define FN_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

FN_AVX2_INLINE __m256d Truncated(__m256d x) { return _mm256_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }

// x * m + c0 * k, the blend of Composite.
FN_AVX2_INLINE __m256d Blended(__m256d x, __m256d c0, __m256d m, __m256d k)
{
    return _mm256_add_pd(_mm256_mul_pd(x, m), _mm256_mul_pd(c0, k));
}

template <SInt32 kMode>
FN_AVX2_INLINE __m256d ModeLanes(__m256d C, __m256d c0, __m256d m, __m256d k, __m256d o, __m256d M)
{
    const __m256d zero = _mm256_setzero_pd();
    if constexpr (kMode == COMPOSITE_SRC_COPY) {
        return Blended(C, c0, m, k);
    } else if constexpr (kMode == COMPOSITE_OVERWRITE) {
        return C;
    } else if constexpr (kMode == COMPOSITE_ALPHA) {
        return c0;
    } else if constexpr (kMode == COMPOSITE_BRIGHTNESS) {
        const __m256d d = Truncated(_mm256_mul_pd(_mm256_sub_pd(_mm256_add_pd(m, m), o), M));
        return _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(c0, d), zero), M);
    } else if constexpr (kMode == COMPOSITE_ADD_PIN) {
        return _mm256_min_pd(_mm256_add_pd(c0, Truncated(_mm256_mul_pd(C, m))), M);
    } else if constexpr (kMode == COMPOSITE_ADD_MAX) {
        return _mm256_blendv_pd(c0, Blended(C, c0, m, k), _mm256_cmp_pd(C, c0, _CMP_GT_OQ));
    } else if constexpr (kMode == COMPOSITE_ADD_MIN) {
        return _mm256_blendv_pd(c0, Blended(C, c0, m, k), _mm256_cmp_pd(C, c0, _CMP_LT_OQ));
    } else if constexpr (kMode == COMPOSITE_SUB_PIN) {
        return _mm256_max_pd(_mm256_sub_pd(c0, Truncated(_mm256_mul_pd(C, m))), zero);
    } else if constexpr (kMode == COMPOSITE_ABSOLUTE_VALUE) {
        return Blended(_mm256_max_pd(_mm256_sub_pd(C, c0), _mm256_sub_pd(c0, C)), c0, m, k);
    } else if constexpr (kMode == COMPOSITE_MULTIPLICATION) {
        return Blended(Truncated(_mm256_div_pd(_mm256_mul_pd(C, c0), M)), c0, m, k);
    } else {
        static_assert(kMode == COMPOSITE_SCREEN);
        const __m256d product = _mm256_mul_pd(_mm256_sub_pd(M, C), _mm256_sub_pd(M, c0));
        return Blended(_mm256_sub_pd(M, Truncated(_mm256_div_pd(product, M))), c0, m, k);
    }
}

// Eight pixels that lie side by side, taken apart into one vector of 32-bit
// lanes per channel. 8-bit pixels fill one load and lane j holds pixel j;
// 16-bit pixels fill two, and the lanes hold pixels 0 1 4 5 2 3 6 7 (the
// first half of each load, then the second), an order the strengths follow
// and the store undoes. The channel indices are distinct, so the channels go
// back into their pixels through packs and one byte shuffle per store.
enum : int { kAlpha = 0, kRed = 1, kGreen = 2, kBlue = 3 };

template <typename T>
struct PLANAR_LAYOUT {
    __m256i select[4][2];  // per channel: the shuffles of the first and the second load
    __m256i place;         // 8-bit: from the packed channels (r, g, b, a, four pixels each) to the pixels
    __m256i placeWide[2][2];  // 16-bit: from the red-green and the blue-alpha packs to pixels 0-3 and 4-7
    __m256i alphaBits;     // the alpha channel of every pixel
};

template <typename T>
__attribute__((target("avx2"))) PLANAR_LAYOUT<T> PlanarLayout(const SInt32 (&index)[4])
{
    constexpr int kSize = int(sizeof(T));
    PLANAR_LAYOUT<T> layout;
    for (int ch = 0; ch < 4; ++ch) {
        alignas(32) int8_t first[32], second[32];
        std::memset(first, 0x80, sizeof first);
        std::memset(second, 0x80, sizeof second);
        for (int half = 0; half < 2; ++half)
            for (int lane = 0; lane < 4; ++lane) {
                int8_t* dword = (kSize == 1 || lane < 2 ? first : second) + 16 * half + 4 * lane;
                const int pixel = kSize == 1 ? lane : lane % 2;  // within the 16 bytes of its half
                for (int byte = 0; byte < kSize; ++byte)
                    dword[byte] = int8_t(4 * kSize * pixel + kSize * index[ch] + byte);
            }
        layout.select[ch][0] = _mm256_load_si256(reinterpret_cast<const __m256i*>(first));
        layout.select[ch][1] = _mm256_load_si256(reinterpret_cast<const __m256i*>(second));
    }
    alignas(32) int8_t place[32];
    const int packed[4] = {3, 0, 1, 2};  // where alpha, red, green and blue lie among the packs
    for (int half = 0; half < 2; ++half)
        for (int pixel = 0; pixel < 4; ++pixel)
            for (int ch = 0; ch < 4; ++ch)
                place[16 * half + 4 * pixel + index[ch]] = int8_t(4 * packed[ch] + pixel);
    layout.place = _mm256_load_si256(reinterpret_cast<const __m256i*>(place));
    // 16-bit: each half of a pack holds four words of one channel, then four
    // of the other, for pixels 2h, 2h + 1, 2h + 4, 2h + 5 of the half h.
    for (int store = 0; store < 2; ++store)
        for (int pack = 0; pack < 2; ++pack) {
            alignas(32) int8_t wide[32];
            std::memset(wide, 0x80, sizeof wide);
            for (int half = 0; half < 2; ++half)
                for (int pixel = 0; pixel < 2; ++pixel)
                    for (int ch = 0; ch < 4; ++ch) {
                        if (packed[ch] / 2 != pack)
                            continue;
                        const int word = 4 * (packed[ch] % 2) + 2 * store + pixel;
                        for (int byte = 0; byte < 2; ++byte)
                            wide[16 * half + 8 * pixel + 2 * index[ch] + byte] = int8_t(2 * word + byte);
                    }
            layout.placeWide[store][pack] = _mm256_load_si256(reinterpret_cast<const __m256i*>(wide));
        }
    layout.alphaBits = kSize == 1 ? _mm256_set1_epi32(int(0xFFu << (8 * index[kAlpha])))
                                  : _mm256_set1_epi64x(int64_t(0xFFFFull << (16 * index[kAlpha])));
    return layout;
}

template <typename T>
struct PIXELS8 {
    __m256i first, second;  // second only for 16-bit pixels
};

template <typename T>
FN_AVX2_INLINE PIXELS8<T> LoadPixels(const unsigned char* pixel)
{
    PIXELS8<T> p;
    p.first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixel));
    p.second = sizeof(T) == 1 ? p.first : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixel + 32));
    return p;
}

template <typename T>
FN_AVX2_INLINE __m256i ChannelOf(const PLANAR_LAYOUT<T>& layout, const PIXELS8<T>& p, int ch)
{
    const __m256i a = _mm256_shuffle_epi8(p.first, layout.select[ch][0]);
    if constexpr (sizeof(T) == 1)
        return a;
    else
        return _mm256_or_si256(a, _mm256_shuffle_epi8(p.second, layout.select[ch][1]));
}

// Writes the channels in results whose bit is set in written; the others
// keep the bits they have. A result keeps its low 8 or 16 bits, as Store.
template <typename T>
FN_AVX2_INLINE void StorePixels(unsigned char* pixel, const PLANAR_LAYOUT<T>& layout, const PIXELS8<T>& p,
                                const __m256i (&results)[4], int written)
{
    // Colour channels are written all three or none.
    const __m256i colourBits = _mm256_xor_si256(layout.alphaBits, _mm256_set1_epi32(-1));
    const __m256i kept = _mm256_or_si256(written & (1 << kAlpha) ? _mm256_setzero_si256() : layout.alphaBits,
                                         written & (1 << kRed) ? _mm256_setzero_si256() : colourBits);
    if constexpr (sizeof(T) == 1) {
        // The held strengths keep every result in 0..255, so the saturating
        // packs change none, and one shuffle puts the bytes in place.
        const __m256i zero = _mm256_setzero_si256();
        const __m256i rg = _mm256_packus_epi32(written & (1 << kRed) ? results[kRed] : zero,
                                               written & (1 << kGreen) ? results[kGreen] : zero);
        const __m256i ba = _mm256_packus_epi32(written & (1 << kBlue) ? results[kBlue] : zero,
                                               written & (1 << kAlpha) ? results[kAlpha] : zero);
        const __m256i bytes = _mm256_shuffle_epi8(_mm256_packus_epi16(rg, ba), layout.place);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixel), _mm256_blendv_epi8(bytes, p.first, kept));
        return;
    }
    // 16-bit the same with word packs, whose halves hold pixels 0 1 4 5 and
    // 2 3 6 7: the first two of each go to the first store, in its halves.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i rg = _mm256_packus_epi32(written & (1 << kRed) ? results[kRed] : zero,
                                           written & (1 << kGreen) ? results[kGreen] : zero);
    const __m256i ba = _mm256_packus_epi32(written & (1 << kBlue) ? results[kBlue] : zero,
                                           written & (1 << kAlpha) ? results[kAlpha] : zero);
    const __m256i first = _mm256_or_si256(_mm256_shuffle_epi8(rg, layout.placeWide[0][0]),
                                          _mm256_shuffle_epi8(ba, layout.placeWide[0][1]));
    const __m256i second = _mm256_or_si256(_mm256_shuffle_epi8(rg, layout.placeWide[1][0]),
                                           _mm256_shuffle_epi8(ba, layout.placeWide[1][1]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixel), _mm256_blendv_epi8(first, p.first, kept));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixel + 32), _mm256_blendv_epi8(second, p.second, kept));
}

// The lanes of half h (0 or 1) of a channel as doubles, and two halves of
// doubles truncated back into one vector of 32-bit lanes.
FN_AVX2_INLINE __m256d HalfOf(__m256i lanes, int h)
{
    return _mm256_cvtepi32_pd(h == 0 ? _mm256_castsi256_si128(lanes) : _mm256_extracti128_si256(lanes, 1));
}

FN_AVX2_INLINE __m256i TruncatedLanes(__m256d low, __m256d high)
{
    return _mm256_set_m128i(_mm256_cvttpd_epi32(high), _mm256_cvttpd_epi32(low));
}

// x / 65535 for every x up to 65535 * 65535, without a division.
FN_AVX2_INLINE __m256i Div65535(__m256i x)
{
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(x, _mm256_srli_epi32(x, 16)), _mm256_set1_epi32(1)),
                             16);
}

FN_AVX2_INLINE __m256i Select(__m256i no, __m256i yes, __m256i mask)
{
    return _mm256_blendv_epi8(no, yes, mask);
}

// a / b of whole numbers below 2^32 in doubles: the rounded quotient
// truncates to the integer quotient, as any a below 2^53 does.
FN_AVX2_INLINE __m256i Quotient(__m256i a, double scale, __m256i b)
{
    const __m256d s = _mm256_set1_pd(scale);
    return TruncatedLanes(_mm256_div_pd(_mm256_mul_pd(HalfOf(a, 0), s), HalfOf(b, 0)),
                          _mm256_div_pd(_mm256_mul_pd(HalfOf(a, 1), s), HalfOf(b, 1)));
}

// Saturate on eight pixels' lanes: RGBtoHSV, the moved saturation and
// HSVtoRGB of HSV.cpp, every branch a select.
template <typename T>
FN_AVX2_INLINE void SaturateLanes(__m256i& r, __m256i& g, __m256i& b, __m256i d)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i mx = _mm256_max_epi32(r, _mm256_max_epi32(g, b));
    const __m256i mn = _mm256_min_epi32(r, _mm256_min_epi32(g, b));
    const __m256i notRed = _mm256_or_si256(_mm256_cmpgt_epi32(g, r), _mm256_cmpgt_epi32(b, r));
    const __m256i blueOverGreen = _mm256_cmpgt_epi32(b, g);
    const __m256i green = _mm256_andnot_si256(blueOverGreen, notRed);
    const __m256i num = Select(Select(_mm256_sub_epi32(r, g), _mm256_sub_epi32(b, r), green),
                               _mm256_sub_epi32(g, b), _mm256_xor_si256(notRed, _mm256_set1_epi32(-1)));
    const __m256i offset = Select(_mm256_and_si256(blueOverGreen, _mm256_set1_epi32(393216)),
                                  Select(_mm256_set1_epi32(262144), _mm256_set1_epi32(131072), green), notRed);
    const __m256i grey = _mm256_cmpeq_epi32(mx, mn);
    const __m256i delta = _mm256_sub_epi32(mx, mn);
    const __m256i v = sizeof(T) == 1 ? _mm256_add_epi32(_mm256_slli_epi32(mx, 8), mx) : mx;
    const __m256i s = _mm256_andnot_si256(grey, Quotient(delta, 65535.0, mx));
    const __m256i hue = Quotient(_mm256_abs_epi32(num), 65536.0, delta);
    const __m256i h = _mm256_andnot_si256(
        grey, Select(_mm256_add_epi32(offset, hue), _mm256_sub_epi32(offset, hue), _mm256_cmpgt_epi32(zero, num)));

    const __m256i full = _mm256_set1_epi32(65535);
    const __m256i sat = _mm256_max_epi32(_mm256_min_epi32(_mm256_add_epi32(s, d), full), zero);
    const __m256i f = _mm256_and_si256(h, full);
    const __m256i sector = _mm256_srli_epi32(h, 16);
    const __m256i p = Div65535(_mm256_mullo_epi32(v, _mm256_sub_epi32(full, sat)));
    const __m256i q =
        Div65535(_mm256_mullo_epi32(v, _mm256_sub_epi32(full, _mm256_srli_epi32(_mm256_mullo_epi32(sat, f), 16))));
    const __m256i t = Div65535(_mm256_mullo_epi32(
        v, _mm256_sub_epi32(full, _mm256_srli_epi32(
                                      _mm256_mullo_epi32(sat, _mm256_sub_epi32(_mm256_set1_epi32(65536), f)), 16))));
    __m256i e[5];
    for (int i = 0; i < 5; ++i)
        e[i] = _mm256_cmpeq_epi32(sector, _mm256_set1_epi32(i));
    __m256i R = Select(Select(Select(v, q, e[1]), p, _mm256_or_si256(e[2], e[3])), t, e[4]);
    __m256i G = Select(Select(Select(p, t, e[0]), v, _mm256_or_si256(e[1], e[2])), q, e[3]);
    __m256i B = Select(Select(Select(q, p, _mm256_or_si256(e[0], e[1])), t, e[2]), v, _mm256_or_si256(e[3], e[4]));
    if constexpr (sizeof(T) == 1) {
        R = _mm256_srli_epi32(R, 8);
        G = _mm256_srli_epi32(G, 8);
        B = _mm256_srli_epi32(B, 8);
    }
    r = R;
    g = G;
    b = B;
}

// A run in one mode eight pixels at a time where they lie side by side, the
// rest one at a time.
template <typename T, SInt32 kMode>
__attribute__((target("avx2"))) void CompositeRunAvx2(unsigned char* row, const SInt32* xs, const float* v, size_t n,
                                                      const OUTPUT_COLOUR& c)
{
    constexpr ptrdiff_t kBytesPerPixel = 4 * ptrdiff_t(sizeof(T));
    const SInt32 index[4] = {c.ia, c.ir, c.ig, c.ib};
    const PLANAR_LAYOUT<T> layout = PlanarLayout<T>(index);
    const double o = !(c.o >= 0.0) ? 0.0 : (c.o > 1.0 ? 1.0 : c.o);
    const __m256d vo = _mm256_set1_pd(o), vone = _mm256_set1_pd(1.0);
    const __m256d M = _mm256_set1_pd(double(CHANNEL<T>::kFull));
    const __m256d colour[4] = {_mm256_setzero_pd(), _mm256_set1_pd(double(c.R)), _mm256_set1_pd(double(c.G)),
                               _mm256_set1_pd(double(c.B))};
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);  // 16-bit lanes
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const SInt32 colourRGB[3] = {c.R, c.G, c.B};
    const SInt32 indexRGB[3] = {c.ir, c.ig, c.ib};
    constexpr int kRGB = (1 << kRed) | (1 << kGreen) | (1 << kBlue);
    constexpr int kWritten = kMode == COMPOSITE_OVERWRITE ? kRGB | (1 << kAlpha)
                             : kMode == COMPOSITE_ALPHA   ? (1 << kAlpha)
                                                          : kRGB;
    size_t i = 0;
    while (i < n) {
        if (i + 8 > n || xs[i + 7] != xs[i] + 7) {
            Composite<T>(kMode, row + ptrdiff_t(xs[i]) * kBytesPerPixel, v[i], c.o, colourRGB, indexRGB, c.ia);
            ++i;
            continue;
        }
        __m256 f = _mm256_loadu_ps(v + i);
        if constexpr (sizeof(T) == 2)
            f = _mm256_permutevar8x32_ps(f, order);
        f = _mm256_min_ps(_mm256_and_ps(f, _mm256_cmp_ps(f, zero, _CMP_GE_OQ)), one);
        const __m256d m[2] = {_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(f)), vo),
                              _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(f, 1)), vo)};
        const __m256d k[2] = {_mm256_sub_pd(vone, m[0]), _mm256_sub_pd(vone, m[1])};
        unsigned char* pixel = row + ptrdiff_t(xs[i]) * kBytesPerPixel;
        const PIXELS8<T> p = LoadPixels<T>(pixel);
        __m256i results[4] = {};
        if constexpr (kMode == COMPOSITE_SATURATION) {
            const __m256d full = _mm256_set1_pd(65535.0);
            const __m256i d = TruncatedLanes(_mm256_mul_pd(_mm256_sub_pd(_mm256_add_pd(m[0], m[0]), vo), full),
                                             _mm256_mul_pd(_mm256_sub_pd(_mm256_add_pd(m[1], m[1]), vo), full));
            results[kRed] = ChannelOf(layout, p, kRed);
            results[kGreen] = ChannelOf(layout, p, kGreen);
            results[kBlue] = ChannelOf(layout, p, kBlue);
            SaturateLanes<T>(results[kRed], results[kGreen], results[kBlue], d);
        } else if constexpr ((kWritten & kRGB) != 0) {
            for (int ch = kRed; ch <= kBlue; ++ch) {
                const __m256i c0 = ChannelOf(layout, p, ch);
                results[ch] = TruncatedLanes(ModeLanes<kMode>(colour[ch], HalfOf(c0, 0), m[0], k[0], vo, M),
                                             ModeLanes<kMode>(colour[ch], HalfOf(c0, 1), m[1], k[1], vo, M));
            }
        }
        if constexpr (kMode == COMPOSITE_OVERWRITE) {
            results[kAlpha] = TruncatedLanes(_mm256_mul_pd(m[0], M), _mm256_mul_pd(m[1], M));
        } else if constexpr (kMode == COMPOSITE_ALPHA) {
            const __m256i a0 = ChannelOf(layout, p, kAlpha);
            const __m256d rest = _mm256_sub_pd(vone, vo);
            results[kAlpha] = TruncatedLanes(_mm256_mul_pd(_mm256_add_pd(m[0], rest), HalfOf(a0, 0)),
                                             _mm256_mul_pd(_mm256_add_pd(m[1], rest), HalfOf(a0, 1)));
        }
        StorePixels(pixel, layout, p, results, kWritten);
        i += 8;
    }
}

// The vector run where asked for, the processor has AVX2 and the four
// channels have distinct indices: channels sharing one are written one after
// another, each reading the last, which lanes cannot do.
template <typename T, SInt32 kMode>
void VectorRun(unsigned char* row, const SInt32* xs, const float* v, size_t n, const OUTPUT_COLOUR& c)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    const auto bit = [](SInt32 i) { return i >= 0 && i < 4 ? 1 << i : 16; };
    if (avx2 && (bit(c.ia) | bit(c.ir) | bit(c.ig) | bit(c.ib)) == 15)
        return CompositeRunAvx2<T, kMode>(row, xs, v, n, c);
    CompositeRun<T, kMode>(row, xs, v, n, c);
}

template <typename T, SInt32 kMode>
constexpr OutputRunFunc RunOf(bool vector)
{
    return vector ? &VectorRun<T, kMode> : &CompositeRun<T, kMode>;
}
#else
template <typename T, SInt32 kMode>
constexpr OutputRunFunc RunOf(bool)
{
    return &CompositeRun<T, kMode>;
}
#endif

void LeaveRun(unsigned char*, const SInt32*, const float*, size_t, const OUTPUT_COLOUR&) {}

template <typename T, SInt32... kModes>
OutputRunFunc RunFor(SInt32 mode, bool vector, std::integer_sequence<SInt32, kModes...>)
{
    OutputRunFunc run = &LeaveRun;
    ((mode == kModes + 1 ? (run = RunOf<T, kModes + 1>(vector), 0) : 0), ...);
    return run;
}

}  // namespace

OutputRunFunc OutputRun(SInt32 nComposite, bool fWide, CNoiseKernel::EPath path)
{
    const auto modes = std::make_integer_sequence<SInt32, COMPOSITE_SCREEN>();
    const bool vector = path == CNoiseKernel::kPathAvx2;
    return fWide ? RunFor<uint16_t>(nComposite, vector, modes) : RunFor<uint8_t>(nComposite, vector, modes);
}

void OutputPixel32(SInt32 nComposite, unsigned char* pPixel, float v, double o, SInt32 R, SInt32 G, SInt32 B,
                   SInt32 ia, SInt32 ir, SInt32 ig, SInt32 ib)
{
    Composite<uint8_t>(nComposite, pPixel, v, o, {R, G, B}, {ir, ig, ib}, ia);
}

void OutputPixel64(SInt32 nComposite, unsigned char* pPixel, float v, double o, SInt32 R, SInt32 G, SInt32 B,
                   SInt32 ia, SInt32 ir, SInt32 ig, SInt32 ib)
{
    Composite<uint16_t>(nComposite, pPixel, v, o, {R, G, B}, {ir, ig, ib}, ia);
}
