/*
 * Prepares the preamp stages for their per-sample solves: it derives constants from components and
 * sample rate, seeds the running state, and routes samples to a solve. The five- and six-node
 * stages look up whether their tube laws can be called inline, and a rate change derives their
 * constants again. Resetting rebuilds the history from the operating point, and each processed
 * sample then advances it, so samples must arrive in order. These two stages hold their
 * descriptors by reference, so the descriptors must outlive them.
 */
#include "circuits/TriodeODEStages.h"

#include "circuits/InstructionSet.h"
#include "circuits/TriodeODEStagesSolve.h"

namespace PyraneLib
{
namespace
{

// Two equal resistances of 100k give 50k; the sum must not be zero.
double parallel(double a, double b) noexcept
{
    return a * b / (a + b);
}

// Both laws of a descriptor as the classes the amplifiers build their per-sample stages with, or
// nulls.
bool findInlineLaws(const TriodeDescriptor& d, const QuadraticToLinearTriodeGridCurrentModel*& grid,
                    const PyraneTriodePlateCurrentModel*& plate) noexcept
{
    grid = dynamic_cast<const QuadraticToLinearTriodeGridCurrentModel*>(&d.gridModel);
    plate = dynamic_cast<const PyraneTriodePlateCurrentModel*>(&d.plateModel);
    if (grid != nullptr && plate != nullptr)
        return true;
    // A lone match is dropped too, so a non-null grid implies a non-null plate and callers can
    // test one pointer.
    grid = nullptr;
    plate = nullptr;
    return false;
}

} // namespace

// ---- TriodeODEStage

TriodeODEStage::TriodeODEStage(const TriodeDescriptor& d, const std::array<double, 10>& c, double rate)
    : fs(rate), rl(c[4]), outputImpedance(parallel(c[2], d.capacitances.rp))
{
}

// ---- TriodeODEStage6

TriodeODEStage6::TriodeODEStage6(const TriodeDescriptor& d, const std::array<double, 14>& c, double rate)
    : descriptor(d), inlineGrid(nullptr), inlinePlate(nullptr), fs(rate), vbb(c[0]), vbb2(c[10]), rs(c[1]), rp1(c[2]),
      rp2(c[11]), rk(c[3]), rl1(c[4]), rl2(c[12]), ck(c[9]), cc1(c[7]), cc2(c[13]), cgp(d.capacitances.cgp),
      outputImpedance(parallel(c[2], d.capacitances.rp))
{
    findInlineLaws(d, inlineGrid, inlinePlate);
    updateConstants();
    reset();
}

void TriodeODEStage6::updateConstants() noexcept
{
    // A trapezoidal capacitor acts as a conductance 2 C fs: 22 nF at 48 kHz gives about 2.1 mS.
    dgp = 2.0 * cgp * fs;
    dk = 2.0 * ck * fs;
    dc1 = 2.0 * cc1 * fs;
    dc2 = 2.0 * cc2 * fs;
    o1o1 = -dc1 - 1.0 / rl1;
    o2o2 = -dc2 - 1.0 / rl2;
    gs = 1.0 / rs;
    gp1 = 1.0 / rp1;
    gp2 = 1.0 / rp2;
    gk = 1.0 / rk;
    gl1 = 1.0 / rl1;
    gl2 = 1.0 / rl2;
    // Negative, because o1o1 is: with dc1 = 3 and gl1 = 1, o1o1 = -4 and reduced1 = -2.25, so dc1
    // + reduced1 = 0.75, the capacitor and load in series.
    reduced1 = dc1 * dc1 / o1o1;
    reduced2 = dc2 * dc2 / o2o2;
    inverseO1o1 = 1.0 / o1o1;
    inverseO2o2 = 1.0 / o2o2;
    // The kept Jacobian holds the old conductances, so the next sample must start with a full
    // step.
    jacobianReusesLeft = 0;
}

void TriodeODEStage6::setOperatingPoint(const Nodes& values, bool alsoReset) noexcept
{
    operatingPoint = values;
    if (alsoReset)
        reset();
}

void TriodeODEStage6::reset() noexcept
{
    // Equal entries make the extrapolation (2.5 - 2 + 0.5 = 1) return the operating point itself.
    previous = beforePrevious = earliest = operatingPoint;
    inputs = {};
    // A zero inverse lets firstGuess add no move for the input.
    jacobian = {};
    jacobianReusesLeft = 0;
    companions = {};
}

double TriodeODEStage6::processSample(double x) noexcept
{
    if (inlineGrid != nullptr)
        return runKernel<&TriodeODEStage6::solveWithInlineLaws>(*this, x);
    return solveSample(descriptor.gridModel, descriptor.plateModel, x);
}

// ---- TriodeODEStage5

TriodeODEStage5::TriodeODEStage5(const TriodeDescriptor& g, const TriodeDescriptor& f, const std::array<double, 10>& c,
                                 float rate)
    : gainTriode(g), follower(f), inlineGrids{}, inlinePlates{}, fs(static_cast<double>(rate)), vbb(c[0]), rs(c[1]),
      rp1(c[2]), rk1(c[3]), c4(c[4]), ck1(c[5]), vbb2(c[6]), rk2(c[7]), rl(c[8]), cc(c[9]), cgp(g.capacitances.cgp),
      outputImpedance(parallel(c[7], (c[2] + g.capacitances.rp) / (g.plateModel.getParameters()[0] + 1.0)))
{
    // The first triode may match while the second does not; clearing the grids keeps processSample
    // off the inline path.
    if (!findInlineLaws(g, inlineGrids[0], inlinePlates[0]) || !findInlineLaws(f, inlineGrids[1], inlinePlates[1]))
        inlineGrids = {};
    updateConstants();
}

void TriodeODEStage5::updateConstants() noexcept
{
    dgp = 2.0 * cgp * fs;
    d4 = 2.0 * c4 * fs;
    dk1 = 2.0 * ck1 * fs;
    dc = 2.0 * cc * fs;
    oo = -dc - 1.0 / rl;
    gs = 1.0 / rs;
    gp1 = 1.0 / rp1;
    gk1 = 1.0 / rk1;
    gk2 = 1.0 / rk2;
    gl = 1.0 / rl;
    reduced = dc * dc / oo;
    inverseOo = 1.0 / oo;
    jacobianReusesLeft = 0;
}

void TriodeODEStage5::setOperatingPoint(const Nodes& values, bool alsoReset) noexcept
{
    operatingPoint = values;
    if (alsoReset)
        reset();
}

// Needed after setOperatingPoint without alsoReset, which leaves the running state untouched.
void TriodeODEStage5::reset() noexcept
{
    previous = beforePrevious = operatingPoint;
    inputs = {};
    jacobian = {};
    jacobianReusesLeft = 0;
    companions = {};
}

double TriodeODEStage5::processSample(double x) noexcept
{
    if (inlineGrids[0] != nullptr)
        return runKernel<&TriodeODEStage5::solveWithInlineLaws>(*this, x);
    return solveSample(gainTriode.gridModel, gainTriode.plateModel, follower.gridModel, follower.plateModel, x);
}

// ---- EVH5150IIIODEStage

EVH5150IIIODEStage::EVH5150IIIODEStage(const TriodeDescriptor& first, const TriodeDescriptor&,
                                       const std::array<double, 15>& c, float rate)
    : fs(static_cast<double>(rate)),
      outputImpedance(parallel(c[12], (c[5] + first.capacitances.rp) / (first.plateModel.getParameters()[0] + 1.0)))
{
    reset();
}

// setOperatingPoint does not touch the history, so a new point reaches it only through this call.
void EVH5150IIIODEStage::reset() noexcept
{
    history = {operatingPoint, operatingPoint};
    companions = {};
}

} // namespace PyraneLib
