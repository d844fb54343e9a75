#pragma once

namespace Pyrane
{

// Maps a normalised parameter value (0..1) to its real value (hertz, decibels, ms) and back
// through one of the shaping curves. A plain value record, copied freely.
struct ParameterRange
{
    ParameterRange() = default;
    // Types 1 to 4 get skew 9 and knee 0; types 5 and 6 skew 0.5 and knee 0.1; others 0 and 0.
    ParameterRange(float minimum, float maximum, int curve, bool includesMin = true, bool includesMax = true);

    float fromNormalised(float x) const;
    float fromNormalisedInverseCurve(float x) const;
    // With clip, a value at or above max gives 1 and at or below min gives 0.
    float toNormalised(float realValue, bool clip) const;

    // Whether a real value lies in the range, its ends counting as the flags say.
    bool contains(float realValue) const;

    bool operator==(const ParameterRange& other) const;

    float min = 0.0f;
    float max = 1.0f;
    int curveType = 0;
    float skew = 0.0f;
    float knee = 0.0f;
    bool flag1 = true; // min belongs to the range
    bool flag2 = true; // max belongs to the range
};

} // namespace Pyrane
