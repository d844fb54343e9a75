/*
 * Evaluates the numbered shapes in templates, so the float and double entry points run the same
 * formulas in their own precision. apply goes straight to applyCurve; applyInverse first swaps the
 * type for its counterpart and evaluates that with the same skew and knee. The two rational shapes
 * are the base of the S forms, which join half-size copies of them at 0.5.
 */
#include "core/Curve.h"

#include <cmath>

namespace Pyrane
{
namespace
{

// Leaves 0 and 1 in place and changes nothing at s = 1. With s = 3, 0.5 becomes 0.5 / (3 - 1) =
// 0.25, and fastStartShape takes 0.25 back to 0.75 / 1.5 = 0.5.
template <typename T> T slowStartShape(T x, T s)
{
    return x / (s - (s - 1) * x);
}

template <typename T> T fastStartShape(T x, T s)
{
    return s * x / ((s - 1) * x + 1);
}

template <typename T> T sShapeOf(T x, T s)
{
    if (x < T(0.5))
        return T(0.5) * fastStartShape(2 * x, s);
    // Both halves give 0.5 at the middle, so the curve has no jump there.
    return T(0.5) * (slowStartShape(2 * x - 1, s) + 1);
}

template <typename T> T sShapeInverseOf(T x, T s)
{
    if (x < T(0.5))
        return T(0.5) * slowStartShape(2 * x, s);
    return T(0.5) * (fastStartShape(2 * x - 1, s) + 1);
}

template <typename T> bool isDegenerateKnee(T p, T v)
{
    // These values would make a divisor zero in twoSlopeOf or its inverse; both test the same set,
    // so they still undo each other.
    return p == 0 || v == 0 || p == 1 || v == 1;
}

template <typename T> T twoSlopeOf(T x, T p, T v)
{
    if (isDegenerateKnee(p, v))
        return x;
    if (x <= p)
        return x / p * v;
    // With p = 0.25 and v = 0.5, 0.625 gives 2/3 * 0.375 + 0.5 = 0.75.
    return (v - 1) / (p - 1) * (x - p) + v;
}

template <typename T> T twoSlopeInverseOf(T x, T p, T v)
{
    if (isDegenerateKnee(p, v))
        return x;
    if (x <= v)
        return x * p / v;
    return ((p - 1) * x + v - p) / (v - 1);
}

// The knee position of types 5 and 6: the skew when it lies below 1, else the middle.
template <typename T> T kneePosition(T skew)
{
    return skew < 1 ? skew : T(0.5);
}

template <typename T> T staircase(T x, T skew)
{
    // nearbyint rounds ties to even in the default rounding mode.
    const T n = std::nearbyint(skew);
    // Fewer than one step has no centre to return; such a range stays linear.
    if (!(n >= 1))
        return x;
    T m = std::trunc(n * x);
    // At x = 1 the product reaches n, which belongs to the last step: with 4 steps, 1 gives 0.875,
    // and 0.3 gives 1/4 + 1/8 = 0.375.
    if (m >= n)
        m -= 1;
    return m / n + 1 / (2 * n);
}

template <typename T> T applyCurve(T x, int type, T skew, T knee)
{
    switch (type)
    {
    case Curve::slowStart:
        return slowStartShape(x, skew);
    case Curve::fastStart:
        return fastStartShape(x, skew);
    case Curve::sCurve:
        return sShapeInverseOf(x, skew);
    case Curve::steepEnds:
        return sShapeOf(x, skew);
    case Curve::twoSlopes:
        return twoSlopeOf(x, kneePosition(skew), knee);
    case Curve::twoSlopesInverse:
        return twoSlopeInverseOf(x, kneePosition(skew), knee);
    case Curve::steps:
        return staircase(x, skew);
    default:
        return x;
    }
}

int inverseType(int type)
{
    switch (type)
    {
    case Curve::slowStart:
        return Curve::fastStart;
    case Curve::fastStart:
        return Curve::slowStart;
    case Curve::sCurve:
        return Curve::steepEnds;
    case Curve::steepEnds:
        return Curve::sCurve;
    case Curve::twoSlopes:
        return Curve::twoSlopesInverse;
    case Curve::twoSlopesInverse:
        return Curve::twoSlopes;
    // Steps and unknown types map back unchanged, so a stepped value returns as the centre of its
    // step.
    default:
        return Curve::linear;
    }
}

} // namespace

float Curve::apply(float x, int type, float skew, float knee)
{
    return applyCurve(x, type, skew, knee);
}
double Curve::apply(double x, int type, double skew, double knee)
{
    return applyCurve(x, type, skew, knee);
}

float Curve::applyInverse(float x, int type, float skew, float knee)
{
    return applyCurve(x, inverseType(type), skew, knee);
}

double Curve::applyInverse(double x, int type, double skew, double knee)
{
    return applyCurve(x, inverseType(type), skew, knee);
}

float Curve::sShape(float x, float s)
{
    return sShapeOf(x, s);
}
double Curve::sShape(double x, double s)
{
    return sShapeOf(x, s);
}
float Curve::sShapeInverse(float x, float s)
{
    return sShapeInverseOf(x, s);
}
double Curve::sShapeInverse(double x, double s)
{
    return sShapeInverseOf(x, s);
}
float Curve::twoSlope(float x, float p, float v)
{
    return twoSlopeOf(x, p, v);
}
double Curve::twoSlope(double x, double p, double v)
{
    return twoSlopeOf(x, p, v);
}
float Curve::twoSlopeInverse(float x, float p, float v)
{
    return twoSlopeInverseOf(x, p, v);
}
double Curve::twoSlopeInverse(double x, double p, double v)
{
    return twoSlopeInverseOf(x, p, v);
}

} // namespace Pyrane
