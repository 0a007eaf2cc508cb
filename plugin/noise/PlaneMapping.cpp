#include "PlaneMapping.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "Remainder.h"

namespace {

// WrapWholeInRange on v[0..n) in place; false, with v wrapped as far as it
// goes, when a value lies outside its range (NaN and the infinities
// included).
bool WrapRunScalar(double* v, size_t n, double period, double inv)
{
    bool inRange = true;
    for (size_t i = 0; i < n; ++i) {
        inRange &= std::fabs(v[i]) < 0x1p50;
        v[i] = WrapWholeInRange(v[i], period, inv);
    }
    return inRange;
}

// WrapRunScalar two at a time; false, with v
// partly wrapped, when a value lies outside its range (NaN and the
// infinities included).
bool WrapRun(double* v, size_t n, double period, double inv)
{
    size_t i = 0;
    bool inRange = true;
#if defined(__SSE2__)
    const __m128d vn = _mm_set1_pd(period), vinv = _mm_set1_pd(inv);
    const __m128d sign = _mm_set1_pd(-0.0), limit = _mm_set1_pd(0x1p50), round = _mm_set1_pd(0x1p52);
    const __m128d zero = _mm_setzero_pd();
    __m128d ok = _mm_castsi128_pd(_mm_set1_epi32(-1));
    for (; i + 2 <= n; i += 2) {
        const __m128d x = _mm_loadu_pd(v + i);
        const __m128d a = _mm_andnot_pd(sign, x);
        ok = _mm_and_pd(ok, _mm_cmplt_pd(a, limit));
        const __m128d q = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(a, vinv), round), round);
        // a - q * n is never -0, so adding or taking away +0 keeps its bits.
        __m128d r = _mm_sub_pd(a, _mm_mul_pd(q, vn));
        r = _mm_add_pd(r, _mm_and_pd(_mm_cmplt_pd(r, zero), vn));
        r = _mm_sub_pd(r, _mm_and_pd(_mm_cmpge_pd(r, vn), vn));
        r = _mm_or_pd(r, _mm_and_pd(x, sign));
        const __m128d negative = _mm_cmplt_pd(r, zero);
        r = _mm_or_pd(_mm_and_pd(negative, _mm_add_pd(r, vn)), _mm_andnot_pd(negative, r));
        r = _mm_andnot_pd(_mm_cmpge_pd(r, vn), r);
        _mm_storeu_pd(v + i, r);
    }
    inRange = _mm_movemask_pd(ok) == 3;
#endif
    return WrapRunScalar(v + i, n - i, period, inv) && inRange;
}

}  // namespace

CPlaneMapping::CPlaneMapping(const FRACTAL_PARAM& param)
{
    const double rotate = (param.dRotate * cdPI) / 180.0;
    m_dSinR = std::sin(rotate);
    m_dCosR = std::cos(rotate);
    m_dInvMeshW = 1.0 / param.dMeshWidth;
    m_dInvMeshH = 1.0 / param.dMeshHeight;
    m_dOffsetX = param.dOffsetX;
    m_dOffsetY = param.dOffsetY;
    m_dRepeatX = double(HoldToRange(param.nRepeatX, cnFractalRepeatMin, cnFractalRepeatMax));
    m_dRepeatY = double(HoldToRange(param.nRepeatY, cnFractalRepeatMin, cnFractalRepeatMax));

    m_fPerspective = param.nPerspective != 0;
    m_dTanH = m_dSinP = m_dPersCenterX = m_dPersCenterY = 0.0;
    m_dCosP = 1.0;
    if (m_fPerspective) {
        // Angles of 0 and 180 degrees would put the whole image on the horizon
        // or behind the eye.
        const SInt32 angle = HoldToRange(param.nPersAngle, cnFractalPersAngleMin, cnFractalPersAngleMax);
        m_dTanH = std::tan(((double(angle) * 0.5) * cdPI) / 180.0);
        const double persRotate = (cdPI * param.dPersRotate) / 180.0;
        m_dSinP = std::sin(persRotate);
        m_dCosP = std::cos(persRotate);
        m_dPersCenterX = param.dPersCenterX;
        m_dPersCenterY = param.dPersCenterY;
    }
    m_dFadeDepth = cdContrastDistRatio * param.dMeshHeight;
    m_dInvRepeatX = 1.0 / m_dRepeatX;
    m_dInvRepeatY = 1.0 / m_dRepeatY;
}

