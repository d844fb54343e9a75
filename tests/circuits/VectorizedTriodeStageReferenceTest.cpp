/*
 * Holds the four-lane triode stage to two independent solves of the same circuit. ReferenceSolve
 * repeats the stage's arithmetic operation by operation and must agree in every bit;
 * NodeVoltageSolve takes other unknowns and must agree within the step tolerance. Both read
 * circuit values from a loaded stage but keep their own histories and capacitor currents, so a
 * stage has to be loaded before a solve is built on it. Each sample is predicted from past
 * solutions, refined by Newton steps, replaced by the last solution where it is not finite, and
 * then stored as history.
 */
#include "circuits/AmplifierDeviceConstants.h"
#include "circuits/VectorizedTriodeStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

#include <emmintrin.h>

using namespace PyraneLib;

namespace
{

using Stage = VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>;
using Vector = LaneVector<float>;

// The lane arithmetic both plain solves below are written in.
__m128 load(const Vector& v)
{
    // The aligned load requires the lanes to start on a 16-byte boundary.
    return _mm_load_ps(v.lane.data());
}
__m128 neg(__m128 v)
{
    // Flips the sign bit alone, so 0 becomes -0; subtracting from zero would give +0 and could
    // break a bit comparison.
    return _mm_xor_ps(v, _mm_set1_ps(-0.0f));
}
__m128 add(__m128 a, __m128 b)
{
    return _mm_add_ps(a, b);
}
__m128 sub(__m128 a, __m128 b)
{
    return _mm_sub_ps(a, b);
}
__m128 mul(__m128 a, __m128 b)
{
    return _mm_mul_ps(a, b);
}
__m128 div(__m128 a, __m128 b)
{
    return _mm_div_ps(a, b);
}
__m128 finite(__m128 v)
{
    // Infinity and NaN have all exponent bits set, so the masked value equals the constant and the
    // compare gives zeros. For 1.0f it is 0x3f800000, which is less, and the lane becomes all
    // ones. Masking also clears the sign, so the signed integer compare is valid.
    const __m128i exponent = _mm_set1_epi32(0x7f800000);
    return _mm_castsi128_ps(_mm_cmplt_epi32(_mm_and_si128(_mm_castps_si128(v), exponent), exponent));
}
__m128 select(__m128 mask, __m128 whenTrue, __m128 whenFalse)
{
    // Works bit by bit, so each lane of the mask must be all ones or all zeros, as finite and the
    // compares produce.
    return _mm_or_ps(_mm_and_ps(mask, whenTrue), _mm_andnot_ps(mask, whenFalse));
}

// The stage's solve in a plain form: unknowns stored and reloaded every iteration, every sample's
// unknowns checked for finite values. It reads the circuit from a loaded stage and keeps its own
// state, so the stage's register solve can be held to it bit for bit.
class ReferenceSolve
{
public:
    // Starts at rest: all four history entries hold the operating point and the capacitor currents
    // are zero. The values are copied here, so operating points changed in the stage later do not
    // reach this solve.
    explicit ReferenceSolve(const Stage& circuit) noexcept : circuit(circuit)
    {
        Vector gk, pk;
        for (int lane = 0; lane < laneCount; ++lane)
        {
            // Grid and plate are kept relative to the cathode. For lane 0 as loaded below, the
            // plate entry is 224.83777 - 1.9054115, about 222.9324 V.
            gk[lane] = circuit.operatingGrid[lane] - circuit.operatingCathode[lane];
            pk[lane] = circuit.operatingPlate[lane] - circuit.operatingCathode[lane];
        }
        gridOverCathode = {gk, gk, gk, gk};
        cathode = {circuit.operatingCathode, circuit.operatingCathode, circuit.operatingCathode,
                   circuit.operatingCathode};
        plateOverCathode = {pk, pk, pk, pk};
        output = {circuit.operatingOutput, circuit.operatingOutput, circuit.operatingOutput, circuit.operatingOutput};
    }

