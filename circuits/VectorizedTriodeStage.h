#pragma once

#include "circuits/InstructionSet.h"
#include "circuits/LaneVector.h"
#include "circuits/TriodeDescriptor.h"
#include "circuits/TriodeTableStages.h"

#include <algorithm>
#include <array>

#include <emmintrin.h>

namespace PyraneLib
{

template <typename T, int N> class VectorizedHDFullyBypassedCathodeTriodeStage;

// How the four-lane stage forms a sample's Newton steps. reference divides each step by the 2x2
// determinant and sums the output node's row as it stands. inputLast takes one reciprocal of the
// determinant, adds the lanes' input currents to the steps last and takes the cathode's part of the
// output node's row last: the same solutions to within a rounding, but what an owner's networks gave
// the lanes, and the output nodes that feed them, wait fewer operations from one sample to the next.
enum class LaneSolveOrder
{
    reference,
    inputLast
};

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

    // Solves n samples with the lanes' state held in locals for the whole run: sample i takes every
    // lane's input (lane 0 first) from inputs(i) and hands every lane's output, as laneOutput reads
    // it, with the sample's Newton iterations to outputs(i, out, iterations). An owner that chains
    // the lanes through its networks does that inside the two calls. Each sample is solved exactly
    // as processLanes would; afterwards the stage reads as if the last one had gone through it.
    // Order chooses how each sample's steps are formed (processSample and processLanes: reference).
    template <LaneSolveOrder Order = LaneSolveOrder::reference, typename Inputs, typename Outputs>
    void processBlock(int n, Inputs&& inputs, Outputs&& outputs) noexcept
    {
        if (n <= 0)
            return;
        findInlineLaws();
        // Lanes that all hand on their output nodes (the amplifiers' chains) skip the choice.
        const bool outputNodesOnly =
            std::all_of(outputSelect.begin(), outputSelect.end(), [](int which) { return which == 3; });
        if (inlineGrid != nullptr && outputNodesOnly)
            runBlock<true, Order>(n, *inlineGrid, *inlinePlate, inputs, outputs);
        else if (inlineGrid != nullptr)
            runBlock<false, Order>(n, *inlineGrid, *inlinePlate, inputs, outputs);
        else
            runBlock<false, Order>(
                n, ThroughInterface<VectorizedTriodeGridCurrentModel<float, 1>>{*descriptor->gridModel},
                ThroughInterface<VectorizedTriodePlateCurrentModel<float, 1>>{*descriptor->plateModel}, inputs,
                outputs);
    }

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
    // A lane law reached through its interface, in the register form the iteration calls: the laws
    // depend on the voltages over the cathode only, so the cathode is handed over at 0 V.
    template <typename Model> struct ThroughInterface
    {
        const Model& model;

        void evaluateOverCathode(__m128 vgk, __m128 vpk, __m128& current, __m128& dByGrid,
                                 __m128& dByPlate) const noexcept
        {
            LaneVector<float> g, k{}, p, i, dg, dk, dp;
            _mm_store_ps(g.lane.data(), vgk);
            _mm_store_ps(p.lane.data(), vpk);
            model.evaluate(g, k, p, i, dg, dk, dp);
            current = _mm_load_ps(i.lane.data());
            dByGrid = _mm_load_ps(dg.lane.data());
            dByPlate = _mm_load_ps(dp.lane.data());
        }
    };

    // What the sample rate and the lanes' circuits give every sample of a block: the companion
    // conductances and the terms of the eliminations.
    struct Constants
    {
        __m128 dg, dk, dc, gs, gk, gp, glp, vbb, inverseA44, glpOverA44, k1, k3, c33, inverseC2, dcOverA44;
        __m128 cathodeScale, plateScale, outputScale;
        __m128i choice;
        float tolerance;
    };

    // The state one sample hands the next: each unknown's last three solutions and the companion
    // currents.
    struct Unknowns
    {
        __m128 one, two, three;
    };
    struct State
    {
        Unknowns gridOverCathode, cathode, plateOverCathode, output;
        __m128 jg, jk, jc;
    };

    // Looks up the descriptor's laws again when the descriptor has changed.
    void findInlineLaws() noexcept;
    Constants constants() const noexcept;
    State loadState() const noexcept;
    // The state back into the members, with the outputs of the last sample.
    void storeState(const Constants& k, const State& state) noexcept;

