/*
 * Delays one or two channels with feedback, an oscillator-modulated tap, a low- and a high-pass
 * and a dry/wet mix. For each sample the kernels read the old taps, write input plus feedback,
 * advance the lines and then call wetPath for the output. Delay lengths, whether from a time or
 * from a tempo, go through setDelayLength, which limits them to the room made by reserveLongest
 * and then updates the tail time. Room must therefore be reserved before a length is set, as the
 * constructor and sampleRateChanged do.
 */
#include "dsp/FilteredPingPongDelayEffect.h"

#include "dsp/FractionalTappedDelayLine.h"

#include <algorithm>
#include <cmath>

namespace Pyrane
{
namespace
{

// Gives 0 for a negative value, one beyond the int32_t range or NaN, which fails both comparisons;
// casting such values would be undefined. The fraction is cut off, so callers that want rounding
// up apply ceil first.
int32_t sampleCount(double value)
{
    return value >= 0.0 && value <= 2147483647.0 ? static_cast<int32_t>(value) : 0;
}

ParameterRange skewed(float minimum, float maximum)
{
    ParameterRange range(minimum, maximum, 1);
    range.skew = 9.0f;
    return range;
}

} // namespace

// Fractions of a whole note in groups of three: triplet, straight, dotted, from 1/32 up to 2/1.
// The list is not sorted by length, as 3/64 comes before the shorter 1/24. delayFromTempo picks
// entries by position, so reordering them changes what a stored value means.
const std::array<float, FilteredPingPongDelayEffect::numNoteValues> FilteredPingPongDelayEffect::noteValues = {
    1.0f / 48, 1.0f / 32, 3.0f / 64, 1.0f / 24, 1.0f / 16, 3.0f / 32, 1.0f / 12,
    1.0f / 8,  3.0f / 16, 1.0f / 6,  1.0f / 4,  3.0f / 8,  1.0f / 3,  1.0f / 2,
    3.0f / 4,  2.0f / 3,  1.0f,      3.0f / 2,  4.0f / 3,  2.0f,      3.0f,
};

FilteredPingPongDelayEffect::FilteredPingPongDelayEffect(const String& name, double minimumDelayMs,
                                                         double maximumDelayMs, float rate, bool tempoSyncAvailable)
    : ProgrammableSpecializedAudioProcessor<double>(name, numParameters, 2, 2, rate), maximumDelayMs(maximumDelayMs),
      syncAvailable(tempoSyncAvailable)
{
    for (auto& line : lines)
        line =
            DelayLine<double>(DelayLine<double>::millisecondsToSamples(static_cast<float>(maximumDelayMs), rate), rate);
    // Has to precede applyAll, whose delay lengths are cut to the capacity found in the lines.
    reserveLongest();
    for (int32_t c = 0; c < 2; ++c)
    {
        for (auto* filter : {&highPass[static_cast<std::size_t>(c)], &lowPass[static_cast<std::size_t>(c)]})
        {
            filter->sampleRate = rate;
            filter->Q = std::sqrt(2.0f) * 0.5f;
        }
        highPass[static_cast<std::size_t>(c)].type = VicanekFilter<double>::highPass;
        lowPass[static_cast<std::size_t>(c)].type = VicanekFilter<double>::lowPass;
        LowFrequencyOscillator& oscillator = oscillators[static_cast<std::size_t>(c)];
        // Half amplitude around an offset of a half moves a waveform of -1 to 1 into 0 to 1, so
        // the modulation only ever shortens the delay.
        oscillator.amplitude = 0.5;
        oscillator.offset = 0.5;
        oscillator.startPhase = oscillator.phase = 0.0;
        oscillator.setSampleRate(rate);
    }
    // The deepest modulation is a 5000th of the longest delay: for 1000 ms that is 0.2 ms, at 44.1
    // kHz 8.82 samples, rounded up to 9.
    maximumModulation = sampleCount(std::ceil(rate * (maximumDelayMs / 5000.0) / 1000.0));

    addParameter(status, "Status", 1.0f, ParameterRange(0.0f, 1.0f, 0));
    addParameter(delayTime, "Delay Time", 0.5f,
                 ParameterRange(static_cast<float>(minimumDelayMs), static_cast<float>(maximumDelayMs), 0));
    addParameter(delayTempo, "Delay Tempo", 0.5f, ParameterRange(0.0f, 1.0f, 0));
    addParameter(bpmSync, "BPM Sync", 0.0f, ParameterRange(0.0f, 1.0f, 0));
    addParameter(feedback, "Feedback", 0.5f, ParameterRange(0.0f, 1.0f, 0));
    addParameter(dryLevel, "Dry Level", 1.0f, ParameterRange(0.0f, 1.0f, 0));
    addParameter(wetLevel, "Wet Level", 0.5f, ParameterRange(0.0f, 1.0f, 0));
    addParameter(tailSpillover, "Tail Spillover", 0.0f, ParameterRange(0.0f, 1.0f, 0));
    addParameter(hpfFrequency, "HPF Frequency", 0.0f, skewed(10.0f, 10000.0f));
    addParameter(lpfFrequency, "LPF Frequency", 1.0f, skewed(500.0f, 22000.0f));
    addParameter(pingPong, "Ping Pong", 1.0f, ParameterRange(0.0f, 1.0f, 0));
    addParameter(modulationRate, "Modulation Rate", 0.0f, ParameterRange(0.1f, 10.0f, 0));
    addParameter(modulationDepth, "Modulation Depth", 0.0f, ParameterRange(0.0f, 1.0f, 0));
    addParameter(modulationType, "Modulation Type", 0.0f, ParameterRange(0.0f, 1.0f, 0));
    // Comes after the last addParameter because handlers read other parameters: status looks at
    // tail spillover, BPM sync at both delay values, and the tail time at the feedback.
    applyAll();
}

// The normalised value is unchanged but now stands for another real one, so its handler runs
// again. Narrowing the delay time range, for instance, sets a new delay length at once.
void FilteredPingPongDelayEffect::parameterRangeChanged(int index, const ParameterRange&)
{
    parameterChanged(index, getParameterValue(index));
}

int32_t FilteredPingPongDelayEffect::delayFromTime(float x) const
{
    const float ms = getParameterRange(delayTime).fromNormalisedInverseCurve(x);
    return sampleCount(std::ceil(ms * getSampleRate() / 1000.0f));
}

// At x = 0.5 the index is 10, a quarter note; at 120 BPM a whole note lasts 2000 ms, giving 500 ms
// or 22050 samples at 44.1 kHz. x = 1 would give 21 and is clamped to 20, the last entry. The cap
// at maximumSyncedMs is the same limit reserveLongest makes room for.
int32_t FilteredPingPongDelayEffect::delayFromTempo(float x) const
{
    auto index = static_cast<int32_t>(21.0f * x);
    index = std::clamp(index, 0, numNoteValues - 1);
    const float wholeNoteMs = 60000.0f / getTempo() * 4.0f;
    const double ms =
        std::min(static_cast<double>(noteValues[static_cast<std::size_t>(index)]) * wholeNoteMs, maximumSyncedMs);
    return sampleCount(std::ceil(ms * getSampleRate() / 1000.0));
}

void FilteredPingPongDelayEffect::parameterChanged(int index, float x)
{
    if (index < 0 || index >= numParameters)
        return;
    const float real = getParameterRange(index).fromNormalised(x);
    switch (index)
    {
    case status:
        if (x >= 0.5f)
            setProcessingState(Process);
        else if (getParameterValue(tailSpillover) >= 0.5f)
            setProcessingState(Tail);
        else
        {
            // Without spillover the old echoes must go, or they would sound again when the effect
            // is switched back on.
            setProcessingState(Bypass);
            requestReset();
        }
        break;
    case delayTime:
        // While synced, a new time is not applied here; the bpmSync case reads it when sync goes
        // off. The tempo value is treated the same way in reverse.
        if (!tempoSync)
            setDelayLength(delayFromTime(x));
        break;
    case delayTempo:
        if (tempoSync)
            setDelayLength(delayFromTempo(x));
        break;
    case bpmSync:
        tempoSync = syncAvailable && x >= 0.5f;
        setDelayLength(tempoSync ? delayFromTempo(getParameterValue(delayTempo))
                                 : delayFromTime(getParameterValue(delayTime)));
        break;
    case feedback:
        feedbackGain = x;
        updateTailLength();
        break;
    case dryLevel:
        dryGain = real;
        break;
    case wetLevel:
        // The gain is stored first because updateTailLength starts its count from it.
        wetGain = real;
        updateTailLength();
        break;
    case hpfFrequency:
        designFilters(VicanekFilter<double>::highPass, real);
        break;
    case lpfFrequency:
        designFilters(VicanekFilter<double>::lowPass, real);
        break;
    case pingPong:
        pingPongOn = x >= 0.5f;
        break;
    case modulationRate:
        for (auto& oscillator : oscillators)
            oscillator.setFrequency(real);
        break;
    case modulationDepth:
        depth = real;
        break;
    case modulationType:
        // Five equal steps: x = 0.5 gives 2, and x = 1 would give 5 and is held at 4.
        for (auto& oscillator : oscillators)
            oscillator.waveform = std::clamp(static_cast<int32_t>(5.0f * x), 0, 4);
        break;
    default:
        break;
    }
}

void FilteredPingPongDelayEffect::designFilters(int32_t type, float frequency)
{
    auto& filters = type == VicanekFilter<double>::highPass ? highPass : lowPass;
    for (auto& filter : filters)
    {
        filter.frequency = frequency;
        filter.design();
    }
}

void FilteredPingPongDelayEffect::setDelayLength(int32_t n)
{
    // The lines hold the longest length reserved for the rate; nothing grows here, where a tempo
    // change on the audio thread may call.
    n = std::min(n, lines[0].getCapacity() - 1);
    // Both lines get the same length, which is why the first one alone serves for the capacity
    // limit and the tail time.
    for (auto& line : lines)
        line.setDelay(n);
    updateTailLength();
}

// Counts the passes until the wet gain has decayed to 1e-6, then allows four delay times for each.
// With wet and feedback at 0.5 the factor is 0.495, 19 passes are needed and repeats ends at 20; a
// 500 ms delay then gives 40 s. The 0.99 makes the count end even at full feedback, and the result
// is capped at 120 s. A wet gain of 0 leaves one repeat.
void FilteredPingPongDelayEffect::updateTailLength()
{
    const float ms = std::max(0.0f, static_cast<float>(lines[0].getDelay()) / getSampleRate() * 1000.0f);
    int32_t repeats = 1;
    auto w = static_cast<float>(wetGain);
    const float f = getParameterValue(feedback) * 0.99f;
    while (w > 1e-6f && repeats < 1000000)
    {
        w *= f;
        ++repeats;
    }
    setRampTime(std::min(120000.0f, static_cast<float>(repeats) * ms * 4.0f), Bypass, false);
}

// The extra sample pairs with the capacity - 1 in setDelayLength, so the longest delay itself
// still fits. The synced maximum counts only where tempo sync can be switched on.
void FilteredPingPongDelayEffect::reserveLongest()
{
    const double longestMs = syncAvailable ? std::max(maximumDelayMs, maximumSyncedMs) : maximumDelayMs;
    for (auto& line : lines)
        line.reserve(sampleCount(std::ceil(longestMs * getSampleRate() / 1000.0)) + 1);
}

void FilteredPingPongDelayEffect::sampleRateChanged(float rate)
{
    // Rescaled from the oscillators' old rate before they are retuned, so the depth keeps its
    // duration.
    maximumModulation =
        std::max(0, static_cast<int32_t>(static_cast<float>(maximumModulation) * rate / oscillators[0].sampleRate));
    for (auto& line : lines)
        line.setSampleRate(rate);
    // Must come before setDelayLength below: at a higher rate the same time needs more samples,
    // and the old capacity would cut it short.
    reserveLongest();
    for (auto& filters : {&highPass, &lowPass})
        for (auto& filter : *filters)
        {
            filter.sampleRate = rate;
            filter.design();
        }
    for (auto& oscillator : oscillators)
        oscillator.setSampleRate(rate);
    // The length is worked out again from its time, so repeated rate changes never drift.
    setDelayLength(tempoSync ? delayFromTempo(getParameterValue(delayTempo))
                             : delayFromTime(getParameterValue(delayTime)));
}

// Empties the lines, so nothing is left to circulate in the feedback, and restarts filters and
// oscillators. Delay length, gains and cutoffs stay.
void FilteredPingPongDelayEffect::resetState()
{
    for (auto& line : lines)
        line.clear();
    for (int32_t c = 0; c < 2; ++c)
    {
        highPass[static_cast<std::size_t>(c)].reset();
        lowPass[static_cast<std::size_t>(c)].reset();
        oscillators[static_cast<std::size_t>(c)].reset();
    }
}

// Without sync the tempo has no effect on the length; switching sync on later reads the tempo
// current at that time.
void FilteredPingPongDelayEffect::tempoChanged(float)
{
    if (tempoSync)
        setDelayLength(delayFromTempo(getParameterValue(delayTempo)));
}

// Acts only on a change to Bypass. With spillover on, and unless forced, Tail takes its place so
// that the echoes can ring out; otherwise a reset is requested.
void FilteredPingPongDelayEffect::enabledStateChanging(int newState, bool force)
{
    if (newState != Bypass)
        return;
    if (getParameterValue(tailSpillover) >= 0.5f && !force)
        setProcessingState(Tail);
    else
        requestReset();
}

// Call exactly once per sample and channel, since it steps the oscillator and the filters. With a
// delay of 45, a maximum modulation of 9 and full depth, an oscillator value of 1 reads 36 samples
// back. If the modulation uses up the whole delay, the tap falls back to the line's unmodulated
// read.
double FilteredPingPongDelayEffect::wetPath(int32_t channel)
{
    const auto c = static_cast<std::size_t>(channel);
    const DelayLine<double>& line = lines[c];
    const double distance = line.getDelay() - maximumModulation * (oscillators[c].tick() * depth);
    double tap = distance <= 0.0 ? line.read() : readBehindWrite(line, distance);
    lowPass[c].process(&tap, &tap, 1);
    highPass[c].process(&tap, &tap, 1);
    return tap * wetGain;
}

void FilteredPingPongDelayEffect::processKernelMono(const double* in, double* out, int n)
{
    DelayLine<double>& line = lines[0];
    for (int i = 0; i < n; ++i)
    {
        const double x = in[i];
        // The feedback takes the plain tap, not wetPath's result, so filters and modulation shape
        // what is heard but do not build up from one repeat to the next.
        line.write(feedbackGain * line.read() + x);
        line.advance();
        out[i] = wetPath(0) + x * dryGain;
    }
}

void FilteredPingPongDelayEffect::processKernelMonoToStereo(const double* in, double* outL, double* outR, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const double x = in[i];
        // Both taps are read before either line is written, because crossed feedback needs the old
        // value of each. With ping-pong on and feedback 0.5, an impulse of 1 comes back left after
        // one delay at 1, right after two at 0.5 and left after three at 0.25, before filters and
        // wet gain.
        const double tap0 = lines[0].read();
        const double tap1 = lines[1].read();
        // Ping-pong feeds the input to the left line only and crosses the feedback.
        lines[0].write(x + feedbackGain * (pingPongOn ? tap1 : tap0));
        lines[1].write(pingPongOn ? feedbackGain * tap0 : x + feedbackGain * tap1);
        lines[0].advance();
        lines[1].advance();
        outL[i] = wetPath(0) + x * dryGain;
        outR[i] = wetPath(1) + x * dryGain;
    }
}

void FilteredPingPongDelayEffect::processKernelStereo(const double* inL, const double* inR, double* outL, double* outR,
                                                      int n)
{
    for (int i = 0; i < n; ++i)
    {
        // Both inputs are read before either output is written, so the block can be processed in
        // place.
        const double xl = inL[i];
        const double xr = inR[i];
        const double tap0 = lines[0].read();
        const double tap1 = lines[1].read();
        // Each input goes to its own line even with ping-pong on; only the feedback changes sides,
        // unlike in the mono-to-stereo kernel.
        lines[0].write(xl + feedbackGain * (pingPongOn ? tap1 : tap0));
        lines[1].write(xr + feedbackGain * (pingPongOn ? tap0 : tap1));
        lines[0].advance();
        lines[1].advance();
        outL[i] = wetPath(0) + xl * dryGain;
        outR[i] = wetPath(1) + xr * dryGain;
    }
}

} // namespace Pyrane