    // Solves one sample for all lanes and returns whether all of them converged. A false result
    // still leaves usable state: the last iterate where it is finite, the previous solution
    // elsewhere.
    bool processSample(float x) noexcept
    {
        // The casts are unchecked, so the stage's descriptor must hold exactly these two laws;
        // evaluateOverCathode is called on them directly.
        const auto& gridLaw = static_cast<const VectorizedQuadraticToLinearTriodeGridCurrentModel<float, 1>&>(
            *circuit.descriptor->gridModel);
        const auto& plateLaw =
            static_cast<const VectorizedPyraneTriodePlateCurrentModel<float, 1>&>(*circuit.descriptor->plateModel);
        // Predicts 2.5 one - 2 two + 0.5 three, a straight line plus half the curvature. A history
        // of 9, 4, 1 gives 22.5 + (0.5 - 8) = 15, and a constant history gives itself, so a
        // resting circuit starts on its solution. The grouping of the terms fixes the rounding and
        // has to stay as it is.
        const auto extrapolate = [&](NodeHistory& h)
        {
            const __m128 one = load(h.one), two = load(h.two), three = load(h.three);
            _mm_store_ps(h.now.lane.data(),
                         add(mul(_mm_set1_ps(2.5f), one), sub(mul(_mm_set1_ps(0.5f), three), add(two, two))));
        };

        // Only lane 0 is written; lanes 1 to 3 use what the caller put into input, or their old
        // values.
        input[0] = x;
        // Trapezoidal rule: a capacitor C acts as a conductance 2 fs C plus a current remembered
        // from the last sample. For 1e-6 F at 192 kHz that is 0.384 S.
        const __m128 twoFs = _mm_set1_ps(2.0f * circuit.sampleRate);
        const __m128 dg = mul(twoFs, load(circuit.cgp)), dk = mul(twoFs, load(circuit.ck)),
                     dc = mul(twoFs, load(circuit.cc));
        extrapolate(gridOverCathode);
        extrapolate(cathode);
        extrapolate(plateOverCathode);
        extrapolate(output);

        const __m128 in = load(input), gsV = load(circuit.gs), gkV = load(circuit.gk), gpV = load(circuit.gp),
                     glpV = load(circuit.glp), vbbV = load(circuit.vbb);
        const __m128 jgV = load(jg), jkV = load(jk), jcV = load(jc);
        const __m128 x1 = load(gridOverCathode.one), y1 = load(cathode.one), z1 = load(plateOverCathode.one),
                     o1 = load(output.one);
        // The output node touches no tube law, so its row is linear and its pivot holds for the
        // whole sample. Dividing once here lets every iteration eliminate that node by
        // multiplication.
        const __m128 a44 = sub(neg(dc), glpV);
        const __m128 inverseA44 = div(_mm_set1_ps(1.0f), a44);
        const __m128 glpOverA44 = mul(glpV, inverseA44);
        // The cathode column. Both laws depend only on voltages over the cathode, so moving the
        // cathode with those held changes just the linear parts. The column is therefore constant
        // over the iterations, and so are the elimination factors k1 and k3.
        const __m128 c1 = neg(gsV), c2 = add(dk, gkV), c3 = add(neg(gpV), mul(dc, glpOverA44));
        const __m128 c33 = sub(c3, dg);
        const __m128 inverseC2 = div(_mm_set1_ps(1.0f), c2);
        const __m128 k1 = mul(c1, inverseC2), k3 = mul(c3, inverseC2);
        const __m128 dcOverA44 = mul(dc, inverseA44);
        const __m128 inGs = mul(in, gsV);
        const __m128 tolerance = _mm_set1_ps(circuit.stepTolerance);
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        // Compares the absolute step, its sign bit masked off. A NaN step compares false, so a
        // lane gone non-finite cannot pass as converged, and the loop runs on to its limit.
        const auto small = [&](__m128 step) { return _mm_cmple_ps(_mm_and_ps(step, magnitude), tolerance); };

        bool converged = false;
        iterations = 0;
        // The increment also follows the pass that converges, so iterations is the number of steps
        // taken: 1 when the prediction was already good enough, 100 at most.
        for (; iterations < 100 && !converged; ++iterations)
        {
            const __m128 vx = load(gridOverCathode.now), vy = load(cathode.now), vz = load(plateOverCathode.now),
                         vo = load(output.now);
            __m128 igV, igxV, igzV, ipV, ipxV, ipzV;
            gridLaw.evaluateOverCathode(vx, vz, igV, igxV, igzV);
            plateLaw.evaluateOverCathode(vx, vz, ipV, ipxV, ipzV);
            // The resistors see voltages to ground, so the cathode is added back; differences
            // between grid and plate do not need it.
            const __m128 vg = add(vx, vy), vp = add(vz, vy);
            const __m128 gridPlate = mul(dg, sub(sub(vx, vz), sub(x1, z1)));
            const __m128 plateStep = add(sub(vz, z1), sub(vy, y1));
            const __m128 coupling = mul(dc, sub(plateStep, sub(vo, o1)));
            // The residuals are the current sums at grid, output and cathode, zero at the
            // solution. The Jacobian entries below are their derivatives, so signs must be changed
            // in both places together.
            const __m128 f1 = add(inGs, sub(sub(sub(jgV, gridPlate), mul(vg, gsV)), igV));
            const __m128 f4 = sub(sub(coupling, jcV), mul(vo, glpV));
            const __m128 f2 = sub(sub(sub(add(mul(sub(vy, y1), dk), mul(vy, gkV)), jkV), igV), ipV);
            // The plate's current sum with the output node already eliminated. The output voltage
            // cancels out of it, which is why vo does not appear here.
            const __m128 b3 = sub(add(sub(add(mul(sub(vbbV, vp), gpV), gridPlate), jgV),
                                      mul(glpOverA44, sub(mul(dc, add(plateStep, o1)), jcV))),
                                  ipV);
            // Only the columns of the two over-cathode voltages are formed in the loop, since
            // these hold the derivatives of the laws.
            const __m128 a11 = sub(sub(neg(gsV), dg), igxV), a13 = sub(dg, igzV);
            const __m128 a21 = sub(neg(igxV), ipxV), a23 = sub(neg(igzV), ipzV);
            const __m128 a31 = sub(dg, ipxV), a33 = sub(c33, ipzV);
            // Subtracting k1 and k3 times the cathode row leaves a 2x2 system in dX and dZ, solved
            // by Cramer's rule.
            const __m128 b11 = sub(a11, mul(k1, a21)), b12 = sub(a13, mul(k1, a23));
            const __m128 b31 = sub(a31, mul(k3, a21)), b33 = sub(a33, mul(k3, a23));
            const __m128 g1 = sub(f1, mul(k1, f2)), g3 = sub(b3, mul(k3, f2));
            const __m128 det = sub(mul(b11, b33), mul(b12, b31));
            __m128 dX = div(sub(mul(g1, b33), mul(b12, g3)), det);
            __m128 dZ = div(sub(mul(b11, g3), mul(b31, g1)), det);
            if (order == LaneSolveOrder::inputLast)
            {
                // The input's current through Rs joins the steps last, through one reciprocal.
                const __m128 h1 = sub(sub(sub(sub(jgV, gridPlate), mul(vg, gsV)), igV), mul(k1, f2));
                // h1 is g1 without the input's current, so the steps are algebraically those above
                // with the input term added at the end. Rounding differs, so bit equality needs
                // this separate path, and the single reciprocal in place of two divisions.
                const __m128 inverseDet = div(_mm_set1_ps(1.0f), det);
                dX = add(mul(sub(mul(h1, b33), mul(b12, g3)), inverseDet), mul(in, mul(mul(gsV, b33), inverseDet)));
                dZ = sub(mul(sub(mul(b11, g3), mul(b31, h1)), inverseDet), mul(in, mul(mul(gsV, b31), inverseDet)));
            }
            // Back substitution in the cathode row: dY = (f2 - a21 dX - a23 dZ) / c2, with the
            // pivot multiplied in beforehand.
            const __m128 f2c = mul(f2, inverseC2), a21c = mul(a21, inverseC2), a23c = mul(a23, inverseC2);
            const __m128 dY = sub(f2c, add(mul(a21c, dX), mul(a23c, dZ)));
            // The output's new voltage is formed directly instead of as a step. dY is substituted
            // into the output row and the terms are gathered by dX and dZ; dO is then derived only
            // for the convergence test.
            const __m128 restO = add(sub(vo, mul(f4, inverseA44)), mul(dcOverA44, f2c));
            const __m128 byZ = mul(dcOverA44, sub(_mm_set1_ps(1.0f), a23c)), byX = mul(dcOverA44, a21c);
            const __m128 newO = add(restO, sub(mul(byZ, dZ), mul(byX, dX)));
            const __m128 dO = sub(vo, newO);
            _mm_store_ps(gridOverCathode.now.lane.data(), sub(vx, dX));
            _mm_store_ps(cathode.now.lane.data(), sub(vy, dY));
            _mm_store_ps(plateOverCathode.now.lane.data(), sub(vz, dZ));
            _mm_store_ps(output.now.lane.data(), newO);
            // Convergence is judged on node voltages to ground, so the cathode's step is added to
            // the grid's and the plate's. Steps that cancel in a node count as no movement of it.
            const __m128 done =
                _mm_and_ps(_mm_and_ps(small(add(dX, dY)), small(dY)), _mm_and_ps(small(add(dZ, dY)), small(dO)));
            // All four lanes must pass; one slow lane keeps the others iterating, which is why
            // lanes share one iteration count.
            converged = _mm_movemask_ps(done) == 0xf;
        }

        __m128 gk = load(gridOverCathode.now), k = load(cathode.now), pk = load(plateOverCathode.now);
        // Solves the linear output equation again from the final plate and cathode, replacing the
        // iterated value. The two groupings are equal algebraically but round differently, so each
        // order needs its own.
        __m128 o = order == LaneSolveOrder::inputLast
                       ? mul(sub(sub(jcV, mul(dc, add(sub(pk, z1), o1))), mul(dc, sub(k, y1))), inverseA44)
                       : mul(sub(jcV, mul(dc, add(add(sub(pk, z1), sub(k, y1)), o1))), inverseA44);
        // One non-finite node rejects the whole lane, so its four voltages come from the same
        // sample. The other lanes keep their new solution.
        const __m128 keep = _mm_and_ps(_mm_and_ps(finite(gk), finite(k)), _mm_and_ps(finite(pk), finite(o)));
        gk = select(keep, gk, x1);
        k = select(keep, k, y1);
        pk = select(keep, pk, z1);
        o = select(keep, o, o1);
        // Each capacitor's new current is its conductance times the voltage change, minus the old
        // current. This uses the voltages after the selection above: a rejected lane has no
        // change, so its currents merely switch sign and stay finite.
        _mm_store_ps(jg.lane.data(), sub(mul(dg, sub(sub(gk, pk), sub(x1, z1))), jgV));
        _mm_store_ps(jk.lane.data(), sub(mul(dk, sub(k, y1)), jkV));
        _mm_store_ps(jc.lane.data(), sub(mul(dc, sub(add(sub(pk, z1), sub(k, y1)), sub(o, o1))), jcV));
        const auto shift = [&](NodeHistory& h, __m128 now, __m128 one)
        {
            // The oldest entry moves first, before two is overwritten. The old one arrives as an
            // argument because it was loaded at the start of the sample.
            h.three = h.two;
            _mm_store_ps(h.two.lane.data(), one);
            _mm_store_ps(h.one.lane.data(), now);
            _mm_store_ps(h.now.lane.data(), now);
        };
        shift(gridOverCathode, gk, x1);
        shift(cathode, k, y1);
        shift(plateOverCathode, pk, z1);
        shift(output, o, o1);
        // Back to voltages to ground. The grid is the one output without a scale; the scales touch
        // only what is handed out, not the history.
        _mm_store_ps(gridOutput.lane.data(), add(gk, k));
        _mm_store_ps(cathodeOutput.lane.data(), mul(k, load(circuit.cathodeScale)));
        _mm_store_ps(plateOutput.lane.data(), mul(add(pk, k), load(circuit.plateScale)));
        _mm_store_ps(outputOutput.lane.data(), mul(o, load(circuit.outputScale)));
        return converged;
    }

