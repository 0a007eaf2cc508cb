/*
 * Turns fractal sums into pixel values in 0..1. The constructor works out the constants of a
 * render; after that Value sums and shapes a single plane point, while ValuesOf shapes a run of
 * sums the caller already has. A run goes through ShapeLanes in whole vectors where the path
 * allows it, and the scalar Shape takes what is left. Shape and ShapeLanes carry out the same
 * steps in the same order, so a change to one must be made in the other or pixels will differ by
 * path.
 */
#include "FractalEvaluator.h"

#include <cmath>

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

#include "CalcNoise.h"
#include "Remainder.h"

// With nRepeatTime 4, dTime 250 gives r = 2.5: slices 2 and 3 with offsets 0.5 and -0.5.
FRACTAL_TIME_POSITION FractalTimePosition(double dTime, SInt32 nRepeatTime)
{
    const double r = WrapIntoPeriod(dTime / 100.0, double(nRepeatTime));
    FRACTAL_TIME_POSITION pos;
    pos.t0 = SInt32(r);
    pos.ft = float(r - double(pos.t0));
    // The last slice is followed by the first, which closes the loop: with 4 steps, dTime 350 lies
    // between slices 3 and 0. With one step both slices are 0.
    pos.t1 = pos.t0 + 1 == nRepeatTime ? 0 : pos.t0 + 1;
    pos.ft1 = pos.ft - 1.0f;
    return pos;
}

// The lattice pointer is dereferenced here. SumInputs points it into the evaluator, so the
// evaluator must outlive the inputs.
float CalcNoise(double x, double y, const FractalSumInputs& in)
{
    return CalcNoise(x, y, in.nRepeatX, in.nRepeatY, in.nOctaves, in.flGain, *in.lattice, in.time.t0, in.time.ft,
                     in.time.t1, in.time.ft1);
}

CFractalEvaluator::CFractalEvaluator(const FRACTAL_PARAM& param) : m_lattice(param.nRandomSeed)
{
    const double complexity = HoldToRange(param.dComplexity, cdFractalComplexityMin, cdFractalComplexityMax,
                                          cdFractalComplexityDef);
    // A fractional complexity rounds the octave count up but enters the gain as it is: 2.5 gives 3
    // octaves and a gain of 0.1^(1/2.5), about 0.398.
    m_nOctaves = SInt32(std::ceil(complexity));
    // The mix of widths matters: 0.1f widened is not the double 0.1, and the exponent is divided
    // in single precision. Other widths could change the last bits of the gain, and with it the
    // pixels.
    const double base = double(0.1f);
    const double exponent = double(1.0f / float(complexity));
    m_flGain = float(std::pow(base, exponent));
    m_flContrast = float(param.nContrast) / 50.0f;
    m_flBrightness = float(param.nBrightness) / 100.0f;
    m_time = FractalTimePosition(KeepFinite(param.dTime, cdFractalTimeDef),
                                 HoldToRange(param.nRepeatTime, cnFractalRepeatMin, cnFractalRepeatMax));
    m_nRepeatX = HoldToRange(param.nRepeatX, cnFractalRepeatMin, cnFractalRepeatMax);
    m_nRepeatY = HoldToRange(param.nRepeatY, cnFractalRepeatMin, cnFractalRepeatMax);
    m_nFractalType = param.nFractalType;
    m_fInvert = param.nInvert != 0;
    // Must come after brightness and the inversion flag are set, since Finish reads the flag.
    // Brightness 50 gives (0.5 + 1) / 2 = 0.75, or 0.25 when inverted.
    m_flHorizon = Finish(m_flBrightness);
}

float CFractalEvaluator::Value(double x, double y, float fade) const
{
    const float n = CalcNoise(x, y, m_nRepeatX, m_nRepeatY, m_nOctaves, m_flGain, m_lattice, m_time.t0, m_time.ft,
                              m_time.t1, m_time.ft1);
    // Makes the run-time type a template argument. The default must stay the same as in ValuesOf,
    // so that both treat an unknown type as cloud.
    switch (m_nFractalType) {
    case FRACTALTYPE_TURBULENCE:
        return Shape<FRACTALTYPE_TURBULENCE, true>(n, fade);
    case FRACTALTYPE_RING:
        return Shape<FRACTALTYPE_RING, true>(n, fade);
    case FRACTALTYPE_ANNUAL_RING:
        return Shape<FRACTALTYPE_ANNUAL_RING, true>(n, fade);
    default:  // cloud, and every unknown type
        return Shape<FRACTALTYPE_CLOUD, true>(n, fade);
    }
}

