#pragma once

#include <algorithm>

namespace Pyrane
{

// The step a knob or selector value picks among `steps` equal parts of its travel 0..1, the last
// part taking 1.0 as well: with thirds, 0 below 1/3, 1 below 2/3, 2 from 2/3 to 1. A value outside
// the travel counts as its nearer end, and one that is not a number as the start.
constexpr int stepOfTravel(float value, int steps) noexcept
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return steps - 1;
    return std::min(static_cast<int>(static_cast<float>(steps) * value), steps - 1);
}

// Thirds of the travel: the amplifier model, the circuit mode, the pentode type.
constexpr int thirdOfTravel(float value) noexcept
{
    return stepOfTravel(value, 3);
}

} // namespace Pyrane
