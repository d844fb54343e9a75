/*
 * Spreads the drain law's four per-lane parameter sets into one vector per parameter, from which
 * the inline evaluate in the header loads its lanes. Both models also keep the sets as given, and
 * getLaneParameters returns a pointer into that copy, valid while the model lives.
 */
#include "circuits/VectorizedJFETCurrentModels.h"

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

const double* GateModel::getLaneParameters(int lane) const noexcept
{
    return lanes[static_cast<std::size_t>(lane)].data();
}

} // namespace PyraneLib
