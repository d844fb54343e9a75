#pragma once

#include "circuits/JFETDescriptor.h"
#include "circuits/JFETTableStages.h"
#include "circuits/LaneVector.h"

#include <array>

namespace PyraneLib
{

template <typename T, int N> class VectorizedHDFullyBypassedSourceJFETStage;

// Four common-source JFET stages simulated sample by sample, one per lane (two lanes per vector), for
// the distortion pedal's cascaded gain stages. Per lane: input x through Rg to the gate, Cgd from gate
// to drain, RL from Vdd to the drain, coupling capacitor C1 from the drain to the output node loaded
// by R4, source resistor Rs bypassed by C2; capacitors as trapezoidal companions, node voltages solved
// by a damped Newton iteration with restarts on all lanes at once, from the quadratic extrapolation
// of the last three samples (a smooth signal then often lands within tolerance in one step). The lanes never interact
// inside the stage; the owner chains them through the lane inputs. The descriptor is shared, never owned.
template <> class VectorizedHDFullyBypassedSourceJFETStage<double, 2>
{
public:
    using Vector = LaneVector<double>;

    VectorizedHDFullyBypassedSourceJFETStage(const VectorizedJFETDescriptor& descriptor, float fs) noexcept;
    virtual ~VectorizedHDFullyBypassedSourceJFETStage() = default;

    // Loads one lane from a stage record: [0] Vdd, [1] Rg, [2] RL, [3] Rs, [4] R4, [7] C1, [9] C2.
    void setLane(int lane, const JFETStageComponents& c) noexcept;
    // Every lane back to its operating point, companions, inputs and outputs to 0.
    void reset() noexcept;
    // One sample with x as lane 0's input; lanes 1 to 3 take the inputs the owner stored.
    void processSample(double x) noexcept;
    // Output quantity outputIndex[lane] of a lane: 0 Vg, 1 Vs, 2 scale Vd, 3 scale Vout.
    double laneOutput(int lane) const noexcept;
    int getLastIterationCount() const noexcept { return lastIterations; }

    // Written by the owner (the operating points followed by reset).
    float sampleRate;
    std::array<int, laneCount> outputIndex{3, 3, 3, 3};
    Vector outputScale{{1.0, 1.0, 1.0, 1.0}};
    Vector operatingGate{}, operatingDrain{{10.0, 10.0, 10.0, 10.0}}, operatingSource{{0.1, 0.1, 0.1, 0.1}},
        operatingOutput{};
    Vector input{};

    // Read by the owner: Vg, Vs, scale Vd, scale Vout per lane.
    std::array<Vector, 4> outputs{};

private:
    struct NodeHistory
    {
        Vector now, one, two, three; // the iterate, one, two and three samples ago
    };

    // Pack: two lanes per register, or all four where the processor has AVX.
    template <typename Pack, typename Gate, typename Drain>
    void solve(double x, const Gate& gateLaw, const Drain& drainLaw) noexcept;
    // The usual pair's solve; with all four lanes per register it runs as an AVX kernel.
    template <typename Pack> void solveWithInlineLaws(double x) noexcept;

    const VectorizedJFETDescriptor& descriptor;
    // The descriptor's laws as their own classes when they are the pedal's usual pair, so that the
    // iteration calls them inline; null when it must go through the interfaces.
    const VectorizedDiodeBasedJFETGateCurrentModel<double, 2>* inlineGate;
    const VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<double, 2>* inlineDrain;
    Vector vdd{}, g1{}, g2{}, g3{}, g4{}, c1{}, c2{}, cgd{};
    NodeHistory gate, source, drain, output;
    Vector jgd{}, jc1{}, jc2{}; // companion currents of Cgd, C1 and C2
    int lastIterations = 0;
};

// A per-JFET record of the same circuit that the pedal keeps configured (its drain trimmers write
// into it); nothing processes it.
class JFETODEStage
{
public:
    JFETODEStage(const JFETDescriptor& descriptor, const JFETStageComponents& components, double fs) noexcept;

    void setSampleRate(double fs) noexcept { sampleRate = fs; }
    // 0 Vdd, 1 RL, 2 Rs, 3 Rg, 4 R4, 5 C2, 6 C1; any other index is ignored.
    void setComponent(int index, double value) noexcept;
    double getComponent(int index) const noexcept;
    // Node order Vg, Vd, Vs, Vout.
    void setOperatingPoint(const std::array<double, 4>& values, bool resetHistory) noexcept;
    void reset() noexcept;
    void setBypassGain(bool on) noexcept { bypassFactor = on ? (r4 + rl) / r4 : 1.0; }
    double getBypassGain() const noexcept { return bypassFactor; }

private:
    double sampleRate;
    double vdd, rg, rl, rs, r4, c1, c2;
    std::array<double, 4> operatingPoint{0.0, 9.0, 1.5, 0.0};
    std::array<std::array<double, 4>, 2> history{};
    std::array<double, 3> companions{};
    double bypassFactor = 1.0;
};

} // namespace PyraneLib
