/*
 * Solves a common-cathode triode circuit by Newton's method and turns the solutions into an
 * input-to-output table and small-signal estimates. The base constructor finds the DC operating
 * point first, because the driven solves freeze the capacitors at that point's voltages. The two
 * unbypassed stages then walk outwards from it to find the useful input range, tabulate between
 * the bounds and prime the high-pass again for their selected output. The fully bypassed stage
 * computes estimates only.
 */
#include "circuits/TriodeTableStages.h"

#include "circuits/CramerSolve.h"

#include <algorithm>
#include <cmath>

namespace PyraneLib
{
namespace
{

double parallel(double a, double b) noexcept
{
    return a * b / (a + b);
}

bool allFinite(double a, double b, double c) noexcept
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

} // namespace

BaseTriodeStage::BaseTriodeStage(const TriodeDescriptor& d, const TriodeStageComponents& c, double fs,
                                 std::optional<double> feedbackResistor)
    : descriptor(d), vbb(c[0]), rs(c[1]), rp(c[2]), rk(c[3]), rlp(c[4]), rlk(c[5]), cx(c[6]), rfb(feedbackResistor),
      highPass(1.0, 44100.0)
{
    highPass.setSampleRate(fs);
    // Newton's starting guess drops half the supply across Rp and sends the same current through
    // Rk: 300 V, 100k and 1.5k give 150 V at the plate and 2.25 V at the cathode, with the grid at
    // 0 V.
    operatingPoint.vp = vbb / 2.0;
    operatingPoint.vk = (vbb - operatingPoint.vp) / rp * rk;
    solve(operatingPoint, 0.0, Circuit::dc);
    operatingPoint.plateLoadCurrent = (vbb - operatingPoint.vp) / rp;
    // At DC the cathode resistor carries plate plus grid current, so the difference is the tube's
    // own grid current. It replaces the solver's (x - Vg)/Rs, which with feedback also includes
    // the current through Rfb.
    operatingPoint.gridCurrent = operatingPoint.vk / rk - operatingPoint.plateLoadCurrent;
    resetState = operatingPoint;
    highPass.setCutoff(10.0);
    primeHighPass(operatingPoint.vp);
}

void BaseTriodeStage::setSampleRate(double fs) noexcept
{
    highPass.setSampleRate(fs);
}

void BaseTriodeStage::reset() noexcept
{
    highPass.restoreState();
    resetState = operatingPoint;
}

std::array<double, 3> BaseTriodeStage::dcResiduals(const TriodeOperatingPoint& p, double x) const noexcept
{
    const double ig = descriptor.gridModel.current(p.vg, p.vk, p.vp);
    const double ip = descriptor.plateModel.current(p.vg, p.vk, p.vp);
    const double feedback = rfb ? p.vg / (*rfb + rlp) : 0.0;
    return {(x - p.vg) / rs - ig - feedback, p.vk / rk - ip - ig, (vbb - p.vp) / rp - ip};
}

void BaseTriodeStage::solve(TriodeOperatingPoint& p, double x, Circuit circuit) const noexcept
{
    // Each node equation is linear in the node voltages apart from the tube's currents:
    //   Fg = cg + ggg Vg + ggk Vk + ggp Vp - Ig,  Fk = ck + gkk Vk - Ip - Ig,  Fp = cp + gpp Vp - Ip.
    const bool driven = circuit == Circuit::driven;
    // In the constructor's DC call this is the same object as p, which is harmless because the
    // frozen voltages are read only when driven. A driven solve needs a separate record, or its
    // result would overwrite the reference point.
    const TriodeOperatingPoint& a = operatingPoint;
    double cg = x / rs, ggg = -1.0 / rs, ggp = 0.0;
    double ck = 0.0, gkk = 1.0 / rk;
    double cp = vbb / rp, gpp = -1.0 / rp;
    if (driven)
    {
        // The output coupling capacitor holds Vp_A across it, so RLp pulls the plate towards Vp_A.
        cp += a.vp / rlp;
        gpp -= 1.0 / rlp;
    }
    if (!rfb)
    {
        if (driven)
        {
            ck -= a.vk / rlk;
            gkk += 1.0 / rlk;
        }
    }
    else if (driven)
    {
        // Rfb runs from the load side of the coupling capacitor, which sits at Vp - Vp_A.
        cg -= a.vp / *rfb;
        ggg -= 1.0 / *rfb;
        ggp = 1.0 / *rfb;
    }
    else
        ggg -= 1.0 / (*rfb + rlp); // at DC Rfb and RLp in series from the grid to ground

    const int iterationCap = rfb && driven ? 1000 : 100;
    double vg = p.vg, vk = p.vk, vp = p.vp;
    for (int n = 0; n < iterationCap; ++n)
    {
        double ig, igg, igk, igp, ip, ipg, ipk, ipp;
        descriptor.gridModel.evaluate(vg, vk, vp, ig, igg, igk, igp);
        descriptor.plateModel.evaluate(vg, vk, vp, ip, ipg, ipk, ipp);
        const std::array<double, 3> f{cg + ggg * vg + ggp * vp - ig, ck + gkk * vk - ip - ig, cp + gpp * vp - ip};
        const std::array<std::array<double, 3>, 3> j{
            {{ggg - igg, -igk, ggp - igp}, {-ipg - igg, gkk - ipk - igk, -ipp - igp}, {-ipg, -ipk, gpp - ipp}}};
        const std::array<double, 3> d = cramerSolve(j, f);
        vg -= d[0];
        vk -= d[1];
        vp -= d[2];
        if (!allFinite(vg, vk, vp))
            return; // a singular or overflowing step: keep the record as it came
        if (std::abs(d[0]) <= 1e-6 && std::abs(d[1]) <= 1e-6 && std::abs(d[2]) <= 1e-6)
            break;
    }
    p.vg = vg;
    p.vk = vk;
    p.vp = vp;
    // Rp's current less the part that flows on into RLp; once converged, this equals the tube's
    // plate current.
    p.plateLoadCurrent = (vbb - vp) / rp - (driven ? (vp - a.vp) / rlp : 0.0);
    p.gridCurrent = (x - vg) / rs;
}

double BaseTriodeStage::findSweepBound(TriodeOperatingPoint& p, double step, TriodeStageOutput output,
                                       bool limitPlateToSupply) const noexcept
{
    // Stops where the output repeats exactly (its change has fallen below a double's resolution),
    // which sets the swept range by the circuit; |x| <= Vbb guarantees an end in either direction.
    double x = 0.0, previous = 0.0;
    while (std::abs(x) <= vbb && (!limitPlateToSupply || p.vp <= vbb))
    {
        // Each solve starts from the previous step's solution, so Newton has little distance to
        // cover. A solve that fails leaves p untouched, so the output repeats and the walk ends
        // there as well.
        solve(p, x, Circuit::driven);
        const double out = outputOf(p, output);
        if (out == previous)
            break;
        previous = out;
        x += step;
    }
    return x;
}

// ---- fully bypassed

FullyBypassedCathodeTriodeStage::FullyBypassedCathodeTriodeStage(const TriodeDescriptor& d,
                                                                 const TriodeStageComponents& c, double fs)
    : BaseTriodeStage(d, c, fs, std::nullopt)
{
    const TriodeCapacitanceBlock& t = d.capacitances;
    gain = rp * mu() / (rp + t.rp);
    // The Miller effect: the plate moves against the grid by the gain, so the grid-to-plate
    // capacitance counts gain + 1 times. With mu 100, Rp 100k and a tube resistance of 62.5k the
    // gain is 61.5, and the factor 62.5.
    inputCapacitance = (t.cgp + cx) * (gain + 1.0) + t.cgk;
    outputImpedance = parallel(rp, t.rp);
    outputGain = (outputImpedance + rlp) / rlp;
}

// ---- unbypassed

UnbypassedCathodeTriodeStage::UnbypassedCathodeTriodeStage(const TriodeDescriptor& d, const TriodeStageComponents& c,
                                                           TriodeStageOutput selected, double fs)
    : BaseTriodeStage(d, c, fs, std::nullopt), output(selected), table(tabulate<ExtrapolatedCubicTable>(selected, true))
{
    const TriodeCapacitanceBlock& t = d.capacitances;
    const double m = mu();
    // Without a bypass the cathode resistor appears in the plate circuit multiplied by mu + 1:
    // 1.5k at mu 100 acts as 151.5k and lowers a gain of 61.5 to about 31.8.
    gain = rp * m / ((m + 1.0) * rk + rp + t.rp);
    inputCapacitance = (t.cgp + cx) * (gain + 1.0) + t.cgk;
    plateOutputImpedance = parallel((m + 1.0) * rk + t.rp, rp);
    cathodeOutputImpedance = parallel(rk, (rp + t.rp) / (m + 1.0));
    // The tabulated voltage already includes the load, so this factor undoes the divider load /
    // (impedance + load) and gives the unloaded output.
    outputGain = output == TriodeStageOutput::cathode ? (cathodeOutputImpedance + rlk) / rlk
                                                      : (plateOutputImpedance + rlp) / rlp;
    // The base primed the filter with the plate voltage; a cathode output rests at a different DC
    // level, which would otherwise appear as a step at the start.
    primeHighPass(outputOf(operatingPoint, output));
}

// ---- feedback

UnbypassedCathodeWithLoadToGridFeedbackTriodeStage::UnbypassedCathodeWithLoadToGridFeedbackTriodeStage(
    const TriodeDescriptor& d, const TriodeStageComponents& c, TriodeStageOutput selected, double fs)
    : BaseTriodeStage(d, c, fs, c[9]), output(selected), table(tabulate<ClampedCubicTable>(selected, false))
{
    const TriodeCapacitanceBlock& t = d.capacitances;
    const double m = mu();
    // Always engaged here, since this constructor hands component [9] to the base as Rfb.
    const double feedback = *rfb;
    gain = rp * m / ((m + 1.0) * rk + rp + t.rp);
    inputCapacitance = (t.cgp + cx) * (gain + 1.0) + t.cgk;
    // Three conductances in parallel: the tube with its degenerated cathode, the feedback path
    // through Rfb and Rs strengthened mu + 1 times by the tube, and Rp.
    plateOutputImpedance = 1.0 / (1.0 / ((m + 1.0) * rk + t.rp) + (m + 1.0) / (feedback + rs) + 1.0 / rp);
    cathodeOutputImpedance = parallel(rk, (parallel(feedback + rs, rp) + t.rp) / (m + 1.0));
    outputGain = output == TriodeStageOutput::cathode ? (cathodeOutputImpedance + rlk) / rlk
                                                      : (plateOutputImpedance + rlp) / rlp;
    primeHighPass(outputOf(operatingPoint, output));
}

} // namespace PyraneLib
