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

    // What evaluate reads, as plain values: a block loop takes it once, where reading through the
    // vectors would be repeated after every store the loop makes. Valid while the spline lives.
    struct Segments
    {
        const double* xs;
        const double* coefficients;
        double reciprocalStep;
        double lastSegment;

        double evaluate(double v) const noexcept
        {
            const double position = (v - xs[0]) * reciprocalStep;
            // Clamped to [0, lastSegment] before truncating, NaN to 0: no branches.
            const double above = 0.0 < position ? position : 0.0;
            const int k = static_cast<int>(above < lastSegment ? above : lastSegment);
            const double t = (v - xs[k]) * reciprocalStep;
            const double* c = coefficients + 4 * k;
            return ((c[3] * t + c[2]) * t + c[1]) * t + c[0];
        }
    };

    Segments segments() const noexcept
    {
        return {xs.data(), coefficients.data(), reciprocalStep, static_cast<double>(lastSegment)};
    }

    // For x[0] <= v <= x[n-1]. The segment index is clamped to the grid, so an input that rounds
    // onto the last point returns the last value; NaN gives NaN.
    double evaluate(double v) const noexcept { return segments().evaluate(v); }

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

    // evaluate's data as plain values (see CubicInterpolator::Segments); valid while the table lives.
    // evaluate keeps its own copy of the three cases: built through a View, the per-sample callers
    // would load every field up front.
    struct View
    {
        CubicInterpolator::Segments spline;
        double firstX, lastX;
        double lowSlope, lowIntercept, highSlope, highIntercept;

        double evaluate(double v) const noexcept
        {
            if (v <= firstX)
                return lowSlope * v + lowIntercept;
            if (v >= lastX)
                return highSlope * v + highIntercept;
            return spline.evaluate(v);
        }
    };

    View view() const noexcept
    {
        return {spline.segments(), spline.firstX(), spline.lastX(), lowSlope, lowIntercept, highSlope, highIntercept};
    }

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
