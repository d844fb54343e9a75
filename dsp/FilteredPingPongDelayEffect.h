#pragma once

#include "dsp/DelayLine.h"
#include "dsp/LowFrequencyOscillator.h"
#include "dsp/ProgrammableSpecializedAudioProcessor.h"
#include "dsp/VicanekFilter.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace Pyrane
{

// The delay of the signal chain: two delay lines with feedback, a free time or one locked to the
// tempo in note values, low- and high-pass filters and a modulated tap on the echoes, dual or
// ping-pong channel kernels, and a spillover mode in which the echoes ring out after the effect
// is switched off.
//
// The lines are sized when the rate is set for the longest length the block can ask for (the
// free range, or a synchronised length, which is capped at 8000 ms), so neither a parameter
// change nor a tempo change on the audio thread ever reallocates them.
//
// Its fourteen parameters are local parameters of the block, declared with their ids, ranges and
// normalised defaults and applied once at construction. A new range applies the stored
// normalised value again.
class FilteredPingPongDelayEffect : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameter
    {
        status = 0,
        delayTime,
        delayTempo,
        bpmSync,
        feedback,
        dryLevel,
        wetLevel,
        tailSpillover,
        hpfFrequency,
        lpfFrequency,
        pingPong,
        modulationRate,
        modulationDepth,
        modulationType,
        numParameters
    };

    static constexpr int32_t numNoteValues = 21;
    static const std::array<float, numNoteValues> noteValues;
    // Longest synchronised delay; slow tempi would otherwise ask for minutes of buffer.
    static constexpr double maximumSyncedMs = 8000.0;

    // A block built without tempo sync (the plate's pre-stages) ignores "BPM Sync" and holds only
    // its free range, which spares the synchronised reserve: 8 s of two lines at the host rate.
    FilteredPingPongDelayEffect(const String& name, double minimumDelayMs, double maximumDelayMs, float sampleRate,
                                bool tempoSyncAvailable = true);

    void parameterChanged(int index, float normalised) override;
    void parameterRangeChanged(int index, const ParameterRange& range) override;

    // The largest shift of the modulated tap, in samples at the current rate.
    void setMaximumModulation(int32_t samples) { maximumModulation = std::max(samples, 0); }

    int32_t getDelayLength() const { return lines[0].getDelay(); }
    int32_t getLineCapacity() const { return lines[0].getCapacity(); }
    int32_t getMaximumModulation() const { return maximumModulation; }

    // Samples for a free time and for a note value at the current tempo (normalised values).
    int32_t delayFromTime(float x) const;
    int32_t delayFromTempo(float x) const;

protected:
    void sampleRateChanged(float rate) override;
    void resetState() override;
    void tempoChanged(float bpm) override;
    void enabledStateChanging(int newState, bool force) override;

    void processKernelMono(const double* in, double* out, int n) override;
    void processKernelMonoToStereo(const double* in, double* outL, double* outR, int n) override;
    void processKernelStereo(const double* inL, const double* inR, double* outL, double* outR, int n) override;

private:
    void setDelayLength(int32_t n);
    void updateTailLength();
    void reserveLongest();
    void designFilters(int32_t type, float frequency);
    // Steps 2 to 5 of one channel: the modulated, filtered tap, scaled by the wet gain.
    double wetPath(int32_t channel);

    std::array<DelayLine<double>, 2> lines;
    double feedbackGain = 0.5;
    double wetGain = 0.5;
    double dryGain = 1.0;
    bool tempoSync = false;
    bool pingPongOn = true;
    std::array<VicanekFilter<double>, 2> highPass;
    std::array<VicanekFilter<double>, 2> lowPass;
    std::array<LowFrequencyOscillator, 2> oscillators;
    double depth = 0.0;
    int32_t maximumModulation = 0;
    double maximumDelayMs;
    bool syncAvailable;
};

} // namespace Pyrane
