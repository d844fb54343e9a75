/*
 * Solves a triode stage loaded at both plate and cathode by Newton's method and turns it into a
 * lookup table. The constructor finds the rest state at 0 V input, walks the input down and up to
 * see how far the table must reach, then tabulates the selected node's voltage in between. The
 * driven solves all refer to operatingPoint, which fixes the charge on the coupling capacitors.
 * Gain and impedances come from small-signal formulas instead of the table.
 */
#include "circuits/CathodyneStage.h"

#include "circuits/CramerSolve.h"
#include "circuits/StageSweep.h"

#include <algorithm>
#include <cmath>

namespace PyraneLib
{
namespace
{

// Two resistances side by side: 100k and 25k give 20k.
double parallel(double a, double b) noexcept
{
    return a * b / (a + b);
}

} // namespace

// Initialisers run in declaration order: operatingPoint reads the component values, and table
// reads operatingPoint and output, so reordering those members in the class would use them unset.
CathodyneStage::CathodyneStage(const TriodeDescriptor& d, const CathodyneStageComponents& c, CathodyneOutput selected,
                               double fs)
    : descriptor(d), vbb(c[0]), rs(c[1]), rg(c[2]), rp(c[3]), rb(c[4]), rlk(c[5]), rlc(c[6]), rlx(c[7]), rlp(c[8]),
      cx(c[9]), output(selected), operatingPoint(findOperatingPoint()), highPass(1.0, 44100.0), table(tabulate())
{
    highPass.setSampleRate(fs);
    highPass.setCutoff(10.0);
    // The table returns the node's full voltage, so without this priming the first samples would
    // carry the DC level as a jump.
    highPass.setState(outputOf(operatingPoint), 0.0, true);

    const TriodeCapacitanceBlock& t = d.capacitances;
    const double mu = d.plateModel.getParameters()[0];
    const double cathodeLoad = rb + rlk;
    gain = rp * mu / (cathodeLoad * (mu + 1.0) + rp + t.rp);
    // Miller effect: the grid-plate capacitance counts gain + 1 times, as the plate moves against
    // the grid.
    inputCapacitance = (t.cgp + cx) * (gain + 1.0) + t.cgk;
    plateOutputImpedance = parallel(cathodeLoad * (mu + 1.0) + t.rp, rp);
    const double seenFromCathode = (rp + t.rp) / (mu + 1.0);
    cathodeOutputImpedance = parallel(seenFromCathode, cathodeLoad);
    junctionOutputImpedance = parallel(seenFromCathode + rb, rlk);
    // The table is solved with the load attached; this factor undoes the divider that load forms
    // with the node's impedance. A 1M load on a 50k node gives 1.05.
    switch (output)
    {
    case CathodyneOutput::plate:
        outputGain = (rlp + plateOutputImpedance) / rlp;
        break;
    case CathodyneOutput::cathode:
        outputGain = (rlc + cathodeOutputImpedance) / rlc;
        break;
    case CathodyneOutput::junction:
        outputGain = (rlx + junctionOutputImpedance) / rlx;
        break;
    }
}

CathodyneOperatingPoint CathodyneStage::findOperatingPoint() const noexcept
{
    // Only a starting guess, with vg left at 0.
    CathodyneOperatingPoint p;
    p.vp = vbb / 2.0;
    p.vk = (vbb - p.vp) / rp * rb;
    p.vx = (vbb - p.vp) / rp * rlk;
    solve(p, 0.0, Circuit::dc);
    p.plateLoadCurrent = (vbb - p.vp) / rp;
    p.gridCurrent = p.vk / rb - p.plateLoadCurrent;
    return p;
}

double CathodyneStage::getOutputImpedance() const noexcept
{
    switch (output)
    {
    case CathodyneOutput::plate:
        return plateOutputImpedance;
    case CathodyneOutput::cathode:
        return cathodeOutputImpedance;
    case CathodyneOutput::junction:
        return junctionOutputImpedance;
    }
    return plateOutputImpedance;
}

double CathodyneStage::outputOf(const CathodyneOperatingPoint& p) const noexcept
{
    switch (output)
    {
    case CathodyneOutput::plate:
        return p.vp;
    case CathodyneOutput::cathode:
        return p.vk;
    case CathodyneOutput::junction:
        return p.vx;
    }
    return p.vp;
}

// The same equations as solve without the capacitor loads, so all four are near zero at a
// converged DC point.
std::array<double, 4> CathodyneStage::dcResiduals(const CathodyneOperatingPoint& p, double x) const noexcept
{
    const double ig = descriptor.gridModel.current(p.vg, p.vk, p.vp);
    const double ip = descriptor.plateModel.current(p.vg, p.vk, p.vp);
    return {(x - p.vg) / rs - ig - (p.vg - p.vx) / rg, (p.vg - p.vx) / rg + (p.vk - p.vx) / rb - p.vx / rlk,
            (p.vk - p.vx) / rb - ip - ig, (vbb - p.vp) / rp - ip};
}

void CathodyneStage::solve(CathodyneOperatingPoint& p, double x, Circuit circuit) const noexcept
{
    // Rows grid, junction, cathode, plate; columns Vg, Vk, Vx, Vp. Each residual is c + G V minus the
    // tube's currents: Ig leaves the grid node and enters the cathode node, Ip leaves the plate node
    // and enters the cathode node.
    const bool driven = circuit == Circuit::driven;
    // Not yet set while findOperatingPoint runs, so it may be read only when driven.
    const CathodyneOperatingPoint& a = operatingPoint;
    std::array<std::array<double, 4>, 4> g{{{-1.0 / rs - 1.0 / rg, 0.0, 1.0 / rg, 0.0},
                                            {1.0 / rg, 1.0 / rb, -1.0 / rg - 1.0 / rb - 1.0 / rlk, 0.0},
                                            {0.0, 1.0 / rb, -1.0 / rb, 0.0},
                                            {0.0, 0.0, 0.0, -1.0 / rp}}};
    std::array<double, 4> c{x / rs, 0.0, 0.0, vbb / rp};
    if (driven)
    {
        // Each load draws current in proportion to its node's departure from rest, hence none at x
        // = 0. The cathode row has opposite signs because it counts current leaving the node.
        g[1][2] -= 1.0 / rlx;
        c[1] += a.vx / rlx;
        g[2][1] += 1.0 / rlc;
        c[2] -= a.vk / rlc;
        g[3][3] -= 1.0 / rlp;
        c[3] += a.vp / rlp;
    }
    double vg = p.vg, vk = p.vk, vx = p.vx, vp = p.vp;
    for (int n = 0; n < 100; ++n)
    {
        double ig, igg, igk, igp, ip, ipg, ipk, ipp;
        descriptor.gridModel.evaluate(vg, vk, vp, ig, igg, igk, igp);
        descriptor.plateModel.evaluate(vg, vk, vp, ip, ipg, ipk, ipp);
        const std::array<double, 4> v{vg, vk, vx, vp};
        std::array<double, 4> f{};
        for (std::size_t r = 0; r < 4; ++r)
            f[r] = c[r] + g[r][0] * v[0] + g[r][1] * v[1] + g[r][2] * v[2] + g[r][3] * v[3];
        f[0] -= ig;
        f[2] -= ip + ig;
        f[3] -= ip;
        // The tube adds partials only to the rows it touches; the junction row and the Vx column
        // stay linear.
        std::array<std::array<double, 4>, 4> j = g;
        j[0][0] -= igg;
        j[0][1] -= igk;
        j[0][3] -= igp;
        j[2][0] -= ipg + igg;
        j[2][1] -= ipk + igk;
        j[2][3] -= ipp + igp;
        j[3][0] -= ipg;
        j[3][1] -= ipk;
        j[3][3] -= ipp;
        const std::array<double, 4> d = cramerSolve(j, f);
        vg -= d[0];
        vk -= d[1];
        vx -= d[2];
        vp -= d[3];
        if (!(std::isfinite(vg) && std::isfinite(vk) && std::isfinite(vx) && std::isfinite(vp)))
            return; // a singular or overflowing step: keep the record as it came
        // Tested after the update, so the last step, at most 1 microvolt per node, is kept.
        if (std::abs(d[0]) <= 1e-6 && std::abs(d[1]) <= 1e-6 && std::abs(d[2]) <= 1e-6 && std::abs(d[3]) <= 1e-6)
            break;
    }
    p.vg = vg;
    p.vk = vk;
    p.vx = vx;
    p.vp = vp;
    // At a solution this equals the plate current; the next line takes it from the cathode
    // current, which leaves the grid current.
    p.plateLoadCurrent = (vbb - vp) / rp - (driven ? (vp - a.vp) / rlp : 0.0);
    p.gridCurrent = (vk - vx) / rb + (driven ? (vk - a.vk) / rlc : 0.0) - p.plateLoadCurrent;
}

double CathodyneStage::findSweepBound(CathodyneOperatingPoint& p, double step) const noexcept
{
    // Watches the junction voltage whatever the output: the walk ends where it stops changing.
    double x = 0.0, previous = 0.0;
    // Each solve starts from the previous solution in p, which keeps Newton close to its answer.
    while (-vbb <= x && x <= vbb && p.vp <= vbb)
    {
        solve(p, x, Circuit::driven);
        // The comparison is exact. An early return from solve leaves vx untouched and so ends the
        // walk too.
        if (p.vx == previous)
            break;
        previous = p.vx;
        x += step;
    }
    return x;
}

ExtrapolatedCubicTable CathodyneStage::tabulate() const
{
    CathodyneOperatingPoint lowerWalk = operatingPoint, upperWalk = operatingPoint;
    const double lower = findSweepBound(lowerWalk, -tableSweepStep);
    const double upper = findSweepBound(upperWalk, tableSweepStep);
    // lowerWalk was left near the lower bound by its walk, so the sweep starts from there;
    // upperWalk serves only to find the upper bound.
    return sweepIntoTable<ExtrapolatedCubicTable>(lower, upper, tableSweepStep,
                                                  [&](double v)
                                                  {
                                                      solve(lowerWalk, v, Circuit::driven);
                                                      return outputOf(lowerWalk);
                                                  });
}

} // namespace PyraneLib
