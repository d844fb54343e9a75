/*
 * Converts between normalised and real values in two steps, a shaping curve on the 0..1 side and
 * linear scaling between min and max. The constructor derives the curve's skew and knee from its
 * type, and the conversions pass them on unchanged.
 */
#include "framework/ParameterRange.h"

#include "core/Curve.h"

namespace Pyrane
{

namespace
{
// Only types 1 to 6 have an inverse; the staircase and unknown types map back linearly.
float inverseCurve(float u, int type, float skew, float knee)
{
    return type >= 1 && type <= 6 ? Curve::applyInverse(u, type, skew, knee) : u;
}
} // namespace

ParameterRange::ParameterRange(float minimum, float maximum, int curve, bool includesMin, bool includesMax)
    : min(minimum), max(maximum), curveType(curve), flag1(includesMin), flag2(includesMax)
{
    if (curve >= 1 && curve <= 4)
        skew = 9.0f;
    else if (curve == 5 || curve == 6)
    {
        skew = 0.5f;
        knee = 0.1f;
    }
}

float ParameterRange::fromNormalised(float x) const
{
    return min + (max - min) * Curve::apply(x, curveType, skew, knee);
}

float ParameterRange::fromNormalisedInverseCurve(float x) const
{
    return min + (max - min) * inverseCurve(x, curveType, skew, knee);
}

// For -12..12 with type 0, a value of 6 gives (6 + 12) / 24 = 0.75. Without clip, 18 gives 1.25.
float ParameterRange::toNormalised(float realValue, bool clip) const
{
    if (clip)
    {
        // Testing max first makes a range with equal ends give 1 at that point, and the division
        // below is not reached.
        if (realValue >= max)
            return 1.0f;
        if (realValue <= min)
            return 0.0f;
    }
    return inverseCurve((realValue - min) / (max - min), curveType, skew, knee);
}

bool ParameterRange::contains(float realValue) const
{
    return (realValue > min && realValue < max) || (flag1 && realValue == min) || (flag2 && realValue == max);
}

bool ParameterRange::operator==(const ParameterRange& other) const
{
    return min == other.min && max == other.max && curveType == other.curveType && skew == other.skew &&
           knee == other.knee && flag1 == other.flag1 && flag2 == other.flag2;
}

} // namespace Pyrane
