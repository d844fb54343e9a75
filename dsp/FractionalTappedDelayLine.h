#pragma once

#include "dsp/DelayLine.h"

#include <cstdint>
#include <vector>

namespace Pyrane
{

// The value `position` samples behind the write index of `line`, interpolated linearly towards
// the next older sample by the fractional part. Position 1 is the newest value once the write
// index has moved past it. The position must stay below the line's capacity.
template <typename T> T readBehindWrite(const DelayLine<T>& line, double position)
{
    const auto whole = static_cast<int32_t>(position);
    const T fraction = static_cast<T>(position - whole);
    const T newer = line.behind(whole);
    return newer + (line.behind(whole + 1) - newer) * fraction;
}

// A delay line read at any number of fractional taps, each with its own gain: the early
// reflections of the plate reverb. Adding taps allocates; processing does not.
template <typename T> class FractionalTappedDelayLine
{
public:
    // Room for taps up to maximumDelay samples (the line holds twice that).
    FractionalTappedDelayLine(int32_t maximumDelay, float sampleRate);
    virtual ~FractionalTappedDelayLine() = default;

    // A tap `ms` milliseconds behind the input (not rounded to whole samples).
    void addTap(float ms, T gain);

    // The sum of the gained taps, read before x enters the line, so a tap of position t delays
    // by exactly t samples.
    T process(T x)
    {
        T sum = 0;
        for (int32_t i = 0; i < count; ++i)
            sum += gains[static_cast<std::size_t>(i)] * readBehindWrite(line, positions[static_cast<std::size_t>(i)]);
        line.write(x);
        line.advance();
        return sum;
    }

    // Keeps every tap's position in milliseconds; the line keeps its length in milliseconds.
    void setSampleRate(float newRate);
    void clear() { line.clear(); }

    int32_t getNumTaps() const { return count; }
    double getTapPosition(int32_t index) const { return positions[static_cast<std::size_t>(index)]; }
    float getSampleRate() const { return line.getSampleRate(); }
    const DelayLine<T>& getLine() const { return line; }

private:
    DelayLine<T> line;
    std::vector<double> positions;
    std::vector<T> gains;
    int32_t count = 0;
};

extern template class FractionalTappedDelayLine<double>;

} // namespace Pyrane
