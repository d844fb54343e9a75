#include "circuits/VectorizedDiodeCurrentModels.h"

#include <algorithm>
#include <cmath>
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

float ShockleyModel::exponential(float t) noexcept
{
    t = std::clamp(t, -88.37626f, 88.37626f);
    const float n = std::floor(t * 1.442695f + 0.5f);
    const float r = t - n * 0.693359375f + n * 2.12194440e-4f;
    const float p = (((((1.9875691500e-4f * r + 1.3981999507e-3f) * r + 8.3334519073e-3f) * r + 4.1665795894e-2f) * r
                      + 1.6666665459e-1f) * r
                     + 5.0000001201e-1f)
                        * r * r
                    + r + 1.0f;
    // ldexp rather than assembling 2^n from bits: at the upper clamp n reaches 128, whose power of two
    // alone is not a float although the product is.
    return std::ldexp(p, static_cast<int>(n));
}

void ShockleyModel::evaluate(const Vector& va, const Vector& vb, Vector& current, Vector& dByCathode,
                             Vector& dByAnode) const noexcept
{
    for (int i = 0; i < laneCount; ++i)
    {
        const double v = vb[i] - va[i];
        const double e = static_cast<double>(exponential(static_cast<float>(v * k[i])));
        current[i] = is[i] * (e - 1.0) + g[i] * v;
        dByCathode[i] = -is[i] * k[i] * e - g[i];
        dByAnode[i] = -dByCathode[i];
    }
}

} // namespace PyraneLib
