// The noise kernel over the inputs of the one-point sum of a render.
#pragma once

#include "FractalEvaluator.h"
#include "fast/NoiseKernel.h"

inline CNoiseKernel FractalSumKernel(const FractalSumInputs& in, CNoiseKernel::EPath path)
{
    return CNoiseKernel(CLatticeNoise::s_abPerm, &in.lattice->Gradient(0).x, in.nRepeatX, in.nRepeatY, in.nOctaves,
                        in.flGain, in.time.t0, in.time.ft, in.time.t1, in.time.ft1, path);
}
