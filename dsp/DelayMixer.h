#pragma once

#include "dsp/DelayLine.h"

#include <cstdint>

namespace Pyrane
{

// The short delay of a cabinet chain: a delay line whose output is mixed with its input,
// (1 - mix) x + mix x delayed. Parameters: 0 the delay in milliseconds, 1 in samples, 2 the mix.
// The two copies of a crossfader run it; their delay changes arrive on the audio thread, so the
// line keeps room for its longest delay (maximum milliseconds plus one sample) at every rate it is
// given, and longer requests are held at that longest delay: the audio thread never grows it.
template <typename T> class DelayMixer
{
public:
    DelayMixer(int32_t lengthInSamples, float sampleRate, float maximumMilliseconds = 20.0f);

    T processSample(T x)
    {
        line.write(x);
        const T d = line.read();
        line.advance();
        return (T(1) - mix) * x + mix * d;
    }

    void setParameter(int index, T value);
    T getParameter(int index) const;

    void reset() { line.clear(); }
    // Keeps the delay in milliseconds.
    void setSampleRate(float newRate);
    float getSampleRate() const { return line.getSampleRate(); }
    // The other copy's contents and positions: a fade starts from what the active copy holds.
    void copyStateFrom(const DelayMixer& other) { line.copyStateFrom(other.line); }

    int32_t getDelaySamples() const { return line.getDelay(); }
    // For owners with their own per-sample step over the ring (see IRCabinetProcessor::setDelayStep).
    DelayLine<T>& getLine() { return line; }
    T getMix() const { return mix; }
    int32_t getCapacity() const { return line.getCapacity(); }

private:
    void setDelaySamples(int32_t n);
    void reserveForRate(float rate);

    DelayLine<T> line;
    T mix = T(1);
    float delayMs;
    float maximumMs;
    int32_t maximumSamples = 0;
};

extern template class DelayMixer<float>;

} // namespace Pyrane
