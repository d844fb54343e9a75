#pragma once

#include "circuits/LaneVector.h"
#include "circuits/VectorizedDiodeCurrentModels.h"

#include <array>

namespace PyraneLib
{

template <typename T, int N>
class VectorizedJFETDrainCurrentModel;
template <typename T, int N>
class VectorizedJFETGateCurrentModel;
template <typename T, int N>
class VectorizedModifiedShichmanHodgesJFETDrainCurrentModel;
template <typename T, int N>
class VectorizedDiodeBasedJFETGateCurrentModel;

// Four JFETs at once (two vectors of two double lanes) for the per-sample JFET stage; voltages in the
// order gate, source, drain, as in the scalar models.
template <>
class VectorizedJFETDrainCurrentModel<double, 2>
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
template <>
class VectorizedJFETGateCurrentModel<double, 2>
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

} // namespace PyraneLib
