#pragma once

#include "circuits/FilterFactorizerWrapper.h"
#include "circuits/FilterParameterChangeSmoother.h"
#include "circuits/ParametricPushPullPentodeCoupledStages.h"
#include "circuits/TriodeODEStages.h"
#include "models/AmpSimulatorProcessor.h"
#include "models/TremoloEffect.h"
#include "models/VoxAC30Filters.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace PyraneLib
{

// A class-A amplifier after the Vox AC30 with its top-boost preamp, per sample at the oversampled
// rate. Preamp: the chosen input, a first triode sharing its cathode with a second one, the gain pot
// (its knob glides), a gain triode driving a cathode follower (both solved by Newton every sample),
// the tone stack and the tremolo. Power amp: the linearised volume and tone-cut response driving a
// push-pull pentode pair.
//
// Threads: setParameter may run on a control thread while the audio thread processes. Knobs reach
// the audio thread whole through the smoother's targets, the wrappers' coefficient slots and atomic
// words (input choice, tremolo, bias, states, mode); the input filter is recomputed on the audio
// thread. prepare and reset run on the audio thread (or with it stopped).
class VoxAC30 : public AmpSimulatorProcessor<double>
{
public:
    enum Parameter
    {
        status,
        mode,
        gain,
        bass,
        treble,
        volume,
        toneCut,
        biasMain,
        biasPush,
        biasPull,
        pentodesType,
        tremoloRate,
        tremoloDepth,
        circuitModeParameter,
        parameterTotal
    };

    // The one pentode type whose curves the model loads.
    static constexpr int pentodeType = 4;

    explicit VoxAC30(float rate);
    ~VoxAC30() override;

    void prepare(float rate) override;
    void setParameter(int index, float value) override;
    void reset() override;
    void processPreamp(const double* in, double* out, int n) override;
    void processPowerAmp(const double* in, double* out, int n) override;

    // Newton iterations per sample of each triode stage since the last clear, the last bin holding
    // every count from histogramBins - 1 up (audio-thread data: read with processing stopped).
    static constexpr int histogramBins = 64;
    struct IterationStatistics
    {
        std::array<std::uint64_t, histogramBins> histogram{};
        int maximum = 0;
        void add(int iterations);
    };
    const IterationStatistics& getFirstStageIterations() const { return firstStageIterations; }
    const IterationStatistics& getSecondStageIterations() const { return secondStageIterations; }
    void clearIterationStatistics();
    // Both triode stages' step tolerance (each has its own default): the tests hold the defaults to
    // the reference.
    void setStepTolerance(const TriodeStepTolerance& volts) noexcept;

    const VoxAC30InputFilterTopBoost& getInputFilter() const { return *inputFilter; }
    const VoxAC30Interstage12TopBoost& getInterstage() const { return interstage->getFilter(); }
    bool isGainSmoothing() const { return interstage->isSmoothing(); }
    const VoxAC30TonestackTopBoost& getToneStack() const { return toneStack->getFilter(); }
    const VoxAC30LinearizedPowerAmp& getPowerFilter() const { return powerFilter->getFilter(); }
    const TremoloEffect<double>& getTremolo() const { return tremolo; }
    const ParametricPushPullPentodeCoupledStages& getPowerStage() const { return *powerStage; }
    const TriodeODEStage6& getFirstStage() const { return *firstStage; }
    const TriodeODEStage5& getSecondStage() const { return *secondStage; }

private:
    void adoptInputChoice() noexcept;
    // The preamp and power amp as they run; the public operations pick the instruction set.
    void runPreamp(const double* in, double* out, int n) noexcept;
    void runPowerAmp(const double* in, double* out, int n) noexcept;

    std::unique_ptr<VoxAC30InputFilterTopBoost> inputFilter;
    std::unique_ptr<FilterParameterChangeSmoother<double, VoxAC30Interstage12TopBoost>> interstage;
    std::unique_ptr<FilterFactorizerWrapper<double, VoxAC30TonestackTopBoost, 3>> toneStack;
    std::unique_ptr<FilterFactorizerWrapper<double, VoxAC30LinearizedPowerAmp, 6>> powerFilter;
    std::unique_ptr<TriodeODEStage6> firstStage;
    std::unique_ptr<TriodeODEStage5> secondStage;
    std::unique_ptr<ParametricPushPullPentodeCoupledStages> powerStage;
    TremoloEffect<double> tremolo;
    std::atomic<float> inputChoice{1.0f}; // the "Mode" knob, taken by the audio thread
    IterationStatistics firstStageIterations, secondStageIterations;
};

} // namespace PyraneLib
