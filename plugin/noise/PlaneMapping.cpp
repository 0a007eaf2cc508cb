#include "PlaneMapping.h"

#include <cmath>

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

// The same with the inline remainder.
inline double WrapWhole(double value, double period, double inv)
{
    double r = FmodWhole(value, period, inv);
    if (r < 0.0)
        r = r + period;
    return r >= period ? 0.0 : r;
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
    size_t k = 0;
    auto emit = [&](size_t i, double X, double sinY, double cosY, float f) {
        const double px = ((m_dCosR * X) + sinY) * m_dInvMeshW;
        const double py = (cosY - (X * m_dSinR)) * m_dInvMeshH;
        if (!std::isfinite(px) || !std::isfinite(py))
            return;
        nx[k] = WrapWhole(px, m_dRepeatX, m_dInvRepeatX);
        ny[k] = WrapWhole(py, m_dRepeatY, m_dInvRepeatY);
        fade[k] = f;
        slot[k] = SInt32(i);
        ++k;
    };
    if (!m_fPerspective) {
        const double Y = Y0 - m_dOffsetY;
        const double sinY = m_dSinR * Y;
        const double cosY = m_dCosR * Y;
        for (size_t i = 0; i < n; ++i)
            emit(i, double(xs[i]) - m_dOffsetX, sinY, cosY, 1.0f);
        return k;
    }
    const double dy = Y0 - m_dPersCenterY;
    const double sinPdy = m_dSinP * dy;
    const double dyCosP = dy * m_dCosP;
    for (size_t i = 0; i < n; ++i) {
        const double dx = double(xs[i]) - m_dPersCenterX;
        const double pu = (m_dCosP * dx) + sinPdy;
        const double pv = dyCosP - (dx * m_dSinP);
        if (pv == 0.0)
            continue;
        const double w = 1.0 / (pv * m_dTanH);
        const double X = (pu * cdPersBaseLength) * w;
        const double Yp = w * (cdPersBaseLength * cdPersBaseLength);
        float f = 1.0f;
        if (Yp > m_dFadeDepth)
            f = float(m_dFadeDepth / Yp);
        else if (Yp < -m_dFadeDepth)
            f = float(-m_dFadeDepth / Yp);
        const double Y = Yp - m_dOffsetY;
        emit(i, X - m_dOffsetX, m_dSinR * Y, m_dCosR * Y, f);
    }
    return k;
}
