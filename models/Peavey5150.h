#pragma once

#include "circuits/CathodyneStage.h"
#include "circuits/FilterFactorizerWrapper.h"
#include "circuits/ParametricPushPullPentodeCoupledStages.h"
#include "circuits/TriodeTableStages.h"
#include "circuits/VectorizedTriodeStage.h"
#include "models/AmpSimulatorProcessor.h"
#include "models/HeapAligned.h"
#include "models/HighGainPreampLanes.h"
#include "models/Peavey5150Filters.h"

#include <array>
#include <cstdint>
#include <memory>

namespace PyraneLib
{

// The lead channel of a Peavey 5150 valve amplifier, per sample at the oversampled rate. Preamp:
// input network, four triodes solved together as the lanes of one Newton stage (each lane fed with
// the previous sample's output of the network before it), a fifth triode as a tabulated transfer,
// a sixth with plate-to-grid feedback, the tone stack with the volume, and the cathode-output stage
// that drives the effects loop. Power amp: the effects-loop network, the linearised presence and
// resonance response and a push-pull pentode pair with three selectable tube types.
//
// Threads: setParameter may run on a control thread while the audio thread processes; filter knobs
// reach the audio thread whole through the wrappers' coefficient slots, states and modes through
// atomic words. prepare and reset run on the audio thread (or with it stopped).
class Peavey5150 : public AmpSimulatorProcessor<double>, public HeapAlignedSSE
{
public:
    enum Parameter
    {
        status,
        leadGain,
        leadBass,
        leadMids,
        leadMidShift,
        leadTreble,
        leadVolume,
        leadPresence,
        leadResonance,
        biasMain,
        biasPush,
        biasPull,
        pentodesType,
        circuitModeParameter,
        parameterTotal
    };

    explicit Peavey5150(float rate);

    void prepare(float rate) override;
    void setParameter(int index, float value) override;
    void reset() override;
    void processPreamp(const double* in, double* out, int n) override;
    void processPowerAmp(const double* in, double* out, int n) override;

    // Newton iterations per sample of the four-lane stage since the last clear (audio-thread data:
    // read it with processing stopped).
    static constexpr int maxIterations = 100;
    const std::array<std::uint64_t, maxIterations + 1>& getIterationHistogram() const { return iterationHistogram; }
    void clearIterationHistogram() { iterationHistogram.fill(0); }

    // Inspection, for tests and tools (not while the audio thread processes).
    const VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>& getLaneStage() const { return lanes; }
    // The lanes' Newton step tolerance in volts (highGainLaneStepTolerance unless set): the tests
    // solve to the stage's own tolerance as the reference the amplifier is held to.
    void setLaneStepTolerance(float volts) noexcept { lanes.stepTolerance = volts; }
    // The order the lanes form their steps in (highGainLaneSolveOrder unless set): the tests hold it
    // to the reference order.
    void setLaneSolveOrder(LaneSolveOrder order) noexcept { laneSolveOrder = order; }
    const ParametricPushPullPentodeCoupledStages& getPowerStage() const { return powerStage; }
    bool isGainRebuildPending() const { return interstage12.isRebuildPending(); }
    bool isToneStackRebuildPending() const { return toneStack.isRebuildPending(); }
    bool isPowerFilterRebuildPending() const { return powerFilter.isRebuildPending(); }
    // Output resistances of the eight triode stages, S1 to S8 (S7 at its cathode).
    std::array<double, 8> getStageOutputResistances() const;

private:
    // The preamp and power amp as they run; the public operations pick the instruction set.
    void runPreamp(const double* in, double* out, int n) noexcept;
    void runPowerAmp(const double* in, double* out, int n) noexcept;

    std::unique_ptr<FullyBypassedCathodeTriodeStage> s1, s2;
    std::unique_ptr<UnbypassedCathodeTriodeStage> s3;
    std::unique_ptr<FullyBypassedCathodeTriodeStage> s4;
    std::unique_ptr<UnbypassedCathodeTriodeStage> s5;
    std::unique_ptr<UnbypassedCathodeWithLoadToGridFeedbackTriodeStage> s6;
    std::unique_ptr<CathodyneStage> s7;
    std::unique_ptr<UnbypassedCathodeTriodeStage> s8;
    FilterFactorizerWrapper<double, Peavey5150Interstage12Lead, 5> interstage12;
    Peavey5150Interstage23Lead interstage23;
    Peavey5150Interstage34Lead interstage34;
    Peavey5150Interstage45Lead interstage45;
    Peavey5150Interstage56Lead interstage56;
    Peavey5150FXLoop fxLoop;
    Peavey5150InputFilter inputFilter;
    FilterFactorizerWrapper<double, Peavey5150TonestackLead, 6> toneStack;
    FilterFactorizerWrapper<double, Peavey5150LinearizedPowerAmpLead, 5> powerFilter;
    ParametricPushPullPentodeCoupledStages powerStage;
    VectorizedHDFullyBypassedCathodeTriodeStage<float, 1> lanes;
    LaneSolveOrder laneSolveOrder = highGainLaneSolveOrder;
    std::array<std::uint64_t, maxIterations + 1> iterationHistogram{};
};

} // namespace PyraneLib
