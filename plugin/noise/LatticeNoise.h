// One octave of seeded three-dimensional gradient noise over an integer
// lattice in (x, y, time).
#pragma once

#include "NoiseTypes.h"

class CLatticeNoise {
public:
    struct GRADIENT {
        float x, y, z;
    };

    // Reseeds the process-wide generator and draws the 256 gradients from it.
    // Not reentrant: two constructions must never overlap.
    explicit CLatticeNoise(SInt32 nSeed);

    // The noise at offset (fx, fy, ft) from corner (ix0, iy0, t0) of the cell
    // whose far corner is (ix1, iy1, t1). The caller picks the far indices,
    // which is how tiling and the time loop wrap. Zero at every lattice point.
    float CalcLattice(SInt32 ix0, SInt32 ix1, float fx, SInt32 iy0, SInt32 iy1, float fy, SInt32 t0, SInt32 t1,
                      float ft) const
    {
        return CalcLattice(ix0, ix1, fx, iy0, iy1, fy, t0, t1, ft, ft - 1.0f);
    }
    // The same with the far time offset ft1 = ft - 1 hoisted by a caller that
    // samples one time position many times.
    float CalcLattice(SInt32 ix0, SInt32 ix1, float fx, SInt32 iy0, SInt32 iy1, float fy, SInt32 t0, SInt32 t1,
                      float ft, float ft1) const;

    const GRADIENT& Gradient(int i) const { return m_afGradient[i & 255]; }

    // Fixed for every seed and every run.
    static const unsigned char s_abPerm[256];
    // Generator state; every construction starts by reseeding it.
    static UInt32 s_uRandomCurrent;

private:
    static unsigned Draw();

    GRADIENT m_afGradient[256];
};

static_assert(sizeof(CLatticeNoise) == 3072);
