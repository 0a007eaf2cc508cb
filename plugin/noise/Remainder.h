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
