#pragma once

namespace Pyrane
{

// Shaping functions that bend a value in 0..1 into another value in 0..1. Parameter ranges map
// normalised values through them (and back through the inverse), crossfaders shape their fade
// gains with them. One numbered type with a skew and a knee selects the shape:
//   0 (and anything outside 1..7) linear, 1 slow start, 2 fast start, 3 S-curve flat at both
//   ends, 4 steep at both ends, 5 two straight segments meeting at a knee, 6 the inverse of 5,
//   7 a staircase whose step count is the skew.
// Types 1/2, 3/4 and 5/6 undo each other; type 7 has no inverse and maps back linearly.
// x is not clamped. The float forms are what the parameter ranges use; the double forms serve
// double-precision fades.
struct Curve
{
    enum Type
    {
        linear = 0,
        slowStart = 1,
        fastStart = 2,
        sCurve = 3,
        steepEnds = 4,
        twoSlopes = 5,
        twoSlopesInverse = 6,
        steps = 7
    };

    static float apply(float x, int type, float skew, float knee);
    static double apply(double x, int type, double skew, double knee);

    // The shape that undoes apply() for the same type, skew and knee.
    static float applyInverse(float x, int type, float skew, float knee);
    static double applyInverse(double x, int type, double skew, double knee);

    // The two halves of types 2 and 1 squeezed into each half of the range.
    static float sShape(float x, float s);
    static double sShape(double x, double s);
    static float sShapeInverse(float x, float s);
    static double sShapeInverse(double x, double s);

    // [0, p] onto [0, v] and [p, 1] onto [v, 1]; x unchanged when p or v is 0 or 1.
    static float twoSlope(float x, float p, float v);
    static double twoSlope(double x, double p, double v);
    static float twoSlopeInverse(float x, float p, float v);
    static double twoSlopeInverse(double x, double p, double v);
};

} // namespace Pyrane
