#pragma once

#include <cstddef>
#include <vector>

namespace PyraneLib
{

// Natural cubic spline (zero second derivative at both ends) over a uniform grid: a stage solves
// its circuit once over the grid and reads the result per sample in constant time.
// Inside the grid only; ExtrapolatedCubicTable and ClampedCubicTable decide what lies outside.
class CubicInterpolator
{
public:
    // Takes the grid and the values; x must be uniform and strictly increasing, with at least two
    // points (fewer throw std::invalid_argument).
    CubicInterpolator(std::vector<double> x, std::vector<double> y);

    // For x[0] <= v <= x[n-1]. The segment index is clamped to the grid, so an input that rounds
    // onto the last point returns the last value; NaN gives NaN.
    double evaluate(double v) const noexcept
    {
        const double position = (v - xs.front()) * reciprocalStep;
        int k = 0;
        if (position >= lastSegment)
            k = lastSegment;
        else if (position > 0.0)
            k = static_cast<int>(position);
        const double t = (v - xs[static_cast<std::size_t>(k)]) * reciprocalStep;
        const double* c = coefficients.data() + 4 * k;
        return ((c[3] * t + c[2]) * t + c[1]) * t + c[0];
    }

    double firstX() const { return xs.front(); }
    double lastX() const { return xs.back(); }
    const std::vector<double>& xValues() const { return xs; }
    const std::vector<double>& yValues() const { return ys; }

private:
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<double> coefficients; // c0..c3 per segment, in t = (v - x[k]) / step
    double reciprocalStep;
    int lastSegment;
};

// The spline inside the grid, the lines through the two outermost points at either end outside.
class ExtrapolatedCubicTable
{
public:
    ExtrapolatedCubicTable(std::vector<double> x, std::vector<double> y);

    double evaluate(double v) const noexcept
    {
        if (v <= spline.firstX())
            return lowSlope * v + lowIntercept;
        if (v >= spline.lastX())
            return highSlope * v + highIntercept;
        return spline.evaluate(v);
    }

    double firstX() const noexcept { return spline.firstX(); }
    double lastX() const noexcept { return spline.lastX(); }

private:
    CubicInterpolator spline;
    double lowSlope, lowIntercept, highSlope, highIntercept;
};

// The spline inside the grid, the end values outside.
class ClampedCubicTable
{
public:
    ClampedCubicTable(std::vector<double> x, std::vector<double> y);

    double evaluate(double v) const noexcept
    {
        if (v <= spline.firstX())
            return firstY;
        if (v >= spline.lastX())
            return lastY;
        return spline.evaluate(v);
    }

private:
    CubicInterpolator spline;
    double firstY, lastY;
};

} // namespace PyraneLib
