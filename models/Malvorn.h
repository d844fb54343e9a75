#pragma once

#include "circuits/FilterFactorizerWrapper.h"
#include "circuits/FilterParameterChangeSmoother.h"
#include "circuits/JFETTableStages.h"
#include "circuits/VectorizedJFETStage.h"
#include "models/AudioProcessorLite.h"
#include "models/HeapAligned.h"
#include "models/MalvornFilters.h"
#include "models/MaxonOD808Lite.h"

#include <array>
#include <cstdint>
#include <memory>

namespace PyraneLib
{

// A four-stage JFET distortion pedal, per sample in double precision at the oversampled rate: the
// overdrive pedal as a clean boost ("Focus" switches it in), input network, four common-source gain
// stages solved together as the lanes of one Newton stage (each lane fed with the previous sample's
// output of the network before it: the gain pot network and two fixed interstage networks), the
// passive tone stack with the volume pot, then a JFET source follower as a tabulated transfer.
//
// Threads: setParameter may run on a control thread while the audio thread processes; the gain knob
// reaches the audio thread through the smoother's atomic target, the tone knobs through the
// wrapper's coefficient slots, "Focus" and the power state through the bases' atomic entries.
// prepare and reset run on the audio thread (or with it stopped).
class Malvorn : public AudioProcessorLite<double>, public HeapAlignedAVX
{
public:
    enum Parameter
    {
        power,
        trimmerDrain1,
        trimmerDrain2,
        trimmerDrain3,
        trimmerDrain4,
        gain,
        shape,
        focus,
        bass,
        loMids,
        hiMids,
        treble,
        volume,
        parameterTotal
    };

    using LaneStage = VectorizedHDFullyBypassedSourceJFETStage<double, 2>;
    using GainNetwork = FilterParameterChangeSmoother<double, MalvornInterstage12>;
    using ToneStack = FilterFactorizerWrapper<double, MalvornTonestack, 6>;

    // The resistance each lane's gate sees from the stage before it: the first stage's from the input
    // network, the others the previous stage's output resistance at its operating point. They are the
    // values the stored operating points solve exactly; the table stages' own estimates (3299, 8194
    // and 4698 ohms) would leave the gates microvolts off their rest after every reset. The tone
    // stack takes the fourth table stage's estimate (about 9997 ohms), which no operating point uses.
    static constexpr std::array<double, laneCount> laneInputResistances{73000.0, 3240.19, 8190.45, 4573.73};
    static const std::array<JFETStageComponents, laneCount>& stageCircuits();
    static const JFETStageComponents& outputBufferCircuit();
    // Vg, Vs, Vd and Vout of each lane with no input (the DC solution of its circuit).
    static const std::array<LaneStage::Vector, 4>& laneOperatingPoints();

    explicit Malvorn(float rate);

    void prepare(float rate) override;
    void setParameter(int index, float value) override;
    void reset() override;
    void processActive(const double* in, double* out, int n) override;

    // Newton iterations per sample of the four-lane stage since the last clear (audio-thread data:
    // read it with processing stopped). Index 260 holds the worst case of all attempts.
    static constexpr int maxIterations = 6 + 11 + 21 + 41 + 81 + 100;
    const std::array<std::uint64_t, maxIterations + 1>& getIterationHistogram() const { return iterationHistogram; }
    void clearIterationHistogram() { iterationHistogram.fill(0); }

    const LaneStage& getLaneStage() const { return lanes; }
    const GainNetwork& getGainNetwork() const { return gainNetwork; }
    const MaxonOD808Lite& getBoost() const { return boost; }
    const ToneStack& getToneStack() const { return *toneStack; }
    // Output resistance of gain stage 4, the source of the tone stack.
    double getToneStackSourceResistance() const { return tableStages[3]->getOutputImpedance(); }
    double getTableStageOutputResistance(int stage) const
    {
        return tableStages[static_cast<size_t>(stage)]->getOutputImpedance();
    }

private:
    GainNetwork gainNetwork;
    MalvornInterstage23 interstage23;
    MalvornInterstage34 interstage34;
    MalvornInputFilter inputFilter;
    std::unique_ptr<ToneStack> toneStack;
    std::array<std::unique_ptr<JFETStageFullyBypassedSource>, laneCount> tableStages;
    std::unique_ptr<JFETStageUnbypassedSource> outputBuffer;
    LaneStage lanes;
    MaxonOD808Lite boost;
    std::array<std::uint64_t, maxIterations + 1> iterationHistogram{};
};

} // namespace PyraneLib
