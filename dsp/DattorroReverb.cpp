/*
 * Adds reverberation to a mono or stereo signal sample by sample. The input feeds two
 * early-reflection lines, and its average runs through a pre-delay, a lowpass and four allpasses
 * in series into a tank of two halves that feed each other. Fourteen taps in the tank, seven per
 * output side, form the late sound, which is mixed with the early and dry signals. setParameter
 * stores a value and refreshes what derives from it, while setSampleRate rebuilds or converts the
 * parts and then clears them. Lines and filters carry over between calls, so blocks must be
 * processed in order.
 */
#include "dsp/DattorroReverb.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Pyrane
{
namespace
{

constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr float excursionMs = 0.53761f;
constexpr double outputGain = 0.6;
// The highest host rate the system runs at; the pre-delay is sized for it up front.
constexpr float highestRate = 192000.0f;

// The published tank lengths at 29761 Hz, in milliseconds: left 1, left 2, right 1, right 2.
constexpr std::array<float, 4> tankDelayMs = {149.62534f, 124.99579f, 141.6955f, 106.28003f};

// Samples of a duration, at least one.
int32_t atLeastOneSample(float ms, float rate)
{
    return std::max(DelayLine<double>::millisecondsToSamples(ms, rate), 1);
}

} // namespace

// Keeps the cutoff in hertz while the rate changes. With a = c / (1 + c), a / (1 - a) gives back c
// and from it the cutoff: a = 0.5 at 44100 Hz means c = 1, about 7019 Hz; at 88200 Hz c becomes
// 0.5, a 0.333 and feedback 0.667.
void OnePoleLowpass::setSampleRate(float newRate)
{
    // A coefficient of 1 would divide by zero below.
    if (a >= 1.0)
        a = 0.999999;
    const auto cutoff = static_cast<float>(a / (1.0 - a) * sampleRate / twoPi);
    const double c = twoPi * cutoff / newRate;
    a = c / (1.0 + c);
    feedback = 1.0 / (1.0 + c);
    // Stored last, because the cutoff above is worked out from the old rate.
    sampleRate = newRate;
}

ReverbAllpass::ReverbAllpass(double coefficient, float ms, float rate)
    : line(DelayLine<double>::millisecondsToSamples(ms, rate), rate), g(coefficient), baseMs(ms)
{
}

// A size above 1 counts as 1, so the delay never grows past the length the line was built with.
void ReverbAllpass::resize(float size)
{
    line.setDelay(DelayLine<double>::millisecondsToSamples(baseMs * std::min(size, 1.0f), line.getSampleRate()));
}

void ReverbAllpass::setSampleRate(float rate, float size)
{
    // The fresh line is built at the full base length and then shortened by resize, which leaves
    // room for a later size of up to 1. What the old line held is dropped.
    line = DelayLine<double>(DelayLine<double>::millisecondsToSamples(baseMs, rate), rate);
    resize(size);
}

// Each tap row gives whether it reads a diffuser or a tank delay, the index there, its time in
// milliseconds and its sign. Rows 0 to 6 make the left output and rows 7 to 13 the right; each
// side takes four taps from the opposite half of the tank and three from its own.
template <typename T>
DattorroReverb<T>::DattorroReverb(float rate)
    : sampleRate(rate), earlyLines{FractionalTappedDelayLine<double>(44100, 44100.0f),
                                   FractionalTappedDelayLine<double>(44100, 44100.0f)},
      preDelayBuffer(DelayLine<double>::millisecondsToSamples(10.0f, rate), rate),
      tankDelays{DelayLine<double>(DelayLine<double>::millisecondsToSamples(tankDelayMs[0], rate), rate),
                 DelayLine<double>(DelayLine<double>::millisecondsToSamples(tankDelayMs[1], rate), rate),
                 DelayLine<double>(DelayLine<double>::millisecondsToSamples(tankDelayMs[2], rate), rate),
                 DelayLine<double>(DelayLine<double>::millisecondsToSamples(tankDelayMs[3], rate), rate)},
      allpasses{ReverbAllpass(-0.75, 4.77134f, rate), ReverbAllpass(-0.75, 3.5953f, rate),
                ReverbAllpass(0.625, 12.7348f, rate), ReverbAllpass(0.625, 9.30748f, rate),
                // The first diffusers carry the published excursion (16 samples) on top of the
                // published 672 and 908 samples.
                ReverbAllpass(0.7f, 23.11749f, rate), ReverbAllpass(0.5, 60.48183f, rate),
                ReverbAllpass(0.7f, 31.04733f, rate), ReverbAllpass(0.5, 89.24431f, rate)},
      taps{{
          {false, 2, 8.93787f, 1.0},
          {false, 2, 99.92943f, 1.0},
          {true, 7, 64.27875f, -1.0},
          {false, 3, 67.06763f, 1.0},
          {false, 0, 66.86603f, -1.0},
          {true, 5, 6.28339f, -1.0},
          {false, 1, 35.81868f, -1.0},
          {false, 0, 11.86116f, 1.0},
          {false, 0, 121.8709f, 1.0},
          {true, 5, 41.26205f, -1.0},
          {false, 1, 89.81553f, 1.0},
          {false, 2, 70.93175f, -1.0},
          {true, 7, 11.25634f, -1.0},
          {false, 3, 4.06572f, -1.0},
      }}
{
    oscillator.waveform = LowFrequencyOscillator::sine;
    oscillator.amplitude = 0.5;
    oscillator.offset = 0.5;
    oscillator.startPhase = 0.0;
    oscillator.phase = 0.0;
    oscillator.setFrequency(1.0);
    oscillator.setSampleRate(rate);

    // Left and right get different tap sets, so even a mono input yields two distinct early
    // patterns.
    const float leftTaps[5][2] = {{19.7f, 0.51f}, {29.3f, 0.44f}, {37.8f, 0.32f}, {42.2f, 0.25f}, {67.1f, 0.17f}};
    const float rightTaps[5][2] = {{13.3f, 0.47f}, {18.2f, 0.33f}, {20.9f, 0.22f}, {24.3f, 0.15f}, {43.1f, 0.05f}};
    for (const auto& tap : leftTaps)
        earlyLines[0].addTap(tap[0], tap[1]);
    for (const auto& tap : rightTaps)
        earlyLines[1].addTap(tap[0], tap[1]);

    values = {10.0, 0.0, 0.9995, 0.5, 0.0005, static_cast<double>(0.7f), 1.0, 1.0, 1.0, 0.5};
    // Going through setParameter also derives the filter coefficients, allpass gains, lengths and
    // tap positions from the defaults.
    for (int32_t index = 0; index < numParameters; ++index)
        setParameter(index, values[static_cast<std::size_t>(index)]);
    // The loop above could only set a pre-delay within the buffer's first capacity, so it is
    // applied again once the full room is reserved.
    reservePreDelay();
    applyPreDelay();
}

template <typename T> void DattorroReverb<T>::setParameter(int32_t index, T value)
{
    if (index < 0 || index >= numParameters)
        return;
    // The value is stored as given, without a range check; limits are applied where values are
    // used, so getParameter returns exactly what was set.
    values[static_cast<std::size_t>(index)] = value;
    switch (index)
    {
    case preDelay:
        applyPreDelay();
        break;
    case bandwidth:
        bandwidthFilter.setCoefficient(value);
        // The early lowpasses open sooner than the tank's: 0 and 1 map to themselves, but 0.5
        // gives 4.5 / 5 = 0.9.
        for (auto& filter : earlyFilters)
            filter.setCoefficient(9.0 * value / (8.0 * value + 1.0));
        break;
    case decay:
        // The second diffuser of each half follows the decay within bounds: 0 gives 0.25, 0.2
        // gives 0.35, and from 0.35 up it stays at 0.5. The decay gain itself is read from values
        // while processing.
        allpasses[5].g = allpasses[7].g = std::clamp(value + 0.15, 0.25, 0.5);
        break;
    case damping:
        // The scale is inverted: more damping means a smaller input coefficient, so 0.25 becomes
        // 0.75.
        for (auto& filter : dampingFilters)
            filter.setCoefficient(1.0 - value);
        break;
    case density:
        allpasses[4].g = allpasses[6].g = value;
        break;
    case size:
        // Size shortens the allpasses and moves the output taps; the four tank delays keep their
        // full length.
        for (auto& allpass : allpasses)
            allpass.resize(static_cast<float>(value));
        updateTaps();
        break;
    // The remaining parameters have nothing derived from them and are read from values during
    // processing.
    default:
        break;
    }
}

template <typename T> T DattorroReverb<T>::getParameter(int32_t index) const
{
    if (index < 0 || index >= numParameters)
        return 0;
    return values[static_cast<std::size_t>(index)];
}

template <typename T> void DattorroReverb<T>::applyPreDelay()
{
    const auto ms = static_cast<float>(values[preDelay]);
    // Never longer than the buffer reserved for it, so a change never allocates.
    const int32_t n = ms > 0.0f ? atLeastOneSample(ms, sampleRate) : 1;
    preDelayBuffer.setDelay(std::min(n, preDelayBuffer.getCapacity() - 1));
}

// Has to run before applyPreDelay, which cuts the delay to the capacity found here. A rate above
// highestRate gets a buffer sized for that rate instead.
template <typename T> void DattorroReverb<T>::reservePreDelay()
{
    preDelayBuffer.reserve(
        DelayLine<double>::millisecondsToSamples(maximumPreDelayMs, std::max(sampleRate, highestRate)));
}

template <typename T> void DattorroReverb<T>::updateTaps()
{
    // Samples per millisecond, shrunk by size: 0.5 at 48000 Hz gives 24, which puts the 8.93787 ms
    // tap at about 214.5. Positions keep their fraction.
    const double scale = std::min(values[size], 1.0) * sampleRate / 1000.0;
    for (auto& tap : taps)
        tap.position = std::max(0.0, scale * tap.ms);
    // Rounded up to whole samples: at 48000 Hz and full size 0.53761 * 48 = 25.8 becomes 26.
    const double samples = std::ceil(std::min(values[size], 1.0) * excursionMs * sampleRate / 1000.0);
    // Converting a NaN or an out-of-range double to an integer is undefined, so such values turn
    // the excursion off.
    excursion = samples >= 0.0 && samples <= 2147483647.0 ? static_cast<int32_t>(samples) : 0;
}

template <typename T> void DattorroReverb<T>::setSampleRate(float rate)
{
    // Written as a negation so that NaN is rejected along with zero and negative rates; the reverb
    // then stays as it was.
    if (!(rate > 0.0f))
        return;
    // Set before the rest, since the pre-delay and tap calculations below read it.
    sampleRate = rate;
    oscillator.setSampleRate(rate);
    for (auto& line : earlyLines)
        line.setSampleRate(rate);
    for (std::size_t i = 0; i < tankDelays.size(); ++i)
        tankDelays[i] = DelayLine<double>(DelayLine<double>::millisecondsToSamples(tankDelayMs[i], rate), rate);
    preDelayBuffer.setSampleRate(rate);
    reservePreDelay();
    applyPreDelay();
    bandwidthFilter.setSampleRate(rate);
    for (auto& filter : dampingFilters)
        filter.setSampleRate(rate);
    for (auto& filter : earlyFilters)
        filter.setSampleRate(rate);
    // The allpasses are rebuilt at full length, so the current size is handed over to be applied
    // again.
    for (auto& allpass : allpasses)
        allpass.setSampleRate(rate, static_cast<float>(values[size]));
    updateTaps();
    reset();
}

// Silences the lines and the filter memories and restarts the oscillator; parameters, delay
// lengths and coefficients stay.
template <typename T> void DattorroReverb<T>::reset()
{
    oscillator.reset();
    for (auto& line : earlyLines)
        line.clear();
    preDelayBuffer.clear();
    for (auto& line : tankDelays)
        line.clear();
    for (auto& allpass : allpasses)
        allpass.line.clear();
    bandwidthFilter.y = 0.0;
    for (auto& filter : dampingFilters)
        filter.y = 0.0;
    for (auto& filter : earlyFilters)
        filter.y = 0.0;
}

// Relies on the order of Element: values below leftDelay1 index allpasses directly, and those from
// leftDelay1 on index tankDelays after subtracting it. The pre-delay belongs to neither array and
// is tested first.
template <typename T> int32_t DattorroReverb<T>::getLength(Element element) const
{
    if (element == preDelayLine)
        return preDelayBuffer.getDelay();
    if (element >= leftDelay1)
        return tankDelays[static_cast<std::size_t>(element - leftDelay1)].getDelay();
    return allpasses[static_cast<std::size_t>(element)].line.getDelay();
}

template <typename T> double DattorroReverb<T>::getCoefficient(Element element) const
{
    // Plain delays have no allpass gain, so they report 0.
    if (element >= leftDelay1)
        return 0.0;
    return allpasses[static_cast<std::size_t>(element)].g;
}

template <typename T> const DelayLine<double>& DattorroReverb<T>::tapLine(const OutputTap& tap) const
{
    return tap.onDiffuser ? allpasses[static_cast<std::size_t>(tap.source)].line
                          : tankDelays[static_cast<std::size_t>(tap.source)];
}

// Runs one sample through one half of the tank: modulated diffuser, first delay, damping and
// decay, second diffuser, second delay.
template <typename T> void DattorroReverb<T>::runHalf(const Half& half, OnePoleLowpass& dampingFilter, T input, T m)
{
    ReverbAllpass& first = allpasses[static_cast<std::size_t>(half.firstDiffuser)];
    // The returned allpass output is not used; the step is needed for what it leaves in the line.
    first.step(input);
    // The half continues from the diffuser's buffer, read up to the excursion further back.
    const T modulated = readBehindWrite(first.line, 1.0 + excursion * m);
    DelayLine<double>& delay1 = tankDelays[static_cast<std::size_t>(half.delay1)];
    delay1.write(modulated);
    // Written, read, then advanced: the read comes before the write position moves on.
    const T delayed = delay1.read();
    delay1.advance();
    const T damped = dampingFilter.step(delayed) * values[decay];
    DelayLine<double>& delay2 = tankDelays[static_cast<std::size_t>(half.delay2)];
    // The second delay is only written here. processTank reads its far end on the next sample, as
    // the feedback into the other half.
    delay2.write(allpasses[static_cast<std::size_t>(half.secondDiffuser)].step(damped));
    delay2.advance();
}

template <typename T> void DattorroReverb<T>::processTank(T left, T right)
{
    const T m = oscillator.tick() * values[modulation];
    // The tank is fed a single signal, the mean of both channels; equal channels give the input
    // itself.
    preDelayBuffer.write((left + right) * 0.5);
    const T delayed = preDelayBuffer.read();
    preDelayBuffer.advance();
    T diffused = bandwidthFilter.step(delayed);
    for (std::size_t i = 0; i < 4; ++i)
        diffused = allpasses[i].step(diffused);
    // Both feedback paths are read before either half writes.
    const T fromRight = tankDelays[3].read();
    const T fromLeft = tankDelays[1].read();
    // Each half receives the other's end. Decay is applied here and again inside runHalf, so a
    // trip round both halves is scaled by it four times: at 0.5 that is 0.0625.
    runHalf({4, 0, 5, 1}, dampingFilters[0], diffused + values[decay] * fromRight, m);
    runHalf({6, 2, 7, 3}, dampingFilters[1], diffused + values[decay] * fromLeft, m);
}

// Sums seven signed taps from firstTap on: 0 for the left side, 7 for the right. It changes
// nothing, but must follow processTank so that it sees the current sample.
template <typename T> T DattorroReverb<T>::output(int32_t firstTap) const
{
    T sum = 0;
    for (int32_t i = firstTap; i < firstTap + 7; ++i)
    {
        const OutputTap& tap = taps[static_cast<std::size_t>(i)];
        sum += tap.sign * readBehindWrite(tapLine(tap), tap.position);
    }
    return sum * outputGain;
}

template <typename T> void DattorroReverb<T>::processMono(const T* in, T* out, int32_t n)
{
    // These three gains are taken once per call, while decay and modulation are looked up for each
    // sample.
    const T e = values[earlyReflections], wet = values[wetLevel], dry = values[dryLevel];
    for (int32_t i = 0; i < n; ++i)
    {
        const T x = in[i];
        const T earlyLeft = earlyFilters[0].step(earlyLines[0].process(x));
        const T earlyRight = earlyFilters[1].step(earlyLines[1].process(x));
        processTank(x, x);
        // Both sides are added without halving. x was copied beforehand, so out may be the same
        // buffer as in.
        out[i] = (output(0) + earlyLeft * e + output(7) + earlyRight * e) * wet + x * dry;
    }
}

template <typename T> void DattorroReverb<T>::processMonoToStereo(const T* in, T* outLeft, T* outRight, int32_t n)
{
    const T e = values[earlyReflections], wet = values[wetLevel], dry = values[dryLevel];
    for (int32_t i = 0; i < n; ++i)
    {
        const T x = in[i];
        const T earlyLeft = earlyFilters[0].step(earlyLines[0].process(x));
        const T earlyRight = earlyFilters[1].step(earlyLines[1].process(x));
        // One tank run serves both outputs; the stereo width comes from the differing taps and
        // early lines.
        processTank(x, x);
        outLeft[i] = (output(0) + earlyLeft * e) * wet + x * dry;
        outRight[i] = (output(7) + earlyRight * e) * wet + x * dry;
    }
}

template <typename T>
void DattorroReverb<T>::processStereo(const T* inLeft, const T* inRight, T* outLeft, T* outRight, int32_t n)
{
    const T e = values[earlyReflections], wet = values[wetLevel], dry = values[dryLevel];
    for (int32_t i = 0; i < n; ++i)
    {
        // Both inputs are copied before either output is written, so processing in place works.
        const T xl = inLeft[i];
        const T xr = inRight[i];
        // The early reflections keep the channels apart, unlike the tank, which hears only their
        // mean.
        const T earlyLeft = earlyFilters[0].step(earlyLines[0].process(xl));
        const T earlyRight = earlyFilters[1].step(earlyLines[1].process(xr));
        processTank(xl, xr);
        outLeft[i] = (output(0) + earlyLeft * e) * wet + xl * dry;
        outRight[i] = (output(7) + earlyRight * e) * wet + xr * dry;
    }
}

// The member templates are defined in this source file, so double is the type it makes available
// to other files.
template class DattorroReverb<double>;

} // namespace Pyrane
