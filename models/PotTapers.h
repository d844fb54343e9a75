#pragma once

#include <algorithm>

namespace PyraneLib::PotTapers
{

// Knob values 0..1 become pot positions; every law ends in this clamp so that no pot part is 0 ohms.
inline double clamp(double t)
{
    return std::clamp(t, 0.005, 0.995);
}

// Linear in two segments: 0.1 at mid travel.
inline double twoSegment(float x)
{
    const double v = x;
    return clamp(v <= 0.5 ? 0.2 * v : 1.8 * (v - 0.5) + 0.1);
}

// The audio taper x / (5.5 - 4.5 x), worked in single precision: 0.15385 at mid travel.
inline double rational(float x)
{
    return clamp(static_cast<double>(x / (5.5f - 4.5f * x)));
}

} // namespace PyraneLib::PotTapers