    template <bool OutputNodesOnly, LaneSolveOrder Order, typename Grid, typename Plate, typename Inputs,
              typename Outputs>
    void runBlock(int n, const Grid& gridLaw, const Plate& plateLaw, Inputs& inputs, Outputs& outputs) noexcept
    {
        const Constants k = constants();
        State state = loadState();
        __m128 in = _mm_load_ps(input.lane.data());
        int iterations = lastIterations;
        bool converged = lastConverged;
        for (int i = 0; i < n; ++i)
        {
            in = inputs(i);
            const __m128 out = solve<OutputNodesOnly, Order>(k, state, in, gridLaw, plateLaw, iterations, converged);
            outputs(i, out, iterations);
        }
        _mm_store_ps(input.lane.data(), in);
        lastIterations = iterations;
        lastConverged = converged;
        storeState(k, state);
    }

    // One sample: Newton's method on the grid and plate over the cathode (x, z), the cathode (y) and
    // the output node (o). The laws see only x and z, so the Jacobian's cathode column is a constant
    // of the sample: the chain from one iterate to the next runs through the laws and a 2x2 solve,
    // and the cathode's step comes after, off that chain. Returns every lane's selected output.
    template <bool OutputNodesOnly, LaneSolveOrder Order, typename Grid, typename Plate>
    static __m128 solve(const Constants& k, State& state, __m128 in, const Grid& gridLaw, const Plate& plateLaw,
                        int& lastIterations, bool& lastConverged) noexcept
    {
        const auto neg = [](__m128 v) { return _mm_xor_ps(v, _mm_set1_ps(-0.0f)); };
        const auto add = [](__m128 a, __m128 b) { return _mm_add_ps(a, b); };
        const auto sub = [](__m128 a, __m128 b) { return _mm_sub_ps(a, b); };
        const auto mul = [](__m128 a, __m128 b) { return _mm_mul_ps(a, b); };
        const auto div = [](__m128 a, __m128 b) { return _mm_div_ps(a, b); };
        // The first guess is the straight line through the last two solutions plus half the
        // parabola's bend through the last three: the full parabola overshoots at the clipped
        // corners, the line lags on smooth stretches, and this halfway guess saves the most Newton
        // steps over both. That is 2.5 one - 2 two + 0.5 three, with the last solution entering last.
        const auto extrapolate = [&](const Unknowns& u)
        { return add(mul(_mm_set1_ps(2.5f), u.one), sub(mul(_mm_set1_ps(0.5f), u.three), add(u.two, u.two))); };

        const __m128 x1 = state.gridOverCathode.one, y1 = state.cathode.one, z1 = state.plateOverCathode.one,
                     o1 = state.output.one;
        __m128 vx = extrapolate(state.gridOverCathode);
        __m128 vy = extrapolate(state.cathode);
        __m128 vz = extrapolate(state.plateOverCathode);
        __m128 vo = extrapolate(state.output);

        const __m128 dg = k.dg, dk = k.dk, dc = k.dc, gsV = k.gs, gkV = k.gk, gpV = k.gp, glpV = k.glp, vbbV = k.vbb;
        const __m128 jgV = state.jg, jkV = state.jk, jcV = state.jc;
        const __m128 inverseA44 = k.inverseA44, glpOverA44 = k.glpOverA44, k1 = k.k1, k3 = k.k3, c33 = k.c33,
                     inverseC2 = k.inverseC2, dcOverA44 = k.dcOverA44;
        // The inputs enter the residuals as their currents through Rs, late and once.
        [[maybe_unused]] const __m128 inGs = mul(in, gsV);
        constexpr bool inputLast = Order == LaneSolveOrder::inputLast;
        const __m128 x1MinusZ1 = sub(x1, z1);
        const __m128 tolerance = _mm_set1_ps(k.tolerance);
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const auto small = [&](__m128 step) { return _mm_cmple_ps(_mm_and_ps(step, magnitude), tolerance); };

        // The last iteration's starting point, for the finite check after the loop.
        __m128 startX, startY, startZ, startO;
        bool converged = false;
        int iterations = 0;
        do
        {
            startX = vx;
            startY = vy;
            startZ = vz;
            startO = vo;
            __m128 igV, igxV, igzV, ipV, ipxV, ipzV;
            gridLaw.evaluateOverCathode(vx, vz, igV, igxV, igzV);
            plateLaw.evaluateOverCathode(vx, vz, ipV, ipxV, ipzV);
            // The residuals' parts without the laws come first, off the laws' path.
            const __m128 vg = add(vx, vy), vp = add(vz, vy);
            const __m128 gridPlate = mul(dg, sub(sub(vx, vz), x1MinusZ1));
            const __m128 plateStep = add(sub(vz, z1), sub(vy, y1));
            const __m128 coupling = mul(dc, sub(plateStep, sub(vo, o1)));
            const __m128 f1WithoutInput = sub(sub(sub(jgV, gridPlate), mul(vg, gsV)), igV);
            const __m128 f4 = sub(sub(coupling, jcV), mul(vo, glpV));
            const __m128 linear2 = sub(sub(add(mul(sub(vy, y1), dk), mul(vy, gkV)), jkV), igV);
            const __m128 linear3 = add(sub(add(mul(sub(vbbV, vp), gpV), gridPlate), jgV),
                                       mul(glpOverA44, sub(mul(dc, add(plateStep, o1)), jcV)));
            const __m128 f2 = sub(linear2, ipV);
            const __m128 b3 = sub(linear3, ipV);
            const __m128 a11 = sub(sub(neg(gsV), dg), igxV), a13 = sub(dg, igzV);
            const __m128 a21 = sub(neg(igxV), ipxV), a23 = sub(neg(igzV), ipzV);
            const __m128 a31 = sub(dg, ipxV), a33 = sub(c33, ipzV);
            // What is left is 2x2 over the grid and the plate: its step first, the cathode's from
            // row 2.
            const __m128 b11 = sub(a11, mul(k1, a21)), b12 = sub(a13, mul(k1, a23));
            const __m128 b31 = sub(a31, mul(k3, a21)), b33 = sub(a33, mul(k3, a23));
            const __m128 g3 = sub(b3, mul(k3, f2));
            const __m128 det = sub(mul(b11, b33), mul(b12, b31));
            __m128 dX, dZ;
            if constexpr (inputLast)
            {
                const __m128 h1 = sub(f1WithoutInput, mul(k1, f2)), inverseDet = div(_mm_set1_ps(1.0f), det);
                dX = add(mul(sub(mul(h1, b33), mul(b12, g3)), inverseDet), mul(in, mul(mul(gsV, b33), inverseDet)));
                dZ = sub(mul(sub(mul(b11, g3), mul(b31, h1)), inverseDet), mul(in, mul(mul(gsV, b31), inverseDet)));
            }
            else
            {
                const __m128 g1 = sub(add(inGs, f1WithoutInput), mul(k1, f2));
                dX = div(sub(mul(g1, b33), mul(b12, g3)), det);
                dZ = div(sub(mul(b11, g3), mul(b31, g1)), det);
            }
            // The cathode's step from row 2, and the output node's new value straight from the
            // grid's and plate's steps: the lanes' outputs are the output nodes, and the next sample
            // waits for them through the networks between the lanes.
            const __m128 f2c = mul(f2, inverseC2), a21c = mul(a21, inverseC2), a23c = mul(a23, inverseC2);
            const __m128 dY = sub(f2c, add(mul(a21c, dX), mul(a23c, dZ)));
            const __m128 restO = add(sub(vo, mul(f4, inverseA44)), mul(dcOverA44, f2c));
            const __m128 byZ = mul(dcOverA44, sub(_mm_set1_ps(1.0f), a23c)), byX = mul(dcOverA44, a21c);
            const __m128 newO = add(restO, sub(mul(byZ, dZ), mul(byX, dX)));
            const __m128 dP = add(dZ, dY);
            const __m128 dO = sub(vo, newO);
            vx = sub(vx, dX);
            vy = sub(vy, dY);
            vz = sub(vz, dZ);
            vo = newO;
            // Every node's own step is held to the tolerance. A NaN step compares false, so it
            // counts as not converged.
            const __m128 done = _mm_and_ps(_mm_and_ps(small(add(dX, dY)), small(dY)), _mm_and_ps(small(dP), small(dO)));
            converged = _mm_movemask_ps(done) == 0xf;
            ++iterations;
        } while (iterations < 100 && !converged);
        // The output node from its own row at the plate and cathode the sample ends with. The loop's
        // value also took in steps too small for the plate's float to take, so it wandered from the
        // plate by the rounding of every iteration: a floor of noise that never settled, amplified by
        // every lane after it. Row 4 is linear, so this is its exact solution. Its products are
        // rounded apart from their sums: fused, the lanes no longer come to rest in silence but keep
        // a cycle of a few units in the last place going through the networks between them.
        const auto rounded = [](__m128 a, __m128 b) { return roundedProduct(a, b); };
        if constexpr (inputLast)
            vo = rounded(sub(sub(jcV, rounded(dc, add(sub(vz, z1), o1))), rounded(dc, sub(vy, y1))), inverseA44);
        else
            vo = rounded(sub(jcV, rounded(dc, add(add(sub(vz, z1), sub(vy, y1)), o1))), inverseA44);
        lastIterations = iterations;
        lastConverged = converged;

        // A lane with a non-finite unknown keeps its previous sample's solution. Converged from a
        // finite start, every unknown moved by a small step and so is finite: the check is only
        // needed otherwise, and skipping it keeps it off the path to the next sample.
        const __m128i exponent = _mm_set1_epi32(0x7f800000);
        const auto finite = [&](__m128 v)
        { return _mm_castsi128_ps(_mm_cmplt_epi32(_mm_and_si128(_mm_castps_si128(v), exponent), exponent)); };
        const auto allFinite = [&](__m128 a, __m128 b, __m128 c, __m128 d)
        { return _mm_and_ps(_mm_and_ps(finite(a), finite(b)), _mm_and_ps(finite(c), finite(d))); };
        const auto select = [](__m128 mask, __m128 whenTrue, __m128 whenFalse)
        { return _mm_or_ps(_mm_and_ps(mask, whenTrue), _mm_andnot_ps(mask, whenFalse)); };
        if (!converged || _mm_movemask_ps(allFinite(startX, startY, startZ, startO)) != 0xf) [[unlikely]]
        {
            const __m128 keep = allFinite(vx, vy, vz, vo);
            vx = select(keep, vx, x1);
            vy = select(keep, vy, y1);
            vz = select(keep, vz, z1);
            vo = select(keep, vo, o1);
        }
        const __m128 plateStep = add(sub(vz, z1), sub(vy, y1));
        state.jg = sub(mul(dg, sub(sub(vx, vz), x1MinusZ1)), jgV);
        state.jk = sub(mul(dk, sub(vy, y1)), jkV);
        state.jc = sub(mul(dc, sub(plateStep, sub(vo, o1))), jcV);
        const auto shift = [](Unknowns& u, __m128 now)
        {
            u.three = u.two;
            u.two = u.one;
            u.one = now;
        };
        shift(state.gridOverCathode, vx);
        shift(state.cathode, vy);
        shift(state.plateOverCathode, vz);
        shift(state.output, vo);
        if constexpr (OutputNodesOnly)
            return _mm_mul_ps(vo, k.outputScale);
        else
            return selectedOutputs(k, vx, vy, vz, vo);
    }

    // Each lane's selected output of a solution, the output node (the latest) joining last.
    static __m128 selectedOutputs(const Constants& k, __m128 vx, __m128 vy, __m128 vz, __m128 vo) noexcept
    {
        const __m128 g = _mm_add_ps(vx, vy), c = _mm_mul_ps(vy, k.cathodeScale),
                     p = _mm_mul_ps(_mm_add_ps(vz, vy), k.plateScale), o = _mm_mul_ps(vo, k.outputScale);
        const auto chosen = [&](int which)
        { return _mm_castsi128_ps(_mm_cmpeq_epi32(k.choice, _mm_set1_epi32(which))); };
        const __m128 isGrid = chosen(0), isCathode = chosen(1), isPlate = chosen(2);
        const __m128 notOutput = _mm_or_ps(_mm_or_ps(isGrid, isCathode), isPlate);
        const __m128 others =
            _mm_or_ps(_mm_or_ps(_mm_and_ps(isGrid, g), _mm_and_ps(isCathode, c)), _mm_and_ps(isPlate, p));
        return _mm_or_ps(others, _mm_andnot_ps(notOutput, o));
    }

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
