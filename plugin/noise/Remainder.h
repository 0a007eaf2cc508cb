// std::fmod by a small whole divisor without the library call, which costs
// more than the rest of a pixel's plane mapping together. The result has the
// library's bits for every input.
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

// Wrap into [0, n) as the renderer's tiling does (fmod, then a negative
// remainder moved up by n, and n itself, a remainder a hair below zero
// rounded up, taken as 0), for |x| < 2^50 only; the caller checks the range.
// Straight-line code, so that loops over it vectorize. The quotient is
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
