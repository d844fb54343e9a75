#include "circuits/VectorizedTriodeCurrentModels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace PyraneLib
{

using PlateModel = VectorizedPyraneTriodePlateCurrentModel<float, 1>;
using GridModel = VectorizedQuadraticToLinearTriodeGridCurrentModel<float, 1>;

PlateModel::VectorizedPyraneTriodePlateCurrentModel(const std::array<LaneParameters, laneCount>& lanes) noexcept
    : lanes(lanes)
{
    for (int i = 0; i < laneCount; ++i)
    {
        const LaneParameters& p = lanes[static_cast<std::size_t>(i)];
        p0[i] = static_cast<float>(p[0]);
        p1[i] = static_cast<float>(p[1]);
        p2[i] = static_cast<float>(p[2]);
        p3[i] = static_cast<float>(p[3]);
        p4[i] = static_cast<float>(p[4]);
        p5[i] = static_cast<float>(p[5]);
    }
}

const double* PlateModel::getParameters(int lane) const noexcept
{
    return lanes[static_cast<std::size_t>(lane)].data();
}

void PlateModel::evaluate(const Vector& vg, const Vector& vk, const Vector& vp, Vector& current, Vector& dByGrid,
                          Vector& dByCathode, Vector& dByPlate) const noexcept
{
    for (int i = 0; i < laneCount; ++i)
    {
        const float vgk = vg[i] - vk[i];
        const float vpk = vp[i] - vk[i];
        const float e = (p5[i] * vgk + p0[i]) * vgk + p4[i] + vpk;
        const bool on = e > 0.0f; // false for a NaN as well
        const float r = on ? std::sqrt(e) : 0.0f;
        const float g = p1[i] * vgk + p3[i];
        const float h = r * e * g;
        const float l = 1.0f / (vpk + p2[i]);
        const float slopeD = 2.0f * p5[i] * vgk + p0[i];
        const float out = h * vpk * l;
        const float q = 1.5f * l * vpk * g * r;
        current[i] = on ? out : 0.0f;
        dByGrid[i] = on ? (1.5f * g * slopeD * r + r * e * p1[i]) * vpk * l : 0.0f;
        dByPlate[i] = on ? (h - out) * l + q : 0.0f;
        dByCathode[i] = on ? -l * (vpk * p1[i] * r * e + h - out) - (slopeD + 1.0f) * q : 0.0f;
    }
}

GridModel::VectorizedQuadraticToLinearTriodeGridCurrentModel(const std::array<LaneParameters, laneCount>& lanes) noexcept
    : lanes(lanes)
{
    for (int i = 0; i < laneCount; ++i)
    {
        const auto [pa, pb, pc, pvt] = lanes[static_cast<std::size_t>(i)];
        slope[i] = static_cast<float>(2.0 * pa * pvt + pb);
        value[i] = static_cast<float>(pa * pvt * pvt + pb * pvt + pc);
        vt[i] = static_cast<float>(pvt);
        a[i] = static_cast<float>(pa);
        b[i] = static_cast<float>(pb);
        c[i] = static_cast<float>(pc);
    }
}

const double* GridModel::getParameters(int lane) const noexcept
{
    return lanes[static_cast<std::size_t>(lane)].data();
}

void GridModel::evaluate(const Vector& vg, const Vector& vk, const Vector&, Vector& current, Vector& dByGrid,
                         Vector& dByCathode, Vector& dByPlate) const noexcept
{
    for (int i = 0; i < laneCount; ++i)
    {
        const float d = vg[i] - vk[i];
        const float v = d > 0.0f ? d : 0.0f; // a NaN difference counts as 0
        const bool linear = v >= vt[i];
        current[i] = linear ? (v - vt[i]) * slope[i] + value[i] : (a[i] * v + b[i]) * v + c[i];
        dByGrid[i] = linear ? slope[i] : 2.0f * a[i] * v + b[i];
        dByCathode[i] = -dByGrid[i];
        dByPlate[i] = 0.0f;
    }
}

} // namespace PyraneLib
