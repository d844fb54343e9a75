#pragma once

#include "circuits/LaneVector.h"

#include <array>

#include <emmintrin.h>

namespace PyraneLib
{

// Four-lane forms of the triode current models for the four-lane triode stage: each lane follows the
// scalar law in single precision, with its own parameter record. Static, immutable, shared objects.
template <typename T, int N>
class VectorizedTriodePlateCurrentModel;
template <typename T, int N>
class VectorizedTriodeGridCurrentModel;

template <>
class VectorizedTriodePlateCurrentModel<float, 1>
{
public:
    using Vector = LaneVector<float>;
    virtual ~VectorizedTriodePlateCurrentModel() = default;
    virtual const double* getParameters(int lane) const noexcept = 0;
    virtual void evaluate(const Vector& vg, const Vector& vk, const Vector& vp, Vector& current, Vector& dByGrid,
                          Vector& dByCathode, Vector& dByPlate) const noexcept = 0;
};

template <>
class VectorizedTriodeGridCurrentModel<float, 1>
{
public:
    using Vector = LaneVector<float>;
    virtual ~VectorizedTriodeGridCurrentModel() = default;
    virtual const double* getParameters(int lane) const noexcept = 0;
    virtual void evaluate(const Vector& vg, const Vector& vk, const Vector& vp, Vector& current, Vector& dByGrid,
                          Vector& dByCathode, Vector& dByPlate) const noexcept = 0;
};

template <typename T, int N>
class VectorizedPyraneTriodePlateCurrentModel;
template <typename T, int N>
class VectorizedQuadraticToLinearTriodeGridCurrentModel;

// The in-house plate law, lane by lane (parameters p0..p5 per lane). Unlike the scalar evaluate,
// a negative current is passed on unchanged.
template <>
class VectorizedPyraneTriodePlateCurrentModel<float, 1> final : public VectorizedTriodePlateCurrentModel<float, 1>
{
public:
    using LaneParameters = std::array<double, 6>;
    explicit VectorizedPyraneTriodePlateCurrentModel(const std::array<LaneParameters, laneCount>& lanes) noexcept;

    const double* getParameters(int lane) const noexcept override;
    void evaluate(const Vector& vg, const Vector& vk, const Vector& vp, Vector& current, Vector& dByGrid,
                  Vector& dByCathode, Vector& dByPlate) const noexcept override;
    // The same on registers, inline for the four-lane stage's iteration.
    void evaluate(__m128 vg, __m128 vk, __m128 vp, __m128& current, __m128& dByGrid, __m128& dByCathode,
                  __m128& dByPlate) const noexcept
    {
        const auto load = [](const Vector& v) { return _mm_load_ps(v.lane.data()); };
        const __m128 zero = _mm_setzero_ps();
        const __m128 vgk = _mm_sub_ps(vg, vk);
        const __m128 vpk = _mm_sub_ps(vp, vk);
        const __m128 p1v = load(p1);
        const __m128 e =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(load(p5), vgk), load(p0)), vgk), load(p4)), vpk);
        const __m128 on = _mm_cmpgt_ps(e, zero);           // false for a NaN as well
        const __m128 r = _mm_sqrt_ps(_mm_max_ps(e, zero)); // max gives 0 for a NaN
        const __m128 g = _mm_add_ps(_mm_mul_ps(p1v, vgk), load(p3));
        const __m128 re = _mm_mul_ps(r, e);
        const __m128 h = _mm_mul_ps(re, g);
        const __m128 l = _mm_div_ps(_mm_set1_ps(1.0f), _mm_add_ps(vpk, load(p2)));
        const __m128 slopeD = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), load(p5)), vgk), load(p0));
        const __m128 vpkL = _mm_mul_ps(vpk, l);
        const __m128 i = _mm_mul_ps(h, vpkL);
        const __m128 q = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(1.5f), vpkL), g), r);
        const __m128 dg = _mm_mul_ps(
            _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(1.5f), g), slopeD), r), _mm_mul_ps(re, p1v)), vpkL);
        const __m128 hMinusI = _mm_sub_ps(h, i);
        const __m128 dp = _mm_add_ps(_mm_mul_ps(hMinusI, l), q);
        const __m128 dk =
            _mm_sub_ps(_mm_sub_ps(zero, _mm_mul_ps(l, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(vpk, p1v), re), hMinusI))),
                       _mm_mul_ps(_mm_add_ps(slopeD, _mm_set1_ps(1.0f)), q));
        current = _mm_and_ps(on, i);
        dByGrid = _mm_and_ps(on, dg);
        dByPlate = _mm_and_ps(on, dp);
        dByCathode = _mm_and_ps(on, dk);
    }

private:
    std::array<LaneParameters, laneCount> lanes;
    Vector p0, p5, p3, p4, p1, p2;
};

// The quadratic-to-linear grid law, lane by lane (parameters a, b, c, Vt per lane).
template <>
class VectorizedQuadraticToLinearTriodeGridCurrentModel<float, 1> final
    : public VectorizedTriodeGridCurrentModel<float, 1>
{
public:
    using LaneParameters = std::array<double, 4>;
    explicit VectorizedQuadraticToLinearTriodeGridCurrentModel(
        const std::array<LaneParameters, laneCount>& lanes) noexcept;

    const double* getParameters(int lane) const noexcept override;
    void evaluate(const Vector& vg, const Vector& vk, const Vector& vp, Vector& current, Vector& dByGrid,
                  Vector& dByCathode, Vector& dByPlate) const noexcept override;
    // The same on registers, inline for the four-lane stage's iteration.
    void evaluate(__m128 vg, __m128 vk, __m128, __m128& current, __m128& dByGrid, __m128& dByCathode,
                  __m128& dByPlate) const noexcept
    {
        const auto load = [](const Vector& v) { return _mm_load_ps(v.lane.data()); };
        const auto select = [](__m128 mask, __m128 whenTrue, __m128 whenFalse)
        { return _mm_or_ps(_mm_and_ps(mask, whenTrue), _mm_andnot_ps(mask, whenFalse)); };
        const __m128 d = _mm_sub_ps(vg, vk);
        const __m128 v = _mm_and_ps(_mm_cmpgt_ps(d, _mm_setzero_ps()), d); // a NaN difference counts as 0
        const __m128 vtV = load(vt), slopeV = load(slope), aV = load(a), bV = load(b);
        const __m128 linear = _mm_cmpge_ps(v, vtV);
        const __m128 straight = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(v, vtV), slopeV), load(value));
        const __m128 curved = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(aV, v), bV), v), load(c));
        const __m128 curvedSlope = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), aV), v), bV);
        const __m128 grid = select(linear, slopeV, curvedSlope);
        current = select(linear, straight, curved);
        dByGrid = grid;
        dByCathode = _mm_xor_ps(grid, _mm_set1_ps(-0.0f));
        dByPlate = _mm_setzero_ps();
    }

private:
    std::array<LaneParameters, laneCount> lanes;
    Vector slope, value, vt, a, b, c;
};

} // namespace PyraneLib
