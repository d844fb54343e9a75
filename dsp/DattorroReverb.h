#pragma once

#include "dsp/DelayLine.h"
#include "dsp/FractionalTappedDelayLine.h"
#include "dsp/LowFrequencyOscillator.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace Pyrane
{

// One-pole low-pass y = a x + (1 - a) y: the bandwidth, damping and early-reflection filters of
// the plate reverb.
struct OnePoleLowpass
{
    double step(double x)
    {
        y = a * x + feedback * y;
        return y;
    }

    void setCoefficient(double value)
    {
        a = value;
        feedback = 1.0 - value;
    }

    // Keeps the cutoff of the mapping a = c / (1 + c), c = 2 pi fc / rate.
    void setSampleRate(float newRate);

    double a = 1.0;
    double feedback = 0.0;
    double y = 0.0;
    float sampleRate = 44100.0f;
};

// The allpass (g + z^-D) / (1 + g z^-D) of the plate reverb, D from a base length in
// milliseconds scaled by the reverb's size.
struct ReverbAllpass
{
    ReverbAllpass(double coefficient, float baseMs, float rate);

    double step(double x)
    {
        const double y = g * x + line.read();
        line.write(x - g * y);
        line.advance();
        return y;
    }

    // D = ceil(base ms * size * rate / 1000); a size up to 1 fits the buffer.
    void resize(float size);
    // Makes room for size 1 at the new rate (allocating) and resizes for `size`.
    void setSampleRate(float rate, float size);

    DelayLine<double> line;
    double g;
    float baseMs;
};

// The figure-eight plate tank after Dattorro (1997): a pre-delay, a bandwidth filter, four input
// diffusers and two cross-coupled halves, each a modulated diffuser, a delay, a damping filter,
// the decay gain, a second diffuser and a second delay; the output is a fixed sum of taps into
// the tank, with two tapped early-reflection lines beside it. The published lengths (samples
// at 29761 Hz) are kept in milliseconds and follow the running rate.
//
// The first diffuser of each half is run as an allpass but its buffer, not its output, feeds the
// half: it acts as a comb, which keeps the tank stable only for moderate decay and density (the
// processor holds them at 0.5 and 0.523).
//
// The plate block owns two inside a crossfader and drives them with real parameter values by
// index. Rate changes allocate (and clear the tank); parameter changes and processing do not:
// the pre-delay holds 200 ms at 192 kHz or at the running rate, whichever is longer.
template <typename T> class DattorroReverb
{
    static_assert(std::is_same_v<T, double>, "the plate tank runs in double precision");

public:
    enum Parameter
    {
        preDelay = 0, // ms
        earlyReflections = 1,
        bandwidth = 2,
        decay = 3,
        damping = 4,
        density = 5,
        size = 6, // scales the allpasses and the output taps, at most 1
        modulation = 7,
        dryLevel = 8,
        wetLevel = 9,
        numParameters = 10
    };

    // Delay elements whose lengths follow the rate.
    enum Element
    {
        inputAllpass1,
        inputAllpass2,
        inputAllpass3,
        inputAllpass4,
        leftDiffuser1,
        leftDiffuser2,
        rightDiffuser1,
        rightDiffuser2,
        leftDelay1,
        leftDelay2,
        rightDelay1,
        rightDelay2,
        preDelayLine,
        numElements
    };

    static constexpr float maximumPreDelayMs = 200.0f;

    explicit DattorroReverb(float sampleRate);

    void setParameter(int32_t index, T value);
    T getParameter(int32_t index) const;

    // In place is allowed.
    void processMono(const T* in, T* out, int32_t n);
    void processMonoToStereo(const T* in, T* outLeft, T* outRight, int32_t n);
    void processStereo(const T* inLeft, const T* inRight, T* outLeft, T* outRight, int32_t n);

    void reset();
    // Keeps every duration in milliseconds, recomputes the taps and clears all state.
    void setSampleRate(float rate);
    float getSampleRate() const { return sampleRate; }

    int32_t getLength(Element element) const;
    double getCoefficient(Element element) const;
    int32_t getExcursion() const { return excursion; }
    int32_t getPreDelayCapacity() const { return preDelayBuffer.getCapacity(); }
    double getOutputTapPosition(int32_t index) const { return taps[static_cast<std::size_t>(index)].position; }
    double getBandwidthCoefficient() const { return bandwidthFilter.a; }
    double getEarlyReflectionCoefficient() const { return earlyFilters[0].a; }
    double getDampingCoefficient() const { return dampingFilters[0].a; }

private:
    struct OutputTap
    {
        bool onDiffuser; // reads a second diffuser's buffer rather than a tank delay
        int32_t source;  // index into tankDelays or allpasses
        float ms;
        double sign;
        double position = 0.0;
    };

    struct Half
    {
        int32_t firstDiffuser, delay1, secondDiffuser, delay2;
    };

    void processTank(T left, T right);
    T output(int32_t firstTap) const;
    void runHalf(const Half& half, OnePoleLowpass& damping, T input, T m);
    void updateTaps();
    void applyPreDelay();
    void reservePreDelay();
    const DelayLine<double>& tapLine(const OutputTap& tap) const;

    float sampleRate;
    LowFrequencyOscillator oscillator;
    std::array<FractionalTappedDelayLine<double>, 2> earlyLines;
    DelayLine<double> preDelayBuffer;
    std::array<DelayLine<double>, 4> tankDelays; // left 1, left 2, right 1, right 2
    OnePoleLowpass bandwidthFilter;
    std::array<OnePoleLowpass, 2> dampingFilters;
    std::array<OnePoleLowpass, 2> earlyFilters;
    std::array<ReverbAllpass, 8> allpasses; // inputs 1-4, left 1, left 2, right 1, right 2
    std::array<T, numParameters> values{};
    int32_t excursion = 0;
    std::array<OutputTap, 14> taps;
};

extern template class DattorroReverb<double>;

} // namespace Pyrane