    Vector input{}, gridOutput{}, cathodeOutput{}, plateOutput{}, outputOutput{};
    int iterations = 0;
    // Set by the caller to match the order the stage is run with; the two orders differ in
    // rounding.
    LaneSolveOrder order = LaneSolveOrder::reference;

private:
    // Lets startFrom read the histories and capacitor currents.
    friend class NodeVoltageSolve;
    struct NodeHistory
    {
        // The current guess or iterate, then the solutions one, two and three samples back.
        Vector now, one, two, three;
    };
    // Held by reference and read during every sample, so the stage must outlive the solve, and a
    // changed rate or component takes effect at once.
    const Stage& circuit;
    NodeHistory gridOverCathode, cathode, plateOverCathode, output;
    Vector jg{}, jk{}, jc{};
};

// Newton's method on the four node voltages, with the full 3x3 Jacobian of grid, cathode and plate
// (the output node eliminated), as the stage once solved: another formulation of the same
// equations, so the stage's solutions can be held to it within the tolerance.
class NodeVoltageSolve
{
public:
    explicit NodeVoltageSolve(const Stage& circuit) noexcept : circuit(circuit)
    {
        grid = {circuit.operatingGrid, circuit.operatingGrid, circuit.operatingGrid, circuit.operatingGrid};
        cathode = {circuit.operatingCathode, circuit.operatingCathode, circuit.operatingCathode,
                   circuit.operatingCathode};
        plate = {circuit.operatingPlate, circuit.operatingPlate, circuit.operatingPlate, circuit.operatingPlate};
        output = {circuit.operatingOutput, circuit.operatingOutput, circuit.operatingOutput, circuit.operatingOutput};
    }

