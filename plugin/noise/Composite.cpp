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

// A run in one mode four pixels at a time where they lie side by side: each
// pixel's four channels are the lanes of one vector. Alpha keeps its bits
// but in overwrite mode (the strength at full scale) and alpha mode.
template <typename T, SInt32 kMode>
__attribute__((target("avx2"))) void CompositeRunAvx2(unsigned char* row, const SInt32* xs, const float* v, size_t n,
                                                      const OUTPUT_COLOUR& c)
{
    constexpr ptrdiff_t kBytesPerPixel = 4 * ptrdiff_t(sizeof(T));
    const double o = !(c.o >= 0.0) ? 0.0 : (c.o > 1.0 ? 1.0 : c.o);
    double lanes[4] = {0.0, 0.0, 0.0, 0.0};
    lanes[c.ir] = double(c.R);
    lanes[c.ig] = double(c.G);
    lanes[c.ib] = double(c.B);
    const __m256d colour = _mm256_loadu_pd(lanes);
    // All ones in the alpha lane: that lane takes the alpha result.
    int64_t keep[4] = {0, 0, 0, 0};
    keep[c.ia] = -1;
    const __m256d alphaLane = _mm256_castsi256_pd(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(keep)));
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m256d vo = _mm256_set1_pd(o), vone = _mm256_set1_pd(1.0);
    const __m256d M = _mm256_set1_pd(double(CHANNEL<T>::kFull));
    const SInt32 colourRGB[3] = {c.R, c.G, c.B};
    const SInt32 index[3] = {c.ir, c.ig, c.ib};
    size_t i = 0;
    while (i < n) {
        if (i + 4 > n || xs[i + 3] != xs[i] + 3) {
            Composite<T>(kMode, row + ptrdiff_t(xs[i]) * kBytesPerPixel, v[i], c.o, colourRGB, index, c.ia);
            ++i;
            continue;
        }
        __m128 f = _mm_loadu_ps(v + i);
        f = _mm_and_ps(f, _mm_cmpge_ps(f, zero));
        f = _mm_min_ps(f, one);
        const __m256d m4 = _mm256_mul_pd(_mm256_cvtps_pd(f), vo);
        const __m256d k4 = _mm256_sub_pd(vone, m4);
        alignas(32) double ms[4], ks[4];
        _mm256_store_pd(ms, m4);
        _mm256_store_pd(ks, k4);
        unsigned char* pixel = row + ptrdiff_t(xs[i]) * kBytesPerPixel;
        for (int j = 0; j < 4; ++j, pixel += kBytesPerPixel) {
            __m128i raw;
            if constexpr (sizeof(T) == 1)
                raw = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(Load<uint32_t>(pixel, 0)));
            else
                raw = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel)));
            const __m256d c0 = _mm256_cvtepi32_pd(raw);
            const __m256d m = _mm256_set1_pd(ms[j]), k = _mm256_set1_pd(ks[j]);
            const __m256d rgb = ModeLanes<kMode>(colour, c0, m, k, vo, M);
            __m256d alpha = c0;
            if constexpr (kMode == COMPOSITE_OVERWRITE)
                alpha = _mm256_mul_pd(m, M);
            else if constexpr (kMode == COMPOSITE_ALPHA)
                alpha = _mm256_mul_pd(_mm256_add_pd(m, _mm256_sub_pd(vone, vo)), c0);
            const __m128i out = _mm256_cvttpd_epi32(_mm256_blendv_pd(rgb, alpha, alphaLane));
            if constexpr (sizeof(T) == 1) {
                const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(out, out), out);
                Store<uint32_t>(pixel, 0, SInt32(_mm_cvtsi128_si32(bytes)));
            } else {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(pixel), _mm_packus_epi32(out, out));
            }
        }
        i += 4;
    }
}

// The vector run where the processor has AVX2 and the four channels have
// distinct indices: channels sharing one are written one after another, each
// reading the last, which lanes cannot do. Saturation goes through HSV and
// stays one pixel at a time.
template <typename T, SInt32 kMode>
void VectorRun(unsigned char* row, const SInt32* xs, const float* v, size_t n, const OUTPUT_COLOUR& c)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    const bool distinct = ((1 << c.ia) | (1 << c.ir) | (1 << c.ig) | (1 << c.ib)) == 15;
    if (avx2 && distinct)
        return CompositeRunAvx2<T, kMode>(row, xs, v, n, c);
    CompositeRun<T, kMode>(row, xs, v, n, c);
}

template <typename T, SInt32 kMode>
constexpr OutputRunFunc RunOf()
{
    if constexpr (kMode == COMPOSITE_SATURATION)
        return &CompositeRun<T, kMode>;
    else
        return &VectorRun<T, kMode>;
}
#else
template <typename T, SInt32 kMode>
constexpr OutputRunFunc RunOf()
{
    return &CompositeRun<T, kMode>;
}
#endif

void LeaveRun(unsigned char*, const SInt32*, const float*, size_t, const OUTPUT_COLOUR&) {}

template <typename T, SInt32... kModes>
OutputRunFunc RunFor(SInt32 mode, std::integer_sequence<SInt32, kModes...>)
{
    OutputRunFunc run = &LeaveRun;
    ((mode == kModes + 1 ? (run = RunOf<T, kModes + 1>(), 0) : 0), ...);
    return run;
}

}  // namespace

OutputRunFunc OutputRun(SInt32 nComposite, bool fWide)
{
    const auto modes = std::make_integer_sequence<SInt32, COMPOSITE_SCREEN>();
    return fWide ? RunFor<uint16_t>(nComposite, modes) : RunFor<uint8_t>(nComposite, modes);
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
