/*
 * Fits a natural cubic spline once and stores four polynomial coefficients per segment, so that a
 * lookup needs no solving. The two table classes build on it and prepare what they return outside
 * the grid.
 */
#include "circuits/CubicInterpolator.h"

#include <stdexcept>
#include <tuple>
#include <utility>

namespace PyraneLib
{

CubicInterpolator::CubicInterpolator(std::vector<double> x, std::vector<double> y) : xs(std::move(x)), ys(std::move(y))
{
    if (xs.size() < 2 || ys.size() != xs.size())
        throw std::invalid_argument("a spline table needs at least two points and one value per point");
    const size_t n = xs.size();
    // Taken from the first interval alone, which is why the grid must be uniform.
    reciprocalStep = 1.0 / (xs[1] - xs[0]);
    lastSegment = static_cast<int>(n) - 2;

    // Tridiagonal sweep for the second derivatives m, natural ends m[0] = m[n-1] = 0.
    std::vector<double> m(n, 0.0);
    std::vector<double> u(n, 0.0);
    // With two points this loop is skipped, m stays zero and the single segment is a straight
    // line.
    for (size_t i = 1; i + 1 < n; ++i)
    {
        const double sig = (xs[i] - xs[i - 1]) / (xs[i + 1] - xs[i - 1]);
        const double p = sig * m[i - 1] + 2.0;
        m[i] = (sig - 1.0) / p;
        u[i] = (ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]) - (ys[i] - ys[i - 1]) / (xs[i] - xs[i - 1]);
        u[i] = (6.0 * u[i] / (xs[i + 1] - xs[i - 1]) - sig * u[i - 1]) / p;
    }
    // Runs from n - 2 down to 0. For y = 0, 1, 0 at x = 0, 1, 2 it gives m[1] = -3.
    for (size_t k = n - 1; k-- > 0;)
        m[k] = m[k] * m[k + 1] + u[k];

    coefficients.assign(4 * (n - 1), 0.0);
    for (size_t k = 0; k + 1 < n; ++k)
    {
        const double h = xs[k + 1] - xs[k];
        const double h2 = h * h;
        double* c = coefficients.data() + 4 * k;
        c[0] = ys[k];
        // Chosen so that the four coefficients add up to ys[k + 1] at t = 1.
        c[1] = ys[k + 1] - ys[k] - h2 * m[k] / 3.0 - h2 * m[k + 1] / 6.0;
        c[2] = h2 * m[k] / 2.0;
        c[3] = h2 * (m[k + 1] - m[k]) / 6.0;
    }
}

namespace
{

// Slope and intercept of the line through (xa, ya) and (xb, yb).
std::pair<double, double> lineThrough(double xa, double ya, double xb, double yb)
{
    // Points (0, 1) and (1, 3) give slope 2 and intercept 1.
    return {(ya - yb) / (xa - xb), -(xb * ya - xa * yb) / (xa - xb)};
}

} // namespace

ExtrapolatedCubicTable::ExtrapolatedCubicTable(std::vector<double> x, std::vector<double> y)
    : spline(std::move(x), std::move(y))
{
    const auto& xs = spline.xValues();
    const auto& ys = spline.yValues();
    const size_t n = xs.size();
    // These are chords, so the value is continuous at the edge but the slope may not be.
    std::tie(lowSlope, lowIntercept) = lineThrough(xs[0], ys[0], xs[1], ys[1]);
    std::tie(highSlope, highIntercept) = lineThrough(xs[n - 2], ys[n - 2], xs[n - 1], ys[n - 1]);
}

ClampedCubicTable::ClampedCubicTable(std::vector<double> x, std::vector<double> y)
    : spline(std::move(x), std::move(y)), firstY(spline.yValues().front()), lastY(spline.yValues().back())
{
}

} // namespace PyraneLib
