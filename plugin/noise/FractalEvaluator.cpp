#include "FractalEvaluator.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "CalcNoise.h"
#include "Remainder.h"

FRACTAL_TIME_POSITION FractalTimePosition(double dTime, SInt32 nRepeatTime)
{
    const double r = WrapIntoPeriod(dTime / 100.0, double(nRepeatTime));
    FRACTAL_TIME_POSITION pos;
    pos.t0 = SInt32(r);
    pos.ft = float(r - double(pos.t0));
    pos.t1 = pos.t0 + 1 == nRepeatTime ? 0 : pos.t0 + 1;
    pos.ft1 = pos.ft - 1.0f;
    return pos;
}

float CalcNoise(double x, double y, const FractalSumInputs& in)
{
    return CalcNoise(x, y, in.nRepeatX, in.nRepeatY, in.nOctaves, in.flGain, *in.lattice, in.time.t0, in.time.ft,
                     in.time.t1, in.time.ft1);
}

CFractalEvaluator::CFractalEvaluator(const FRACTAL_PARAM& param) : m_lattice(param.nRandomSeed)
{
    const double complexity = HoldToRange(param.dComplexity, cdFractalComplexityMin, cdFractalComplexityMax,
                                          cdFractalComplexityDef);
    m_nOctaves = SInt32(std::ceil(complexity));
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
    m_flHorizon = Finish(m_flBrightness);
}

float CFractalEvaluator::Value(double x, double y, float fade) const
{
    const float n = CalcNoise(x, y, m_nRepeatX, m_nRepeatY, m_nOctaves, m_flGain, m_lattice, m_time.t0, m_time.ft,
                              m_time.t1, m_time.ft1);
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

void CFractalEvaluator::ValuesOf(const float* noise, const float* fade, float* out, size_t n) const
{
    switch (m_nFractalType) {
    case FRACTALTYPE_TURBULENCE:
        return ShapeRun<FRACTALTYPE_TURBULENCE>(noise, fade, out, n);
    case FRACTALTYPE_RING:
        return ShapeRun<FRACTALTYPE_RING>(noise, fade, out, n);
    case FRACTALTYPE_ANNUAL_RING:
        return ShapeRun<FRACTALTYPE_ANNUAL_RING>(noise, fade, out, n);
    default:
        return ShapeRun<FRACTALTYPE_CLOUD>(noise, fade, out, n);
    }
}

template <SInt32 kType>
void CFractalEvaluator::ShapeRun(const float* noise, const float* fade, float* out, size_t n) const
{
    size_t i = 0;
#if defined(__SSE2__)
    {
        // Shape's steps four at a time. The remainder by d = 4 or 2 of a
        // float is a float, so fmod in double or in float agree: |w| / d is
        // exact and so is its truncation below 2^25; from 2^25 up every
        // float is a multiple of 4, remainder 0 (w - w, NaN for the
        // infinities, as fmod). The clamps send NaN to 0, as Finish does.
        const bool ring = kType == FRACTALTYPE_RING;
        const __m128 contrast = _mm_set1_ps(m_flContrast), brightness = _mm_set1_ps(m_flBrightness);
        const __m128 sign = _mm_set1_ps(-0.0f), one = _mm_set1_ps(1.0f), limit = _mm_set1_ps(0x1p25f);
        const __m128 d = _mm_set1_ps(ring ? 4.0f : 2.0f), inv = _mm_set1_ps(ring ? 0.25f : 0.5f);
        const __m128 invert = m_fInvert ? sign : _mm_setzero_ps();
        for (; i + 4 <= n; i += 4) {
            __m128 v = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(noise + i), contrast), brightness);
            if constexpr (kType == FRACTALTYPE_TURBULENCE) {
                v = _mm_sub_ps(_mm_andnot_ps(sign, _mm_add_ps(v, v)), one);
            } else if constexpr (kType == FRACTALTYPE_RING || kType == FRACTALTYPE_ANNUAL_RING) {
                __m128 x = _mm_mul_ps(v, _mm_set1_ps(8.0f));
                if (ring)
                    x = _mm_andnot_ps(sign, x);
                const __m128 a = _mm_andnot_ps(sign, x);
                const __m128 small = _mm_cmplt_ps(a, limit);
                const __m128 q = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_and_ps(small, _mm_mul_ps(a, inv))));
                __m128 w = _mm_or_ps(_mm_and_ps(small, _mm_sub_ps(a, _mm_mul_ps(q, d))),
                                     _mm_andnot_ps(small, _mm_sub_ps(x, x)));
                w = _mm_or_ps(w, _mm_and_ps(x, sign));
                if (ring) {
                    const __m128 fold = _mm_cmpge_ps(w, _mm_set1_ps(2.0f));
                    w = _mm_or_ps(_mm_and_ps(fold, _mm_sub_ps(d, w)), _mm_andnot_ps(fold, w));
                } else {
                    const __m128 up = _mm_cmplt_ps(w, _mm_setzero_ps());
                    w = _mm_or_ps(_mm_and_ps(up, _mm_add_ps(w, d)), _mm_andnot_ps(up, w));
                }
                v = _mm_sub_ps(w, one);
            }
            const __m128 f = _mm_loadu_ps(fade + i);
            const __m128 faded = _mm_cmplt_ps(f, one);
            v = _mm_or_ps(_mm_and_ps(faded, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(v, brightness), f), brightness)),
                          _mm_andnot_ps(faded, v));
            v = _mm_xor_ps(v, invert);
            v = _mm_mul_ps(_mm_add_ps(v, one), _mm_set1_ps(0.5f));
            v = _mm_and_ps(v, _mm_cmpge_ps(v, _mm_setzero_ps()));
            const __m128 over = _mm_cmpgt_ps(v, one);
            v = _mm_or_ps(_mm_and_ps(over, one), _mm_andnot_ps(over, v));
            _mm_storeu_ps(out + i, v);
        }
    }
#endif
    for (; i < n; ++i)
        out[i] = Shape<kType, false>(noise[i], fade[i]);
}

template <SInt32 kType, bool kLibraryFmod>
inline float CFractalEvaluator::Shape(float n, float fade) const
{
    auto mod = [](double x, double d, double inv) { return kLibraryFmod ? std::fmod(x, d) : FmodWhole(x, d, inv); };
    float v = n * m_flContrast + m_flBrightness;
    if constexpr (kType == FRACTALTYPE_TURBULENCE) {
        v = std::fabs(v + v) - 1.0f;
    } else if constexpr (kType == FRACTALTYPE_RING) {
        // Triangle wave of period 4 in 8|v|.
        float w = std::fabs(v * 8.0f);
        w = float(mod(double(w), 4.0, 0.25));
        if (w >= 2.0f)
            w = 4.0f - w;
        v = w - 1.0f;
    } else if constexpr (kType == FRACTALTYPE_ANNUAL_RING) {
        // Sawtooth of period 2 in 8v.
        float w = float(mod(double(v * 8.0f), 2.0, 0.5));
        if (w < 0.0f)
            w = w + 2.0f;
        v = w - 1.0f;
    }
    if (fade < 1.0f)
        v = (v - m_flBrightness) * fade + m_flBrightness;
    return Finish(v);
}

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
