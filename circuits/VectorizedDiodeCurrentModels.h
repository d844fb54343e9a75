#pragma once

#include "circuits/LaneVector.h"

#include <array>

namespace PyraneLib
{

template <typename T, int N>
class VectorizedDiodeCurrentModel;
template <typename T, int N>
class VectorizedShockleyDiodeCurrentModel;

// Four diodes at once (two vectors of two double lanes), cathode voltages first, for the per-sample
// JFET stage.
template <>
class VectorizedDiodeCurrentModel<double, 2>
{
public:
    using Vector = LaneVector<double>;
    virtual ~VectorizedDiodeCurrentModel() = default;
    virtual const double* getLaneParameters(int lane) const noexcept = 0;
    virtual void evaluate(const Vector& va, const Vector& vb, Vector& current, Vector& dByCathode,
                          Vector& dByAnode) const noexcept = 0;
};

// Shockley's law per lane (Is, k, G) with the exponential taken in single precision (Cephes'
// polynomial) for speed; its argument is clamped to +-88.37626, so a hard-driven lane saturates at a
// large finite current instead of overflowing.
template <>
class VectorizedShockleyDiodeCurrentModel<double, 2> final : public VectorizedDiodeCurrentModel<double, 2>
{
public:
    using LaneParameters = std::array<double, 3>;
    explicit VectorizedShockleyDiodeCurrentModel(const std::array<LaneParameters, laneCount>& lanes) noexcept;

    const double* getLaneParameters(int lane) const noexcept override;
    void evaluate(const Vector& va, const Vector& vb, Vector& current, Vector& dByCathode,
                  Vector& dByAnode) const noexcept override;

    // The single-precision exponential of four arguments at once that the lanes use (SSE2),
    // exposed for its own tests.
    static LaneVector<float> exponential(const LaneVector<float>& t) noexcept;

private:
    std::array<LaneParameters, laneCount> lanes;
    Vector is, k, g;
};

} // namespace PyraneLib
