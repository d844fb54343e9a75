/*
 * Builds the four-lane plate and grid current laws and adapts their register evaluation to the
 * virtual interface. The constructors turn per-lane double records into one float vector per
 * coefficient, which the inline evaluations in the header load whole. The virtual evaluate methods
 * are the route taken when the stage doesn't call the laws inline; both routes end in the same
 * arithmetic.
 */
#include "circuits/VectorizedTriodeCurrentModels.h"

#include <cstddef>

namespace PyraneLib
{

using PlateModel = VectorizedPyraneTriodePlateCurrentModel<float, 1>;
using GridModel = VectorizedQuadraticToLinearTriodeGridCurrentModel<float, 1>;
using Vector = LaneVector<float>;

namespace
{

// The interface's form of a law's register evaluation.
template <typename Law>
void storeEvaluation(const Law& law, const Vector& vg, const Vector& vk, const Vector& vp, Vector& current,
                     Vector& dByGrid, Vector& dByCathode, Vector& dByPlate) noexcept
{
    // Results stay in registers until every input has been loaded, so an output may share storage
    // with an input. The aligned loads and stores need 16-byte aligned lanes.
    __m128 i, g, k, p;
    law.evaluate(_mm_load_ps(vg.lane.data()), _mm_load_ps(vk.lane.data()), _mm_load_ps(vp.lane.data()), i, g, k, p);
    _mm_store_ps(current.lane.data(), i);
    _mm_store_ps(dByGrid.lane.data(), g);
    _mm_store_ps(dByCathode.lane.data(), k);
    _mm_store_ps(dByPlate.lane.data(), p);
}

} // namespace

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
    // Points into this object, so it lives only as long as the model; the values are the unrounded
    // doubles.
    return lanes[static_cast<std::size_t>(lane)].data();
}

void PlateModel::evaluate(const Vector& vg, const Vector& vk, const Vector& vp, Vector& current, Vector& dByGrid,
                          Vector& dByCathode, Vector& dByPlate) const noexcept
{
    // The register overload is chosen inside, so this does not recurse.
    storeEvaluation(*this, vg, vk, vp, current, dByGrid, dByCathode, dByPlate);
}

GridModel::VectorizedQuadraticToLinearTriodeGridCurrentModel(
    const std::array<LaneParameters, laneCount>& lanes) noexcept
    : lanes(lanes)
{
    for (int i = 0; i < laneCount; ++i)
    {
        const auto [pa, pb, pc, pvt] = lanes[static_cast<std::size_t>(i)];
        // Slope and value of the parabola at Vt, worked out in double before rounding, so that the
        // straight part joins it without a step or kink. With a = 1, b = 2, c = 0, Vt = 0.5 they
        // are 3 and 1.25, and 1 V gives 0.5 * 3 + 1.25 = 2.75.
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

void GridModel::evaluate(const Vector& vg, const Vector& vk, const Vector& vp, Vector& current, Vector& dByGrid,
                         Vector& dByCathode, Vector& dByPlate) const noexcept
{
    storeEvaluation(*this, vg, vk, vp, current, dByGrid, dByCathode, dByPlate);
}

} // namespace PyraneLib
