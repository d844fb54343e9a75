#pragma once

#include "circuits/LaneVector.h"

#include <array>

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

private:
    std::array<LaneParameters, laneCount> lanes;
    Vector slope, value, vt, a, b, c;
};

} // namespace PyraneLib
