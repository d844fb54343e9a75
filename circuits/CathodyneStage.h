#pragma once

#include "circuits/CouplingHighPass.h"
#include "circuits/CubicInterpolator.h"
#include "circuits/TriodeDescriptor.h"

#include <array>
#include <vector>

namespace PyraneLib
{

// The builder's values of a cathodyne (split-load phase splitter), volts, ohms, farads:
// [0] Vbb, [1] Rs source to grid, [2] Rg grid resistor to the junction, [3] Rp plate load,
// [4] Rb cathode bias resistor to the junction, [5] RLk junction to ground, [6] RLc load at the
// cathode through a capacitor, [7] RLx load at the junction through a capacitor, [8] RLp load at the
// plate through the coupling capacitor, [9] Cx added to Cgp in the input-capacitance estimate,
// [10]..[12] the builders' own.
using CathodyneStageComponents = std::array<double, 13>;

// A solver record: grid, cathode, junction and plate voltages and the two branch currents.
struct CathodyneOperatingPoint
{
    double vg = 0.0, vk = 0.0, vx = 0.0, vp = 0.0;
    double plateLoadCurrent = 0.0;
    double gridCurrent = 0.0;
};

enum class CathodyneOutput
{
    plate = 0,
    cathode = 1,
    junction = 2,
};

// The cathodyne as a table stage: solved at construction over a 0.1 V grid of inputs with its
// coupling capacitors frozen at their operating-point charge; per sample one table read, the
// coupling high-pass and the output-gain factor. Owns its table, never its descriptor.
class CathodyneStage
{
public:
    CathodyneStage(const TriodeDescriptor& descriptor, const CathodyneStageComponents& components,
                   CathodyneOutput output, double fs);

    double processSample(double x) noexcept { return highPass.processSample(table.evaluate(x)) * outputGain; }
    void setSampleRate(double fs) noexcept { highPass.setSampleRate(fs); }
    void reset() noexcept { highPass.restoreState(); }

    const CathodyneOperatingPoint& getOperatingPoint() const noexcept { return operatingPoint; }
    double getGain() const noexcept { return gain; }
    double getInputCapacitance() const noexcept { return inputCapacitance; }
    // The small-signal output resistance of the selected node.
    double getOutputImpedance() const noexcept;

    // Kirchhoff residuals (amperes) of the DC circuit at input x, rows grid, junction, cathode, plate.
    std::array<double, 4> dcResiduals(const CathodyneOperatingPoint& p, double x) const noexcept;

private:
    enum class Circuit
    {
        dc,
        driven,
    };
    // Newton on (Vg, Vk, Vx, Vp) from the record's voltages, at most 100 iterations; keeps the last
    // iterate at the cap and the starting record when an iterate is not finite.
    void solve(CathodyneOperatingPoint& p, double x, Circuit circuit) const noexcept;
    CathodyneOperatingPoint findOperatingPoint() const noexcept; // at 0 V input, capacitors open
    double findSweepBound(CathodyneOperatingPoint& p, double step) const noexcept;
    ExtrapolatedCubicTable tabulate() const;
    double outputOf(const CathodyneOperatingPoint& p) const noexcept;

    const TriodeDescriptor& descriptor;
    double vbb, rs, rg, rp, rb, rlk, rlc, rlx, rlp, cx;
    CathodyneOutput output;
    double gain = 0.0, inputCapacitance = 0.0;
    double plateOutputImpedance = 0.0, cathodeOutputImpedance = 0.0, junctionOutputImpedance = 0.0;
    double outputGain = 1.0;
    CathodyneOperatingPoint operatingPoint;
    CouplingHighPass highPass;
    ExtrapolatedCubicTable table;
};

} // namespace PyraneLib
