#pragma once

#include "circuits/DiodeCurrentModels.h"

#include <array>

namespace PyraneLib
{

// Channel current of an N-channel JFET from drain to source as a function of the absolute gate,
// source and drain voltages (in that order), with its partial derivatives for the JFET stages'
// Newton solvers. Immutable; the product's instances are shared static objects.
class JFETDrainCurrentModel
{
public:
    virtual ~JFETDrainCurrentModel() = default;
    virtual const double* getParameters() const noexcept = 0;
    virtual double current(double vg, double vs, double vd) const noexcept = 0;
    virtual double derivativeByDrain(double vg, double vs, double vd) const noexcept = 0;
    virtual double derivativeByGate(double vg, double vs, double vd) const noexcept = 0;
    virtual double derivativeBySource(double vg, double vs, double vd) const noexcept = 0;
    virtual void evaluate(double vg, double vs, double vd, double& current, double& dByGate, double& dBySource,
                          double& dByDrain) const noexcept = 0;
};

// Current of the gate junction, from gate to source.
class JFETGateCurrentModel
{
public:
    virtual ~JFETGateCurrentModel() = default;
    virtual const double* getParameters() const noexcept = 0;
    virtual double current(double vg, double vs, double vd) const noexcept = 0;
    virtual double derivativeByDrain(double vg, double vs, double vd) const noexcept = 0;
    virtual double derivativeByGate(double vg, double vs, double vd) const noexcept = 0;
    virtual double derivativeBySource(double vg, double vs, double vd) const noexcept = 0;
    virtual void evaluate(double vg, double vs, double vd, double& current, double& dByGate, double& dBySource,
                          double& dByDrain) const noexcept = 0;
    // Closed-form discharge step of a stored gate voltage u towards v; returns the step's current.
    virtual double integrateCapacitor(double& u, double v, double k, double c) const noexcept = 0;
    double currentAtGate(double v) const noexcept { return current(v, 0.0, 0.0); }
};

// The Shichman-Hodges square law with channel-length modulation and a scaled linear region;
// parameters Vt (threshold, negative), beta, lambda, alpha.
class ModifiedShichmanHodgesJFETDrainCurrentModel final : public JFETDrainCurrentModel
{
public:
    using Parameters = std::array<double, 4>;
    explicit ModifiedShichmanHodgesJFETDrainCurrentModel(const Parameters& parameters) noexcept : parameters(parameters)
    {
    }

    const double* getParameters() const noexcept override { return parameters.data(); }
    double current(double vg, double vs, double vd) const noexcept override;
    double derivativeByDrain(double vg, double vs, double vd) const noexcept override;
    double derivativeByGate(double vg, double vs, double vd) const noexcept override;
    double derivativeBySource(double vg, double vs, double vd) const noexcept override;
    void evaluate(double vg, double vs, double vd, double& current, double& dByGate, double& dBySource,
                  double& dByDrain) const noexcept override;

private:
    Parameters parameters;
};

// A saturating law Id = G0 Vds / (1 + G0 Vds / (K P(Vgs))) with P = p2 Vgs^2 + p1 Vgs + p0;
// parameters p2, p1, p0, G0, K, Vth, then 1/K.
class HyperbolicJFETDrainCurrentModel final : public JFETDrainCurrentModel
{
public:
    explicit HyperbolicJFETDrainCurrentModel(const std::array<double, 6>& p2p1p0G0KVth) noexcept;

    const double* getParameters() const noexcept override { return parameters.data(); }
    double current(double vg, double vs, double vd) const noexcept override;
    double derivativeByDrain(double vg, double vs, double vd) const noexcept override;
    double derivativeByGate(double vg, double vs, double vd) const noexcept override;
    double derivativeBySource(double vg, double vs, double vd) const noexcept override;
    void evaluate(double vg, double vs, double vd, double& current, double& dByGate, double& dBySource,
                  double& dByDrain) const noexcept override;

private:
    std::array<double, 7> parameters;
};

// A triode-like law Id = b^gamma atan(Vds/Kv) / K with b = V0/mu1 + Vgs + Vds/mu2;
// parameters mu1, gamma, K, mu2, Kv, V0.
class DuncanJFETDrainCurrentModel final : public JFETDrainCurrentModel
{
public:
    using Parameters = std::array<double, 6>;
    explicit DuncanJFETDrainCurrentModel(const Parameters& parameters) noexcept : parameters(parameters) {}

