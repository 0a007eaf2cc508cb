// The lattice's interpolation in one place for the one-point lattice and
// every path of the noise kernel: the bits of a render depend on both
// computing these the same way. Plain C++, so the kernel can include it.
#pragma once

// Hermite weight 3s^2 - 2s^3, in the grouping that fixes its rounding.
inline float NoiseWeight(float f)
{
    return (f * f) * ((f * -2.0f) + 3.0f);
}

inline float NoiseLerp(float a, float b, float s)
{
    return a + (b - a) * s;
}
