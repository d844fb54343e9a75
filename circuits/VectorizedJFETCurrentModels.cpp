#include "circuits/VectorizedJFETCurrentModels.h"

#include "circuits/ShichmanHodgesLaw.h"

#include <cstddef>

namespace PyraneLib
{

using DrainModel = VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<double, 2>;
using GateModel = VectorizedDiodeBasedJFETGateCurrentModel<double, 2>;

DrainModel::VectorizedModifiedShichmanHodgesJFETDrainCurrentModel(
    const std::array<LaneParameters, laneCount>& lanes) noexcept
    : lanes(lanes)
{
    for (int i = 0; i < laneCount; ++i)
    {
        const LaneParameters& p = lanes[static_cast<std::size_t>(i)];
        vt[i] = p[0];
        beta[i] = p[1];
        lambda[i] = p[2];
        alpha[i] = p[3];
    }
}

const double* DrainModel::getLaneParameters(int lane) const noexcept
{
    return lanes[static_cast<std::size_t>(lane)].data();
}

void DrainModel::evaluate(const Vector& vg, const Vector& vs, const Vector& vd, Vector& current, Vector& dByGate,
                          Vector& dBySource, Vector& dByDrain) const noexcept
{
    for (int i = 0; i < laneCount; ++i)
    {
        const JFETDrainTerms t = shichmanHodges(vt[i], beta[i], lambda[i], alpha[i], vg[i] - vs[i], vd[i] - vs[i]);
        current[i] = t.current;
        dByGate[i] = t.byGate;
        dBySource[i] = t.bySource();
        dByDrain[i] = t.byDrain;
    }
}

const double* GateModel::getLaneParameters(int lane) const noexcept
{
    return lanes[static_cast<std::size_t>(lane)].data();
}

void GateModel::evaluate(const Vector& vg, const Vector& vs, const Vector&, Vector& current, Vector& dByGate,
                         Vector& dBySource, Vector&) const noexcept
{
    diode.evaluate(vs, vg, current, dBySource, dByGate);
}

} // namespace PyraneLib
