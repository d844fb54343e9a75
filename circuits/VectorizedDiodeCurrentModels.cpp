/*
 * Rearranges per-lane Shockley parameters into one vector per parameter, so that the evaluate
 * functions in the header can load neighbouring lanes with one instruction. The triples are also
 * kept as given, for getLaneParameters.
 */
#include "circuits/VectorizedDiodeCurrentModels.h"

#include <cstddef>

namespace PyraneLib
{

using ShockleyModel = VectorizedShockleyDiodeCurrentModel<double, 2>;

ShockleyModel::VectorizedShockleyDiodeCurrentModel(const std::array<LaneParameters, laneCount>& lanes) noexcept
    : lanes(lanes)
{
    for (int i = 0; i < laneCount; ++i)
    {
        const LaneParameters& p = lanes[static_cast<std::size_t>(i)];
        is[i] = p[0];
        k[i] = p[1];
        g[i] = p[2];
    }
}

const double* ShockleyModel::getLaneParameters(int lane) const noexcept
{
    return lanes[static_cast<std::size_t>(lane)].data();
}

} // namespace PyraneLib
