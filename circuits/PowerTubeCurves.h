#pragma once

#include "circuits/ParametricPushPullPentodeCoupledStages.h"
#include "circuits/PushPullPentodeStage.h"

#include <cstddef>
#include <span>

namespace PyraneLib
{

// The precomputed transfer curves of the amplifiers' power tubes: the driven solutions of each
// tube's node equations along a uniform grid of grid inputs, warm-started point by point from the
// operating point. tools/ regenerates data/curves/*.inc from the solvers, and a check compares them.

inline constexpr double pentodeCurveStep = 0.1;

// Values on the grid x_i = firstX + 0.1 i.
struct PentodeCurve
{
    double firstX = 0.0;
    std::span<const double> y;

    double x(std::size_t i) const noexcept { return firstX + pentodeCurveStep * static_cast<double>(i); }
    double lastX() const noexcept { return y.empty() ? firstX : x(y.size() - 1); }
};

// Grid current (A) from one step before conduction; plate voltage and screen current (A) sharing
// one grid, which the grid-current curve ends on.
struct PentodeTubeCurves
{
    PentodeCurve gridCurrent, plateVoltage, screenCurrent;
};

struct PentodeTypeCurves
{
    int type = 0;
    PentodeTubeCurves push, pull;
};

// Each amplifier's power-tube circuit, the same for both tubes of its pair.
inline constexpr PentodeStageComponents peavey5150PowerTube{480.0, 475.0, 2200.0, 100.0, 2200.0, 1.0,
                                                            1e50,  1e50,  0.0,    0.0,   0.0};
inline constexpr PentodeStageComponents evh5150IIIPowerTube{485.0, 476.0, 2000.0, 100.0, 2200.0, 1.0,
                                                            1e50,  1e50,  0.0,    0.0,   0.0};
inline constexpr PentodeStageComponents voxAC30PowerTube{320.0, 319.0, 1500.0, 100.0, 2200.0, 50.0,
                                                         1e50,  1e50,  0.0,    2.5e-5, 0.0};

// Both halves of a pair from one tube's circuit.
PushPullPentodeComponents pushPullComponents(const PentodeStageComponents& tube) noexcept;

// Types 0, 1 and 2 of the Peavey 5150 and of the EVH 5150 III; type 4 of the Vox AC30.
std::span<const PentodeTypeCurves> peavey5150PowerTubeCurves() noexcept;
std::span<const PentodeTypeCurves> evh5150IIIPowerTubeCurves() noexcept;
std::span<const PentodeTypeCurves> voxAC30PowerTubeCurves() noexcept;

// Loads the three tables of both tubes of every listed type (allocates; while building).
void loadPowerTubeCurves(ParametricPushPullPentodeCoupledStages& stage, std::span<const PentodeTypeCurves> curves);

} // namespace PyraneLib
