#pragma once

#include "circuits/CouplingHighPass.h"
#include "circuits/CubicInterpolator.h"
#include "circuits/PentodeTypes.h"

#include <array>
#include <cstddef>
#include <memory>

namespace PyraneLib
{

// One power tube's circuit (volts, ohms, farads): [0] Vb plate supply, [1] Vsup screen supply,
// [2] Rg from the input to the control grid, [3] Rs screen resistor, [4] RL plate load, [5] Rk
// cathode resistor, [6] plate AC load behind a coupling capacitor, [7] cathode AC branch behind a
// bypass capacitor (1e50 for either means absent), [8] capacitance added to Cgp, [9] and [10] the
// builders' own.
using PentodeStageComponents = std::array<double, 11>;

// A solver record: input, node voltages and the currents through the screen resistor, the plate
// load and the grid resistor.
struct PentodeNodeState
{
    double x = 0.0;
    double vg = 0.0, vk = 0.0, vs = 0.0, vp = 0.0;
    double screenCurrent = 0.0;
    double loadCurrent = 0.0;
    double gridCurrent = 0.0;
};

// A common-cathode power pentode: its node equations, solved by Newton at its operating point A
// (input -45 V, capacitors open) and driven (capacitors holding the charge of A). Owns its coupling
// high-pass, never its tube models.
class BasePentodeStage
{
public:
    static constexpr double operatingPointInput = -45.0;

    virtual ~BasePentodeStage() = default;
    BasePentodeStage(const BasePentodeStage&) = delete;
    BasePentodeStage& operator=(const BasePentodeStage&) = delete;

    virtual void setSampleRate(double fs) noexcept;
    // Back to the primed high-pass state.
    virtual void reset() noexcept;
    virtual double getOutputImpedance() const noexcept = 0;
    virtual double getInputCapacitance() const noexcept = 0;

    // Newton from the record's voltages; fills the record and returns its grid current. Stops when
    // every update is within 1e-6 V or after 100 iterations, keeping the last iterate; a step that
    // turns non-finite ends the solve at the last finite iterate.
    double solveOperatingPoint(double x, PentodeNodeState& state) const noexcept;
    double solveDriven(double x, PentodeNodeState& state) const noexcept;

    // Kirchhoff residuals (amperes) of the grid, screen, plate and cathode nodes at a solution.
    std::array<double, 4> residuals(const PentodeNodeState& state, bool driven) const noexcept;

    const PentodeNodeState& getOperatingPoint() const noexcept { return pointA; }
    const CouplingHighPass& getHighPass() const noexcept { return highPass; }

protected:
    BasePentodeStage(const PentodeModelSet& models, const PentodeStageComponents& components, double fs);
    virtual void onReset() noexcept {}

    double solve(double x, PentodeNodeState& state, bool driven) const noexcept;

    const PentodeModelSet& tube;
    PentodeStageComponents c;
    double fs;
    PentodeNodeState pointA;
    CouplingHighPass highPass;
};

// A pentode stage without cathode bypass whose transfer curves (grid input to grid current, output
// voltage and screen current) are cubic tables, loaded precomputed or swept from the node equations.
// Beyond a table's ends its lines through the two outermost points continue it.
class BaseUnbypassedCathodePentodeStage : public BasePentodeStage
{
public:
    enum class Output
    {
        plate = 0,
        cathode = 1,
    };

    double getOutputImpedance() const noexcept override { return output == Output::plate ? zPlate : zCathode; }
    double getInputCapacitance() const noexcept override { return inputCapacitance; }
    double getGain() const noexcept { return gain; }
    double getLoadFactor() const noexcept { return loadFactor; }

    // Each copies count points (at least two; fewer throw std::invalid_argument) on a uniform grid:
    // A the grid current, B the output voltage, C the screen current.
    void loadCurveTableA(const double* x, const double* y, std::size_t count);
    void loadCurveTableB(const double* x, const double* y, std::size_t count);
    void loadCurveTableC(const double* x, const double* y, std::size_t count);

    bool hasGridCurrentTable() const noexcept { return gridCurrentTable != nullptr; }
    bool hasOutputTable() const noexcept { return outputTable != nullptr; }
    bool hasScreenCurrentTable() const noexcept { return screenCurrentTable != nullptr; }
    // Only with the table present.
    double gridCurrent(double x) const noexcept { return gridCurrentTable->evaluate(x); }
    double outputVoltage(double x) const noexcept { return outputTable->evaluate(x); }
    double screenCurrent(double x) const noexcept { return screenCurrentTable->evaluate(x); }

protected:
    BaseUnbypassedCathodePentodeStage(const PentodeModelSet& models, const PentodeStageComponents& components,
                                      double fs, Output output, bool sweep);

private:
    double outputOf(const PentodeNodeState& s) const noexcept { return output == Output::plate ? s.vp : s.vk; }
    double findSweepBound(PentodeNodeState& state, double step) const noexcept;
    void sweepTables();

    Output output;
    double gain = 0.0;
    double inputCapacitance = 0.0;
    double zPlate = 0.0, zCathode = 0.0;
    double loadFactor = 1.0;
    std::unique_ptr<ExtrapolatedCubicTable> gridCurrentTable;
    std::unique_ptr<ExtrapolatedCubicTable> outputTable;
    std::unique_ptr<ExtrapolatedCubicTable> screenCurrentTable;
};

// One tube of a push-pull pair.
class PushPullPentodeStage final : public BaseUnbypassedCathodePentodeStage
{
public:
    PushPullPentodeStage(const PentodeModelSet& models, const PentodeStageComponents& components, double fs,
                         Output output, bool sweep)
        : BaseUnbypassedCathodePentodeStage(models, components, fs, output, sweep)
    {
    }
};

} // namespace PyraneLib
