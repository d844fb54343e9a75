/*
 * Serves the precomputed power-tube curves and installs them in push-pull stages. The tables stay
 * in the included data and are handed out as spans. Loading rebuilds each x grid from the curve's
 * first value and the fixed step, then passes x and y arrays to the push and the pull tube of
 * every listed type.
 */
#include "circuits/PowerTubeCurves.h"

#include <vector>

namespace PyraneLib
{
namespace
{

#include "data/curves/evh5150iii.inc"
#include "data/curves/peavey5150.inc"
#include "data/curves/voxac30.inc"

std::vector<double> gridOf(const PentodeCurve& c)
{
    std::vector<double> x(c.y.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = c.x(i);
    return x;
}

// The screen current is loaded with the plate voltage's grid and count, so its span must hold at
// least that many points, and its own firstX is not read.
void loadTube(PushPullPentodeStage& stage, const PentodeTubeCurves& curves)
{
    const std::vector<double> gx = gridOf(curves.gridCurrent);
    stage.loadCurveTableA(gx.data(), curves.gridCurrent.y.data(), gx.size());
    const std::vector<double> x = gridOf(curves.plateVoltage);
    stage.loadCurveTableC(x.data(), curves.screenCurrent.y.data(), x.size());
    stage.loadCurveTableB(x.data(), curves.plateVoltage.y.data(), x.size());
}

} // namespace

PushPullPentodeComponents pushPullComponents(const PentodeStageComponents& tube) noexcept
{
    PushPullPentodeComponents c{};
    // Fills both halves in one pass: with eleven components, tube[2] lands in c[2] and c[13].
    for (std::size_t i = 0; i < tube.size(); ++i)
        c[i] = c[i + tube.size()] = tube[i];
    return c;
}

std::span<const PentodeTypeCurves> peavey5150PowerTubeCurves() noexcept
{
    return peavey5150Curves;
}

std::span<const PentodeTypeCurves> evh5150IIIPowerTubeCurves() noexcept
{
    return evh5150IIICurves;
}

std::span<const PentodeTypeCurves> voxAC30PowerTubeCurves() noexcept
{
    return voxAC30Curves;
}

void loadPowerTubeCurves(ParametricPushPullPentodeCoupledStages& stage, std::span<const PentodeTypeCurves> curves)
{
    for (const PentodeTypeCurves& t : curves)
    {
        PushPullPentodeCoupledStages& pair = stage.getStages(t.type);
        loadTube(pair.push(), t.push);
        loadTube(pair.pull(), t.pull);
    }
}

} // namespace PyraneLib
