/*
 * Sends each block through a short modulated delay per channel, keeps a copy of the delayed
 * signal, feeds that copy to a crossfaded pair of reverb cores, then filters the reverb and adds
 * the copy back as the dry part. Control arrives through parameterChanged, which turns a
 * normalised value into a gain, a filter design or a setting of the delays and cores. The three
 * kernels share the dry copies, which blockSizeChanged has to size first; until then a block comes
 * out silent.
 */
#include "dsp/FilteredLongPlateReverb.h"

#include "dsp/BufferMath.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Pyrane
{
namespace
{

ParameterRange skewed(float minimum, float maximum)
{
    ParameterRange range(minimum, maximum, 1);
    range.skew = 9.0f;
    return range;
}

// Fades over 500 ms with the slow-start curve.
constexpr float fadeMs = 500.0f;
constexpr int32_t fadeCurve = 1;

} // namespace

FilteredLongPlateReverb::FilteredLongPlateReverb(const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double>(name, numParameters, 2, 2, sampleRate),
      reverb(std::make_unique<Core>(44100.0f), std::make_unique<Core>(44100.0f), fadeMs, fadeCurve),
      preLeft("Filtered Ping Pong Delay", 0.01, 1000.0, 44100.0f, false),
      preRight("Filtered Ping Pong Delay", 0.01, 1000.0, 44100.0f, false)
{
    // The 1000 Hz is only a starting value: applying the parameters further down redesigns both
    // pairs at the cutoffs those parameters give.
    for (auto* filters : {&highPass, &lowPass})
        for (auto& filter : *filters)
        {
            filter.sampleRate = 44100.0f;
            filter.frequency = 1000.0f;
            filter.Q = 0.70710677f;
        }
    for (auto& filter : highPass)
        filter.type = VicanekFilter<double>::highPass;
    setUpPreStage(preLeft);
    setUpPreStage(preRight);
    // Both cores give reverb only. filterAndMix adds the dry signal after the filters, so a dry
    // share left in the cores would be filtered and heard a second time.
    for (Core* core : {&reverb.getActive(), &reverb.getIdle()})
    {
        core->setParameter(Core::dryLevel, 0.0);
        core->setParameter(Core::wetLevel, 1.0);
    }
    addParameter(status, "Status", 1.0f, ParameterRange(0.0f, 1.0f, 0));
    addParameter(dryLevel, "Dry Level", 1.0f, ParameterRange(0.0f, 1.0f, 0));
    addParameter(wetLevel, "Wet Level", 0.5f, ParameterRange(0.0f, 1.0f, 0));
    addParameter(preDelay, "Pre Delay", 0.0f, ParameterRange(0.0f, 200.0f, 0));
    addParameter(earlyReflections, "Early Reflections", 0.5f, ParameterRange(0.0f, 1.0f, 0));
    addParameter(bandwidth, "Bandwidth", 1.0f, ParameterRange(0.0f, 1.0f, 0));
    addParameter(decay, "Decay", 0.0f, ParameterRange(0.0f, 1.0f, 0));
    addParameter(damping, "Damping", 0.5f, ParameterRange(0.0f, 1.0f, 0));
    addParameter(density, "Density", 0.45f, ParameterRange(0.0f, 1.0f, 0));
    addParameter(time, "Time", 1.0f, ParameterRange(0.1f, 1.0f, 0));
    addParameter(modulation, "Modulation", 1.0f, ParameterRange(0.0f, 1.0f, 0));
    addParameter(hpfFrequency, "HPF Frequency", 0.0f, skewed(20.0f, 1000.0f));
    addParameter(lpfFrequency, "LPF Frequency", 1.0f, skewed(4000.0f, 22050.0f));
    // Rate and depth have the same limits as the pre-stages' own modulation parameters, which lets
    // parameterChanged hand over the normalised value unconverted.
    addParameter(preModulationRate, "Pre Modulation Rate", 0.0f, ParameterRange(0.1f, 10.0f, 0));
    addParameter(preModulationDepth, "Pre Modulation Depth", 0.0f, ParameterRange(0.0f, 1.0f, 0));
    applyAll();
    reverb.addFadedParameter(Core::preDelay);
    reverb.addFadedParameter(Core::size);
    // Members are built for 44.1 kHz and follow the block's own rate from here.
    if (sampleRate != 44100.0f)
        sampleRateChanged(sampleRate);
}

// Makes the stage a plain wet delay without feedback. Its time range is narrowed to 1 to 2 ms and
// the value set to the bottom, so at 44.1 kHz the delay is 44.1 samples, rounded up to 45. The
// modulation reaches 0.2 ms, ceil(8.82) = 9 samples, which is well inside that delay. Later rate
// changes are rescaled by the stage itself.
void FilteredLongPlateReverb::setUpPreStage(FilteredPingPongDelayEffect& stage)
{
    using Delay = FilteredPingPongDelayEffect;
    stage.setParameterRange(Delay::delayTime, ParameterRange(1.0f, 2.0f, 0));
    stage.setParameterValue(Delay::dryLevel, 0.0f);
    stage.setParameterValue(Delay::wetLevel, 1.0f);
    stage.setParameterValue(Delay::bpmSync, 0.0f);
    stage.setParameterValue(Delay::delayTime, 0.0f);
    stage.setParameterValue(Delay::feedback, 0.0f);
    stage.setMaximumModulation(static_cast<int32_t>(std::ceil(stage.getSampleRate() * 0.2 / 1000.0)));
}

void FilteredLongPlateReverb::parameterChanged(int index, float normalised)
{
    if (index < 0 || index >= numParameters)
        return;
    // The gains, cutoffs and core settings use this converted value; the status switch and the
    // pre-stage modulation work on the normalised one.
    const float real = getParameterRange(index).fromNormalised(normalised);
    switch (index)
    {
    case status:
        setProcessingState(normalised >= 0.5f ? Process : Bypass);
        break;
    case dryLevel:
        dryGain = real;
        break;
    case wetLevel:
        wetGain = real;
        break;
    case hpfFrequency:
        designFilters(highPass, real);
        break;
    case lpfFrequency:
        designFilters(lowPass, real);
        break;
    case preModulationRate:
        preLeft.setParameterValue(FilteredPingPongDelayEffect::modulationRate, normalised);
        preRight.setParameterValue(FilteredPingPongDelayEffect::modulationRate, normalised);
        break;
    case preModulationDepth:
        preLeft.setParameterValue(FilteredPingPongDelayEffect::modulationDepth, normalised);
        preRight.setParameterValue(FilteredPingPongDelayEffect::modulationDepth, normalised);
        break;
    default:
        // The ids from preDelay to modulation must stay in the order of the core's own parameters,
        // since the core's index is found by subtraction: time is 9 here and becomes 9 - 3 = 6.
        if (index >= preDelay && index <= modulation)
            reverb.setParameter(index - preDelay, real);
        break;
    }
}

// Both channels get the same cutoff. A new frequency takes effect through design(), so the two
// steps belong together.
void FilteredLongPlateReverb::designFilters(std::array<VicanekFilter<double>, 2>& filters, float frequency)
{
    for (auto& filter : filters)
    {
        filter.frequency = frequency;
        filter.design();
    }
}

// Also called by the constructor when the rate is not 44.1 kHz. The filters keep their cutoffs in
// Hz and are designed again, because their coefficients depend on the rate.
void FilteredLongPlateReverb::sampleRateChanged(float rate)
{
    reverb.setSampleRate(rate);
    preLeft.setSampleRate(rate);
    preRight.setSampleRate(rate);
    for (auto* filters : {&highPass, &lowPass})
        for (auto& filter : *filters)
        {
            filter.sampleRate = rate;
            filter.design();
        }
}

void FilteredLongPlateReverb::blockSizeChanged(int n)
{
    reverb.setBlockSize(n);
    preLeft.setBlockSize(n);
    preRight.setBlockSize(n);
    // Both copies are resized together, so the size of the first stands for both in
    // getDryCopyCapacity. Allocating here keeps the kernels free of it.
    if (n > getDryCopyCapacity())
        for (auto& copy : dryCopies)
            copy.assign(static_cast<std::size_t>(n), 0.0);
}

// Clears signal memory only; gains, cutoffs and the other settings stay as they are.
void FilteredLongPlateReverb::resetState()
{
    reverb.reset();
    preLeft.reset();
    preRight.reset();
    for (auto* filters : {&highPass, &lowPass})
        for (auto& filter : *filters)
            filter.reset();
    for (auto& copy : dryCopies)
        std::fill(copy.begin(), copy.end(), 0.0);
}

void FilteredLongPlateReverb::filterAndMix(int channel, double* out, const double* dry, int n)
{
    highPass[static_cast<std::size_t>(channel)].process(out, out, n);
    lowPass[static_cast<std::size_t>(channel)].process(out, out, n);
    BufferMath::scaleDouble(wetGain, out, n);
    BufferMath::addScaledDouble(dryGain, dry, out, n);
}

// A call longer than the block size (or before one is set) has no room for its dry copy and
// is silenced rather than written past the buffers.
bool FilteredLongPlateReverb::fits(int n, double* outL, double* outR) const
{
    // Before a block size is set the capacity is 0, so even one sample is refused, while an empty
    // block passes and copies nothing.
    if (n <= getDryCopyCapacity())
        return true;
    std::fill_n(outL, std::max(n, 0), 0.0);
    if (outR != nullptr)
        std::fill_n(outR, std::max(n, 0), 0.0);
    return false;
}

void FilteredLongPlateReverb::processKernelMono(const double* in, double* out, int n)
{
    if (!fits(n, out, nullptr))
        return;
    preLeft.processMono(in, out, n);
    double* dry = dryCopies[0].data();
    // The cores overwrite out, so the delayed signal is saved first; it is both their input and
    // the dry part of the mix.
    std::copy_n(out, n, dry);
    reverb.takePendingChanges();
    double* outputs[2] = {out, nullptr};
    // The crossfader may ask for a piece of the block: the source needs the offset added here,
    // while the destination pointers are used as given.
    reverb.process(outputs, 1, n,
                   [dry](Core& core, double* const* destinations, int32_t offset, int32_t count)
                   { core.processMono(dry + offset, destinations[0], count); });
    filterAndMix(0, out, dry, n);
}

// Only the left pre-stage runs. Its one output feeds the cores and serves as the dry part of both
// channels.
void FilteredLongPlateReverb::processKernelMonoToStereo(const double* in, double* outL, double* outR, int n)
{
    if (!fits(n, outL, outR))
        return;
    preLeft.processMono(in, outL, n);
    double* dry = dryCopies[0].data();
    std::copy_n(outL, n, dry);
    reverb.takePendingChanges();
    double* outputs[2] = {outL, outR};
    reverb.process(outputs, 2, n,
                   [dry](Core& core, double* const* destinations, int32_t offset, int32_t count)
                   { core.processMonoToStereo(dry + offset, destinations[0], destinations[1], count); });
    filterAndMix(0, outL, dry, n);
    filterAndMix(1, outR, dry, n);
}

void FilteredLongPlateReverb::processKernelStereo(const double* inL, const double* inR, double* outL, double* outR,
                                                  int n)
{
    if (!fits(n, outL, outR))
        return;
    // Each channel has a stage of its own run in mono, so no feedback crosses between them. outL
    // is written in full before inR is read, so those two must not share memory.
    preLeft.processMono(inL, outL, n);
    preRight.processMono(inR, outR, n);
    double* dryLeft = dryCopies[0].data();
    double* dryRight = dryCopies[1].data();
    std::copy_n(outL, n, dryLeft);
    std::copy_n(outR, n, dryRight);
    reverb.takePendingChanges();
    double* outputs[2] = {outL, outR};
    reverb.process(outputs, 2, n,
                   [dryLeft, dryRight](Core& core, double* const* destinations, int32_t offset, int32_t count) {
                       core.processStereo(dryLeft + offset, dryRight + offset, destinations[0], destinations[1], count);
                   });
    filterAndMix(0, outL, dryLeft, n);
    filterAndMix(1, outR, dryRight, n);
}

} // namespace Pyrane