namespace {

// Shape's steps on a vector of 4 or 8 lanes, in GCC vector types so that one
// body serves the SSE2 and the AVX2 path; each is the same single-precision
// operation in the same order as the scalar steps.
using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
using F8 = float __attribute__((vector_size(32)));
using I8 = int32_t __attribute__((vector_size(32)));

// The evaluator's shaping constants, handed over by ShapeRun because the free functions below
// cannot reach its private members.
struct SHAPE_CONSTANTS {
    float contrast, brightness;
    bool invert;
};

// The helpers below are always inlined into code of their own vector
// width, so the passing of 32-byte vectors that GCC warns about never
// happens.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// Reinterprets the lanes without converting them, so that sign bits can be masked. Both vector
// types must have the same size.
template <typename VI, typename VF>
[[gnu::always_inline]] inline VI BitsOf(VF x)
{
    return std::bit_cast<VI>(x);
}

template <typename VF, typename VI>
[[gnu::always_inline]] inline VF FromBits(VI x)
{
    return std::bit_cast<VF>(x);
}

// mask ? yes : no, lane by lane.
template <typename VF, typename VI>
[[gnu::always_inline]] inline VF Choose(VI mask, VF yes, VF no)
{
    // Each mask lane must be all ones or all zeros, as vector comparisons produce; anything else
    // would mix the bits of both values.
    return FromBits<VF>((BitsOf<VI>(yes) & mask) | (BitsOf<VI>(no) & ~mask));
}

// The remainder by d = 4 or 2 of a float is a float, so fmod in double or in
// float agree: |w| / d is exact and so is its truncation below 2^25; from
// 2^25 up every float is a multiple of 4, remainder 0 (w - w, NaN for the
// infinities, as fmod). The clamps send NaN to 0, as Finish does.
template <SInt32 kType, typename VF, typename VI>
[[gnu::always_inline]] inline size_t ShapeLanes(const float* noise, const float* fade, float* out, size_t n,
                                                const SHAPE_CONSTANTS& c)
{
    // Only whole vectors are processed and the count done is returned: for n = 10 and 8 lanes that
    // is 8, leaving two pixels to the caller.
    constexpr size_t kLanes = sizeof(VF) / sizeof(float);
    constexpr bool kRing = kType == FRACTALTYPE_RING;
    const VI sign = VI{} + INT32_MIN;
    const VI invert = c.invert ? sign : VI{};
    const float d = kRing ? 4.0f : 2.0f, inv = kRing ? 0.25f : 0.5f;
    size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        VF v;
        std::memcpy(&v, noise + i, sizeof v);
        v = v * c.contrast + c.brightness;
        if constexpr (kType == FRACTALTYPE_TURBULENCE) {
            // Clearing the sign bit is fabs on each lane.
            v = FromBits<VF>(BitsOf<VI>(v + v) & ~sign) - 1.0f;
        } else if constexpr (kRing || kType == FRACTALTYPE_ANNUAL_RING) {
            VF x = v * 8.0f;
            if constexpr (kRing)
                x = FromBits<VF>(BitsOf<VI>(x) & ~sign);
            const VF a = FromBits<VF>(BitsOf<VI>(x) & ~sign);
            // False for NaN as well, so NaN lanes take the x - x branch below and stay NaN.
            const VI small = a < 0x1p25f;
            // Lanes that are not small are zeroed before the conversion to integer, which could
            // not hold them. For the others the quotient is below 2^24, so its whole part converts
            // back to float exactly.
            const VF q = __builtin_convertvector(
                __builtin_convertvector(FromBits<VF>(BitsOf<VI>(a * inv) & small), VI), VF);
            VF w = Choose(small, a - q * d, x - x);
            // fmod's result has the sign of its dividend, so the sign of x is put back; the
            // sawtooth's test for a negative remainder depends on it.
            w = FromBits<VF>(BitsOf<VI>(w) | (BitsOf<VI>(x) & sign));
            if constexpr (kRing)
                w = Choose(w >= 2.0f, d - w, w);
            else
                w = Choose(w < 0.0f, w + d, w);
            v = w - 1.0f;
        }
        VF f;
        std::memcpy(&f, fade + i, sizeof f);
        // Lanes with a fade of 1 or more keep v untouched, because subtracting and adding the
        // brightness again could round it differently.
        v = Choose(f < 1.0f, (v - c.brightness) * f + c.brightness, v);
        v = FromBits<VF>(BitsOf<VI>(v) ^ invert);
        v = (v + 1.0f) * 0.5f;
        // A comparison with NaN is false, so the mask clears that lane to 0 along with the
        // negative ones.
        v = FromBits<VF>(BitsOf<VI>(v) & (v >= 0.0f));
        v = Choose(v > 1.0f, VF{} + 1.0f, v);
        std::memcpy(out + i, &v, sizeof v);
    }
    return i;
}