    // Takes over the other formulation's state: its histories turned into node voltages, its
    // companion currents and its lanes' inputs.
    void startFrom(const ReferenceSolve& other) noexcept
    {
        const auto sum = [](const Vector& a, const Vector& b)
        {
            Vector s;
            for (int lane = 0; lane < laneCount; ++lane)
                s[lane] = a[lane] + b[lane];
            return s;
        };
        // Adds entries of the same age, so that each sum is a real node voltage of one sample;
        // lane 0's 222.9324 V over a cathode at 1.9054 V gives back about 224.8378 V.
        const auto nodes = [&](const ReferenceSolve::NodeHistory& overCathode, const ReferenceSolve::NodeHistory& k)
        {
            return NodeHistory{sum(overCathode.now, k.now), sum(overCathode.one, k.one), sum(overCathode.two, k.two),
                               sum(overCathode.three, k.three)};
        };
        grid = nodes(other.gridOverCathode, other.cathode);
        plate = nodes(other.plateOverCathode, other.cathode);
        cathode = {other.cathode.now, other.cathode.one, other.cathode.two, other.cathode.three};
        output = {other.output.now, other.output.one, other.output.two, other.output.three};
        jg = other.jg;
        jk = other.jk;
        jc = other.jc;
        // Copied here, so the inputs of lanes 1 to 3 have to be set on the other solve before
        // startFrom is called.
        input = other.input;
    }

