// Values for randomized renders: the edges of every type, arbitrary bit
// patterns, and ordinary values, mixed.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "epi/EPI.h"

// Draws random doubles and 32-bit integers from one seeded 64-bit generator. Each draw first picks
// a kind of value, then the value itself, so edge cases turn up far more often than a uniform draw
// would give them. All draws advance the same generator, so a value depends on the seed and on
// every call made before it.
class CFuzzValues {
public:
    explicit CFuzzValues(uint64_t seed) : m_rng(seed) {}

    double Double()
    {
        // 2147483648.0 and -2147483649.0 lie one step outside the SInt32 range, so a conversion to
        // integer meets both ends.
        static const double edges[] = {0.0,
                                       -0.0,
                                       std::nan(""),
                                       -std::nan(""),
                                       INFINITY,
                                       -INFINITY,
                                       std::numeric_limits<double>::denorm_min(),
                                       -std::numeric_limits<double>::denorm_min(),
                                       std::numeric_limits<double>::min(),
                                       std::numeric_limits<double>::max(),
                                       -std::numeric_limits<double>::max(),
                                       2147483648.0,
                                       -2147483649.0,
                                       1e-300,
                                       1.0,
                                       180.0,
                                       0.5};
        switch (Below(4)) {
        case 0:
            return edges[Below(std::size(edges))];
        case 1: {
            // Any 64-bit pattern can come out, including NaNs with odd payloads, infinities and
            // denormals; memcpy keeps the bits as drawn.
            const uint64_t bits = m_rng();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        case 2:
            return std::uniform_real_distribution<double>(-60000.0, 60000.0)(m_rng);
        default:
            return std::uniform_real_distribution<double>(-12.0, 12.0)(m_rng);
        }
    }

    SInt32 Long()
    {
        static const SInt32 edges[] = {0, 1, -1, 2, 3, 4, 5, 12, 13, 100, 101, 175, 180, 1000,
                                       std::numeric_limits<SInt32>::min(), std::numeric_limits<SInt32>::max()};
        switch (Below(3)) {
        case 0:
            return edges[Below(std::size(edges))];
        case 1:
            // Keeps the low 32 bits of the draw, so the whole SInt32 range is reachable.
            return SInt32(uint32_t(m_rng()));
        default:
            return std::uniform_int_distribution<SInt32>(-200, 200)(m_rng);
        }
    }

    // Result is 0 to n - 1; n must not be 0, as it is the divisor.
    size_t Below(size_t n) { return size_t(m_rng() % n); }

private:
    std::mt19937_64 m_rng;
};
