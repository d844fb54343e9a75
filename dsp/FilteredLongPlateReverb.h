#pragma once

#include "dsp/DattorroReverb.h"
#include "dsp/FilteredPingPongDelayEffect.h"
#include "dsp/ProcessorCrossfader.h"
#include "dsp/ProgrammableSpecializedAudioProcessor.h"
#include "dsp/VicanekFilter.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Pyrane
{

// The plate reverb of the signal chain: each channel passes a short modulated delay (a 1 ms
// pre-stage), then two plate cores run inside a crossfader so that pre-delay and time changes
// fade over 500 ms instead of clicking; a high- and a low-pass shape the reverb and a dry/wet
// mix ends the block. The dry path carries the pre-stage's output.
//
// Its fifteen parameters are local parameters of the block, declared with their ids, ranges and
// normalised defaults and applied once at construction.
class FilteredLongPlateReverb : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    using Core = DattorroReverb<double>;

    enum Parameter
    {
        status = 0,
        dryLevel,
        wetLevel,
        preDelay,
        earlyReflections,
        bandwidth,
        decay,
        damping,
        density,
        time,
        modulation,
        hpfFrequency,
        lpfFrequency,
        preModulationRate,
        preModulationDepth,
        numParameters
    };

    FilteredLongPlateReverb(const String& name, float sampleRate);

    void parameterChanged(int index, float normalised) override;

    ProcessorCrossfader<Core, double>& getCrossfader() { return reverb; }
    const FilteredPingPongDelayEffect& getPreStage(int channel) const { return channel == 0 ? preLeft : preRight; }
    int32_t getDryCopyCapacity() const { return static_cast<int32_t>(dryCopies[0].size()); }

protected:
    void sampleRateChanged(float rate) override;
    void blockSizeChanged(int n) override;
    void resetState() override;

    void processKernelMono(const double* in, double* out, int n) override;
    void processKernelMonoToStereo(const double* in, double* outL, double* outR, int n) override;
    void processKernelStereo(const double* inL, const double* inR, double* outL, double* outR, int n) override;

private:
    void setUpPreStage(FilteredPingPongDelayEffect& stage);
    void designFilters(std::array<VicanekFilter<double>, 2>& filters, float frequency);
    void filterAndMix(int channel, double* out, const double* dry, int n);
    bool fits(int n, double* outL, double* outR) const;

    ProcessorCrossfader<Core, double> reverb;
    FilteredPingPongDelayEffect preLeft;
    FilteredPingPongDelayEffect preRight;
    std::array<VicanekFilter<double>, 2> highPass;
    std::array<VicanekFilter<double>, 2> lowPass;
    double dryGain = 1.0;
    double wetGain = 0.5;
    // The pre-stage outputs, for the dry path; grown with the block size, never shrunk.
    std::array<std::vector<double>, 2> dryCopies;
};

} // namespace Pyrane