bool CPlaneMapping::Map(double x, double y, double& nx, double& ny, float& fade) const
{
    double X = x;
    double Y = y;
    fade = 1.0f;
    if (m_fPerspective) {
        const double dx = X - m_dPersCenterX;
        const double dy = Y - m_dPersCenterY;
        const double pu = (m_dCosP * dx) + (m_dSinP * dy);
        const double pv = (dy * m_dCosP) - (dx * m_dSinP);
        if (pv == 0.0)
            return false;
        // Beyond the horizon (pv < 0) this mirrors the point with negated X, Y.
        const double w = 1.0 / (pv * m_dTanH);
        X = (pu * cdPersBaseLength) * w;
        Y = w * (cdPersBaseLength * cdPersBaseLength);
        if (Y > m_dFadeDepth)
            fade = float(m_dFadeDepth / Y);
        else if (Y < -m_dFadeDepth)
            fade = float(-m_dFadeDepth / Y);
    }
    X = X - m_dOffsetX;
    Y = Y - m_dOffsetY;
    nx = ((m_dCosR * X) + (m_dSinR * Y)) * m_dInvMeshW;
    ny = ((m_dCosR * Y) - (X * m_dSinR)) * m_dInvMeshH;
    if (!std::isfinite(nx) || !std::isfinite(ny))
        return false;
    nx = WrapIntoPeriod(nx, m_dRepeatX);
    ny = WrapIntoPeriod(ny, m_dRepeatY);
    return true;
}

