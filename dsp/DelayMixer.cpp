/*
 * Both delay parameters become one sample count, which is capped at a reserved maximum and passed
 * to the delay line. The time is remembered in milliseconds, so both parameters read back from
 * that single value and a rate change derives the new count from it. Room is reserved before a
 * count is applied.
 */
#include "dsp/DelayMixer.h"

#include <algorithm>
#include <cmath>

namespace Pyrane
{

template <typename T>
DelayMixer<T>::DelayMixer(int32_t lengthInSamples, float sampleRate, float maximumMilliseconds)
    : line(lengthInSamples, sampleRate), maximumMs(maximumMilliseconds)
{
    delayMs = std::max(0.0f, static_cast<float>(line.getDelay()) / sampleRate * 1000.0f);
    reserveForRate(sampleRate);
}

template <typename T> void DelayMixer<T>::reserveForRate(float rate)
{
    // The maximum never shrinks, so a return to a lower rate keeps the larger limit. 20 ms at
    // 44100 Hz gives 882 + 1 = 883 samples.
    maximumSamples = std::max(maximumSamples, DelayLine<T>::millisecondsToSamples(maximumMs, rate) + 1);
    line.reserve(maximumSamples);
}

template <typename T> void DelayMixer<T>::setDelaySamples(int32_t n)
{
    n = std::min(n, maximumSamples);
    line.setDelay(n);
    // The remembered time is at least one sample's worth, although the line itself may run at
    // delay 0.
    delayMs = std::max(0.0f, static_cast<float>(std::max(n, 1)) / line.getSampleRate() * 1000.0f);
}

template <typename T> void DelayMixer<T>::setParameter(int index, T value)
{
    switch (index)
    {
    case 0:
        setDelaySamples(DelayLine<T>::millisecondsToSamples(static_cast<float>(value), line.getSampleRate()));
        break;
    case 1:
        // Negative and NaN counts are no delay; the cap holds before the count meets int32.
        setDelaySamples(value >= T(0) ? static_cast<int32_t>(std::min(std::ceil(value), static_cast<T>(maximumSamples)))
                                      : 0);
        break;
    case 2:
        mix = value;
        break;
    default:
        break;
    }
}

template <typename T> T DelayMixer<T>::getParameter(int index) const
{
    switch (index)
    {
    case 0:
        return static_cast<T>(delayMs);
    case 1:
        return static_cast<T>(DelayLine<T>::millisecondsToSamples(delayMs, line.getSampleRate()));
    case 2:
        return mix;
    default:
        return T(0);
    }
}

template <typename T> void DelayMixer<T>::setSampleRate(float newRate)
{
    // The negated comparison also turns away a NaN rate.
    if (!(newRate > 0.0f) || newRate == line.getSampleRate())
        return;
    reserveForRate(newRate);
    line.setSampleRate(newRate);
    setDelaySamples(DelayLine<T>::millisecondsToSamples(delayMs, newRate));
}

template class DelayMixer<float>;

} // namespace Pyrane