    bool processSample(float x) noexcept
    {
        const auto& gridLaw = static_cast<const VectorizedQuadraticToLinearTriodeGridCurrentModel<float, 1>&>(
            *circuit.descriptor->gridModel);
        const auto& plateLaw =
            static_cast<const VectorizedPyraneTriodePlateCurrentModel<float, 1>&>(*circuit.descriptor->plateModel);
        const auto extrapolate = [&](NodeHistory& h)
        {
            const __m128 one = load(h.one), two = load(h.two);
            // The same prediction as in the over-cathode solve, written as line plus half bend: 9,
            // 4, 1 gives 14 + 0.5 x 2 = 15. Only closeness is asked of this solve, so the
            // different rounding does no harm.
            const __m128 line = sub(add(one, one), two);
            const __m128 bend = add(sub(one, add(two, two)), load(h.three));
            _mm_store_ps(h.now.lane.data(), add(line, mul(_mm_set1_ps(0.5f), bend)));
        };

        input[0] = x;
        const __m128 twoFs = _mm_set1_ps(2.0f * circuit.sampleRate);
        const __m128 dg = mul(twoFs, load(circuit.cgp)), dk = mul(twoFs, load(circuit.ck)),
                     dc = mul(twoFs, load(circuit.cc));
        extrapolate(grid);
        extrapolate(cathode);
        extrapolate(plate);
        extrapolate(output);

        const __m128 in = load(input), gsV = load(circuit.gs), gkV = load(circuit.gk), gpV = load(circuit.gp),
                     glpV = load(circuit.glp), vbbV = load(circuit.vbb);
        const __m128 jgV = load(jg), jkV = load(jk), jcV = load(jc);
        const __m128 g1 = load(grid.one), k1 = load(cathode.one), p1 = load(plate.one), o1 = load(output.one);
        const __m128 a44 = sub(neg(dc), glpV);
        const __m128 dcdcOverA44 = div(mul(dc, dc), a44);
        const __m128 dkPlusGk = add(dk, gkV);
        const __m128 tolerance = _mm_set1_ps(circuit.stepTolerance);
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const auto small = [&](__m128 step) { return _mm_cmple_ps(_mm_and_ps(step, magnitude), tolerance); };

        bool converged = false;
        iterations = 0;
        for (; iterations < 100 && !converged; ++iterations)
        {
            const __m128 vg = load(grid.now), vk = load(cathode.now), vp = load(plate.now), vo = load(output.now);
            __m128 igV, iggV, igkV, igpV, ipV, ipgV, ipkV, ippV;
            // Here the laws give derivatives for grid, cathode and plate separately, so the
            // cathode column changes with every iteration and cannot be eliminated ahead of the
            // loop.
            gridLaw.evaluate(vg, vk, vp, igV, iggV, igkV, igpV);
            plateLaw.evaluate(vg, vk, vp, ipV, ipgV, ipkV, ippV);
            const __m128 gridPlate = mul(dg, sub(sub(vg, vp), sub(g1, p1)));
            const __m128 coupling = mul(dc, sub(sub(vp, p1), sub(vo, o1)));
            const __m128 f1 = add(sub(sub(mul(sub(in, vg), gsV), igV), gridPlate), jgV);
            const __m128 f2 = sub(sub(sub(add(mul(sub(vk, k1), dk), mul(vk, gkV)), jkV), ipV), igV);
            const __m128 f3 = sub(add(add(sub(sub(mul(sub(vbbV, vp), gpV), ipV), coupling), jcV), gridPlate), jgV);
            const __m128 f4 = sub(sub(coupling, jcV), mul(vo, glpV));
            const __m128 a11 = sub(sub(neg(gsV), iggV), dg), a12 = neg(igkV), a13 = sub(dg, igpV);
            const __m128 a21 = sub(neg(ipgV), iggV), a22 = sub(sub(dkPlusGk, ipkV), igkV), a23 = sub(neg(ippV), igpV);
            const __m128 a31 = sub(dg, ipgV), a32 = neg(ipkV);
            // The output's elimination adds -dc*dc/a44 to -dc, leaving -dc*glp / (dc + glp). When
            // dc is much larger than glp this is a small difference of large terms; the
            // over-cathode solve forms it as a product instead.
            const __m128 a33 = sub(sub(sub(sub(neg(gpV), ippV), dc), dg), dcdcOverA44);
            const __m128 b3 = sub(f3, div(mul(dc, f4), a44));
            // Minors of the first row. The determinant is expanded along that row and inverted
            // once for all three steps.
            const __m128 m1 = sub(mul(a22, a33), mul(a23, a32));
            const __m128 m2 = sub(mul(a21, a33), mul(a23, a31));
            const __m128 m3 = sub(mul(a21, a32), mul(a22, a31));
            const __m128 inverse = div(_mm_set1_ps(1.0f), add(sub(mul(a11, m1), mul(a12, m2)), mul(a13, m3)));
            // The 2x2 determinants with a column replaced by the right-hand side, as Cramer's rule
            // needs. r4 is r2 with its sign reversed.
            const __m128 r1 = sub(mul(f2, a33), mul(a23, b3));
            const __m128 r2 = sub(mul(f2, a32), mul(a22, b3));
            const __m128 r3 = sub(mul(a21, b3), mul(f2, a31));
            const __m128 r4 = sub(mul(a22, b3), mul(f2, a32));
            const __m128 dG = mul(add(sub(mul(f1, m1), mul(a12, r1)), mul(a13, r2)), inverse);
            const __m128 dK = mul(add(sub(mul(a11, r1), mul(f1, m2)), mul(a13, r3)), inverse);
            const __m128 dP = mul(add(sub(mul(a11, r4), mul(a12, r3)), mul(f1, m3)), inverse);
            // The output's step follows from its own row once the plate's step is known.
            const __m128 dO = div(sub(f4, mul(dc, dP)), a44);
            _mm_store_ps(grid.now.lane.data(), sub(vg, dG));
            _mm_store_ps(cathode.now.lane.data(), sub(vk, dK));
            _mm_store_ps(plate.now.lane.data(), sub(vp, dP));
            _mm_store_ps(output.now.lane.data(), sub(vo, dO));
            const __m128 done = _mm_and_ps(_mm_and_ps(small(dG), small(dK)), _mm_and_ps(small(dP), small(dO)));
            converged = _mm_movemask_ps(done) == 0xf;
        }

        // The output is taken as iterated, without the final linear solve of the other class; this
        // is one reason to compare within a tolerance.
        __m128 g = load(grid.now), k = load(cathode.now), p = load(plate.now), o = load(output.now);
        const __m128 keep = _mm_and_ps(_mm_and_ps(finite(g), finite(k)), _mm_and_ps(finite(p), finite(o)));
        g = select(keep, g, g1);
        k = select(keep, k, k1);
        p = select(keep, p, p1);
        o = select(keep, o, o1);
        _mm_store_ps(jg.lane.data(), sub(mul(dg, sub(sub(g, g1), sub(p, p1))), jgV));
        _mm_store_ps(jk.lane.data(), sub(mul(dk, sub(k, k1)), jkV));
        _mm_store_ps(jc.lane.data(), sub(mul(dc, sub(sub(p, p1), sub(o, o1))), jcV));
        const auto shift = [&](NodeHistory& h, __m128 now, __m128 one)
        {
            h.three = h.two;
            _mm_store_ps(h.two.lane.data(), one);
            _mm_store_ps(h.one.lane.data(), now);
            _mm_store_ps(h.now.lane.data(), now);
        };
        shift(grid, g, g1);
        shift(cathode, k, k1);
        shift(plate, p, p1);
        shift(output, o, o1);
        _mm_store_ps(gridOutput.lane.data(), g);
        _mm_store_ps(cathodeOutput.lane.data(), mul(k, load(circuit.cathodeScale)));
        _mm_store_ps(plateOutput.lane.data(), mul(p, load(circuit.plateScale)));
        _mm_store_ps(outputOutput.lane.data(), mul(o, load(circuit.outputScale)));
        return converged;
    }

