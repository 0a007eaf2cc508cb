// The value of one pixel from its point on the noise plane: the fractal sum,
// contrast and brightness, the fractal type's shaping, the distance fade, the
// inversion and the mapping to 0..1. Everything that does not depend on the
// pixel is computed once, when the evaluator is made for a render.
#pragma once

#include <cstddef>

#include "FractalParam.h"
#include "LatticeNoise.h"
#include "fast/NoiseKernel.h"

// Where a time falls on the looping time lattice: slices t0 and t1 and the
// offset ft from t0 (ft1 = ft - 1, the offset from t1).
struct FRACTAL_TIME_POSITION {
    SInt32 t0;
    SInt32 t1;
    float ft;
    float ft1;
};

// One lattice time step is 100 units; the slices loop every nRepeatTime steps
// in both directions. nRepeatTime must be at least 1 and dTime finite.
FRACTAL_TIME_POSITION FractalTimePosition(double dTime, SInt32 nRepeatTime);

// What the octave sum needs besides the point: the same for every pixel of a
// render, in the order CalcNoise and the noise kernel take it.
struct FractalSumInputs {
    const CLatticeNoise* lattice;
    SInt32 nRepeatX, nRepeatY;
    SInt32 nOctaves;
    float flGain;
    FRACTAL_TIME_POSITION time;
};

// CalcNoise at (x, y) with these inputs.
float CalcNoise(double x, double y, const FractalSumInputs& in);

class CFractalEvaluator {
public:
    // Builds the lattice for the seed and the per-render constants. Fields
    // whose values would make the sum undefined or unbounded (complexity,
    // repeats, a non-finite time) are held first, as HoldFractalParam does.
    explicit CFractalEvaluator(const FRACTAL_PARAM& param);

    // The pixel value at plane point (x, y), wrapped into the repeat periods,
    // faded toward the brightness level by fade (1: no fade).
    float Value(double x, double y, float fade) const;

    // The same pipeline from a fractal sum the caller computed, for a run of
    // pixels: out[i] from noise[i] and fade[i].
    // The vector path: CNoiseKernel's names for the processor's vector units.
    void ValuesOf(const float* noise, const float* fade, float* out, size_t n, CNoiseKernel::EPath path) const;

    // The value of a pixel on the perspective horizon: the brightness level.
    float HorizonValue() const { return m_flHorizon; }

    FractalSumInputs SumInputs() const { return {&m_lattice, m_nRepeatX, m_nRepeatY, m_nOctaves, m_flGain, m_time}; }

private:
    SInt32 m_nOctaves;
    float m_flGain;
    float m_flContrast;    // contrast / 50
    float m_flBrightness;  // brightness / 100
    FRACTAL_TIME_POSITION m_time;
    SInt32 m_nRepeatX;
    SInt32 m_nRepeatY;
    SInt32 m_nFractalType;
    bool m_fInvert;
    float m_flHorizon;
    CLatticeNoise m_lattice;

    // Contrast, brightness, the type's shaping, fade and Finish on a sum n.
    // The render's run uses the exact inline remainder, Value() the library's.
    template <SInt32 kType, bool kLibraryFmod>
    float Shape(float n, float fade) const;
    template <SInt32 kType>
    void ShapeRun(const float* noise, const float* fade, float* out, size_t n, CNoiseKernel::EPath path) const;
    float Finish(float v) const;
};
