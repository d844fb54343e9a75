/*
 * Turns a running phase into a scaled waveform value per tick; both setters recompute the step and
 * leave the phase alone, so a change mid-cycle continues from the same point.
 */
#include "dsp/LowFrequencyOscillator.h"

#include <cmath>
#include <numbers>

namespace Pyrane
{

double LowFrequencyOscillator::shape(int32_t waveform, double p)
{
    switch (waveform)
    {
    case sine:
        return std::sin(2.0 * std::numbers::pi * p);
    case square:
        return p < 0.5 ? 1.0 : -1.0;
    case risingRamp:
        return 2.0 * p - 1.0;
    case fallingRamp:
        return 1.0 - 2.0 * p;
    // Starts at its low point: p = 0 gives -1, 0.5 gives 1, 0.75 gives 0.
    case triangle:
        return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
    default:
        return 0.0;
    }
}

double LowFrequencyOscillator::tick()
{
    const double value = shape(waveform, phase);
    phase += increment;
    // Floor also handles steps longer than a cycle: 2.25 wraps to 0.25.
    if (phase >= 1.0)
        phase -= std::floor(phase);
    return value * amplitude + offset;
}

void LowFrequencyOscillator::setFrequency(double hz)
{
    frequency = hz;
    updateIncrement();
}

void LowFrequencyOscillator::setSampleRate(float rate)
{
    sampleRate = rate;
    updateIncrement();
}

void LowFrequencyOscillator::updateIncrement()
{
    // A frequency of 0 gives 1 / infinity = 0, which holds the phase still.
    increment = 1.0 / (static_cast<double>(sampleRate) / frequency);
    // A zero rate would step by infinity and leave the phase NaN for good.
    if (!std::isfinite(increment))
        increment = 0.0;
}

} // namespace Pyrane
