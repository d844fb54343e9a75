/*
 * Wraps a delay line as a dry/wet effect with indexed parameters. Parameters 0 and 1 set the same
 * delay in different units, and the value reported back is kept in milliseconds. Each processed
 * sample is written, the delayed one is read, and the line then advances once.
 */
#pragma once

#include "dsp/DelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// A small delay mixer for crossfader tests: parameter 0 is the delay in ms, 1 in samples, 2 the
// mix. It reserves one second at 192 kHz, so delay changes never reallocate.
class DelayStandIn
{
public:
    DelayStandIn(int32_t samples, float rate) : line(samples, rate), rate(rate)
    {
        line.reserve(192000);
        delayMs = static_cast<float>(samples) / rate * 1000.0f;
    }

    void setParameter(int index, float value)
    {
        if (index == 2)
        {
            mix = value;
            return;
        }
        if (index != 0 && index != 1)
            return;
        const float samples = index == 0 ? std::ceil(value * rate / 1000.0f) : value;
        // The range test precedes the cast because converting NaN or an oversized float to an
        // integer is undefined; such values and negatives become 0.
        const int32_t n = samples >= 0.0f && samples < 1e9f ? static_cast<int32_t>(samples) : 0;
        line.setDelay(n);
        // A delay of 0 reads back as one sample, about 0.021 ms at 48 kHz.
        delayMs = static_cast<float>(std::max(n, 1)) / rate * 1000.0f;
    }

    float getParameter(int index) const
    {
        switch (index)
        {
        case 0:
            return delayMs;
        case 1:
            return std::ceil(delayMs * rate / 1000.0f);
        case 2:
            return mix;
        default:
            return 0.0f;
        }
    }

    float processSample(float x)
    {
        line.write(x);
        const float d = line.read();
        line.advance();
        return (1.0f - mix) * x + mix * d;
    }

    void reset() { line.clear(); }
    void setSampleRate(float newRate)
    {
        line.setSampleRate(newRate);
        rate = newRate;
    }
    float getSampleRate() const { return rate; }
    // Takes over only the line's state; this object's mix, rate and reported delay stay.
    void copyStateFrom(const DelayStandIn& other) { line.copyStateFrom(other.line); }
    int32_t getDelaySamples() const { return line.getDelay(); }

private:
    Pyrane::DelayLine<float> line;
    float rate;
    float mix = 1.0f;
    float delayMs;
};