#if defined(__x86_64__) || defined(__i386__)
// The target attribute allows AVX2 instructions in this function alone, so it may be called only
// once the processor is known to have them.
template <SInt32 kType>
__attribute__((target("avx2"))) size_t ShapeLanesAvx2(const float* noise, const float* fade, float* out, size_t n,
                                                      const SHAPE_CONSTANTS& c)
{
    return ShapeLanes<kType, F8, I8>(noise, fade, out, n, c);
}
#endif

}  // namespace

// Chooses the type once for the whole run, so the pixel loops contain no switch. All three arrays
// need room for n floats.
void CFractalEvaluator::ValuesOf(const float* noise, const float* fade, float* out, size_t n,
                                 CNoiseKernel::EPath path) const
{
    switch (m_nFractalType) {
    case FRACTALTYPE_TURBULENCE:
        return ShapeRun<FRACTALTYPE_TURBULENCE>(noise, fade, out, n, path);
    case FRACTALTYPE_RING:
        return ShapeRun<FRACTALTYPE_RING>(noise, fade, out, n, path);
    case FRACTALTYPE_ANNUAL_RING:
        return ShapeRun<FRACTALTYPE_ANNUAL_RING>(noise, fade, out, n, path);
    default:
        return ShapeRun<FRACTALTYPE_CLOUD>(noise, fade, out, n, path);
    }
}

template <SInt32 kType>
void CFractalEvaluator::ShapeRun(const float* noise, const float* fade, float* out, size_t n,
                                 CNoiseKernel::EPath path) const
{
    const SHAPE_CONSTANTS c = {m_flContrast, m_flBrightness, m_fInvert};
    size_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
    // The processor is asked again even when the path names AVX2, as running those instructions
    // without support would fault. In that case the scalar loop below does the whole run.
    if (path == CNoiseKernel::kPathAvx2 && __builtin_cpu_supports("avx2"))
        i = ShapeLanesAvx2<kType>(noise, fade, out, n, c);
    else if (path == CNoiseKernel::kPathSse2)
        i = ShapeLanes<kType, F4, I4>(noise, fade, out, n, c);
#else
    (void)path;
#endif
    // Finishes the pixels that do not fill a vector, or all n when no vector code ran.
    for (; i < n; ++i)
        out[i] = Shape<kType, false>(noise[i], fade[i]);
}

template <SInt32 kType, bool kLibraryFmod>
inline float CFractalEvaluator::Shape(float n, float fade) const
{
    auto mod = [](double x, double d, double inv) { return kLibraryFmod ? std::fmod(x, d) : FmodWhole(x, d, inv); };
    float v = n * m_flContrast + m_flBrightness;
    if constexpr (kType == FRACTALTYPE_TURBULENCE) {
        // Folds the noise at zero, which becomes the low end: v = 0 gives -1, v = -0.25 gives
        // -0.5, and v = 1 or -1 gives 1.
        v = std::fabs(v + v) - 1.0f;
    } else if constexpr (kType == FRACTALTYPE_RING) {
        // Triangle wave of period 4 in 8|v|.
        float w = std::fabs(v * 8.0f);
        // For v = 0.875, w is 7, its remainder 3, folded to 4 - 3 = 1, and the result is 0.
        w = float(mod(double(w), 4.0, 0.25));
        if (w >= 2.0f)
            w = 4.0f - w;
        v = w - 1.0f;
    } else if constexpr (kType == FRACTALTYPE_ANNUAL_RING) {
        // Sawtooth of period 2 in 8v.
        float w = float(mod(double(v * 8.0f), 2.0, 0.5));
        // The remainder of a negative v is negative and moves up one period, so the sawtooth
        // continues across zero: v = -0.0625 gives -0.5, then 1.5, and the result 0.5.
        if (w < 0.0f)
            w = w + 2.0f;
        v = w - 1.0f;
    }
    // Pulls the value toward the brightness level; a fade of 0 lands on it, which matches
    // HorizonValue.
    if (fade < 1.0f)
        v = (v - m_flBrightness) * fade + m_flBrightness;
    return Finish(v);
}

// Inverts before mapping, so the result is mirrored about 0.5: v = -0.5 gives 0.25, or 0.75 when
// inverted.
float CFractalEvaluator::Finish(float v) const
{
    if (m_fInvert)
        v = -v;
    v = (v + 1.0f) * 0.5f;
    // Written so that NaN lands on 0 too; in-range values pass unchanged.
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}