namespace {

struct ROW_MAPPING {
    double sinR, cosR, invMeshW, invMeshH, offsetX, offsetY;
    double tanH, sinP, cosP, persCenterX, persCenterY, fadeDepth;
    double repeatX, invRepeatX, repeatY, invRepeatY;
};

// The straight-line part of MapRow, with every constant in a local so that
// the stores cannot alias them and the loops vectorize; inlined into a
// baseline and an AVX2 caller. The fade's two branches are one: -D / Yp
// and D / -Yp are the same division. False when a pixel lies on the horizon.

__attribute__((always_inline)) inline bool MapStraight(const ROW_MAPPING& m, bool perspective, double Y0,
                                                       const SInt32* __restrict xs, size_t n, double* __restrict nx,
                                                       double* __restrict ny, float* __restrict fade)
{
    const double sinR = m.sinR, cosR = m.cosR, invMeshW = m.invMeshW, invMeshH = m.invMeshH;
    const double offsetX = m.offsetX;
    if (!perspective) {
        const double Y = Y0 - m.offsetY;
        const double sinY = sinR * Y;
        const double cosY = cosR * Y;
        for (size_t i = 0; i < n; ++i) {
            const double X = double(xs[i]) - offsetX;
            nx[i] = ((cosR * X) + sinY) * invMeshW;
            ny[i] = (cosY - (X * sinR)) * invMeshH;
            fade[i] = 1.0f;
        }
        return true;
    }
    const double offsetY = m.offsetY, tanH = m.tanH, sinP = m.sinP, cosP = m.cosP, centreX = m.persCenterX;
    const double depth = m.fadeDepth;
    const double dy = Y0 - m.persCenterY;
    const double sinPdy = sinP * dy;
    const double dyCosP = dy * cosP;
    constexpr double base = CPlaneMapping::cdPersBaseLength;
    int horizon = 0;
    for (size_t i = 0; i < n; ++i) {
        const double dx = double(xs[i]) - centreX;
        const double pu = (cosP * dx) + sinPdy;
        const double pv = dyCosP - (dx * sinP);
        horizon |= pv == 0.0;
        const double w = 1.0 / (pv * tanH);
        const double X = ((pu * base) * w) - offsetX;
        const double Yp = w * (base * base);
        const double a = std::fabs(Yp);
        const float f = a > depth ? float(depth / a) : 1.0f;
        const double Y = Yp - offsetY;
        nx[i] = ((cosR * X) + (sinR * Y)) * invMeshW;
        ny[i] = ((cosR * Y) - (X * sinR)) * invMeshH;
        fade[i] = f;
    }
    return horizon == 0;
}

#if defined(__x86_64__) || defined(__i386__)
#define FN_MAP_AVX2 1
#define FN_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// WrapWholeInRange four at a time; ok loses a lane's bits where the value
// lies outside the range.
FN_AVX2_INLINE __m256d Wrapped(__m256d x, __m256d period, __m256d inv, __m256d& ok)
{
    const __m256d sign = _mm256_set1_pd(-0.0), limit = _mm256_set1_pd(0x1p50);
    const __m256d zero = _mm256_setzero_pd();
    // Without a sign bit among the four, |x| is x, and the remainder, in
    // [0, n) after the two corrections, needs none of the steps for the sign.
    const bool noSign = _mm256_movemask_pd(x) == 0;
    const __m256d a = noSign ? x : _mm256_andnot_pd(sign, x);
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(a, limit, _CMP_LT_OQ));
    // Rounded to nearest, as adding and taking away 2^52 rounds.
    const __m256d q = _mm256_round_pd(_mm256_mul_pd(a, inv), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    // Neither a - q * n nor r - n is ever -0, so their sign bits alone tell
    // which correction applies.
    __m256d r = _mm256_sub_pd(a, _mm256_mul_pd(q, period));
    r = _mm256_blendv_pd(r, _mm256_add_pd(r, period), r);
    const __m256d t = _mm256_sub_pd(r, period);
    r = _mm256_blendv_pd(t, r, t);
    if (noSign)
        return r;
    r = _mm256_or_pd(r, _mm256_and_pd(x, sign));
    r = _mm256_blendv_pd(r, _mm256_add_pd(r, period), _mm256_cmp_pd(r, zero, _CMP_LT_OQ));
    return _mm256_andnot_pd(_mm256_cmp_pd(r, period, _CMP_GE_OQ), r);
}

// MapStraight and the wraps in one pass, four pixels at a time, the tail
// through the baseline code. An unrotated row keeps one ny for every pixel
// (X * 0 is a zero, and taking a zero from a non-zero changes nothing), so
// that one is wrapped once. The fade's division is left out where no pixel
// of the four needs it.
__attribute__((target("avx2"))) bool MapWrapAvx2(const ROW_MAPPING& m, bool perspective, double Y0,
                                                 const SInt32* xs, size_t n, double* nx, double* ny, float* fade)
{
    const __m256d sinR = _mm256_set1_pd(m.sinR), cosR = _mm256_set1_pd(m.cosR);
    const __m256d invMeshW = _mm256_set1_pd(m.invMeshW), invMeshH = _mm256_set1_pd(m.invMeshH);
    const __m256d offsetX = _mm256_set1_pd(m.offsetX), offsetY = _mm256_set1_pd(m.offsetY);
    const __m256d repeatX = _mm256_set1_pd(m.repeatX), invRepeatX = _mm256_set1_pd(m.invRepeatX);
    const __m256d repeatY = _mm256_set1_pd(m.repeatY), invRepeatY = _mm256_set1_pd(m.invRepeatY);
    const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
    __m256d ok = _mm256_castsi256_pd(_mm256_set1_epi32(-1));
    size_t i = 0;
    if (!perspective) {
        const double Y = Y0 - m.offsetY;
        const double sinYd = m.sinR * Y, cosYd = m.cosR * Y;
        const __m256d sinY = _mm256_set1_pd(sinYd), cosY = _mm256_set1_pd(cosYd);
        const __m128 noFade = _mm_set1_ps(1.0f);
        if (m.sinR == 0.0 && cosYd != 0.0) {
            const double flat = cosYd * m.invMeshH;
            if (!(std::fabs(flat) < 0x1p50))
                return false;
            const __m256d wrappedY = _mm256_set1_pd(WrapWholeInRange(flat, m.repeatY, m.invRepeatY));
            for (; i + 4 <= n; i += 4) {
                const __m256d X = _mm256_sub_pd(
                    _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(xs + i))), offsetX);
                const __m256d u = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(cosR, X), sinY), invMeshW);
                _mm256_storeu_pd(nx + i, Wrapped(u, repeatX, invRepeatX, ok));
                _mm256_storeu_pd(ny + i, wrappedY);
                _mm_storeu_ps(fade + i, noFade);
            }
        } else {
            for (; i + 4 <= n; i += 4) {
                const __m256d X = _mm256_sub_pd(
                    _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(xs + i))), offsetX);
                const __m256d u = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(cosR, X), sinY), invMeshW);
                const __m256d v = _mm256_mul_pd(_mm256_sub_pd(cosY, _mm256_mul_pd(X, sinR)), invMeshH);
                _mm256_storeu_pd(nx + i, Wrapped(u, repeatX, invRepeatX, ok));
                _mm256_storeu_pd(ny + i, Wrapped(v, repeatY, invRepeatY, ok));
                _mm_storeu_ps(fade + i, noFade);
            }
        }
    } else if (m.sinP == 0.0 && (Y0 - m.persCenterY) * m.cosP != 0.0) {
        // A level horizon: dx * sinP is a zero, so pv, and with it the
        // depth, the fade and the products with Y, is the row's own.
        const double dy = Y0 - m.persCenterY;
        const double pv = dy * m.cosP;
        constexpr double base = CPlaneMapping::cdPersBaseLength;
        const double w = 1.0 / (pv * m.tanH);
        const double Yp = w * (base * base);
        const double a = std::fabs(Yp);
        const float f = a > m.fadeDepth ? float(m.fadeDepth / a) : 1.0f;
        const double Y = Yp - m.offsetY;
        const double sinYd = m.sinR * Y, cosYd = m.cosR * Y;
        const __m256d sinY = _mm256_set1_pd(sinYd), cosY = _mm256_set1_pd(cosYd);
        const __m256d cosP = _mm256_set1_pd(m.cosP), centreX = _mm256_set1_pd(m.persCenterX);
        const __m256d sinPdy = _mm256_set1_pd(m.sinP * dy), vbase = _mm256_set1_pd(base), vw = _mm256_set1_pd(w);
        const __m128 rowFade = _mm_set1_ps(f);
        const bool flat = m.sinR == 0.0 && cosYd != 0.0;
        const double flatY = cosYd * m.invMeshH;
        if (flat && !(std::fabs(flatY) < 0x1p50))
            return false;
        const __m256d wrappedY = _mm256_set1_pd(flat ? WrapWholeInRange(flatY, m.repeatY, m.invRepeatY) : 0.0);
        for (; i + 4 <= n; i += 4) {
            const __m256d x = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(xs + i)));
            const __m256d pu = _mm256_add_pd(_mm256_mul_pd(cosP, _mm256_sub_pd(x, centreX)), sinPdy);
            const __m256d X = _mm256_sub_pd(_mm256_mul_pd(_mm256_mul_pd(pu, vbase), vw), offsetX);
            const __m256d u = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(cosR, X), sinY), invMeshW);
            _mm256_storeu_pd(nx + i, Wrapped(u, repeatX, invRepeatX, ok));
            if (flat) {
                _mm256_storeu_pd(ny + i, wrappedY);
            } else {
                const __m256d v = _mm256_mul_pd(_mm256_sub_pd(cosY, _mm256_mul_pd(X, sinR)), invMeshH);
                _mm256_storeu_pd(ny + i, Wrapped(v, repeatY, invRepeatY, ok));
            }
            _mm_storeu_ps(fade + i, rowFade);
        }
    } else {
        const __m256d tanH = _mm256_set1_pd(m.tanH), sinP = _mm256_set1_pd(m.sinP), cosP = _mm256_set1_pd(m.cosP);
        const __m256d centreX = _mm256_set1_pd(m.persCenterX), depth = _mm256_set1_pd(m.fadeDepth);
        const double dy = Y0 - m.persCenterY;
        const __m256d sinPdy = _mm256_set1_pd(m.sinP * dy), dyCosP = _mm256_set1_pd(dy * m.cosP);
        constexpr double base = CPlaneMapping::cdPersBaseLength;
        const __m256d vbase = _mm256_set1_pd(base), base2 = _mm256_set1_pd(base * base);
        const __m256d sign = _mm256_set1_pd(-0.0);
        __m256d horizon = zero;
        for (; i + 4 <= n; i += 4) {
            const __m256d x = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(xs + i)));
            const __m256d dx = _mm256_sub_pd(x, centreX);
            const __m256d pu = _mm256_add_pd(_mm256_mul_pd(cosP, dx), sinPdy);
            const __m256d pv = _mm256_sub_pd(dyCosP, _mm256_mul_pd(dx, sinP));
            horizon = _mm256_or_pd(horizon, _mm256_cmp_pd(pv, zero, _CMP_EQ_OQ));
            const __m256d w = _mm256_div_pd(one, _mm256_mul_pd(pv, tanH));
            const __m256d X = _mm256_sub_pd(_mm256_mul_pd(_mm256_mul_pd(pu, vbase), w), offsetX);
            const __m256d Yp = _mm256_mul_pd(w, base2);
            const __m256d a = _mm256_andnot_pd(sign, Yp);
            const __m256d far = _mm256_cmp_pd(a, depth, _CMP_GT_OQ);
            __m256d g = one;
            if (_mm256_movemask_pd(far) != 0)
                g = _mm256_blendv_pd(one, _mm256_div_pd(depth, a), far);
            const __m256d Y = _mm256_sub_pd(Yp, offsetY);
            const __m256d u = _mm256_add_pd(_mm256_mul_pd(cosR, X), _mm256_mul_pd(sinR, Y));
            const __m256d v = _mm256_sub_pd(_mm256_mul_pd(cosR, Y), _mm256_mul_pd(X, sinR));
            _mm256_storeu_pd(nx + i, Wrapped(_mm256_mul_pd(u, invMeshW), repeatX, invRepeatX, ok));
            _mm256_storeu_pd(ny + i, Wrapped(_mm256_mul_pd(v, invMeshH), repeatY, invRepeatY, ok));
            _mm_storeu_ps(fade + i, _mm256_cvtpd_ps(g));
        }
        if (_mm256_movemask_pd(horizon) != 0)
            return false;
    }
    if (_mm256_movemask_pd(ok) != 15)
        return false;
    return MapStraight(m, perspective, Y0, xs + i, n - i, nx + i, ny + i, fade + i) &&
           WrapRunScalar(nx + i, n - i, m.repeatX, m.invRepeatX) && WrapRunScalar(ny + i, n - i, m.repeatY, m.invRepeatY);
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

