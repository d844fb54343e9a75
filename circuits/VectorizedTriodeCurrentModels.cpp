#include "circuits/VectorizedTriodeCurrentModels.h"

#include <cstddef>

#include <xmmintrin.h>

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
    const auto load = [](const Vector& v) { return _mm_load_ps(v.lane.data()); };
    const __m128 zero = _mm_setzero_ps();
    const __m128 vgk = _mm_sub_ps(load(vg), load(vk));
    const __m128 vpk = _mm_sub_ps(load(vp), load(vk));
    const __m128 p1v = load(p1);
    const __m128 e = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(load(p5), vgk), load(p0)), vgk), load(p4)), vpk);
    const __m128 on = _mm_cmpgt_ps(e, zero); // false for a NaN as well
    const __m128 r = _mm_sqrt_ps(_mm_max_ps(e, zero)); // max gives 0 for a NaN
    const __m128 g = _mm_add_ps(_mm_mul_ps(p1v, vgk), load(p3));
    const __m128 re = _mm_mul_ps(r, e);
    const __m128 h = _mm_mul_ps(re, g);
    const __m128 l = _mm_div_ps(_mm_set1_ps(1.0f), _mm_add_ps(vpk, load(p2)));
    const __m128 slopeD = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), load(p5)), vgk), load(p0));
    const __m128 vpkL = _mm_mul_ps(vpk, l);
    const __m128 i = _mm_mul_ps(h, vpkL);
    const __m128 q = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(1.5f), vpkL), g), r);
    const __m128 dg =
        _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(1.5f), g), slopeD), r), _mm_mul_ps(re, p1v)), vpkL);
    const __m128 hMinusI = _mm_sub_ps(h, i);
    const __m128 dp = _mm_add_ps(_mm_mul_ps(hMinusI, l), q);
    const __m128 dk = _mm_sub_ps(_mm_sub_ps(zero, _mm_mul_ps(l, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(vpk, p1v), re), hMinusI))),
                                 _mm_mul_ps(_mm_add_ps(slopeD, _mm_set1_ps(1.0f)), q));
    _mm_store_ps(current.lane.data(), _mm_and_ps(on, i));
    _mm_store_ps(dByGrid.lane.data(), _mm_and_ps(on, dg));
    _mm_store_ps(dByPlate.lane.data(), _mm_and_ps(on, dp));
    _mm_store_ps(dByCathode.lane.data(), _mm_and_ps(on, dk));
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
    const auto load = [](const Vector& v) { return _mm_load_ps(v.lane.data()); };
    const auto select = [](__m128 mask, __m128 whenTrue, __m128 whenFalse)
    { return _mm_or_ps(_mm_and_ps(mask, whenTrue), _mm_andnot_ps(mask, whenFalse)); };
    const __m128 d = _mm_sub_ps(load(vg), load(vk));
    const __m128 v = _mm_and_ps(_mm_cmpgt_ps(d, _mm_setzero_ps()), d); // a NaN difference counts as 0
    const __m128 vtV = load(vt), slopeV = load(slope), aV = load(a), bV = load(b);
    const __m128 linear = _mm_cmpge_ps(v, vtV);
    const __m128 straight = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(v, vtV), slopeV), load(value));
    const __m128 curved = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(aV, v), bV), v), load(c));
    const __m128 curvedSlope = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), aV), v), bV);
    const __m128 grid = select(linear, slopeV, curvedSlope);
    _mm_store_ps(current.lane.data(), select(linear, straight, curved));
    _mm_store_ps(dByGrid.lane.data(), grid);
    _mm_store_ps(dByCathode.lane.data(), _mm_xor_ps(grid, _mm_set1_ps(-0.0f)));
    _mm_store_ps(dByPlate.lane.data(), _mm_setzero_ps());
}

} // namespace PyraneLib
