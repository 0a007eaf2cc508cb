// From a pixel of the target image to a point of the noise plane: the
// optional perspective projection, the offset, the rotation, the cell size
// and the wrap into the tiling period. Trigonometry and reciprocals are
// computed once per render.
#pragma once

#include <cstddef>

#include "FractalParam.h"
#include "fast/NoiseKernel.h"

class CPlaneMapping {
public:
    explicit CPlaneMapping(const FRACTAL_PARAM& param);

    // Maps pixel (x, y) to (nx, ny) in [0, repeat x) x [0, repeat y) and the
    // distance fade (1 without perspective). False when the pixel has no point
    // on the plane: it lies on the horizon, or the projection or the cell size
    // carry it beyond the finite numbers. Such a pixel takes the horizon value.
    bool Map(double x, double y, double& nx, double& ny, float& fade) const;

    // Map for pixels (xs[i], y), i < n, with the same bits on every vector
    // path, packed: the k-th pixel on the plane gets nx[k], ny[k], fade[k].
    // Returns how many are on the plane; when that is fewer than n, slot[k]
    // tells which pixel the k-th is (otherwise slot is left alone).
    size_t MapRow(SInt32 y, const SInt32* xs, size_t n, double* nx, double* ny, float* fade, SInt32* slot,
                  CNoiseKernel::EPath path) const;

    static constexpr double cdPI = 3.1415927410125732;  // pi in single precision, widened
    static constexpr double cdPersBaseLength = 500.0;
    static constexpr double cdContrastDistRatio = 20.0;

    double m_dSinR, m_dCosR;
    double m_dInvMeshW, m_dInvMeshH;
    double m_dOffsetX, m_dOffsetY;
    double m_dRepeatX, m_dRepeatY;
    bool m_fPerspective;
    double m_dTanH, m_dSinP, m_dCosP;
    double m_dPersCenterX, m_dPersCenterY;
    double m_dFadeDepth;  // depth beyond which contrast fades
    double m_dInvRepeatX, m_dInvRepeatY;
};
