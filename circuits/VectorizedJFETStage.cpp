#include "circuits/VectorizedJFETStage.h"

#include <cmath>
#include <cstddef>

namespace PyraneLib
{

using Stage = VectorizedHDFullyBypassedSourceJFETStage<double, 2>;

Stage::VectorizedHDFullyBypassedSourceJFETStage(const VectorizedJFETDescriptor& d, float fs) noexcept
    : sampleRate(fs), descriptor(d)
{
    reset();
}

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

void Stage::reset() noexcept
{
    gate = {operatingGate, operatingGate, operatingGate};
    source = {operatingSource, operatingSource, operatingSource};
    drain = {operatingDrain, operatingDrain, operatingDrain};
    output = {operatingOutput, operatingOutput, operatingOutput};
    jgd = jc1 = jc2 = input = Vector{};
    outputs = {};
}

double Stage::laneOutput(int lane) const noexcept
{
    const int index = outputIndex[static_cast<std::size_t>(lane)];
    return outputs[static_cast<std::size_t>(index >= 0 && index < 4 ? index : 3)][lane];
}

void Stage::processSample(double x) noexcept
{
    input[0] = x;
    const double k = 2.0 * static_cast<double>(sampleRate);
    Vector kgd, kc1, kc2;
    for (int i = 0; i < laneCount; ++i)
    {
        kgd[i] = k * cgd[i];
        kc1[i] = k * c1[i];
        kc2[i] = k * c2[i];
        for (NodeHistory* h : {&gate, &source, &drain, &output})
            h->now[i] = 2.0 * h->one[i] - h->two[i];
    }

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
            for (NodeHistory* h : {&gate, &source, &drain, &output})
                h->now = h->one;
        }
        Vector ig, igg, igs, igd{}, id, idg, ids, idd;
        descriptor.gateModel.evaluate(gate.now, source.now, drain.now, ig, igg, igs, igd);
        descriptor.drainModel.evaluate(gate.now, source.now, drain.now, id, idg, ids, idd);
        bool converged = true, anyFinitePending = false;
        for (int i = 0; i < laneCount; ++i)
        {
            const double vg = gate.now[i], vs = source.now[i], vd = drain.now[i], vo = output.now[i];
            const double iGd = kgd[i] * ((vg - vd) - (gate.one[i] - drain.one[i])) - jgd[i];
            const double iC1 = kc1[i] * ((vd - vo) - (drain.one[i] - output.one[i])) - jc1[i];
            const double iC2 = kc2[i] * (vs - source.one[i]) - jc2[i];
            const double fg = g1[i] * (input[i] - vg) - ig[i] - iGd;
            const double fs = iC2 + g3[i] * vs - id[i] - ig[i];
            const double fd = g2[i] * (vdd[i] - vd) - id[i] - iC1 + iGd;
            const double fo = iC1 - g4[i] * vo;
            // The output node hangs on the drain only: eliminate it, then Cramer's rule on (Vg, Vs, Vd).
            const double aoo = -kc1[i] - g4[i];
            const double agg = -g1[i] - igg[i] - kgd[i], ags = -igs[i], agd = kgd[i] - igd[i];
            const double asg = -idg[i] - igg[i], ass = kc2[i] + g3[i] - ids[i] - igs[i], asd = -idd[i] - igd[i];
            const double adg = kgd[i] - idg[i], ads = -ids[i];
            const double add = -g2[i] - idd[i] - kc1[i] - kgd[i] - kc1[i] * kc1[i] / aoo;
            const double bd = fd - kc1[i] * fo / aoo;
            const double m1 = ass * add - asd * ads, m2 = asg * add - asd * adg, m3 = asg * ads - ass * adg;
            const double inverse = 1.0 / (agg * m1 - ags * m2 + agd * m3);
            const double dG = (fg * m1 - ags * (fs * add - asd * bd) + agd * (fs * ads - ass * bd)) * inverse;
            const double dS = (agg * (fs * add - asd * bd) - fg * m2 + agd * (asg * bd - fs * adg)) * inverse;
            const double dD = (agg * (ass * bd - fs * ads) - ags * (asg * bd - fs * adg) + fg * m3) * inverse;
            const double dO = (fo - kc1[i] * dD) / aoo;
            // The drain law cuts off, with zero slope, at Vds <= 0: a hard-driven stage whose drain
            // rests just above its source would otherwise circle between cut-off and conduction and
            // spend the whole budget on a point of the circle. A step that carries a conducting drain
            // below the source lands halfway to it instead; steps that cross nothing are taken whole.
            const double vds = vd - vs, nextVds = vds - damping * (dD - dS);
            const double step = vds > 0.0 && nextVds <= 0.0 ? 0.5 * damping * vds / (vds - nextVds) : damping;
            gate.now[i] = vg - step * dG;
            source.now[i] = vs - step * dS;
            drain.now[i] = vd - step * dD;
            output.now[i] = vo - step * dO;
            const double limit = 1e-4 / damping; // the damped change is what must be small
            const bool laneConverged = step == damping && std::abs(dG) <= limit && std::abs(dS) <= limit
                                       && std::abs(dD) <= limit && std::abs(dO) <= limit;
            const bool laneFinite = std::isfinite(gate.now[i]) && std::isfinite(source.now[i])
                                    && std::isfinite(drain.now[i]) && std::isfinite(output.now[i]);
            converged = converged && laneConverged;
            anyFinitePending = anyFinitePending || (laneFinite && !laneConverged);
        }
        ++count;
        ++lastIterations;
        // A non-finite lane cannot converge: once only such lanes are left, more iterations are waste.
        if (converged || !anyFinitePending || count >= 100)
            break;
    }

    for (int i = 0; i < laneCount; ++i)
    {
        if (!(std::isfinite(gate.now[i]) && std::isfinite(source.now[i]) && std::isfinite(drain.now[i])
              && std::isfinite(output.now[i])))
            for (NodeHistory* h : {&gate, &source, &drain, &output})
                h->now[i] = h->one[i]; // keep the previous sample's solution
        jgd[i] = kgd[i] * ((gate.now[i] - drain.now[i]) - (gate.one[i] - drain.one[i])) - jgd[i];
        jc1[i] = kc1[i] * ((drain.now[i] - output.now[i]) - (drain.one[i] - output.one[i])) - jc1[i];
        jc2[i] = kc2[i] * (source.now[i] - source.one[i]) - jc2[i];
        for (NodeHistory* h : {&gate, &source, &drain, &output})
        {
            h->two[i] = h->one[i];
            h->one[i] = h->now[i];
        }
        outputs[0][i] = gate.now[i];
        outputs[1][i] = source.now[i];
        outputs[2][i] = outputScale[i] * drain.now[i];
        outputs[3][i] = outputScale[i] * output.now[i];
    }
}

