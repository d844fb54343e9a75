#pragma once

#include "circuits/TriodeCurrentLaw.h"

#include <array>
#include <cmath>

namespace PyraneLib
{

// Plate current of a triode as a function of the absolute grid, cathode and plate voltages, with the
// partial derivatives the Newton solvers of the triode stages need for their Jacobians. Instances are
// immutable and shared by every stage that uses the tube; a stage never knows which law it has.
class TriodePlateCurrentModel
{
public:
    virtual ~TriodePlateCurrentModel() = default;

    // The stored parameters; the first one is always the amplification factor mu.
    virtual const double* getParameters() const noexcept = 0;

    virtual double current(double vg, double vk, double vp) const noexcept = 0;
    virtual double derivativeByPlate(double vg, double vk, double vp) const noexcept = 0;
    virtual double derivativeByGrid(double vg, double vk, double vp) const noexcept = 0;
    virtual double derivativeByCathode(double vg, double vk, double vp) const noexcept = 0;

    virtual void evaluate(double vg, double vk, double vp, double& current, double& dByGrid, double& dByCathode,
                          double& dByPlate) const noexcept = 0;
};

// Koren's triode law: parameters mu, Ex, Kg1, Kp, Kvb, Vct.
// E1 = (Vpk/Kp) ln(1 + exp(Kp (1/mu + (Vgk + Vct)/sqrt(Kvb + Vpk^2)))), I = 2 E1^Ex / Kg1 for E1 > 0.
class KorenTriodePlateCurrentModel final
    : public TriodeCurrentLaw<TriodePlateCurrentModel, KorenTriodePlateCurrentModel>
{
public:
    using Parameters = std::array<double, 6>;
    explicit KorenTriodePlateCurrentModel(const Parameters& parameters) noexcept;

    const double* getParameters() const noexcept override { return parameters.data(); }
    TriodeCurrentTerms terms(double vgk, double vpk) const noexcept;

private:
    Parameters parameters;
    double inverseMu, inverseKg1, inverseKp;
};

// Cohen's refinement of Koren's law, with a linear term under the root, sqrt(Kvb + Vpk^2 + Kvb2 Vpk):
// parameters mu, Ex, Kg1, Kp, Kvb, Vct, Kvb2.
class CohenTriodePlateCurrentModel final
    : public TriodeCurrentLaw<TriodePlateCurrentModel, CohenTriodePlateCurrentModel>
{
public:
    using Parameters = std::array<double, 7>;
    explicit CohenTriodePlateCurrentModel(const Parameters& parameters) noexcept : parameters(parameters) {}

    const double* getParameters() const noexcept override { return parameters.data(); }
    TriodeCurrentTerms terms(double vgk, double vpk) const noexcept;

private:
    Parameters parameters;
};

// The in-house fit of the preamp triode, p0..p5:
// I = D^(3/2) (p1 Vgk + p3) Vpk / (Vpk + p2) with D = p5 Vgk^2 + p0 Vgk + p4 + Vpk, zero for D <= 0.
class PyraneTriodePlateCurrentModel final
    : public TriodeCurrentLaw<TriodePlateCurrentModel, PyraneTriodePlateCurrentModel>
{
public:
    using Parameters = std::array<double, 6>;
    explicit PyraneTriodePlateCurrentModel(const Parameters& parameters) noexcept : parameters(parameters) {}

    const double* getParameters() const noexcept override { return parameters.data(); }
    // Inline, like evaluate: the per-sample stages call them directly in their Newton iterations.
    TriodeCurrentTerms terms(double vgk, double vpk) const noexcept
    {
        const auto [p0, p1, p2, p3, p4, p5] = parameters;
        const double d = (p5 * vgk + p0) * vgk + (p4 + vpk);
        if (!(d > 0.0))
            return {};
        const double root = std::sqrt(d);
        const double grid = p1 * vgk + p3;
        const double plate = 1.0 / (vpk + p2);
        const double shape = vpk * plate;
        // The root comes last: each result waits on it for one product, not for up to five.
        return {d * grid * shape * root, (1.5 * (2.0 * p5 * vgk + p0) * grid + d * p1) * shape * root,
                (1.5 * grid * shape + d * grid * p2 * plate * plate) * root};
    }

    // Also all zero where the law turns negative (plate just below the cathode, or a grid so far
    // negative that the quadratic term makes D positive again): a tube never sources plate current.
    // Likewise for a plate anywhere below the cathode: past Vpk = -p2 the law turns positive again
    // and grows without bound, which a Newton solve would take for a tube conducting backwards.
    void evaluate(double vg, double vk, double vp, double& current, double& dByGrid, double& dByCathode,
                  double& dByPlate) const noexcept override
    {
        TriodeCurrentLaw::evaluate(vg, vk, vp, current, dByGrid, dByCathode, dByPlate);
        if (current < 0.0 || !(vp > vk))
            current = dByGrid = dByCathode = dByPlate = 0.0;
    }

private:
    Parameters parameters;
};

} // namespace PyraneLib
