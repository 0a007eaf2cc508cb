/*
 * Computes gradient noise by hashing each corner of a lattice cell to one of 256 gradients and
 * blending the eight corner contributions. The constructor fills the gradient table from a linear
 * congruential generator whose state all instances share, so equal seeds give equal tables.
 * Sampling then only reads that table and the fixed permutation, and draws no random numbers.
 */
#include "LatticeNoise.h"

#include <cmath>

#include "LatticeInterpolation.h"

namespace {

constexpr UInt32 kRandomMultiplier = 1103515245u;
constexpr UInt32 kRandomIncrement = 12345u;
constexpr float cflRandomBase = 6.103515625e-05f;  // 1 / 16384
constexpr float cflPI = 3.14159274f;

inline float Corner(const CLatticeNoise::GRADIENT& g, float dx, float dy, float dt)
{
    return ((dx * g.x) + (dy * g.y)) + (dt * g.z);
}

// Low eight bits of a 32-bit sum; unsigned so that no index can overflow.
inline unsigned char Hash(SInt32 index, unsigned char h)
{
    // An index of -1 with h = 5 wraps to entry 4, so negative indices work and the pattern repeats
    // every 256 cells.
    return CLatticeNoise::s_abPerm[(UInt32(index) + h) & 255u];
}

}  // namespace

const unsigned char CLatticeNoise::s_abPerm[256] = {
    57,  251, 47,  58,  115, 41,  88,  15,  69,  224, 241, 7,   248, 34,  157, 120,
    250, 14,  189, 129, 89,  159, 35,  147, 206, 98,  200, 116, 55,  95,  144, 178,
    53,  247, 154, 150, 173, 222, 161, 230, 121, 36,  165, 18,  104, 190, 119, 186,
    118, 42,  33,  194, 117, 131, 240, 82,  180, 92,  125, 198, 255, 101, 12,  135,
    71,  70,  203, 254, 128, 102, 45,  52,  226, 67,  141, 2,   137, 13,  29,  87,
    76,  109, 208, 60,  110, 146, 44,  244, 155, 246, 96,  103, 0,   243, 28,  216,
    66,  211, 219, 124, 38,  30,  185, 130, 134, 16,  77,  236, 127, 214, 31,  160,
    183, 179, 227, 209, 195, 37,  196, 232, 91,  223, 158, 228, 149, 207, 68,  40,
    242, 4,   65,  126, 199, 252, 166, 253, 133, 59,  143, 163, 113, 201, 8,   112,
    56,  132, 63,  238, 168, 17,  20,  46,  172, 10,  86,  221, 123, 50,  174, 235,
    25,  84,  9,   136, 11,  24,  108, 184, 6,   156, 3,   106, 197, 21,  234, 83,
    85,  43,  23,  169, 32,  19,  215, 51,  27,  177, 100, 62,  229, 139, 145, 225,
    48,  54,  181, 164, 151, 217, 61,  237, 111, 170, 187, 75,  212, 80,  162, 105,
    192, 81,  142, 205, 122, 64,  97,  49,  193, 167, 72,  175, 218, 99,  204, 73,
    26,  93,  191, 148, 249, 22,  202, 213, 140, 94,  39,  74,  5,   138, 210, 233,
    182, 188, 220, 1,   152, 176, 245, 231, 239, 153, 79,  171, 107, 114, 90,  78,
};

UInt32 CLatticeNoise::s_uRandomCurrent = 1;

unsigned CLatticeNoise::Draw()
{
    s_uRandomCurrent = s_uRandomCurrent * kRandomMultiplier + kRandomIncrement;
    // The low bits of a generator modulo 2^32 have short periods, so bits 16 to 30 are used,
    // giving 0..32767.
    return (s_uRandomCurrent >> 16) & 0x7FFFu;
}

CLatticeNoise::CLatticeNoise(SInt32 nSeed)
{
    s_uRandomCurrent = UInt32(nSeed) * kRandomMultiplier + kRandomIncrement;
    for (GRADIENT& g : m_afGradient) {
        // Two separate statements fix the draw order; swapping them would change every gradient
        // for a given seed.
        const unsigned r1 = Draw();
        const unsigned r2 = Draw();
        // A uniform height and a uniform angle spread unit vectors evenly over the sphere. z runs
        // from 1 (r1 = 0) down to about -0.99994 (r1 = 32767), so the square root's argument is
        // never negative.
        const float z = 1.0f - float(r1) * cflRandomBase;
        const double rho = double(std::sqrt(1.0f - z * z));
        const double a = double((1.0f - float(r2) * cflRandomBase) * cflPI);
        g.x = float(std::cos(a) * rho);
        g.y = float(rho * std::sin(a));
        g.z = z;
    }
}

float CLatticeNoise::CalcLattice(SInt32 ix0, SInt32 ix1, float fx, SInt32 iy0, SInt32 iy1, float fy, SInt32 t0,
                                 SInt32 t1, float ft, float ft1) const
{
    const float fx1 = fx - 1.0f;
    const float fy1 = fy - 1.0f;
    const float sx = NoiseWeight(fx);
    const float sy = NoiseWeight(fy);
    const float st = NoiseWeight(ft);

    // Blends the four corners of one time plane, hashing time first, then y, then x; another order
    // would select other gradients.
    auto slice = [&](SInt32 t, float dt) {
        const unsigned char ht = s_abPerm[UInt32(t) & 255u];
        const unsigned char hy0 = Hash(iy0, ht);
        const unsigned char hy1 = Hash(iy1, ht);
        const float a = NoiseLerp(Corner(m_afGradient[Hash(ix0, hy0)], fx, fy, dt),
                             Corner(m_afGradient[Hash(ix1, hy0)], fx1, fy, dt), sx);
        const float b = NoiseLerp(Corner(m_afGradient[Hash(ix0, hy1)], fx, fy1, dt),
                             Corner(m_afGradient[Hash(ix1, hy1)], fx1, fy1, dt), sx);
        return NoiseLerp(a, b, sy);
    };
    // At ft = 0 the weight is 0 and the near plane alone decides the result.
    return NoiseLerp(slice(t0, ft), slice(t1, ft1), st);
}
