#pragma once

#include "circuits/LaneVector.h"

#include <array>

#include <emmintrin.h>

namespace PyraneLib
{

// Four-lane forms of the triode current models for the four-lane triode stage: each lane follows the
// scalar law in single precision, with its own parameter record. Static, immutable, shared objects.
template <typename T, int N> class VectorizedTriodePlateCurrentModel;
template <typename T, int N> class VectorizedTriodeGridCurrentModel;

template <> class VectorizedTriodePlateCurrentModel<float, 1>
{
public:
    using Vector = LaneVector<float>;
    virtual ~VectorizedTriodePlateCurrentModel() = default;
    virtual const double* getParameters(int lane) const noexcept = 0;
    virtual void evaluate(const Vector& vg, const Vector& vk, const Vector& vp, Vector& current, Vector& dByGrid,
                          Vector& dByCathode, Vector& dByPlate) const noexcept = 0;
};

template <> class VectorizedTriodeGridCurrentModel<float, 1>
{
public:
    using Vector = LaneVector<float>;
    virtual ~VectorizedTriodeGridCurrentModel() = default;
    virtual const double* getParameters(int lane) const noexcept = 0;
    virtual void evaluate(const Vector& vg, const Vector& vk, const Vector& vp, Vector& current, Vector& dByGrid,
                          Vector& dByCathode, Vector& dByPlate) const noexcept = 0;
};

template <typename T, int N> class VectorizedPyraneTriodePlateCurrentModel;
template <typename T, int N> class VectorizedQuadraticToLinearTriodeGridCurrentModel;

// The in-house plate law, lane by lane (parameters p0..p5 per lane). Unlike the scalar evaluate,
// a negative current is passed on unchanged, up to the pole at vpk = -p2; beyond it the law is 0.
template <>
class VectorizedPyraneTriodePlateCurrentModel<float, 1> final : public VectorizedTriodePlateCurrentModel<float, 1>
{
public:
    using LaneParameters = std::array<double, 6>;
    explicit VectorizedPyraneTriodePlateCurrentModel(const std::array<LaneParameters, laneCount>& lanes) noexcept;

    const double* getParameters(int lane) const noexcept override;
    void evaluate(const Vector& vg, const Vector& vk, const Vector& vp, Vector& current, Vector& dByGrid,
                  Vector& dByCathode, Vector& dByPlate) const noexcept override;
    // The same on registers.
    void evaluate(__m128 vg, __m128 vk, __m128 vp, __m128& current, __m128& dByGrid, __m128& dByCathode,
                  __m128& dByPlate) const noexcept
    {
        evaluateOverCathode(_mm_sub_ps(vg, vk), _mm_sub_ps(vp, vk), current, dByGrid, dByPlate);
        // The law depends on the voltages over the cathode only.
        dByCathode = _mm_sub_ps(_mm_setzero_ps(), _mm_add_ps(dByGrid, dByPlate));
    }
    // The law on the grid and plate voltages over the cathode, inline for the four-lane stage's
    // iteration: every result is the square root times a factor ready before it, so that the root
    // is the last step on the way to the Newton matrix.
    void evaluateOverCathode(__m128 vgk, __m128 vpk, __m128& current, __m128& dByGrid, __m128& dByPlate) const noexcept
    {
        const auto load = [](const Vector& v) { return _mm_load_ps(v.lane.data()); };
        const auto add = [](__m128 a, __m128 b) { return _mm_add_ps(a, b); };
        const auto mul = [](__m128 a, __m128 b) { return _mm_mul_ps(a, b); };
        const __m128 zero = _mm_setzero_ps();
        const __m128 p5v = load(p5), p0v = load(p0), p1v = load(p1), p2v = load(p2);
        // e = p5 vgk^2 + p0 vgk + p4 + vpk; the current is e^1.5 (p1 vgk + p3) vpk / (vpk + p2).
        const __m128 e = add(mul(mul(p5v, vgk), vgk), add(mul(p0v, vgk), add(load(p4), vpk)));
        const __m128 r = _mm_sqrt_ps(_mm_max_ps(e, zero)); // max gives 0 for a NaN
        const __m128 g = add(mul(p1v, vgk), load(p3));
        const __m128 vpkP2 = add(vpk, p2v);
        // Beyond the pole of vpk / (vpk + p2) the raw law turns positive again, and the solve could
        // settle there, a plate volts below its cathode passing milliamps: nothing conducts there.
        const __m128 on = _mm_and_ps(_mm_cmpgt_ps(e, zero), _mm_cmpgt_ps(vpkP2, zero)); // false for a NaN
        const __m128 l = _mm_div_ps(_mm_set1_ps(1.0f), vpkP2);
        const __m128 vpkL = mul(vpk, l);
        const __m128 gv = mul(g, vpkL);
        const __m128 slope = add(mul(add(p5v, p5v), vgk), p0v); // de/dvgk
        const __m128 threeHalvesGv = mul(_mm_set1_ps(1.5f), gv);
        // Off (and NaN) lanes get a zero factor, and r is 0 there, so every result is +0.
        const __m128 currentFactor = _mm_and_ps(on, mul(e, gv));
        const __m128 gridFactor = _mm_and_ps(on, add(mul(threeHalvesGv, slope), mul(e, mul(p1v, vpkL))));
        const __m128 plateFactor = _mm_and_ps(on, add(threeHalvesGv, mul(e, mul(g, mul(p2v, mul(l, l))))));
        current = mul(r, currentFactor);
        dByGrid = mul(r, gridFactor);
        dByPlate = mul(r, plateFactor);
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
    // The same on registers.
    void evaluate(__m128 vg, __m128 vk, __m128, __m128& current, __m128& dByGrid, __m128& dByCathode,
                  __m128& dByPlate) const noexcept
    {
        evaluateOverCathode(_mm_sub_ps(vg, vk), _mm_setzero_ps(), current, dByGrid, dByPlate);
        dByCathode = _mm_xor_ps(dByGrid, _mm_set1_ps(-0.0f));
    }
    // The law on the grid voltage over the cathode (the plate's plays no part), inline for the
    // four-lane stage's iteration.
    void evaluateOverCathode(__m128 vgk, __m128, __m128& current, __m128& dByGrid, __m128& dByPlate) const noexcept
    {
        const auto load = [](const Vector& v) { return _mm_load_ps(v.lane.data()); };
        const auto select = [](__m128 mask, __m128 whenTrue, __m128 whenFalse)
        { return _mm_or_ps(_mm_and_ps(mask, whenTrue), _mm_andnot_ps(mask, whenFalse)); };
        const __m128 v = _mm_and_ps(_mm_cmpgt_ps(vgk, _mm_setzero_ps()), vgk); // a NaN counts as 0
        const __m128 vtV = load(vt), slopeV = load(slope), aV = load(a), bV = load(b);
        const __m128 linear = _mm_cmpge_ps(v, vtV);
        const __m128 straight = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(v, vtV), slopeV), load(value));
        const __m128 curved = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(aV, v), bV), v), load(c));
        const __m128 curvedSlope = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), aV), v), bV);
        current = select(linear, straight, curved);
        dByGrid = select(linear, slopeV, curvedSlope);
        dByPlate = _mm_setzero_ps();
    }

private:
    std::array<LaneParameters, laneCount> lanes;
    Vector slope, value, vt, a, b, c;
};

} // namespace PyraneLib
