#include "circuits/JFETTableStages.h"

#include "circuits/CramerSolve.h"
#include "circuits/StageSweep.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace PyraneLib
{
namespace
{

} // namespace

JFETStageBase::JFETStageBase(const JFETDescriptor& d, const JFETStageComponents& c, double fs)
    : descriptor(d), vdd(c[0]), rg(c[1]), rl(c[2]), rs(c[3]), r4(c[4]), r5(c[5]), c6(c[6]), highPass(1.0, 44100.0)
{
    highPass.setSampleRate(fs);
    operatingPoint.vd = vdd / 2.0;
    operatingPoint.vs = vdd / 2.0 * rs / rl;
    solve(operatingPoint, 0.0, Circuit::dc);
    operatingPoint.loadCurrent = (vdd - operatingPoint.vd) / rl;
    operatingPoint.gateCurrent = operatingPoint.vs / rs - operatingPoint.loadCurrent;
    state = operatingPoint;
    highPass.setCutoff(10.0);
    highPass.setState(operatingPoint.vd, 0.0, true);
}

void JFETStageBase::reset() noexcept
{
    highPass.restoreState();
    state = operatingPoint;
}

std::array<double, 3> JFETStageBase::dcResiduals(const JFETNodeState& p, double x) const noexcept
{
    const double id = descriptor.drainModel.current(p.vg, p.vs, p.vd);
    double ig, dg, ds, dd;
    descriptor.gateModel.evaluate(p.vg, p.vs, p.vd, ig, dg, ds, dd);
    return {(x - p.vg) / rg - ig, (vdd - p.vd) / rl - id, p.vs / rs - id - ig};
}

void JFETStageBase::solveWith(JFETNodeState& p, double x, Circuit circuit, double supply, double drainLoad,
                              double sourceLoad) const noexcept
{
    const bool driven = circuit == Circuit::driven;
    const JFETNodeState& a = operatingPoint;
    // Drain and source conductances to their DC levels, with the AC branches when driven.
    const double gd = 1.0 / rl + (driven ? 1.0 / drainLoad : 0.0);
    const double cd = supply / rl + (driven ? a.vd / drainLoad : 0.0);
    const double gs = 1.0 / rs + (driven ? 1.0 / sourceLoad : 0.0);
    const double cs = driven ? a.vs / sourceLoad : 0.0;
    const int iterationCap = driven ? 100 : 1000;
    double vg = p.vg, vs = p.vs, vd = p.vd;
    for (int n = 0; n < iterationCap; ++n)
    {
        double id, idg, ids, idd, ig, igg, igs, igd;
        descriptor.drainModel.evaluate(vg, vs, vd, id, idg, ids, idd);
        descriptor.gateModel.evaluate(vg, vs, vd, ig, igg, igs, igd);
        // Rows gate, drain, source; columns Vg, Vs, Vd.
        const std::array<double, 3> f{(x - vg) / rg - ig, cd - gd * vd - id, gs * vs - cs - id - ig};
        const std::array<std::array<double, 3>, 3> j{
            {{-1.0 / rg - igg, -igs, -igd}, {-idg, -ids, -gd - idd}, {-idg - igg, gs - ids - igs, -idd - igd}}};
        const std::array<double, 3> step = cramerSolve(j, f);
        // The drain laws cut off, with zero slope, at Vds <= 0: a full step that carries a conducting
        // drain below the source leaves Newton circling between cut-off and conduction. Such a step
        // is shortened to land halfway to the source; steps that cross nothing are taken whole, so
        // the solution is the same.
        const double vds = vd - vs, nextVds = vds - (step[2] - step[1]);
        const double length = vds > 0.0 && nextVds <= 0.0 ? 0.5 * vds / (vds - nextVds) : 1.0;
        vg -= length * step[0];
        vs -= length * step[1];
        vd -= length * step[2];
        if (!(std::isfinite(vg) && std::isfinite(vs) && std::isfinite(vd)))
            return; // a singular or overflowing step: keep the record as it came
        if (length == 1.0 && std::abs(step[0]) <= 1e-6 && std::abs(step[1]) <= 1e-6 && std::abs(step[2]) <= 1e-6)
            break;
    }
    p.vg = vg;
    p.vs = vs;
    p.vd = vd;
    p.loadCurrent = (supply - vd) / rl - (driven ? (vd - a.vd) / drainLoad : 0.0);
    p.gateCurrent = (x - vg) / rg;
}

JFETNodeState JFETStageBase::probe(double drainLoad, double sourceLoad) const noexcept
{
    JFETNodeState p = operatingPoint;
    solveWith(p, -1e-4, Circuit::driven, 100.0 * vdd, drainLoad, sourceLoad);
    return p;
}

double JFETStageBase::impedanceFrom(double loaded, double open, double resistance) noexcept
{
    const double e = 1.0 - loaded / open;
    return -e * resistance / (e - 1.0);
}

// ---- fully bypassed

JFETStageFullyBypassedSource::JFETStageFullyBypassedSource(const JFETDescriptor& d, const JFETStageComponents& c,
                                                           double fs)
    : JFETStageBase(d, c, fs)
{
    gain = 1.0;
    inputCapacitance = 1e-18;
    const double vdA = operatingPoint.vd;
    const double loaded = probe(r4, r5).vd - vdA;
    const double open = probe(1e15, r5).vd - vdA;
    outputImpedance = impedanceFrom(loaded, open, r4);
    loadingFactor = (outputImpedance + r4) / r4;
}

// ---- unbypassed

JFETStageUnbypassedSource::JFETStageUnbypassedSource(const JFETDescriptor& d, const JFETStageComponents& c,
                                                     JFETStageOutput selected, double fs)
    : JFETStageBase(d, c, fs), output(selected), table(tabulate())
{
    gain = 1.0;
    inputCapacitance = (d.capacitances.cgd + c6) * (gain + 1.0) + d.capacitances.cgs;
    const JFETNodeState asBuilt = probe(r4, r5);
    const JFETNodeState drainOpen = probe(1e15, r5);
    const JFETNodeState sourceOpen = probe(r4, 9e15);
    drainImpedance = impedanceFrom(asBuilt.vd - operatingPoint.vd, drainOpen.vd - operatingPoint.vd, r4);
    sourceImpedance = impedanceFrom(asBuilt.vs - operatingPoint.vs, sourceOpen.vs - operatingPoint.vs, r5);
    loadingFactor = output == JFETStageOutput::source ? (sourceImpedance + r5) / r5 : (drainImpedance + r4) / r4;
    highPass.setState(outputOf(operatingPoint), 0.0, true);
}

double JFETStageUnbypassedSource::findSweepBound(JFETNodeState& p, double step) const noexcept
{
    // Walks until the output stops changing. The bound is a whole volt, rounded outwards from the
    // first point of the flat part: rounding towards zero could drop the knee into cut-off from the
    // table, and the line through its first two points would then run on without limit.
    double x = 0.0, previous = 0.0;
    while (-2.0 * vdd <= x && x <= 2.0 * vdd)
    {
        solve(p, x, Circuit::driven);
        const double out = outputOf(p);
        if (out == previous)
            break;
        previous = out;
        x += step;
    }
    const double bound = step < 0.0 ? std::floor(x - step) : std::ceil(x - step);
    solve(p, bound, Circuit::driven);
    return bound;
}

ExtrapolatedCubicTable JFETStageUnbypassedSource::tabulate() const
{
    JFETNodeState lowerWalk = operatingPoint, upperWalk = operatingPoint;
    const double lower = findSweepBound(lowerWalk, -tableSweepStep);
    const double upper = findSweepBound(upperWalk, tableSweepStep);
    return sweepIntoTable<ExtrapolatedCubicTable>(lower, upper, tableSweepStep,
                                                  [&](double v)
                                                  {
                                                      solve(lowerWalk, v, Circuit::driven);
                                                      return outputOf(lowerWalk);
                                                  });
}

} // namespace PyraneLib
