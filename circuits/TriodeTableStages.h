#pragma once

#include "circuits/StageSweep.h"

#include "circuits/CouplingHighPass.h"
#include "circuits/CubicInterpolator.h"
#include "circuits/TriodeDescriptor.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace PyraneLib
{

// The builder's circuit values of one common-cathode stage (ohms, volts, farads):
// [0] Vbb supply, [1] Rs source resistance to the grid, [2] Rp plate load, [3] Rk cathode resistor,
// [4] RLp load behind the plate's coupling capacitor, [5] RLk load behind a cathode capacitor (1e12
// for none), [6] Cx added to Cgp in the input-capacitance estimate, [7] Cc output coupling
// capacitance, [8] the builders' own, [9] Ck cathode bypass (bypassed stages) or Rfb feedback resistor
// from the coupled plate to the grid (feedback stage). The table stages read [0]..[6] and Rfb.
using TriodeStageComponents = std::array<double, 10>;

// A solver record: node voltages, the plate-load current and the grid current.
struct TriodeOperatingPoint
{
    double vg = 0.0, vk = 0.0, vp = 0.0;
    double plateLoadCurrent = 0.0;
    double gridCurrent = 0.0;
};

enum class TriodeStageOutput
{
    plate = 0,
    cathode = 1,
};

// A common-cathode triode stage solved once, at construction: its DC operating point, then its
// response with the capacitors frozen at their operating-point charge over a 0.1 V grid of inputs,
// kept as a cubic table. Per sample a stage only reads the table, removes the DC with a coupling
// high-pass and scales. It also gives the small-signal estimates the amplifier builders chain
// stages with. Owns its table, never its descriptor.
class BaseTriodeStage
{
public:
    virtual ~BaseTriodeStage() = default;

    // Retunes the coupling high-pass only; the tables do not depend on the rate.
    void setSampleRate(double fs) noexcept;
    virtual double getOutputImpedance() const noexcept = 0;
    double getInputCapacitance() const noexcept { return inputCapacitance; }
    const TriodeOperatingPoint& getResetState() const noexcept { return resetState; }
    const TriodeOperatingPoint& getOperatingPoint() const noexcept { return operatingPoint; }
    double getGain() const noexcept { return gain; }
    // Back to the primed operating point: a 0 V input then gives 0 output.
    void reset() noexcept;

    // Kirchhoff residuals (amperes) of the DC circuit at input x, for checking a solution.
    std::array<double, 3> dcResiduals(const TriodeOperatingPoint& p, double x) const noexcept;

protected:
    enum class Circuit
    {
        dc,     // capacitors open
        driven, // capacitors hold their operating-point voltages
    };

    BaseTriodeStage(const TriodeDescriptor& descriptor, const TriodeStageComponents& components, double fs,
                    std::optional<double> feedbackResistor);

    // Newton on (Vg, Vk, Vp) from the record's voltages; keeps the last iterate when the cap is
    // reached, and the starting record when an iterate is not finite.
    void solve(TriodeOperatingPoint& p, double x, Circuit circuit) const noexcept;
    // Walks the input from 0 in 0.1 V steps (negative or positive) until the chosen output stops
    // changing, and returns the input reached; the walk's last solution stays in p.
    double findSweepBound(TriodeOperatingPoint& p, double step, TriodeStageOutput output,
                          bool limitPlateToSupply) const noexcept;
    // Both walks from the operating point, then the sweep between their bounds into a table.
    template <typename Table> Table tabulate(TriodeStageOutput output, bool limitPlateToSupply) const
    {
        TriodeOperatingPoint lowerWalk = operatingPoint, upperWalk = operatingPoint;
        const double lower = findSweepBound(lowerWalk, -tableSweepStep, output, limitPlateToSupply);
        const double upper = findSweepBound(upperWalk, tableSweepStep, output, limitPlateToSupply);
        return sweepIntoTable<Table>(lower, upper, tableSweepStep,
                                     [&](double v)
                                     {
                                         solve(lowerWalk, v, Circuit::driven);
                                         return outputOf(lowerWalk, output);
                                     });
    }
    double mu() const noexcept { return descriptor.plateModel.getParameters()[0]; }
    static double outputOf(const TriodeOperatingPoint& p, TriodeStageOutput output) noexcept
    {
        return output == TriodeStageOutput::cathode ? p.vk : p.vp;
    }
    void primeHighPass(double outputVoltage) noexcept { highPass.setState(outputVoltage, 0.0, true); }
    // A table stage's processSample over a block, in == out allowed, with the high-pass state in
    // locals throughout: curve is the stage's table (or a view of it).
    template <typename Curve> void processTableBlock(const Curve& curve, const double* in, double* out, int n) noexcept
    {
        const double a = highPass.a, gain = outputGain;
        double x1 = highPass.x1, y1 = highPass.y1;
        for (int i = 0; i < n; ++i)
            out[i] = CouplingHighPass::step(curve.evaluate(in[i]), a, x1, y1) * gain;
        highPass.x1 = x1;
        highPass.y1 = y1;
    }

    const TriodeDescriptor& descriptor;
    double vbb, rs, rp, rk, rlp, rlk, cx;
    std::optional<double> rfb;
    double inputCapacitance = 0.0;
    double gain = 0.0;
    double outputGain = 1.0;
    TriodeOperatingPoint operatingPoint; // at 0 V input
    TriodeOperatingPoint resetState;
    CouplingHighPass highPass;
};

// A stage whose cathode is fully bypassed; the builders use it only for its estimates (its output
// resistance becomes the next stage's source resistance), so it tabulates nothing.
class FullyBypassedCathodeTriodeStage final : public BaseTriodeStage
{
public:
    FullyBypassedCathodeTriodeStage(const TriodeDescriptor& descriptor, const TriodeStageComponents& components,
                                    double fs);
    double getOutputImpedance() const noexcept override { return outputImpedance; }

private:
    double outputImpedance;
};

// An unbypassed (degenerated) stage with its plate or cathode as output; beyond its table the
// response continues on the line through the last two points.
class UnbypassedCathodeTriodeStage final : public BaseTriodeStage
{
public:
    UnbypassedCathodeTriodeStage(const TriodeDescriptor& descriptor, const TriodeStageComponents& components,
                                 TriodeStageOutput output, double fs);

    double getOutputImpedance() const noexcept override
    {
        return output == TriodeStageOutput::cathode ? cathodeOutputImpedance : plateOutputImpedance;
    }
    double processSample(double x) noexcept { return highPass.processSample(table.evaluate(x)) * outputGain; }
    // processSample over a block, in == out allowed.
    void processBlock(const double* in, double* out, int n) noexcept { processTableBlock(table.view(), in, out, n); }

private:
    TriodeStageOutput output;
    double plateOutputImpedance, cathodeOutputImpedance;
    ExtrapolatedCubicTable table;
};

// An unbypassed stage with a feedback resistor Rfb (component [9]) from the plate side of its
// output coupling capacitor back to the grid; beyond its table the response holds the end values.
class UnbypassedCathodeWithLoadToGridFeedbackTriodeStage final : public BaseTriodeStage
{
public:
    UnbypassedCathodeWithLoadToGridFeedbackTriodeStage(const TriodeDescriptor& descriptor,
                                                       const TriodeStageComponents& components,
                                                       TriodeStageOutput output, double fs);

    double getOutputImpedance() const noexcept override
    {
        return output == TriodeStageOutput::cathode ? cathodeOutputImpedance : plateOutputImpedance;
    }
    double processSample(double x) noexcept { return highPass.processSample(table.evaluate(x)) * outputGain; }
    // processSample over a block, in == out allowed.
    void processBlock(const double* in, double* out, int n) noexcept { processTableBlock(table, in, out, n); }

private:
    TriodeStageOutput output;
    double plateOutputImpedance, cathodeOutputImpedance;
    ClampedCubicTable table;
};

} // namespace PyraneLib