size_t CPlaneMapping::MapRow(SInt32 y, const SInt32* xs, size_t n, double* nx, double* ny, float* fade,
                             SInt32* slot, CNoiseKernel::EPath path) const
{
    // Products with only the row's coordinate are taken once per row: the
    // same operands, so the same bits as Map. First every pixel in
    // straight-line code; a block with a pixel off the plane or beyond the
    // inline wrap's range is mapped again pixel by pixel.
    const double Y0 = double(y);
    const ROW_MAPPING m = {m_dSinR,   m_dCosR,         m_dInvMeshW,   m_dInvMeshH,     m_dOffsetX,     m_dOffsetY,
                           m_dTanH,   m_dSinP,         m_dCosP,       m_dPersCenterX,  m_dPersCenterY, m_dFadeDepth,
                           m_dRepeatX, m_dInvRepeatX, m_dRepeatY, m_dInvRepeatY};
    // The fade's two branches are one only for a fade depth of 0 or more; a
    // negative one (a negative mesh height in a raw record) maps pixel by
    // pixel through both.
    const bool oneFadeBranch = !(m_fPerspective && m_dFadeDepth < 0.0);
    bool straight = false;
    if (!oneFadeBranch) {
        straight = false;
#if defined(FN_MAP_AVX2)
    } else if (path == CNoiseKernel::kPathAvx2 && HasAvx2()) {
        straight = MapWrapAvx2(m, m_fPerspective, Y0, xs, n, nx, ny, fade);
#endif
    } else if (path == CNoiseKernel::kPathScalar) {
        straight = MapStraight(m, m_fPerspective, Y0, xs, n, nx, ny, fade) &&
                   WrapRunScalar(nx, n, m_dRepeatX, m_dInvRepeatX) && WrapRunScalar(ny, n, m_dRepeatY, m_dInvRepeatY);
    } else {
        straight = MapStraight(m, m_fPerspective, Y0, xs, n, nx, ny, fade) &&
                   WrapRun(nx, n, m_dRepeatX, m_dInvRepeatX) && WrapRun(ny, n, m_dRepeatY, m_dInvRepeatY);
    }
    if (straight)
        return n;
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        double px, py;
        float f;
        if (!Map(double(xs[i]), Y0, px, py, f))
            continue;
        nx[k] = px;
        ny[k] = py;
        fade[k] = f;
        slot[k] = SInt32(i);
        ++k;
    }
    return k;
}
