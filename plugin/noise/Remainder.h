// std::fmod by a small whole divisor without the library call, which costs
// more than the rest of a pixel's plane mapping together. The result has the
// library's bits for every input. And the one wrap into a period that the
// plane mapping and the time position share.
#pragma once

#include <cmath>
#include <cstdint>

// fmod(x, n) for a whole n in [1, 2^20], with inv = 1.0 / n.
//
// Why it is exact for a = |x| < 2^50: a * inv is within two roundings of
// a / n, so off by less than 1/4, and q is floor(a / n) or one either side.
// q * n is a whole number below 2^53, exact. ulp(a) is a power of two no
// larger than 1 (or a < 1 and q is 0 or 1 with a close to n), so a - q * n
// lies on a's grid and its magnitude is at most a: exact. The one correction
// step lands on the true remainder, which is representable, so it is exact
// too. Larger, infinite and NaN inputs go to the library.
inline double FmodWhole(double x, double n, double inv)
{
    const double a = std::fabs(x);
    if (!(a < 0x1p50))
        return std::fmod(x, n);
    double r = a - double(int64_t(a * inv)) * n;
    if (r < 0.0)
        r = r + n;
    else if (r >= n)
        r = r - n;
    return std::copysign(r, x);
}

// fmod into [0, period), as the tiling of the plane and the loop of time
// wrap: a negative remainder moves up by the period, and a remainder a hair
// below zero, which that rounds up to the period itself, belongs to the
// start.
inline double WrapIntoPeriod(double value, double period)
{
    double r = std::fmod(value, period);
    if (r < 0.0)
        r = r + period;
    return r >= period ? 0.0 : r;
}

// Wrap into [0, n) with WrapIntoPeriod's bits, for |x| < 2^50 only; the
// caller checks the range. Straight-line code, so that loops over it
// vectorize. The quotient is
// rounded to nearest instead of truncated (adding and taking away 2^52,
// exact below 2^51): that puts it at floor(|x| / n) or one above, which the
// same corrections as in FmodWhole take back.
inline double WrapWholeInRange(double x, double n, double inv)
{
    const double a = std::fabs(x);
    const double q = (a * inv + 0x1p52) - 0x1p52;
    double r = a - q * n;
    r = r < 0.0 ? r + n : r;
    r = r >= n ? r - n : r;
    r = std::copysign(r, x);
    r = r < 0.0 ? r + n : r;
    return r >= n ? 0.0 : r;
}
