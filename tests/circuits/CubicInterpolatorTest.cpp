#include "circuits/CubicInterpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

using namespace PyraneLib;

namespace
{

std::vector<double> grid(double first, double step, int n)
{
    std::vector<double> x;
    for (int i = 0; i < n; ++i)
        x.push_back(first + step * i);
    return x;
}

template <typename Fn> std::vector<double> sampled(const std::vector<double>& x, Fn&& f)
{
    std::vector<double> y;
    for (const double v : x)
        y.push_back(f(v));
    return y;
}

} // namespace

// A natural spline through points on a line is that line, everywhere in the grid.
TEST(CubicInterpolator, ExactOnLinearData)
{
    for (const int n : {2, 3, 17})
    {
        const auto x = grid(-2.0, 0.25, n);
        const CubicInterpolator spline(x, sampled(x, [](double v) { return 3.0 * v - 1.5; }));
        for (double v = x.front(); v <= x.back(); v += 0.01)
            EXPECT_NEAR(spline.evaluate(v), 3.0 * v - 1.5, 1e-12) << n << " points at " << v;
    }
}

TEST(CubicInterpolator, PassesThroughEveryPointAndFollowsASmoothCurve)
{
    const auto x = grid(0.0, 0.05, 81);
    const CubicInterpolator spline(x, sampled(x, [](double v) { return std::sin(v); }));
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(spline.evaluate(x[i]), std::sin(x[i]), 1e-15) << i;
    // Away from the natural ends the error of a cubic spline is O(h^4).
    for (double v = 0.5; v < 3.5; v += 0.013)
        EXPECT_NEAR(spline.evaluate(v), std::sin(v), 1e-6) << v;
}

// An input that rounds onto the last grid point must take the last segment's end, not a segment
// beyond the table.
TEST(CubicInterpolator, LastGridPointGivesTheLastValue)
{
    const auto x = grid(-1.0, 0.1, 21);
    const auto y = sampled(x, [](double v) { return v * v * v + 2.0; });
    const CubicInterpolator spline(x, y);
    EXPECT_NEAR(spline.evaluate(x.back()), y.back(), 1e-12);
    EXPECT_NEAR(spline.evaluate(std::nextafter(x.back(), 0.0)), y.back(), 1e-12);
    EXPECT_DOUBLE_EQ(spline.evaluate(x.front()), y.front());
    EXPECT_TRUE(std::isnan(spline.evaluate(std::numeric_limits<double>::quiet_NaN())));
}

TEST(CubicInterpolator, NeedsTwoPoints)
{
    EXPECT_THROW(CubicInterpolator({1.0}, {2.0}), std::invalid_argument);
    EXPECT_THROW(CubicInterpolator({1.0, 2.0}, {2.0}), std::invalid_argument);
}

struct EndCase
{
    double v;
    double extrapolated;
    double clamped;
};

// Grid 0..1 (step 0.25) over y = x^2: the low line through (0, 0) and (0.25, 0.0625), the high line
// through (0.75, 0.5625) and (1, 1).
TEST(CubicTables, EndsExtrapolateOrClamp)
{
    const auto x = grid(0.0, 0.25, 5);
    const auto y = sampled(x, [](double v) { return v * v; });
    const ExtrapolatedCubicTable extrapolated(x, y);
    const ClampedCubicTable clamped(x, y);
    for (const auto& c : {EndCase{-1.0, -0.25, 0.0}, EndCase{0.0, 0.0, 0.0}, EndCase{1.0, 1.0, 1.0},
                          EndCase{2.0, 2.75, 1.0}, EndCase{1e6, 1.75e6 - 0.75, 1.0}})
    {
        EXPECT_NEAR(extrapolated.evaluate(c.v), c.extrapolated, 1e-12 * std::max(1.0, std::abs(c.extrapolated))) << c.v;
        EXPECT_EQ(clamped.evaluate(c.v), c.clamped) << c.v;
    }
    // Continuous across both ends.
    for (const double end : {0.0, 1.0})
    {
        EXPECT_NEAR(extrapolated.evaluate(std::nextafter(end, 0.5)), extrapolated.evaluate(end), 1e-12);
        EXPECT_NEAR(clamped.evaluate(std::nextafter(end, 0.5)), clamped.evaluate(end), 1e-12);
    }
}
