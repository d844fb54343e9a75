#pragma once

#include "circuits/CouplingHighPass.h"
#include "circuits/CubicInterpolator.h"
#include "circuits/JFETDescriptor.h"

#include <array>

namespace PyraneLib
{

// The builder's values of one common-source JFET stage (volts, ohms, farads): [0] Vdd, [1] Rg
// series resistor to the gate, [2] RL drain load, [3] Rs source resistor, [4] R4 drain AC load behind
// a coupling capacitor, [5] R5 source AC branch behind a bypass capacitor, [6] C6 extra gate-drain
// capacitance, [7] coupling and [9] source bypass capacitances (read by the per-sample stage), [8]
// the builders' own.
using JFETStageComponents = std::array<double, 10>;

// A solver record: node voltages, the drain-load current and the current through Rg.
struct JFETNodeState
{
    double vg = 0.0, vs = 0.0, vd = 0.0;
    double loadCurrent = 0.0;
    double gateCurrent = 0.0;
};

enum class JFETStageOutput
{
    drain = 0,
    source = 1,
};

// A common-source JFET stage solved once, at construction; it gives the small-signal figures the
// pedal builder chains stages with (output impedance, input capacitance, loading factor). Owns its
// tables, never its descriptor.
class JFETStageBase
{
public:
    virtual ~JFETStageBase() = default;

    void setSampleRate(double fs) noexcept { highPass.setSampleRate(fs); }
    virtual double getOutputImpedance() const noexcept = 0;
    double getInputCapacitance() const noexcept { return inputCapacitance; }
    double getGain() const noexcept { return gain; }
    double getLoadingFactor() const noexcept { return loadingFactor; }
    const JFETNodeState& getState() const noexcept { return state; }
    const JFETNodeState& getOperatingPoint() const noexcept { return operatingPoint; }
    void reset() noexcept;

    // Kirchhoff residuals (amperes) of the DC circuit at input x: gate, drain, source nodes.
    std::array<double, 3> dcResiduals(const JFETNodeState& p, double x) const noexcept;

protected:
    enum class Circuit
    {
        dc,     // coupling and bypass capacitors open
        driven, // they hold their operating-point voltages
    };
    JFETStageBase(const JFETDescriptor& descriptor, const JFETStageComponents& components, double fs);

    // Newton on (Vg, Vs, Vd); keeps the last iterate at the cap (1000 at DC, 100 driven) and the
    // starting record when an iterate is not finite.
    void solve(JFETNodeState& p, double x, Circuit circuit) const noexcept { solveWith(p, x, circuit, vdd, r4, r5); }
    void solveWith(JFETNodeState& p, double x, Circuit circuit, double supply, double drainLoad,
                   double sourceLoad) const noexcept;
    // The drain voltage after a tiny input step, solved with a hundredfold supply from the operating
    // point, with the given drain and source AC loads: the estimates compare loaded and open results.
    JFETNodeState probe(double drainLoad, double sourceLoad) const noexcept;
    // Output impedance from the loaded and open responses: the divider with the load R gives
    // loaded/open = R/(Z + R).
    static double impedanceFrom(double loaded, double open, double resistance) noexcept;

    const JFETDescriptor& descriptor;
    double vdd, rg, rl, rs, r4, r5, c6;
    double inputCapacitance = 0.0;
    double gain = 1.0;
    double loadingFactor = 1.0;
    JFETNodeState operatingPoint; // at 0 V input
    JFETNodeState state;
    CouplingHighPass highPass;
};

// A stage with its source fully bypassed; the pedal reads only its output impedance, which becomes
// the source resistance of the next stage, so it tabulates nothing.
class JFETStageFullyBypassedSource final : public JFETStageBase
{
public:
    JFETStageFullyBypassedSource(const JFETDescriptor& descriptor, const JFETStageComponents& components, double fs);
    double getOutputImpedance() const noexcept override { return outputImpedance; }

private:
    double outputImpedance;
};

// A stage with a source resistor in the signal path and the drain or source as output; per sample a
// table read, the coupling high-pass and the loading factor. Outside its table the response continues
// on the line through the last two points.
class JFETStageUnbypassedSource final : public JFETStageBase
{
public:
    JFETStageUnbypassedSource(const JFETDescriptor& descriptor, const JFETStageComponents& components,
                              JFETStageOutput output, double fs);

    double getOutputImpedance() const noexcept override
    {
        return output == JFETStageOutput::source ? sourceImpedance : drainImpedance;
    }
    double processSample(double x) noexcept { return loadingFactor * highPass.processSample(table.evaluate(x)); }

private:
    double outputOf(const JFETNodeState& p) const noexcept { return output == JFETStageOutput::source ? p.vs : p.vd; }
    double findSweepBound(JFETNodeState& p, double step) const noexcept;
    ExtrapolatedCubicTable tabulate() const;

    JFETStageOutput output;
    double drainImpedance = 0.0, sourceImpedance = 0.0;
    ExtrapolatedCubicTable table;
};

} // namespace PyraneLib