    Vector input{}, gridOutput{}, cathodeOutput{}, plateOutput{}, outputOutput{};
    int iterations = 0;

private:
    struct NodeHistory
    {
        Vector now, one, two, three;
    };
    const Stage& circuit;
    NodeHistory grid, cathode, plate, output;
    Vector jg{}, jk{}, jc{};
};

// The first amplifier's first four preamp stages as lanes (lane 2 unbypassed).
const std::array<TriodeStageComponents, laneCount> lanes{{
    {340, 95000, 110000, 1820, 500000, 1e12, 0, 1e-6, 0, 1e-6},
    {340, 38461.538461538, 100000, 1820, 1470000, 1e12, 0, 1e-6, 0, 1e-6},
    {340, 38461.538461538, 100000, 39000, 330000, 1e12, 0, 1e-6, 0, 1e-12},
    {380, 220000, 220000, 1820, 1100000, 1e12, 0, 1e-6, 0, 1e-6},
}};

std::uint32_t bits(float v)
{
    // Comparing bits tells +0 from -0 and lets identical NaNs count as equal, neither of which a
    // float comparison does.
    return std::bit_cast<std::uint32_t>(v);
}

void expectSameLanes(const Vector& a, const Vector& b, const char* what, int n)
{
    for (int lane = 0; lane < laneCount; ++lane)
    {
        // A fatal assertion leaves only this function, so callers have to test HasFatalFailure to
        // stop.
        ASSERT_EQ(bits(a[lane]), bits(b[lane])) << what << " lane " << lane << " sample " << n;
    }
}

// Loads the four lanes and their operating points.
void loadLanes(Stage& stage)
{
    const float cathodes[] = {1.9054115f, 1.962606f, 3.9694612f, 1.604505f};
    const float plates[] = {224.83777f, 232.1645f, 329.52838f, 186.04886f};
    for (int lane = 0; lane < laneCount; ++lane)
    {
        // Sets circuits and points but does not reset. Callers first set the sample rate and
        // scales, then call reset themselves.
        stage.setLaneCircuit(lane, lanes[static_cast<std::size_t>(lane)]);
        stage.operatingCathode[lane] = cathodes[lane];
        stage.operatingPlate[lane] = plates[lane];
    }
}

// Loaded, each lane selecting another of the four outputs with a factor of its own, at a rate.
void loadSelectingLanes(Stage& stage, float sampleRate)
{
    loadLanes(stage);
    // Lane 0 hands on its grid, lane 1 its cathode, lane 2 its plate and lane 3 its output. Each
    // factor below belongs to the node its lane selects, so a mix-up of node or scale shows in the
    // result.
    for (int lane = 0; lane < laneCount; ++lane)
        stage.outputSelect[static_cast<std::size_t>(lane)] = lane;
    stage.cathodeScale[1] = 0.7f;
    stage.plateScale[2] = -0.3f;
    stage.outputScale[3] = 1.3f;
    stage.sampleRate = sampleRate;
    stage.reset();
}

struct Drive
{
    const char* name;
    float sampleRate;
    float level;    // of lane 0's input
    float chain;    // lane k's output into lane k+1
    bool nonFinite; // NaN and infinite bursts in the input
    // Every lane hands on its output node, as the amplifiers' chains do, instead of one output each.
    bool outputNodesOnly = false;
};

// Loaded as the drive asks.
void loadForDrive(Stage& stage, const Drive& drive)
{
    // The selection is left untouched on the other branch, where the test expects every lane to
    // hand on its output node.
    if (!drive.outputNodesOnly)
        return loadSelectingLanes(stage, drive.sampleRate);
    loadLanes(stage);
    stage.outputScale = Vector{{1.3f, 0.8f, 1.1f, 0.9f}};
    stage.sampleRate = drive.sampleRate;
    stage.reset();
}

} // namespace