    const double* getParameters() const noexcept override { return parameters.data(); }
    double current(double vg, double vs, double vd) const noexcept override;
    double derivativeByDrain(double vg, double vs, double vd) const noexcept override;
    double derivativeByGate(double vg, double vs, double vd) const noexcept override;
    double derivativeBySource(double vg, double vs, double vd) const noexcept override;
    void evaluate(double vg, double vs, double vd, double& current, double& dByGate, double& dBySource,
                  double& dByDrain) const noexcept override;

private:
    Parameters parameters;
};

// The gate junction as a diode with the gate as anode and the source as cathode. Its evaluate (what
// the solvers call) treats a junction that is not forward biased as open.
class DiodeBasedJFETGateCurrentModel final : public JFETGateCurrentModel
{
public:
    explicit DiodeBasedJFETGateCurrentModel(const ShockleyDiodeCurrentModel::Parameters& diode) noexcept
        : diode(diode), parameters(diode)
    {
    }

    const double* getParameters() const noexcept override { return parameters.data(); }
    double current(double vg, double vs, double vd) const noexcept override;
    double derivativeByDrain(double vg, double vs, double vd) const noexcept override;
    double derivativeByGate(double vg, double vs, double vd) const noexcept override;
    double derivativeBySource(double vg, double vs, double vd) const noexcept override;
    void evaluate(double vg, double vs, double vd, double& current, double& dByGate, double& dBySource,
                  double& dByDrain) const noexcept override;
    double integrateCapacitor(double& u, double v, double k, double c) const noexcept override;

private:
    ShockleyDiodeCurrentModel diode;
    ShockleyDiodeCurrentModel::Parameters parameters;
};

// The gate junction as a quadratic diode with a knee (gate anode, source cathode).
class QuadraticJFETGateCurrentModel final : public JFETGateCurrentModel
{
public:
    explicit QuadraticJFETGateCurrentModel(const QuadraticDiodeCurrentModel::Parameters& diode) noexcept
        : diode(diode), parameters(diode)
    {
    }

    const double* getParameters() const noexcept override { return parameters.data(); }
    double current(double vg, double vs, double vd) const noexcept override;
    double derivativeByDrain(double vg, double vs, double vd) const noexcept override;
    double derivativeByGate(double vg, double vs, double vd) const noexcept override;
    double derivativeBySource(double vg, double vs, double vd) const noexcept override;
    void evaluate(double vg, double vs, double vd, double& current, double& dByGate, double& dBySource,
                  double& dByDrain) const noexcept override;
    double integrateCapacitor(double& u, double v, double k, double c) const noexcept override;

private:
    QuadraticDiodeCurrentModel diode;
    QuadraticDiodeCurrentModel::Parameters parameters;
};

// A gate that never conducts.
class DummyJFETGateCurrentModel final : public JFETGateCurrentModel
{
public:
    const double* getParameters() const noexcept override { return nullptr; }
    double current(double, double, double) const noexcept override { return 0.0; }
    double derivativeByDrain(double, double, double) const noexcept override { return 0.0; }
    double derivativeByGate(double, double, double) const noexcept override { return 0.0; }
    double derivativeBySource(double, double, double) const noexcept override { return 0.0; }
    void evaluate(double, double, double, double& current, double& dByGate, double& dBySource,
                  double& dByDrain) const noexcept override
    {
        current = dByGate = dBySource = dByDrain = 0.0;
    }
    double integrateCapacitor(double&, double, double, double) const noexcept override { return 0.0; }
};

} // namespace PyraneLib
