/*
 * Turns tap times in milliseconds into fractional positions on one delay line, holding each inside
 * the ring both when it is added and when the rate changes.
 */
#include "dsp/FractionalTappedDelayLine.h"

#include <algorithm>

namespace Pyrane
{
namespace
{

// Inside the ring, whatever the input: a longer tap reads the oldest sample, NaN reads the newest.
double limitPosition(double position, int32_t capacity)
{
    // Interpolation also reads the sample at whole + 1, hence capacity - 2: a capacity of 8 allows
    // position 6, which reads 6 and 7.
    const double limit = std::max(0, capacity - 2);
    return position >= 0.0 ? std::min(position, limit) : 0.0;
}

} // namespace

template <typename T>
FractionalTappedDelayLine<T>::FractionalTappedDelayLine(int32_t maximumDelay, float sampleRate)
    : line(maximumDelay, sampleRate)
{
    positions.reserve(16);
    gains.reserve(16);
}

template <typename T> void FractionalTappedDelayLine<T>::addTap(float ms, T gain)
{
    positions.push_back(limitPosition(static_cast<double>(line.getSampleRate()) * ms / 1000.0, line.getCapacity()));
    gains.push_back(gain);
    ++count;
}

template <typename T> void FractionalTappedDelayLine<T>::setSampleRate(float newRate)
{
    // Read before the line takes the new rate: 441 samples at 44100 are 10 ms, so 480 at 48000.
    const double oldRate = line.getSampleRate();
    line.setSampleRate(newRate);
    for (double& position : positions)
    {
        const double ms = position * 1000.0 / oldRate;
        position = limitPosition(std::max(0.0, ms) * newRate / 1000.0, line.getCapacity());
    }
}

template class FractionalTappedDelayLine<double>;

} // namespace Pyrane
