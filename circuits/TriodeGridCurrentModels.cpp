#include "circuits/TriodeGridCurrentModels.h"

#include "circuits/Softplus.h"

#include <cmath>

namespace PyraneLib
{
namespace
{

// The implicit step of a capacitor through a quadratic grid law a w^2 + b w + c, w = v' - r:
// tau a w^2 + (1 + tau b) w + tau c - (v - r) = 0, taking the root that is continuous at a = 0,
// written without the cancellation of (sqrt(D) - 1 - b tau) / (2 a tau) for small a tau.
double quadraticStep(double a, double b, double c, double v, double r, double tau) noexcept
{
    const double linear = 1.0 + b * tau;
    const double delta = (b * b - 4.0 * a * c) * tau * tau + 4.0 * a * tau * (v - r) + 2.0 * b * tau + 1.0;
    return r + 2.0 * (v - r - tau * c) / (linear + std::sqrt(delta));
}

// Returns the step's grid current and stores v'.
double settle(double& v, double next, double rho) noexcept
{
    const double charge = v - next;
    v = next;
    return charge * rho;
}

// Cohen's and Zoelzer's laws have no closed-form step; they share one fixed quadratic fit.
double fittedGridStep(double& v, double r, double tau, double rho) noexcept
{
    if (r > v)
        return 0.0;
    return settle(v, quadraticStep(7.693e-6, 3.88e-4, 0.0, v, r, tau), rho);
}

} // namespace

// ---- Cohen

TriodeCurrentTerms CohenTriodeGridCurrentModel::terms(double vgk, double vpk) const noexcept
{
    const auto [k, alpha, beta, gamma, v0] = parameters;
    const Softplus s = Softplus::of(k * (vgk - v0));
    const double plate = 1.0 / (alpha * vpk + 1.0);
    const double factor = plate + 1.0 / beta;
    const double power = std::pow(s.value, gamma);
    const double current = power * factor;
    if (!(current > 0.0))
        return {};
    return {current, gamma * std::pow(s.value, gamma - 1.0) * k * s.slope * factor, -power * alpha * plate * plate};
}

double CohenTriodeGridCurrentModel::integrateCapacitor(double& v, double r, double tau, double rho) const noexcept
{
    return fittedGridStep(v, r, tau, rho);
}

// ---- Zoelzer

TriodeCurrentTerms ZoelzerTriodeGridCurrentModel::terms(double vgk, double) const noexcept
{
    const auto [xi, gg, cg, ig0] = parameters;
    const Softplus s = Softplus::of(cg * vgk);
    const double base = s.value / cg;
    const double powerBelow = std::pow(base, xi - 1.0);
    return {gg * powerBelow * base + ig0, gg * xi * powerBelow * s.slope, 0.0};
}

double ZoelzerTriodeGridCurrentModel::integrateCapacitor(double& v, double r, double tau, double rho) const noexcept
{
    return fittedGridStep(v, r, tau, rho);
}

// ---- quadratic

TriodeCurrentTerms QuadraticTriodeGridCurrentModel::terms(double vgk, double) const noexcept
{
    const auto [a, b, c] = parameters;
    if (vgk > 0.0)
        return {(a * vgk + b) * vgk + c, 2.0 * a * vgk + b, 0.0};
    return {c, 0.0, 0.0};
}

double QuadraticTriodeGridCurrentModel::integrateCapacitor(double& v, double r, double tau, double rho) const noexcept
{
    const auto [a, b, c] = parameters;
    if (v - r <= 0.0)
        return settle(v, v - tau * c, rho);
    return settle(v, quadraticStep(a, b, c, v, r, tau), rho);
}

// ---- quadratic to linear

QuadraticToLinearTriodeGridCurrentModel::QuadraticToLinearTriodeGridCurrentModel(const Parameters& p) noexcept
    : parameters(p), slope(2.0 * p[0] * p[3] + p[1]), value((p[0] * p[3] + p[1]) * p[3] + p[2])
{
}

double QuadraticToLinearTriodeGridCurrentModel::integrateCapacitor(double& v, double r, double tau,
                                                                   double rho) const noexcept
{
    const auto [a, b, c, vt] = parameters;
    if (v - r <= 0.0)
        return settle(v, v - tau * c, rho);
    if (v - r >= vt)
        return settle(v, (v + slope * tau * r + (slope * vt - value) * tau) / (slope * tau + 1.0), rho);
    return settle(v, quadraticStep(a, b, c, v, r, tau), rho);
}

} // namespace PyraneLib