// Driven softly, into hard clipping, chained hot enough to diverge, and through NaN and infinite
// inputs, the stage matches the plain solve bit for bit: outputs, iteration counts and results.
TEST(VectorizedTriodeStageReference, MatchesThePlainSolveBitForBit)
{
    const Drive drives[] = {
        {"soft", 192000.0f, 0.3f, 0.05f, false},      {"clipping", 192000.0f, 30.0f, 0.5f, false},
        {"low rate", 44100.0f, 5.0f, 0.05f, false},   {"hot chain", 192000.0f, 40.0f, 3.0f, false},
        {"non-finite", 192000.0f, 20.0f, 0.2f, true},
    };
    for (const Drive& drive : drives)
    {
        SCOPED_TRACE(drive.name);
        Stage stage(&peavey5150Triodes().vectorized);
        loadSelectingLanes(stage, drive.sampleRate);
        // Built after loading, because the constructor copies the operating points.
        ReferenceSolve reference(stage);
        int unconverged = 0;
        std::uint32_t noise = 1u;
        for (int n = 0; n < 40000; ++n)
        {
            // Unsigned arithmetic wraps modulo 2^32, giving the same sequence on each run. The top
            // 24 bits are scaled to -0.5 up to just under 0.5; the first value is about -0.2635.
            noise = noise * 1664525u + 1013904223u;
            const float wobble = static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
            float x = drive.level * (std::sin(0.002f * static_cast<float>(n)) + 0.3f * wobble);
            if (drive.nonFinite && n % 5000 == 1234)
                x = std::numeric_limits<float>::quiet_NaN();
            if (drive.nonFinite && n % 7000 == 99)
                x = std::numeric_limits<float>::infinity();
            // The previous sample's outputs feed the next lanes, and both solves receive the same
            // product, so their inputs agree in every bit.
            for (int lane = 1; lane < laneCount; ++lane)
                stage.input[lane] = reference.input[lane] = drive.chain * stage.laneOutput(lane - 1);
            // Comes after the chaining loop, which would otherwise overwrite it.
            if (drive.nonFinite && n % 9000 == 4321)
                stage.input[2] = reference.input[2] = -std::numeric_limits<float>::infinity();
            const bool converged = stage.processSample(x);
            ASSERT_EQ(converged, reference.processSample(x)) << n;
            ASSERT_EQ(stage.getLastIterationCount(), reference.iterations) << n;
            unconverged += converged ? 0 : 1;
            expectSameLanes(stage.gridOutput, reference.gridOutput, "grid", n);
            expectSameLanes(stage.cathodeOutput, reference.cathodeOutput, "cathode", n);
            expectSameLanes(stage.plateOutput, reference.plateOutput, "plate", n);
            expectSameLanes(stage.outputOutput, reference.outputOutput, "output", n);
            if (HasFatalFailure())
                return;
        }
        // The non-finite drive must have run the keep-the-last-solution path.
        if (drive.nonFinite)
        {
            EXPECT_GT(unconverged, 0);
        }
    }
}

