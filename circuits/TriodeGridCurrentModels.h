#pragma once

#include "circuits/TriodeCurrentLaw.h"

#include <array>

namespace PyraneLib
{

// Grid current of a triode (flowing into the grid, out of the cathode) as a function of the absolute
// grid, cathode and plate voltages, with its partial derivatives. Immutable and shared like the
// plate models.
class TriodeGridCurrentModel
{
public:
    virtual ~TriodeGridCurrentModel() = default;

    virtual const double* getParameters() const noexcept = 0;

    virtual double current(double vg, double vk, double vp) const noexcept = 0;
    virtual double derivativeByPlate(double vg, double vk, double vp) const noexcept = 0;
    virtual double derivativeByGrid(double vg, double vk, double vp) const noexcept = 0;
    virtual double derivativeByCathode(double vg, double vk, double vp) const noexcept = 0;

    virtual void evaluate(double vg, double vk, double vp, double& current, double& dByGrid, double& dByCathode,
                          double& dByPlate) const noexcept = 0;

    // One implicit step of a capacitor at voltage v discharging through the grid towards the
    // reference r: finds v' = v - tau Ig(v' - r) in closed form (tau = time step / capacitance,
    // rho = 1/tau), stores v' into v and returns the grid current over the step, (v - v') rho.
    virtual double integrateCapacitor(double& v, double r, double tau, double rho) const noexcept = 0;
};

// Cohen's grid law, the only one that depends on the plate:
// Ig = max(0, ln(1 + exp(k (Vgk - V0)))^gamma (1/(alpha Vpk + 1) + 1/beta)); parameters k, alpha, beta, gamma, V0.
class CohenTriodeGridCurrentModel final : public TriodeCurrentLaw<TriodeGridCurrentModel, CohenTriodeGridCurrentModel>
{
public:
    using Parameters = std::array<double, 5>;
    explicit CohenTriodeGridCurrentModel(const Parameters& parameters) noexcept : parameters(parameters) {}

    const double* getParameters() const noexcept override { return parameters.data(); }
    TriodeCurrentTerms terms(double vgk, double vpk) const noexcept;
    double integrateCapacitor(double& v, double r, double tau, double rho) const noexcept override;

private:
    Parameters parameters;
};

// Zoelzer's grid law, Ig = Gg (ln(1 + exp(Cg Vgk))/Cg)^xi + Ig0; parameters xi, Gg, Cg, Ig0.
class ZoelzerTriodeGridCurrentModel final
    : public TriodeCurrentLaw<TriodeGridCurrentModel, ZoelzerTriodeGridCurrentModel>
{
public:
    using Parameters = std::array<double, 4>;
    explicit ZoelzerTriodeGridCurrentModel(const Parameters& parameters) noexcept : parameters(parameters) {}

    const double* getParameters() const noexcept override { return parameters.data(); }
    TriodeCurrentTerms terms(double vgk, double vpk) const noexcept;
    double integrateCapacitor(double& v, double r, double tau, double rho) const noexcept override;

private:
    Parameters parameters;
};

// Ig = a Vgk^2 + b Vgk + c for Vgk > 0, else the leakage c; parameters a, b, c.
class QuadraticTriodeGridCurrentModel final
    : public TriodeCurrentLaw<TriodeGridCurrentModel, QuadraticTriodeGridCurrentModel>
{
public:
    using Parameters = std::array<double, 3>;
    explicit QuadraticTriodeGridCurrentModel(const Parameters& parameters) noexcept : parameters(parameters) {}

    const double* getParameters() const noexcept override { return parameters.data(); }
    TriodeCurrentTerms terms(double vgk, double vpk) const noexcept;
    double integrateCapacitor(double& v, double r, double tau, double rho) const noexcept override;

private:
    Parameters parameters;
};

// The quadratic law up to Vt, continued by its tangent above, so that a strongly driven grid does
// not conduct ever more steeply; parameters a, b, c, Vt.
class QuadraticToLinearTriodeGridCurrentModel final
    : public TriodeCurrentLaw<TriodeGridCurrentModel, QuadraticToLinearTriodeGridCurrentModel>
{
public:
    using Parameters = std::array<double, 4>;
    explicit QuadraticToLinearTriodeGridCurrentModel(const Parameters& parameters) noexcept;

    const double* getParameters() const noexcept override { return parameters.data(); }
    // Inline: the per-sample stages call it directly in their Newton iterations.
    TriodeCurrentTerms terms(double vgk, double) const noexcept
    {
        const auto [a, b, c, vt] = parameters;
        if (vgk >= vt)
            return {value + slope * (vgk - vt), slope, 0.0};
        if (vgk > 0.0)
            return {(a * vgk + b) * vgk + c, 2.0 * a * vgk + b, 0.0};
        return {c, 0.0, 0.0};
    }
    double integrateCapacitor(double& v, double r, double tau, double rho) const noexcept override;

private:
    Parameters parameters;
    double slope; // 2 a Vt + b
    double value; // a Vt^2 + b Vt + c
};

} // namespace PyraneLib
