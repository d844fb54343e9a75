#pragma once

#include <array>

namespace PyraneLib
{

// Current through a diode (or a diode network) from anode to cathode as a function of the cathode
// voltage Va and the anode voltage Vb (always passed in that order), with its partial derivatives for
// Newton solvers. Immutable after construction; the product's instances are shared static objects.
class DiodeCurrentModel
{
public:
    virtual ~DiodeCurrentModel() = default;
    virtual const double* getParameters() const noexcept = 0;
    virtual double current(double va, double vb) const noexcept = 0;
    virtual double derivativeByCathode(double va, double vb) const noexcept = 0;
    virtual double derivativeByAnode(double va, double vb) const noexcept = 0;
    virtual void evaluate(double va, double vb, double& current, double& dByCathode,
                          double& dByAnode) const noexcept = 0;
};

// Shockley's law with a parallel leakage conductance: I = Is (exp(k v) - 1) + G v, v = Vb - Va.
// Parameters Is, k = 1/(n VT), G.
class ShockleyDiodeCurrentModel final : public DiodeCurrentModel
{
public:
    using Parameters = std::array<double, 3>;
    explicit ShockleyDiodeCurrentModel(const Parameters& parameters) noexcept : parameters(parameters) {}

    const double* getParameters() const noexcept override { return parameters.data(); }
    double current(double va, double vb) const noexcept override;
    double derivativeByCathode(double va, double vb) const noexcept override;
    double derivativeByAnode(double va, double vb) const noexcept override;
    void evaluate(double va, double vb, double& current, double& dByCathode, double& dByAnode) const noexcept override;

private:
    Parameters parameters;
};

// Two equal Shockley diodes in antiparallel: I = 2 (Is sinh(k v) + G v).
class ShockleySymmetricAntiparallelDiodesCurrentModel final : public DiodeCurrentModel
{
public:
    using Parameters = std::array<double, 3>;
    explicit ShockleySymmetricAntiparallelDiodesCurrentModel(const Parameters& parameters) noexcept
        : parameters(parameters)
    {
    }

    const double* getParameters() const noexcept override { return parameters.data(); }
    double current(double va, double vb) const noexcept override;
    double derivativeByCathode(double va, double vb) const noexcept override;
    double derivativeByAnode(double va, double vb) const noexcept override;
    void evaluate(double va, double vb, double& current, double& dByCathode, double& dByAnode) const noexcept override;

private:
    Parameters parameters;
};

// A forward diode and a reverse one with twice the emission coefficient:
// I = Is (exp(k v) - exp(-kr v)) + Gr v with kr = k/2 and Gr = 1.5 G. Parameters Is, k, G, kr, Gr.
class ShockleyAsymmetricAntiparallelDiodesCurrentModel final : public DiodeCurrentModel
{
public:
    explicit ShockleyAsymmetricAntiparallelDiodesCurrentModel(const std::array<double, 3>& isKG) noexcept;

    const double* getParameters() const noexcept override { return parameters.data(); }
    double current(double va, double vb) const noexcept override;
    double derivativeByCathode(double va, double vb) const noexcept override;
    double derivativeByAnode(double va, double vb) const noexcept override;
    void evaluate(double va, double vb, double& current, double& dByCathode, double& dByAnode) const noexcept override;

private:
    std::array<double, 5> parameters;
};

// A diode that is off up to its knee and conducts quadratically above it, u = v - Vknee:
// I = c2 u^2 + c1 u + c0 for u > 0, else c0. Parameters c2, c1, c0, Vknee.
class QuadraticDiodeCurrentModel final : public DiodeCurrentModel
{
public:
    using Parameters = std::array<double, 4>;
    explicit QuadraticDiodeCurrentModel(const Parameters& parameters) noexcept : parameters(parameters) {}

    const double* getParameters() const noexcept override { return parameters.data(); }
    double current(double va, double vb) const noexcept override;
    double derivativeByCathode(double va, double vb) const noexcept override;
    double derivativeByAnode(double va, double vb) const noexcept override;
    void evaluate(double va, double vb, double& current, double& dByCathode, double& dByAnode) const noexcept override;

private:
    Parameters parameters;
};

// A clipping pair that can be switched between its symmetric and asymmetric forms.
class AntiparallelDiodesCurrentModel
{
public:
    virtual ~AntiparallelDiodesCurrentModel() = default;
    virtual const double* getParameters() const noexcept = 0;
    virtual void evaluateSymmetric(double va, double vb, double& current, double& dByCathode,
                                   double& dByAnode) const noexcept = 0;
    virtual void evaluateAsymmetric(double va, double vb, double& current, double& dByCathode,
                                    double& dByAnode) const noexcept = 0;
};

class ShockleyAntiparallelDiodesCurrentModel final : public AntiparallelDiodesCurrentModel
{
public:
    explicit ShockleyAntiparallelDiodesCurrentModel(const std::array<double, 3>& isKG) noexcept
        : symmetric(isKG), asymmetric(isKG)
    {
    }

    const double* getParameters() const noexcept override { return symmetric.getParameters(); }
    void evaluateSymmetric(double va, double vb, double& current, double& dByCathode,
                           double& dByAnode) const noexcept override
    {
        symmetric.evaluate(va, vb, current, dByCathode, dByAnode);
    }
    void evaluateAsymmetric(double va, double vb, double& current, double& dByCathode,
                            double& dByAnode) const noexcept override
    {
        asymmetric.evaluate(va, vb, current, dByCathode, dByAnode);
    }

private:
    ShockleySymmetricAntiparallelDiodesCurrentModel symmetric;
    ShockleyAsymmetricAntiparallelDiodesCurrentModel asymmetric;
};

} // namespace PyraneLib
