// The fractal octave sum at one point of the noise plane.
#pragma once

#include "LatticeNoise.h"
#include "NoiseTypes.h"

// The sum of the octaves at plane point (x, y), wrapped by the caller into
// [0, nRepeatX) x [0, nRepeatY); a repeat of 0 leaves its axis unwrapped.
// Normalised by the sum of the squared amplitudes. Every octave doubles the
// point and the periods, so each one tiles like the first.
float CalcNoise(double x, double y, SInt32 nRepeatX, SInt32 nRepeatY, SInt32 nOctaves, float flGain,
                const CLatticeNoise& lattice, SInt32 t0, float ft, SInt32 t1, float ft1);
