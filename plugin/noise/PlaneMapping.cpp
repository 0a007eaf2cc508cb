#include "PlaneMapping.h"

#include <cmath>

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
