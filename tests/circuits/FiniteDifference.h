#pragma once

#include <algorithm>
#include <cmath>

// Central difference of f at x, the independent truth the device models' analytic partials are
// checked against. The step scales with |x| so that it stays well above the rounding of x.
template <typename F> double centralDifference(F&& f, double x, double relativeStep = 1e-6)
{
    const double h = relativeStep * std::max(1.0, std::abs(x));
    return (f(x + h) - f(x - h)) / (2.0 * h);
}

// How closely an analytic partial must match: relative to its own size, with a floor tied to the size
// of the current (a partial that is 1e-9 of the current per volt is numerically nothing).
inline double partialTolerance(double partial, double current)
{
    return 1e-5 * std::abs(partial) + 1e-9 * std::abs(current) + 1e-18;
}
