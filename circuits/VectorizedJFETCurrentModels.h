#pragma once

#include "circuits/LanePacks.h"
#include "circuits/LaneVector.h"
#include "circuits/VectorizedDiodeCurrentModels.h"

#include <array>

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

    // The lanes of one register from firstLane (two lanes, or all four inside an AVX kernel).
    template <typename Pack> struct Currents
    {
        Pack current, dByGate, dBySource, dByDrain;
    };
    template <typename Pack> Currents<Pack> evaluate(Pack vg, Pack vs, Pack vd, int firstLane) const noexcept;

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
    // All four lanes in one register, inside an AVX kernel; the drain partial is zero.
    struct Currents
    {
        LanePacks::Whole current, dByGate, dBySource;
    };
    Currents evaluate(LanePacks::Whole vg, LanePacks::Whole vs) const noexcept;

private:
    std::array<LaneParameters, laneCount> lanes;
    VectorizedShockleyDiodeCurrentModel<double, 2> diode;
};

// Inline, for the JFET stage's iteration.
// The scalar model's formulas (same operations in the same order, so each lane gives exactly its
// numbers), both regions computed and selected with masks.
template <typename Pack>
inline VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<double, 2>::Currents<Pack>
VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<double, 2>::evaluate(Pack vg, Pack vs, Pack vd,
                                                                           int firstLane) const noexcept
{
    const Pack zero = splat(vg, 0.0), one = splat(vg, 1.0), two = splat(vg, 2.0);
    const auto at = [&](const Vector& v) { return load(vg, v.lane.data() + firstLane); };
    const Pack vtv = at(vt), betav = at(beta), lambdav = at(lambda), alphav = at(alpha);
    const Pack vgs = vg - vs;
    const Pack vds = vd - vs;
    const Pack h = vgs - vtv;
    const Pack w = one + lambdav * alphav * vds;
    const Pack ad = alphav * vds;
    const Pack on = (vtv < vgs) & (zero < vds);
    const Pack linear = ad + vtv <= vgs;
    const Pack twoHMinusAd = two * h - ad;
    const Pack betaAd = betav * ad;
    const Pack betaHH = betav * h * h;
    const Pack twoBeta = two * betav;
    const Pack i = select(linear, betaAd * twoHMinusAd * w, betaHH * w);
    const Pack g = select(linear, twoBeta * ad * w, twoBeta * h * w);
    const Pack dLinear = alphav * (betav * twoHMinusAd * (one + two * lambdav * ad) - betaAd * w);
    const Pack d = select(linear, dLinear, betaHH * lambdav * alphav);
    const Pack gOn = on & g;
    const Pack dOn = on & d;
    return {on & i, gOn, -(gOn + dOn), dOn};
}

inline void VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<double, 2>::evaluate(
    const Vector& vg, const Vector& vs, const Vector& vd, Vector& current, Vector& dByGate, Vector& dBySource,
    Vector& dByDrain) const noexcept
{
    using LanePacks::Half;
    for (int pair = 0; pair < laneCount; pair += 2)
    {
        const auto at = [pair](const Vector& v) { return load(Half{}, v.lane.data() + pair); };
        const Currents<Half> c = evaluate(at(vg), at(vs), at(vd), pair);
        store(current.lane.data() + pair, c.current);
        store(dByGate.lane.data() + pair, c.dByGate);
        store(dBySource.lane.data() + pair, c.dBySource);
        store(dByDrain.lane.data() + pair, c.dByDrain);
    }
}

inline void VectorizedDiodeBasedJFETGateCurrentModel<double, 2>::evaluate(const Vector& vg, const Vector& vs,
                                                                          const Vector&, Vector& current,
                                                                          Vector& dByGate, Vector& dBySource,
                                                                          Vector&) const noexcept
{
    diode.evaluate(vs, vg, current, dBySource, dByGate);
}

__attribute__((target("avx"))) inline VectorizedDiodeBasedJFETGateCurrentModel<double, 2>::Currents
VectorizedDiodeBasedJFETGateCurrentModel<double, 2>::evaluate(LanePacks::Whole vg, LanePacks::Whole vs) const noexcept
{
    const auto junction = diode.evaluate(vs, vg);
    return {junction.current, -junction.dByCathode, junction.dByCathode};
}

} // namespace PyraneLib
