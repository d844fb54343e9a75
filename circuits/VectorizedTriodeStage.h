#pragma once

#include "circuits/LaneVector.h"
#include "circuits/TriodeDescriptor.h"
#include "circuits/TriodeTableStages.h"

#include <array>

#include <xmmintrin.h>

namespace PyraneLib
{

template <typename T, int N> class VectorizedHDFullyBypassedCathodeTriodeStage;

// Four common-cathode triode stages solved together, one per lane of a four-float vector, by Newton's
// method every sample. Per lane: input x through Rs to the grid, Cgp from grid to plate, plate load Rp
// from Vbb, cathode resistor Rk with bypass Ck, coupling capacitor Cc from the plate to the output node
// loaded by RLp; capacitors as trapezoidal companions. The owner chains the lanes (lane k's filtered
// output becomes lane k+1's input for the next sample), writes the public fields marked as its own,
// and reads each lane's selected output. The stage owns nothing; its descriptor is shared.
template <> class VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>
{
public:
    using Vector = LaneVector<float>;

    explicit VectorizedHDFullyBypassedCathodeTriodeStage(const VectorizedTriodeDescriptor* descriptor) noexcept;
    virtual ~VectorizedHDFullyBypassedCathodeTriodeStage() = default;

    // Loads one lane's circuit from a stage record: [0] Vbb, [1] Rs, [2] Rp, [3] Rk, [4] RLp, [5] RLk,
    // [7] Cc, [9] Ck; also the lane's small-signal output resistances at plate and cathode.
    void setLaneCircuit(int lane, const TriodeStageComponents& c) noexcept;
    // Every lane back to its operating point, companions, inputs and outputs to 0.
    void reset() noexcept;
    // Solves one sample with x as lane 0's input; true when every lane converged within 100
    // iterations. A lane whose last iterate is not finite keeps its previous sample's solution.
    bool processSample(float x) noexcept;
    // The same with every lane's input in one register (lane 0 first) in place of x and `input`
    // (which it still records), returning every lane's output as laneOutput reads it: an owner that
    // chains the lanes sample by sample keeps both out of memory.
    __m128 processLanes(__m128 inputs) noexcept;
    // The output a lane's outputSelect chooses: 0 grid, 1 cathode, 2 plate, 3 output node.
    // Inline: the owner reads every lane once per sample.
    float laneOutput(int lane) const noexcept
    {
        switch (outputSelect[static_cast<std::size_t>(lane)])
        {
        case 0:
            return gridOutput[lane];
        case 1:
            return cathodeOutput[lane];
        case 2:
            return plateOutput[lane];
        default:
            return outputOutput[lane];
        }
    }
    // Newton iterations the last sample took (all lanes iterate together).
    int getLastIterationCount() const noexcept { return lastIterations; }

    const VectorizedTriodeDescriptor* descriptor;

    // Written by the owner.
    float sampleRate = 44100.0f;
    std::array<int, laneCount> outputSelect{3, 3, 3, 3};
    Vector cathodeScale{{1.0f, 1.0f, 1.0f, 1.0f}}, plateScale{{1.0f, 1.0f, 1.0f, 1.0f}},
        outputScale{{1.0f, 1.0f, 1.0f, 1.0f}};
    Vector operatingGrid{}, operatingPlate{{300.0f, 300.0f, 300.0f, 300.0f}},
        operatingCathode{{2.0f, 2.0f, 2.0f, 2.0f}}, operatingOutput{};
    Vector input{}; // lane 0 is set by processSample, lanes 1 to 3 by the owner (all four by processLanes)
    // A sample is solved once every node's last Newton step is at most this (volts): the steps
    // shrink quadratically, so the solution is then far closer than this to the root.
    float stepTolerance = 1e-3f;

    // Set by setLaneCircuit.
    Vector vbb{}, gs{}, gp{}, gk{}, glp{}, glk{}, ck{}, cc{}, cgp{}, routPlate{}, routCathode{};

    // Read by the owner.
    Vector gridOutput{}, cathodeOutput{}, plateOutput{}, outputOutput{};

private:
    __m128 dispatch(__m128 inputs) noexcept;
    template <typename Grid, typename Plate>
    __m128 solve(__m128 inputs, const Grid& gridLaw, const Plate& plateLaw) noexcept;

    // The descriptor's laws as their own classes when they are the amplifiers' usual pair (looked
    // up again whenever the descriptor changes), so that the iteration calls them inline; null when
    // it must go through the interfaces.
    const VectorizedTriodeDescriptor* inlineFor = nullptr;
    const VectorizedQuadraticToLinearTriodeGridCurrentModel<float, 1>* inlineGrid = nullptr;
    const VectorizedPyraneTriodePlateCurrentModel<float, 1>* inlinePlate = nullptr;

    struct NodeHistory
    {
        Vector one, two, three; // the solutions one, two and three samples ago
    };
    // The solve's unknowns: grid and plate over the cathode, the cathode, the output node.
    NodeHistory gridOverCathode, cathode, plateOverCathode, output;
    Vector jg{}, jk{}, jc{}; // companion currents of Cgp, Ck and Cc
    int lastIterations = 0;
    bool lastConverged = true;
};

} // namespace PyraneLib
