#pragma once

#include "circuits/LaneVector.h"
#include "circuits/VectorizedDiodeCurrentModels.h"

#include <array>

#include <emmintrin.h>

namespace PyraneLib
{

template <typename T, int N> class VectorizedJFETDrainCurrentModel;
template <typename T, int N> class VectorizedJFETGateCurrentModel;
template <typename T, int N> class VectorizedModifiedShichmanHodgesJFETDrainCurrentModel;
template <typename T, int N> class VectorizedDiodeBasedJFETGateCurrentModel;

// Four JFETs at once (two vectors of two double lanes) for the per-sample JFET stage; voltages in the
// order gate, source, drain, as in the scalar models.
template <> class VectorizedJFETDrainCurrentModel<double, 2>
{
public:
    using Vector = LaneVector<double>;
    virtual ~VectorizedJFETDrainCurrentModel() = default;
    virtual const double* getLaneParameters(int lane) const noexcept = 0;
    virtual void evaluate(const Vector& vg, const Vector& vs, const Vector& vd, Vector& current, Vector& dByGate,
                          Vector& dBySource, Vector& dByDrain) const noexcept = 0;
};

// The gate form writes current, gate and source partials and leaves dByDrain as it is (the caller
// zeroes it once).
template <> class VectorizedJFETGateCurrentModel<double, 2>
{
public:
    using Vector = LaneVector<double>;
    virtual ~VectorizedJFETGateCurrentModel() = default;
    virtual const double* getLaneParameters(int lane) const noexcept = 0;
    virtual void evaluate(const Vector& vg, const Vector& vs, const Vector& vd, Vector& current, Vector& dByGate,
                          Vector& dBySource, Vector& dByDrain) const noexcept = 0;
};

// The modified Shichman-Hodges law per lane (Vt, beta, lambda, alpha); each lane gives exactly the
// scalar model's numbers.
template <>
class VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<double, 2> final
    : public VectorizedJFETDrainCurrentModel<double, 2>
{
public:
    using LaneParameters = std::array<double, 4>;
    explicit VectorizedModifiedShichmanHodgesJFETDrainCurrentModel(
        const std::array<LaneParameters, laneCount>& lanes) noexcept;

    const double* getLaneParameters(int lane) const noexcept override;
    void evaluate(const Vector& vg, const Vector& vs, const Vector& vd, Vector& current, Vector& dByGate,
                  Vector& dBySource, Vector& dByDrain) const noexcept override;

private:
    std::array<LaneParameters, laneCount> lanes;
    Vector vt, beta, lambda, alpha;
};

// The gate junction of each lane as the four-lane Shockley diode (gate anode, source cathode), with no
// cut below Vgs = 0.
template <>
class VectorizedDiodeBasedJFETGateCurrentModel<double, 2> final : public VectorizedJFETGateCurrentModel<double, 2>
{
public:
    using LaneParameters = VectorizedShockleyDiodeCurrentModel<double, 2>::LaneParameters;
    explicit VectorizedDiodeBasedJFETGateCurrentModel(const std::array<LaneParameters, laneCount>& lanes) noexcept
        : lanes(lanes), diode(lanes)
    {
    }

    const double* getLaneParameters(int lane) const noexcept override;
    void evaluate(const Vector& vg, const Vector& vs, const Vector& vd, Vector& current, Vector& dByGate,
                  Vector& dBySource, Vector& dByDrain) const noexcept override;

private:
    std::array<LaneParameters, laneCount> lanes;
    VectorizedShockleyDiodeCurrentModel<double, 2> diode;
};

// Inline, for the JFET stage's iteration.
// The scalar model's formulas (same operations in the same order, so each lane gives exactly its
// numbers), two lanes per SSE2 vector, both regions computed and selected with masks.
inline void VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<double, 2>::evaluate(
    const Vector& vg, const Vector& vs, const Vector& vd, Vector& current, Vector& dByGate, Vector& dBySource,
    Vector& dByDrain) const noexcept
{
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d two = _mm_set1_pd(2.0);
    const __m128d signBit = _mm_set1_pd(-0.0);
    const auto select = [](__m128d mask, __m128d a, __m128d b)
    { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); };
    for (int pair = 0; pair < laneCount; pair += 2)
    {
        const auto load = [pair](const Vector& v) { return _mm_load_pd(v.lane.data() + pair); };
        const __m128d vtv = load(vt), betav = load(beta), lambdav = load(lambda), alphav = load(alpha);
        const __m128d vgs = _mm_sub_pd(load(vg), load(vs));
        const __m128d vds = _mm_sub_pd(load(vd), load(vs));
        const __m128d h = _mm_sub_pd(vgs, vtv);
        const __m128d w = _mm_add_pd(one, _mm_mul_pd(_mm_mul_pd(lambdav, alphav), vds));
        const __m128d ad = _mm_mul_pd(alphav, vds);
        const __m128d on = _mm_and_pd(_mm_cmpgt_pd(vgs, vtv), _mm_cmpgt_pd(vds, zero));
        const __m128d linear = _mm_cmpge_pd(vgs, _mm_add_pd(ad, vtv));
        const __m128d twoHMinusAd = _mm_sub_pd(_mm_mul_pd(two, h), ad);
        const __m128d betaAd = _mm_mul_pd(betav, ad);
        const __m128d betaHH = _mm_mul_pd(_mm_mul_pd(betav, h), h);
        const __m128d twoBeta = _mm_mul_pd(two, betav);
        const __m128d i = select(linear, _mm_mul_pd(_mm_mul_pd(betaAd, twoHMinusAd), w), _mm_mul_pd(betaHH, w));
        const __m128d g = select(linear, _mm_mul_pd(_mm_mul_pd(twoBeta, ad), w), _mm_mul_pd(_mm_mul_pd(twoBeta, h), w));
        const __m128d dLinear =
            _mm_mul_pd(alphav, _mm_sub_pd(_mm_mul_pd(_mm_mul_pd(betav, twoHMinusAd),
                                                     _mm_add_pd(one, _mm_mul_pd(_mm_mul_pd(two, lambdav), ad))),
                                          _mm_mul_pd(betaAd, w)));
        const __m128d d = select(linear, dLinear, _mm_mul_pd(_mm_mul_pd(betaHH, lambdav), alphav));
        const __m128d gOn = _mm_and_pd(on, g);
        const __m128d dOn = _mm_and_pd(on, d);
        _mm_store_pd(current.lane.data() + pair, _mm_and_pd(on, i));
        _mm_store_pd(dByGate.lane.data() + pair, gOn);
        _mm_store_pd(dByDrain.lane.data() + pair, dOn);
        _mm_store_pd(dBySource.lane.data() + pair, _mm_xor_pd(signBit, _mm_add_pd(gOn, dOn)));
    }
}

inline void VectorizedDiodeBasedJFETGateCurrentModel<double, 2>::evaluate(const Vector& vg, const Vector& vs,
                                                                          const Vector&, Vector& current,
                                                                          Vector& dByGate, Vector& dBySource,
                                                                          Vector&) const noexcept
{
    diode.evaluate(vs, vg, current, dBySource, dByGate);
}

} // namespace PyraneLib