// Solved a block at a time, with the lanes chained inside the block as an owner's networks would
// and blocks of many lengths, the stage matches the plain solve bit for bit: every sample's
// outputs and iterations, and what the stage reads after each block, whether the lanes choose their
// outputs or all hand on their output nodes, with the steps formed in either order.
TEST(VectorizedTriodeStageReference, BlocksMatchThePlainSolveBitForBit)
{
    const Drive drives[] = {
        {"soft", 192000.0f, 0.3f, 0.05f, false},
        {"clipping", 192000.0f, 30.0f, 0.5f, false},
        {"non-finite", 96000.0f, 20.0f, 0.2f, true},
        {"output nodes, clipping", 192000.0f, 30.0f, 0.5f, false, true},
        {"output nodes, non-finite", 96000.0f, 20.0f, 0.2f, true, true},
    };
    // The lengths add up to 1668 and are cycled without cutting the last block: 17 rounds make
    // 28356 samples, and the six next blocks and the one of 1000 end the run at 30019.
    const int lengths[] = {1, 7, 64, 333, 2, 256, 1000, 5};
    for (const LaneSolveOrder order : {LaneSolveOrder::reference, LaneSolveOrder::inputLast})
        for (const Drive& drive : drives)
        {
            SCOPED_TRACE(std::string(drive.name) + (order == LaneSolveOrder::inputLast ? ", input last" : ""));
            Stage stage(&peavey5150Triodes().vectorized);
            loadForDrive(stage, drive);
            ReferenceSolve reference(stage);
            reference.order = order;
            const auto referenceOutput = [&](int lane)
            {
                const Vector* chosen[] = {&reference.gridOutput, &reference.cathodeOutput, &reference.plateOutput,
                                          &reference.outputOutput};
                // With output nodes only, index 3 serves every lane; otherwise the lane number is
                // also the node number, as loadSelectingLanes sets it.
                return (*chosen[drive.outputNodesOnly ? 3 : lane])[lane];
            };
            const auto input = [&](int n)
            {
                // A function of the sample number alone, so the stage's callback and the plain
                // solve get the same value without sharing state.
                float x = drive.level * std::sin(0.002f * static_cast<float>(n));
                if (drive.nonFinite && n % 5000 == 1234)
                    x = std::numeric_limits<float>::quiet_NaN();
                return x;
            };
            // The stage's outputs of the last sample, kept across blocks so that chaining does not
            // restart at a block's edge. The zeros match the plain solve's outputs before its
            // first sample.
            alignas(16) float previous[laneCount] = {};
            int n = 0;
            for (int block = 0; n < 30000; ++block)
            {
                const int length = lengths[block % std::size(lengths)];
                // Both callbacks count from the block's start, so n must not advance until the
                // block is done.
                const int first = n;
                const auto inputs = [&](int i)
                {
                    alignas(16) float in[laneCount] = {input(first + i)};
                    for (int lane = 1; lane < laneCount; ++lane)
                        in[lane] = drive.chain * previous[lane - 1];
                    return _mm_load_ps(in);
                };
                const auto outputs = [&](int i, __m128 out, int iterations)
                {
                    // Reads the plain solve's previous outputs, so it has to come before
                    // processSample replaces them.
                    for (int lane = 1; lane < laneCount; ++lane)
                        reference.input[lane] = drive.chain * referenceOutput(lane - 1);
                    reference.processSample(input(first + i));
                    _mm_store_ps(previous, out);
                    // In a lambda a failed assertion returns from the lambda only; the block runs
                    // to its end and the check after it stops the test.
                    ASSERT_EQ(iterations, reference.iterations) << first + i;
                    for (int lane = 0; lane < laneCount; ++lane)
                        ASSERT_EQ(bits(previous[lane]), bits(referenceOutput(lane)))
                            << "lane " << lane << " sample " << first + i;
                };
                if (order == LaneSolveOrder::inputLast)
                    stage.processBlock<LaneSolveOrder::inputLast>(length, inputs, outputs);
                else
                    stage.processBlock(length, inputs, outputs);
                if (HasFatalFailure())
                    return;
                n += length;
                // After a block the stage's readable state must be that of the block's last
                // sample.
                ASSERT_EQ(stage.getLastIterationCount(), reference.iterations);
                for (int lane = 0; lane < laneCount; ++lane)
                    ASSERT_EQ(bits(stage.laneOutput(lane)), bits(referenceOutput(lane))) << "after block " << block;
                expectSameLanes(stage.outputOutput, reference.outputOutput, "output", n);
            }
        }
}

// The same circuit solved on its node voltages with the full Jacobian reaches the same solutions:
// each sample is solved again that way from the over-cathode solve's state, softly driven, into
// clipping and at a low rate, and every node of every lane lands within the step tolerance.
TEST(VectorizedTriodeStageReference, NodeVoltageNewtonReachesTheSameSolutions)
{
    const Drive drives[] = {
        {"soft", 192000.0f, 0.3f, 0.05f, false},
        {"clipping", 192000.0f, 30.0f, 0.5f, false},
        {"low rate", 44100.0f, 5.0f, 0.05f, false},
    };
    for (const Drive& drive : drives)
    {
        SCOPED_TRACE(drive.name);
        Stage stage(&peavey5150Triodes().vectorized);
        loadLanes(stage);
        stage.sampleRate = drive.sampleRate;
        stage.reset();
        ReferenceSolve overCathode(stage);
        NodeVoltageSolve nodes(stage);
        float worst = 0.0f;
        long iterations = 0, nodeIterations = 0;
        for (int n = 0; n < 40000; ++n)
        {
            const float x = drive.level * std::sin(0.002f * static_cast<float>(n));
            for (int lane = 1; lane < laneCount; ++lane)
                overCathode.input[lane] = drive.chain * overCathode.outputOutput[lane - 1];
            // Starting again from the same state each sample keeps small differences from building
            // up, so worst measures single solves. It must follow the chained inputs and precede
            // the other solve, which moves its history on.
            nodes.startFrom(overCathode);
            ASSERT_TRUE(overCathode.processSample(x)) << n;
            ASSERT_TRUE(nodes.processSample(x)) << n;
            iterations += overCathode.iterations;
            nodeIterations += nodes.iterations;
            for (int lane = 0; lane < laneCount; ++lane)
            {
                worst = std::max(worst, std::abs(overCathode.gridOutput[lane] - nodes.gridOutput[lane]));
                worst = std::max(worst, std::abs(overCathode.cathodeOutput[lane] - nodes.cathodeOutput[lane]));
                worst = std::max(worst, std::abs(overCathode.plateOutput[lane] - nodes.plateOutput[lane]));
                worst = std::max(worst, std::abs(overCathode.outputOutput[lane] - nodes.outputOutput[lane]));
            }
        }
        // The largest difference over all samples, lanes and nodes, in volts, may not exceed the
        // step both solves accept as converged.
        EXPECT_LE(worst, stage.stepTolerance);
        // Newton's steps do not depend on the choice of unknowns, so the two take as many steps but
        // where rounding tells: at a lane's cutoff the node form's plate entry loses digits to the
        // output node's elimination, and it takes more.
        EXPECT_LE(static_cast<double>(iterations), 1.001 * static_cast<double>(nodeIterations));
    }
}
