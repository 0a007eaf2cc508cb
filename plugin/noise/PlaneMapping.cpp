#include "PlaneMapping.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Remainder.h"

namespace {

// fmod into [0, period). A remainder a hair below zero rounds up to the
// period itself; it belongs to the tile's start.
inline double Wrap(double value, double period)
{
    double r = std::fmod(value, period);
    if (r < 0.0)
        r = r + period;
    return r >= period ? 0.0 : r;
}

// WrapWholeInRange on v[0..n) in place, two at a time; false, with v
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
    for (; i < n; ++i) {
        inRange &= std::fabs(v[i]) < 0x1p50;
        v[i] = WrapWholeInRange(v[i], period, inv);
    }
    return inRange;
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
    nx = Wrap(nx, m_dRepeatX);
    ny = Wrap(ny, m_dRepeatY);
    return true;
}

size_t CPlaneMapping::MapRow(SInt32 y, const SInt32* xs, size_t n, double* nx, double* ny, float* fade,
                             SInt32* slot) const
{
    // Products with only the row's coordinate are taken once per row: the
    // same operands, so the same bits as Map.
    const double Y0 = double(y);
    // First every pixel in straight-line code; a block with a pixel off the
    // plane or beyond the inline wrap's range is mapped again pixel by pixel.
    bool onPlane = true;
    if (!m_fPerspective) {
        const double Y = Y0 - m_dOffsetY;
        const double sinY = m_dSinR * Y;
        const double cosY = m_dCosR * Y;
        for (size_t i = 0; i < n; ++i) {
            const double X = double(xs[i]) - m_dOffsetX;
            nx[i] = ((m_dCosR * X) + sinY) * m_dInvMeshW;
            ny[i] = (cosY - (X * m_dSinR)) * m_dInvMeshH;
            fade[i] = 1.0f;
        }
    } else {
        const double dy = Y0 - m_dPersCenterY;
        const double sinPdy = m_dSinP * dy;
        const double dyCosP = dy * m_dCosP;
        for (size_t i = 0; i < n; ++i) {
            const double dx = double(xs[i]) - m_dPersCenterX;
            const double pu = (m_dCosP * dx) + sinPdy;
            const double pv = dyCosP - (dx * m_dSinP);
            onPlane &= pv != 0.0;
            const double w = 1.0 / (pv * m_dTanH);
            const double X = ((pu * cdPersBaseLength) * w) - m_dOffsetX;
            const double Yp = w * (cdPersBaseLength * cdPersBaseLength);
            float f = 1.0f;
            if (Yp > m_dFadeDepth)
                f = float(m_dFadeDepth / Yp);
            else if (Yp < -m_dFadeDepth)
                f = float(-m_dFadeDepth / Yp);
            const double Y = Yp - m_dOffsetY;
            nx[i] = ((m_dCosR * X) + (m_dSinR * Y)) * m_dInvMeshW;
            ny[i] = ((m_dCosR * Y) - (X * m_dSinR)) * m_dInvMeshH;
            fade[i] = f;
        }
    }
    if (onPlane && WrapRun(nx, n, m_dRepeatX, m_dInvRepeatX) && WrapRun(ny, n, m_dRepeatY, m_dInvRepeatY)) {
        for (size_t i = 0; i < n; ++i)
            slot[i] = SInt32(i);
        return n;
    }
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
