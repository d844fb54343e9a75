#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace PyraneLib
{

// Every table stage walks and tabulates its input in steps of 0.1 V.
inline constexpr double tableSweepStep = 0.1;

// The input grid of a table stage: from `lower` in `step`s to `upper` (at least two points),
// solved in order so that each solve starts from the previous solution. `outputAt(v)` solves
// the stage at input v and returns its output; the result is the table built on the grid.
template <typename Table, typename OutputAt>
Table sweepIntoTable(double lower, double upper, double step, OutputAt&& outputAt)
{
    const int n = std::max(2, static_cast<int>(std::nearbyint(std::abs(upper - lower) / step)) + 1);
    std::vector<double> xs, ys;
    xs.reserve(static_cast<std::size_t>(n));
    ys.reserve(static_cast<std::size_t>(n));
    double v = lower;
    for (int k = 0; k < n; ++k)
    {
        xs.push_back(v);
        ys.push_back(outputAt(v));
        v += step;
    }
    return Table(std::move(xs), std::move(ys));
}

} // namespace PyraneLib
