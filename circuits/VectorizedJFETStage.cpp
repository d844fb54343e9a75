/*
 * Advances four JFET stages side by side, one sample at a time, solving each lane's gate, source,
 * drain and output voltages by damped Newton iteration with trapezoidal capacitors. processSample
 * picks the register width and the way the laws are called; solve then extrapolates a first guess,
 * iterates, and commits voltages and capacitor currents, on which the next sample builds. setLane
 * supplies the component values and laneOutput reads what the last sample left. The JFETODEStage
 * code at the end keeps component values and an operating point, from which reset rebuilds its
 * history.
 */
#include "circuits/VectorizedJFETStage.h"

#include "circuits/InstructionSet.h"

#include <array>
#include <cmath>
#include <cstddef>

#include <immintrin.h>

namespace PyraneLib
{

using Stage = VectorizedHDFullyBypassedSourceJFETStage<double, 2>;

// Each cast gives null when the model is some other implementation of its interface. The pointers
// refer to the descriptor's model objects, which therefore must outlive the stage.
Stage::VectorizedHDFullyBypassedSourceJFETStage(const VectorizedJFETDescriptor& d, float fs) noexcept
    : sampleRate(fs), descriptor(d),
      inlineGate(dynamic_cast<const VectorizedDiodeBasedJFETGateCurrentModel<double, 2>*>(&d.gateModel)),
      inlineDrain(dynamic_cast<const VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<double, 2>*>(&d.drainModel))
{
    // processSample tests inlineGate alone, so it may be set only when both laws are the known
    // concrete ones.
    if (inlineDrain == nullptr)
        inlineGate = nullptr;
    reset();
}

// Resistances are stored as conductances so that solve can multiply, hence c[1] to c[4] must not
// be zero. Voltages and capacitor currents are left alone: new values act from the next sample
// without a restart.
void Stage::setLane(int lane, const JFETStageComponents& c) noexcept
{
    vdd[lane] = c[0];
    g1[lane] = 1.0 / c[1];
    g2[lane] = 1.0 / c[2];
    g3[lane] = 1.0 / c[3];
    g4[lane] = 1.0 / c[4];
    c1[lane] = c[7];
    c2[lane] = c[9];
    cgd[lane] = descriptor.lanes[static_cast<std::size_t>(lane)].cgd;
}

// Puts all lanes at the same operating voltages. With equal history entries the extrapolation in
// solve gives 3 (v - v) + v = v, and zero capacitor currents fit voltages at rest. Component
// values are kept.
void Stage::reset() noexcept
{
    gate = {operatingGate, operatingGate, operatingGate, operatingGate};
    source = {operatingSource, operatingSource, operatingSource, operatingSource};
    drain = {operatingDrain, operatingDrain, operatingDrain, operatingDrain};
    output = {operatingOutput, operatingOutput, operatingOutput, operatingOutput};
    jgd = jc1 = jc2 = input = Vector{};
    outputs = {};
}

double Stage::laneOutput(int lane) const noexcept
{
    // An index outside 0 to 3 falls back to entry 3, the scaled output node.
    const int index = outputIndex[static_cast<std::size_t>(lane)];
    return outputs[static_cast<std::size_t>(index >= 0 && index < 4 ? index : 3)][lane];
}

using namespace LanePacks;

void Stage::processSample(double x) noexcept
{
    // The model interfaces offer just the evaluate on whole LaneVectors, which solve calls when a
    // pack is narrower than four lanes, so the virtual route has to run with Half.
    if (inlineGate == nullptr)
        solve<Half>(x, descriptor.gateModel, descriptor.drainModel);
    else if (processorHasAvx())
        runKernelWithAvx<&Stage::solveWithInlineLaws<Whole>>(*this, x);
    else
        solveWithInlineLaws<Half>(x);
}

// With the concrete final types the calls need no virtual dispatch, and Whole can use the register
// overloads that the interfaces lack.
template <typename Pack> void Stage::solveWithInlineLaws(double x) noexcept
{
    solve<Pack>(x, *inlineGate, *inlineDrain);
}

template <typename Pack, typename Gate, typename Drain>
void Stage::solve(double x, const Gate& gateLaw, const Drain& drainLaw) noexcept
{
    constexpr int width = Pack::width;
    const Pack type{};
    // Lane 0 alone takes x; the other lanes use what their input entries already hold.
    input[0] = x;
    const auto at = [&](const Vector& v, int h) { return load(type, v.lane.data() + h); };
    const auto put = [](Vector& v, int h, Pack a) { store(v.lane.data() + h, a); };
    const auto constant = [&](double value) { return splat(type, value); };
    // The trapezoidal rule's 2 / T; k times a capacitance acts as a conductance in the balances
    // below.
    const Pack k = constant(2.0 * static_cast<double>(sampleRate));
    // First guess: the parabola through the last three solutions, carried on by one sample.
    // Voltages 1, 4, 9, oldest first, give 3 x (9 - 4) + 1 = 16.
    for (int h = 0; h < laneCount; h += width)
        for (NodeHistory* n : {&gate, &source, &drain, &output})
            put(n->now, h, constant(3.0) * (at(n->one, h) - at(n->two, h)) + at(n->three, h));

    // Per-lane constants of the sample; the output node's pivot as a reciprocal, so that the
    // iteration divides only by the determinant.
    std::array<Pack, laneCount / width> kgd, kc1, kc2, aoo, kc1ByAoo, kc1SquaredByAoo, inverseAoo;
    for (int h = 0; h < laneCount; h += width)
    {
        const int p = h / width;
        kgd[p] = k * at(cgd, h);
        kc1[p] = k * at(c1, h);
        kc2[p] = k * at(c2, h);
        // The partial of the output node's balance by its own voltage. With g4 positive it stays
        // below zero even if c1 is zero, so it can be divided by.
        aoo[p] = -kc1[p] - at(g4, h);
        inverseAoo[p] = constant(1.0) / aoo[p];
        kc1ByAoo[p] = kc1[p] * inverseAoo[p];
        kc1SquaredByAoo[p] = kc1[p] * kc1[p] / aoo[p];
    }

    // Shared by all four lanes, so one slow lane restarts the others too. The passes last 6, 11,
    // 21, 41 and 81 iterations and the sixth stops at 100: at most 260 a sample, the last ones
    // with damping 0.73^5, about 0.21.
    double damping = 1.0;
    int budget = 5, count = 0;
    lastIterations = 0;
    for (;;)
    {
        if (count > budget)
        {
            damping *= 0.73;
            budget *= 2;
            count = 0;
            // The retry sets out from the previous sample's solution, since the extrapolated guess
            // may be what led the iteration astray.
            for (NodeHistory* h : {&gate, &source, &drain, &output})
                h->now = h->one;
        }
        // With two lanes per register the laws fill all four lanes in memory first; with all four
        // they work on the registers.
        Vector ig, igg, igs, igd{}, id, idg, ids, idd;
        if constexpr (width < laneCount)
        {
            gateLaw.evaluate(gate.now, source.now, drain.now, ig, igg, igs, igd);
            drainLaw.evaluate(gate.now, source.now, drain.now, id, idg, ids, idd);
        }
        const Pack dampingV = constant(damping);
        // The damped change is what must be small. The last change is still taken, and from within
        // a millivolt Newton's quadratic convergence lands far closer than that.
        const Pack limit = constant(1e-3 / damping);
        int convergedMask = 0, pendingMask = 0;
        for (int h = 0; h < laneCount; h += width)
        {
            const int p = h / width;
            const Pack g1h = at(g1, h), g2h = at(g2, h), g3h = at(g3, h), g4h = at(g4, h);
            const Pack vg = at(gate.now, h), vs = at(source.now, h), vd = at(drain.now, h), vo = at(output.now, h);
            const Pack ig1 = at(gate.one, h), is1 = at(source.one, h), id1 = at(drain.one, h), io1 = at(output.one, h);
            Pack igH, iggH, igsH, igdH, idH, idgH, idsH, iddH;
            if constexpr (width < laneCount)
            {
                igH = at(ig, h), iggH = at(igg, h), igsH = at(igs, h), igdH = at(igd, h);
                idH = at(id, h), idgH = at(idg, h), idsH = at(ids, h), iddH = at(idd, h);
            }
            else
            {
                const auto junction = gateLaw.evaluate(vg, vs);
                const auto channel = drainLaw.evaluate(vg, vs, vd, h);
                igH = junction.current, iggH = junction.dByGate, igsH = junction.dBySource, igdH = constant(0.0);
                idH = channel.current, idgH = channel.dByGate, idsH = channel.dBySource, iddH = channel.dByDrain;
            }
            // Trapezoidal capacitor current: k C times the change of voltage since the last
            // sample, less the current at that sample. With k C = 0.002, a change of 0.1 and an
            // earlier current of 0.00005 it is 0.00015.
            const Pack iGd = kgd[p] * ((vg - vd) - (ig1 - id1)) - at(jgd, h);
            const Pack iC1 = kc1[p] * ((vd - vo) - (id1 - io1)) - at(jc1, h);
            const Pack iC2 = kc2[p] * (vs - is1) - at(jc2, h);
            // Kirchhoff's current law at each node, zero at the solution. fg, fd and fo sum the
            // currents into their node, fs those out of it; the partials below carry the same
            // signs.
            const Pack fg = g1h * (at(input, h) - vg) - igH - iGd;
            const Pack fs = iC2 + g3h * vs - idH - igH;
            const Pack fd = g2h * (at(vdd, h) - vd) - idH - iC1 + iGd;
            const Pack fo = iC1 - g4h * vo;
            // The output node hangs on the drain only: eliminate it, then Cramer's rule on (Vg, Vs, Vd).
            const Pack agg = -g1h - iggH - kgd[p], ags = -igsH, agd = kgd[p] - igdH;
            // The second letter names the balance and the third the voltage: asg is the partial of
            // fs by Vg. A term added to a balance needs its partial here too, or Newton loses its
            // quadratic convergence.
            const Pack asg = -idgH - iggH, ass = kc2[p] + g3h - idsH - igsH, asd = -iddH - igdH;
            const Pack adg = kgd[p] - idgH, ads = -idsH;
            // The last term folds in the output node. With kc1 = 2 and g4 = 2, aoo is -4 and the
            // term adds 1, so c1 loads the drain with 1 instead of 2: the two conductances in
            // series.
            const Pack add = -g2h - iddH - kc1[p] - kgd[p] - kc1SquaredByAoo[p];
            const Pack bd = fd - kc1ByAoo[p] * fo;
            const Pack m1 = ass * add - asd * ads, m2 = asg * add - asd * adg, m3 = asg * ads - ass * adg;
            // The determinant, expanded along the gate row. Should it be zero, the steps become
            // infinite or NaN and the finite tests below catch the lane.
            const Pack inverse = constant(1.0) / (agg * m1 - ags * m2 + agd * m3);
            const Pack dG = (fg * m1 - ags * (fs * add - asd * bd) + agd * (fs * ads - ass * bd)) * inverse;
            const Pack dS = (agg * (fs * add - asd * bd) - fg * m2 + agd * (asg * bd - fs * adg)) * inverse;
            const Pack dD = (agg * (ass * bd - fs * ads) - ags * (asg * bd - fs * adg) + fg * m3) * inverse;
            const Pack dO = (fo - kc1[p] * dD) * inverseAoo[p];
            // The drain law cuts off, with zero slope, at Vds <= 0: a hard-driven stage whose drain
            // rests just above its source would otherwise circle between cut-off and conduction and
            // spend the whole budget on a point of the circle. A step that carries a conducting drain
            // below the source lands halfway to it instead; steps that cross nothing are taken whole.
            const Pack vds = vd - vs, nextVds = vds - dampingV * (dD - dS);
            const Pack crossing = (constant(0.0) < vds) & (nextVds <= constant(0.0));
            // With damping 1, vds = 0.2 and nextVds = -0.6, the factor is 0.5 x 0.2 / 0.8 = 0.125;
            // the full change of 0.8 shrinks to 0.1 and vds lands at 0.1. The division is skipped
            // when no lane crosses.
            const Pack step = lanesSet(crossing) == 0
                                  ? dampingV
                                  : select(crossing, constant(0.5) * dampingV * vds / (vds - nextVds), dampingV);
            const Pack ng = vg - step * dG, ns = vs - step * dS, nd = vd - step * dD, no = vo - step * dO;
            put(gate.now, h, ng);
            put(source.now, h, ns);
            put(drain.now, h, nd);
            put(output.now, h, no);
            // A lane whose step was shortened has not taken its Newton step, so it does not count
            // as converged however small its changes are.
            const Pack laneConverged =
                ((step == dampingV) & (magnitude(dG) <= limit)) &
                (((magnitude(dS) <= limit) & (magnitude(dD) <= limit)) & (magnitude(dO) <= limit));
            const Pack laneFinite = (finite(ng) & finite(ns)) & (finite(nd) & finite(no));
            // Shifting by h gives each lane its own bit, so 0xf means all four. Lanes are judged
            // afresh on each iteration, and converged ones keep stepping until the loop ends.
            convergedMask |= lanesSet(laneConverged) << h;
            pendingMask |= lanesSet(andNot(laneConverged, laneFinite)) << h;
        }
        ++count;
        ++lastIterations;
        // A non-finite lane cannot converge: once only such lanes are left, more iterations are waste.
        if (convergedMask == 0xf || pendingMask == 0 || count >= 100)
            break;
    }

    for (int h = 0; h < laneCount; h += width)
    {
        const Pack ig1 = at(gate.one, h), is1 = at(source.one, h), id1 = at(drain.one, h), io1 = at(output.one, h);
        Pack g = at(gate.now, h), s = at(source.now, h), d = at(drain.now, h), o = at(output.now, h);
        // A lane with a non-finite node keeps the previous sample's solution.
        const Pack keep = (finite(g) & finite(s)) & (finite(d) & finite(o));
        g = select(keep, g, ig1);
        s = select(keep, s, is1);
        d = select(keep, d, id1);
        o = select(keep, o, io1);
        const int p = h / width;
        // Recomputed from the accepted voltages, because iGd, iC1 and iC2 in the loop belong to
        // the voltages before the last step.
        put(jgd, h, kgd[p] * ((g - d) - (ig1 - id1)) - at(jgd, h));
        put(jc1, h, kc1[p] * ((d - o) - (id1 - io1)) - at(jc1, h));
        put(jc2, h, kc2[p] * (s - is1) - at(jc2, h));
        const auto shift = [&](NodeHistory& n, Pack now, Pack one)
        {
            // Oldest entry first, or two would be overwritten before it reaches three.
            put(n.three, h, at(n.two, h));
            put(n.two, h, one);
            put(n.one, h, now);
            put(n.now, h, now);
        };
        shift(gate, g, ig1);
        shift(source, s, is1);
        shift(drain, d, id1);
        shift(output, o, io1);
        put(outputs[0], h, g);
        put(outputs[1], h, s);
        put(outputs[2], h, at(outputScale, h) * d);
        put(outputs[3], h, at(outputScale, h) * o);
    }
}

// ---- JFETODEStage

JFETODEStage::JFETODEStage(const JFETDescriptor&, const JFETStageComponents& c, double fs) noexcept
    : sampleRate(fs), vdd(c[0]), rg(c[1]), rl(c[2]), rs(c[3]), r4(c[4]), c1(c[7]), c2(c[9])
{
    reset();
}

// The numbering differs from the constructor's array: index 1 is rl, which came from c[2], and
// index 3 is rg, from c[1]. getComponent must keep the same mapping. Other indices change nothing.
void JFETODEStage::setComponent(int index, double value) noexcept
{
    switch (index)
    {
    case 0:
        vdd = value;
        break;
    case 1:
        rl = value;
        break;
    case 2:
        rs = value;
        break;
    case 3:
        rg = value;
        break;
    case 4:
        r4 = value;
        break;
    case 5:
        c2 = value;
        break;
    case 6:
        c1 = value;
        break;
    default:
        break;
    }
}

// An unknown index gives 0, the same as a component set to zero.
double JFETODEStage::getComponent(int index) const noexcept
{
    switch (index)
    {
    case 0:
        return vdd;
    case 1:
        return rl;
    case 2:
        return rs;
    case 3:
        return rg;
    case 4:
        return r4;
    case 5:
        return c2;
    case 6:
        return c1;
    default:
        return 0.0;
    }
}

// Without resetHistory the running history goes on undisturbed, and the new values wait for the
// next reset.
void JFETODEStage::setOperatingPoint(const std::array<double, 4>& values, bool resetHistory) noexcept
{
    operatingPoint = values;
    if (resetHistory)
        reset();
}

void JFETODEStage::reset() noexcept
{
    // Both history entries start at the operating point with zero companions, so nothing from
    // before the reset carries over in them.
    history = {operatingPoint, operatingPoint};
    companions = {};
}

} // namespace PyraneLib