// ---- JFETODEStage

JFETODEStage::JFETODEStage(const JFETDescriptor&, const JFETStageComponents& c, double fs) noexcept
    : sampleRate(fs), vdd(c[0]), rg(c[1]), rl(c[2]), rs(c[3]), r4(c[4]), c1(c[7]), c2(c[9])
{
    reset();
}

void JFETODEStage::setComponent(int index, double value) noexcept
{
    switch (index)
    {
    case 0: vdd = value; break;
    case 1: rl = value; break;
    case 2: rs = value; break;
    case 3: rg = value; break;
    case 4: r4 = value; break;
    case 5: c2 = value; break;
    case 6: c1 = value; break;
    default: break;
    }
}

double JFETODEStage::getComponent(int index) const noexcept
{
    switch (index)
    {
    case 0: return vdd;
    case 1: return rl;
    case 2: return rs;
    case 3: return rg;
    case 4: return r4;
    case 5: return c2;
    case 6: return c1;
    default: return 0.0;
    }
}

void JFETODEStage::setOperatingPoint(const std::array<double, 4>& values, bool resetHistory) noexcept
{
    operatingPoint = values;
    if (resetHistory)
        reset();
}

void JFETODEStage::reset() noexcept
{
    history = {operatingPoint, operatingPoint};
    companions = {};
}

} // namespace PyraneLib
