#pragma once

#include "dsp/DelayLine.h"
#include "dsp/ProgrammableSpecializedAudioProcessor.h"
#include "dsp/VicanekFilter.h"
#include "framework/ParameterBinder.h"
#include "models/AudioProcessorLite.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace Pyrane
{

// The amp stage of one signal channel, mono in double precision at the oversampled rate: the
// overdrive pedal, the distortion pedal and one of three amplifier models, always in that order.
// Its 46 parameters come from the processor's bindings and become the models' parameters and
// states. "Pedals Routing Mode" decides whether the pedals drive the whole amplifier or only its
// power amp. "Amp Model" takes effect at the next block with no crossfade and no reset: the
// selected model resumes from the state it had when it last ran.
//
// Threads: parameter changes and setPedalsProcessingState may come from the thread that changes
// the processor's parameters while the audio thread processes. Selections and delay mixes are
// atomic words read at the start of each block; model parameters go through the models' own
// hand-overs. Rate changes and resets run with the audio thread stopped (the oversampler's hooks).
class AmpSimulator : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    // One amplifier slot: pre filters, the circuit, an alignment delay, a post filter and an
    // output gain. A block of its own, so that its enabled and processing states switch it.
    class AmplifierModel : public ProgrammableSpecializedAudioProcessor<double>
    {
    public:
        // delayAtConstruction: the alignment delay in samples at 44100 Hz, mix 1 (0 for none: the
        // line then holds one second at mix 0). circuitModeIndex: the adapter's circuit-mode record.
        AmplifierModel(std::unique_ptr<AudioProcessorLite<double>> circuit,
                       std::vector<VicanekFilter<double>> preFilters, std::vector<VicanekFilter<double>> postFilters,
                       double outputGain, float sampleRate, int delayAtConstruction, int circuitModeIndex);

        AudioProcessorLite<double>& getCircuit() noexcept { return *circuit; }
        int getCircuitModeIndex() const noexcept { return circuitModeIndex; }
        const DelayLine<double>& getDelayLine() const noexcept { return delayLine; }
        double getDelayMix() const noexcept { return delayMix.load(std::memory_order_relaxed); }
        // The alignment delay's mix: 1 in full-chain routing (for the slots that align), else 0.
        void setAligned(bool aligned) noexcept;

    protected:
        void sampleRateChanged(float newRate) override;
        void resetState() override;
        void processKernelMono(const double* in, double* out, int n) override;
        void parameterChanged(int index, float value) override;

    private:
        static void processFilters(std::vector<VicanekFilter<double>>& filters, const double* in, double* out, int n);
        // The delay that keeps the construction delay's duration at a rate, derived from the
        // construction count every time so that repeated re-rates never ratchet it up.
        int32_t delayAt(float rate) const;

        std::unique_ptr<AudioProcessorLite<double>> circuit;
        std::vector<VicanekFilter<double>> preFilters, postFilters;
        DelayLine<double> delayLine;
        const int delayAtConstruction;
        const double alignedMix;
        std::atomic<double> delayMix;
        const double outputGain;
        const int circuitModeIndex;
    };

    enum Parameter
    {
        odStatus,
        odModel,
        distStatus,
        distModel,
        pedalsRoutingMode,
        ampStatus,
        ampModel,
        odDrive,
        amp1Status = 18,
        amp2Status = 27,
        amp3Status = 37,
        parameterTotal = 46
    };

    explicit AmpSimulator(float sampleRate);
    ~AmpSimulator() override;

    // Both pedals on or off from outside the parameter set; the alignment delays follow the
    // routing only while the pedals are on.
    void setPedalsProcessingState(bool on);

    // Hears the pedals of source instead of running its own. The processor gives every block of
    // the processor the same pedal settings and both chains the same input, so chain B takes
    // chain A's pedals, which would give it the same signal again (and from a state that stood
    // still while chain B did). The source must run first in each processing pass; a call the
    // source did not make just before (of another length) leaves this block to run its own.
    // Set while no processing call runs.
    void takePedalsFrom(AmpSimulator& source) noexcept
    {
        pedalSource = &source;
        source.feedsAnother = true;
    }

    AmplifierModel& getAmplifierModel(int index) { return *amplifierModels[static_cast<std::size_t>(index)]; }
    AudioProcessorLite<double>& getOverdrive() { return *overdrives[0]; }
    AudioProcessorLite<double>& getDistortion() { return *distortions[0]; }
    AmplifierModel* getCurrentAmplifier() const noexcept { return currentAmplifier.load(std::memory_order_acquire); }

protected:
    void sampleRateChanged(float newRate) override;
    void blockSizeChanged(int newSize) override;
    void resetState() override;
    void processKernelMono(const double* in, double* out, int n) override;
    void parameterChanged(int index, float value) override;

private:
    void updateAlignment();
    // The pedals' output of the last call into out, for a block that takes them.
    void runPedals(const double* in, double* out, int n);
    static void setStatus(AudioProcessorLite<double>& pedal, int state);
    static void forward(AudioProcessorLite<double>& target, int index, float value);

    std::vector<std::unique_ptr<AmplifierModel>> amplifierModels;
    std::vector<std::unique_ptr<AudioProcessorLite<double>>> overdrives;
    std::vector<std::unique_ptr<AudioProcessorLite<double>>> distortions;
    std::atomic<AmplifierModel*> currentAmplifier{nullptr};
    std::atomic<AudioProcessorLite<double>*> currentOverdrive{nullptr};
    std::atomic<AudioProcessorLite<double>*> currentDistortion{nullptr};
    std::array<ParameterBinder, 3> amplifierBinders;
    ParameterBinder overdriveBinder, distortionBinder;
    bool pedalsOn = true;
    // Audio thread: the pedals' output of the last call, for a block that takes them, and whether
    // that block has not yet taken it.
    std::vector<double> pedalOutput;
    int pedalSamples = 0;
    bool pedalOutputFresh = false;
    bool feedsAnother = false;
    AmpSimulator* pedalSource = nullptr;
};

} // namespace Pyrane
