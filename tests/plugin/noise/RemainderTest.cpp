/*
 * Holds FmodWhole to the exact bits of std::fmod for whole divisors. The tests differ in their
 * dividends: special values, the surroundings of exact multiples, and random magnitudes.
 * SameAsLibrary judges each pair and supplies the reciprocal 1.0 / n.
 */
#include "Remainder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

::testing::AssertionResult SameAsLibrary(double x, double n)
{
    const double want = std::fmod(x, n);
    const double got = FmodWhole(x, n, 1.0 / n);
    // Comparing bits tells 0.0 from -0.0, which == would accept as equal. A NaN, as from an
    // infinite x, may carry any payload.
    if (std::bit_cast<uint64_t>(want) == std::bit_cast<uint64_t>(got) || (std::isnan(want) && std::isnan(got)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << "fmod(" << x << ", " << n << ") = " << want << ", got "
                                         << got;
}

// The divisors the renderer uses: every repeat, and the ring periods.
constexpr double kDivisors[] = {1, 2, 3, 4, 5, 7, 10, 13, 33, 64, 97, 99, 100};

TEST(FmodWhole, EdgesAndSpecialValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double specials[] = {0.0, -0.0, inf, -inf, std::nan(""), std::numeric_limits<double>::denorm_min(),
                               -std::numeric_limits<double>::min(), 0x1p50, -0x1p50, std::nextafter(0x1p50, 0.0),
                               0x1p52 + 1.0, 0x1p60, -0x1p1000, std::numeric_limits<double>::max()};
    for (double n : kDivisors)
        for (double x : specials)
            EXPECT_TRUE(SameAsLibrary(x, n));
}

// Whole multiples of n and their neighbours a few ulps away on both sides,
// where a quotient rounded across the boundary would show (for n = 49, say,
// 49 * (1 / 49) is below 1). Every repeat, small and large multiples.
TEST(FmodWhole, NextToMultiplesOfTheDivisor)
{
    std::mt19937_64 rng(17);
    for (int divisor = 1; divisor <= 100; ++divisor) {
        const double n = divisor;
        for (int i = 0; i < 600; ++i) {
            // The product k * n has to be exact, so draws stop near 2^49, well inside the whole
            // numbers a double holds. For n = 3 a draw of 10.5 gives k = 3 and x = 9.
            const double k = i < 100 ? double(i)
                                     : std::floor(std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(rng),
                                                             int(rng() % 50)) / n);
            double x = k * n;
            for (int step = 0; step < 4; ++step)
                x = std::nextafter(x, 0.0);
            // Visits four neighbours below the multiple, the multiple itself and four above. For k
            // = 0 the steps down stay at 0.
            for (int step = 0; step < 9; ++step, x = std::nextafter(x, 0x1p60)) {
                ASSERT_TRUE(SameAsLibrary(x, n));
                ASSERT_TRUE(SameAsLibrary(-x, n));
            }
        }
    }
}

TEST(FmodWhole, RandomMagnitudes)
{
    std::mt19937_64 rng(5);
    for (double n : kDivisors)
        for (int i = 0; i < 100000; ++i) {
            // The exponent runs from -20 to 59.
            const double x = std::ldexp(std::uniform_real_distribution<double>(-1.0, 1.0)(rng), int(rng() % 80) - 20);
            ASSERT_TRUE(SameAsLibrary(x, n));
        }
}

}  // namespace
