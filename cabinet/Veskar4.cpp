/*
 * Turns a mono signal into the sound of a microphone at a chosen position, as mono or as panned
 * stereo. The engine hands parameters, rate, block size, resets and audio to a crossfader that
 * holds two cores of the same build; it reaches the cores directly only for ranges, correction
 * responses and pending renders. In a core the signal passes through the renderer, then three peak
 * filters in series, then the pan. Peak settings are designed on the control side and published,
 * and the audio side takes them at the start of a block, so the two sides never work on the same
 * filter object.
 */
#include "cabinet/Veskar4.h"

#include "dsp/BufferMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Pyrane
{
namespace
{
constexpr float peakQ = 0.70710677f;
constexpr float peakFrequency = 1000.0f;
} // namespace

// Defaults are normalised positions within the range, not real units: LPF's 1.0 means the top of
// its range, 22050 Hz, and HPF's 0.0 the bottom, 10 Hz.
void Veskar4::declareParameters(ProgrammableComponent& c)
{
    c.addParameter(Status, "Status", 1.0f, ParameterRange(0.0f, 1.0f, 0));
    c.addParameter(X, "X", 0.5f, ParameterRange(-1.0f, 1.0f, 0));
    c.addParameter(Y, "Y", 0.5f, ParameterRange(-1.0f, 1.0f, 0));
    c.addParameter(Z, "Z", 0.0f, ParameterRange(0.0f, 1.0f, 0));
    c.addParameter(W, "W", 0.0f, ParameterRange(0.0f, 1.0f, 0));
    c.addParameter(Resonance, "Resonance", 0.0f, ParameterRange(0.0f, 1.0f, 0));
    c.addParameter(HPF, "HPF", 0.0f, ParameterRange(10.0f, 400.0f, 0));
    c.addParameter(Peak1Freq, "Peak 1 Freq", 0.5f, ParameterRange(40.0f, 4000.0f, 0));
    c.addParameter(Peak1Gain, "Peak 1 Gain", 0.5f, ParameterRange(-18.0f, 18.0f, 0));
    c.addParameter(Peak1Q, "Peak 1 Q", 0.045f, ParameterRange(0.1f, 20.0f, 0));
    c.addParameter(Peak2Freq, "Peak 2 Freq", 0.5f, ParameterRange(1000.0f, 10000.0f, 0));
    c.addParameter(Peak2Gain, "Peak 2 Gain", 0.5f, ParameterRange(-18.0f, 18.0f, 0));
    c.addParameter(Peak2Q, "Peak 2 Q", 0.045f, ParameterRange(0.1f, 20.0f, 0));
    c.addParameter(Peak3Freq, "Peak 3 Freq", 0.5f, ParameterRange(4000.0f, 22000.0f, 0));
    c.addParameter(Peak3Gain, "Peak 3 Gain", 0.5f, ParameterRange(-18.0f, 18.0f, 0));
    c.addParameter(Peak3Q, "Peak 3 Q", 0.045f, ParameterRange(0.1f, 20.0f, 0));
    c.addParameter(LPF, "LPF", 1.0f, ParameterRange(6000.0f, 22050.0f, 0));
    c.addParameter(Delay, "Delay", 0.0f, ParameterRange(0.0f, 20.0f, 1));
    c.addParameter(Phase, "Phase", 0.0f, ParameterRange(0.0f, 1.0f, 0));
    c.addParameter(Level, "Level", 0.5f, ParameterRange(-18.0f, 18.0f, 0));
    c.addParameter(Panning, "Panning", 0.5f, ParameterRange(0.0f, 1.0f, 0));
    c.addParameter(LateReflections, "Late Reflections", 0.0f, ParameterRange(0.0f, 1.0f, 0));
}

Veskar4::Veskar4(const RadialIRSet& set, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<float>("Veskar4", NumParameters, 1, 2, sampleRate)
{
    auto idle = std::make_unique<Core>(set, sampleRate);
    auto active = std::make_unique<Core>(set, sampleRate);
    // The raw pointers must be taken before the moves below empty both unique_ptrs. The crossfader
    // then owns the cores, so these pointers are valid only as long as it lives.
    cores = {active.get(), idle.get()};
    crossfader =
        std::make_unique<SpecializedAudioProcessorCrossfader<float>>(std::move(active), std::move(idle), fadeMs, 0);
    declareParameters(*this);
    // Only these four change the position the response is rendered for, so only they are
    // registered for the fade.
    for (int index : {X, Y, Z, W})
        crossfader->addFadedParameter(index);
    applyAll();
}

Veskar4::~Veskar4() = default;

void Veskar4::setParameterRange(int index, const ParameterRange& range)
{
    ProgrammableSpecializedAudioProcessor<float>::setParameterRange(index, range);
    // Each core converts normalised values with its own table, so a range changed in the engine
    // alone would not alter what is heard.
    for (Core* core : cores)
        core->setParameterRange(index, range);
}

void Veskar4::parameterChanged(int index, float value)
{
    crossfader->setParameterValue(index, value);
}

// Bypasses the crossfader and sets both cores, because the idle one becomes audible after the next
// move and must carry the same correction.
void Veskar4::setCabinetImpulseResponse(const float* response, int length)
{
    for (Core* core : cores)
        core->getRenderer().setCorrectionResponse(response, length);
}

void Veskar4::computeCabinetCorrection(float* out, const float* target, int targetLength, float x, float y, float z,
                                       float w)
{
    // Either core would serve, since setParameterRange keeps their ranges equal. Only x and y are
    // converted, just as the core gives its renderer real values for X and Y but normalised ones
    // for Z and W.
    Core& core = *cores[0];
    const float plainX = core.getParameterRange(X).fromNormalised(x);
    const float plainY = core.getParameterRange(Y).fromNormalised(y);
    core.getRenderer().computeCorrection(out, target, targetLength, plainX, plainY, z, w);
}

void Veskar4::renderPending()
{
    for (Core* core : cores)
        core->getRenderer().renderPending();
}

void Veskar4::sampleRateChanged(float newRate)
{
    crossfader->setSampleRate(newRate);
}

void Veskar4::blockSizeChanged(int newSize)
{
    crossfader->setBlockSize(newSize);
}

void Veskar4::resetState()
{
    crossfader->reset();
}

void Veskar4::processKernelMono(const float* in, float* out, int n)
{
    crossfader->processMono(in, out, n);
}

void Veskar4::processKernelMonoToStereo(const float* in, float* outL, float* outR, int n)
{
    crossfader->processMonoToStereo(in, outL, outR, n);
}

Veskar4::Core::Core(const RadialIRSet& set, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<float>("Veskar4 Core", NumParameters, 1, 2, sampleRate),
      renderer(set, sampleRate)
{
    for (Peak& peak : peaks)
    {
        peak.design.initPeak(sampleRate, peakFrequency, peakQ, 1.0f, 1.0f);
        // Gives the audio side a usable filter even if a block arrives before it has taken a
        // published design.
        peak.running = peak.design;
    }
    renderer.setBlockSize(getBlockSize());
    declareParameters(*this);
    applyAll();
}

Veskar4::Core::~Core() = default;

// Must follow every change to a design's frequency, gain, Q or rate: the audio side sees none of
// them until the recomputed filter is published.
void Veskar4::Core::redesign(Peak& peak)
{
    peak.design.design();
    peak.published.publish(peak.design);
}

void Veskar4::Core::updatePeakStage()
{
    // One peak with a nonzero gain switches on the whole series. The store can be relaxed because
    // the flag carries no filter data; that travels through each peak's published object.
    const bool anyGain = std::any_of(peaks.begin(), peaks.end(), [](const Peak& p) { return p.design.gain != 0.0f; });
    peaksActive.store(anyGain, std::memory_order_relaxed);
}

// Receives the normalised value and also reads the real one, v, from the core's range. Switches,
// Z, W, Resonance and Panning use the normalised value, so a different range has no effect on
// them.
void Veskar4::Core::parameterChanged(int index, float value)
{
    RadialIR4DCabinetProcessor::Chain& chain = renderer.getChain();
    const float v = getParameterRealValue(index);
    switch (index)
    {
    case Status:
        setProcessingState(value >= 0.5f ? Process : Bypass);
        break;
    case X:
    case Y:
        // The renderer takes X and Y as a pair, so a change to either passes both current values.
        renderer.setPosition(getParameterRealValue(X), getParameterRealValue(Y));
        break;
    case Z:
        renderer.setZ(value);
        renderer.updatePosition();
        break;
    case W:
        renderer.setW(value);
        renderer.updatePosition();
        break;
    case Resonance:
        chain.setResonanceMix(value);
        break;
    case HPF:
        chain.setHighPassFrequency(v, 1.0f);
        break;
    case Peak1Freq:
    case Peak2Freq:
    case Peak3Freq:
    {
        // Relies on the enum listing Freq, Gain and Q together for each peak. Peak3Gain is 14 and
        // Peak1Freq is 7, so (14 - 7) / 3 gives peak 2, the third one.
        Peak& peak = peaks[static_cast<std::size_t>((index - Peak1Freq) / 3)];
        peak.design.frequency = v;
        redesign(peak);
        break;
    }
    case Peak1Gain:
    case Peak2Gain:
    case Peak3Gain:
    {
        Peak& peak = peaks[static_cast<std::size_t>((index - Peak1Freq) / 3)];
        peak.design.setGainDecibels(v);
        redesign(peak);
        updatePeakStage();
        break;
    }
    case Peak1Q:
    case Peak2Q:
    case Peak3Q:
    {
        Peak& peak = peaks[static_cast<std::size_t>((index - Peak1Freq) / 3)];
        peak.design.Q = v;
        redesign(peak);
        break;
    }
    case LPF:
        chain.setLowPassFrequency(v, 1.0f);
        break;
    case Delay:
        // 0 switches the delay path off and keeps the time.
        chain.setDelay(v);
        break;
    case Phase:
        chain.setPhaseInverted(value >= 0.5f);
        break;
    case Level:
        // Decibels to linear gain: 6 dB gives 10^0.3, about 2.0, and -18 dB gives about 0.126.
        chain.setOutputGain(std::pow(10.0f, v * 0.05f));
        break;
    case Panning:
        pan.store(value, std::memory_order_relaxed);
        break;
    case LateReflections:
        lateReflections.store(value > 0.0f, std::memory_order_relaxed);
        break;
    default:
        break;
    }
}

void Veskar4::Core::sampleRateChanged(float newRate)
{
    renderer.setSampleRate(newRate);
    for (Peak& peak : peaks)
    {
        // Filter coefficients depend on the rate, while the design keeps its frequency, gain and
        // Q, so redesigning is enough to keep each peak where it was.
        peak.design.sampleRate = newRate;
        redesign(peak);
    }
}

void Veskar4::Core::blockSizeChanged(int newSize)
{
    renderer.setBlockSize(newSize);
}

void Veskar4::Core::resetState()
{
    renderer.reset();
    // Only the audio-side filters hold signal history. A design still waiting to be taken inherits
    // this cleared history in processPeaks.
    for (Peak& peak : peaks)
        peak.running.reset();
}

void Veskar4::Core::processPeaks(float* io, int n)
{
    std::array<VicanekFilter<double>*, std::tuple_size_v<decltype(peaks)>> running;
    for (std::size_t k = 0; k < peaks.size(); ++k)
    {
        Peak& peak = peaks[k];
        if (peak.published.take())
        {
            VicanekFilter<double> next = peak.published.get();
            // The published copy comes from the control side and has not seen the signal. Carrying
            // over the last inputs and outputs lets the new coefficients continue the running
            // signal; without this the filter would jump at the block boundary.
            next.x1 = peak.running.x1;
            next.x2 = peak.running.x2;
            next.y1 = peak.running.y1;
            next.y2 = peak.running.y2;
            peak.running = next;
        }
        running[k] = &peak.running;
    }
    VicanekFilter<double>::processSeriesFloat(running.data(), static_cast<int32_t>(running.size()), io, io, n);
}

void Veskar4::Core::processStages(float* io, int n)
{
    // The late-reflection stage is reserved: either setting passes the signal unchanged.
    if (peaksActive.load(std::memory_order_relaxed))
        processPeaks(io, n);
}

void Veskar4::Core::processKernelMono(const float* in, float* out, int n)
{
    renderer.processMono(in, out, n);
    processStages(out, n);
}

void Veskar4::Core::processKernelMonoToStereo(const float* in, float* outL, float* outR, int n)
{
    // The renderer and peaks run once, into the left buffer. The copy must come after the peaks
    // and before the scaling, so both sides carry the same filtered signal.
    renderer.processMono(in, outL, n);
    processStages(outL, n);
    std::copy_n(outL, std::max(n, 0), outR);
    const float p = pan.load(std::memory_order_relaxed);
    // Linear pan whose gains add up to 1: p = 0.5 gives 0.5 on each side, p = 0 leaves only the
    // left and p = 1 only the right.
    BufferMath::scaleFloat(1.0f - p, outL, n);
    BufferMath::scaleFloat(p, outR, n);
}

} // namespace Pyrane
