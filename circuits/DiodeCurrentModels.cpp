/*
 * Gives the current and its two partial derivatives for four diode laws, with va at the cathode
 * and vb at the anode. In each class evaluate returns all three together for Newton solvers, while
 * the single methods return one. The exponential laws have no limiter, so a large enough voltage
 * overflows to infinity.
 */
#include "circuits/DiodeCurrentModels.h"

#include <cmath>

namespace PyraneLib
{
namespace
{

// Every diode law here depends on v = Vb - Va only, so the cathode partial is minus the anode one.
void fill(double i, double byAnode, double& current, double& dByCathode, double& dByAnode) noexcept
{
    // The cathode partial goes out before the anode one; swapping them would reverse the signs in
    // a caller's Jacobian.
    current = i;
    dByCathode = -byAnode;
    dByAnode = byAnode;
}

} // namespace

// ---- Shockley

double ShockleyDiodeCurrentModel::current(double va, double vb) const noexcept
{
    const auto [is, k, g] = parameters;
    const double v = vb - va;
    // Far in reverse the exponential vanishes and the current tends to -is + g v.
    return is * (std::exp(k * v) - 1.0) + g * v;
}
double ShockleyDiodeCurrentModel::derivativeByAnode(double va, double vb) const noexcept
{
    const auto [is, k, g] = parameters;
    return is * k * std::exp(k * (vb - va)) + g;
}
double ShockleyDiodeCurrentModel::derivativeByCathode(double va, double vb) const noexcept
{
    return -derivativeByAnode(va, vb);
}
void ShockleyDiodeCurrentModel::evaluate(double va, double vb, double& current, double& dByCathode,
                                         double& dByAnode) const noexcept
{
    const auto [is, k, g] = parameters;
    const double v = vb - va;
    const double e = std::exp(k * v);
    // The output parameter current hides the method of that name here, so the formula is written
    // out again and must be changed in both places.
    fill(is * (e - 1.0) + g * v, is * k * e + g, current, dByCathode, dByAnode);
}

// ---- symmetric pair

double ShockleySymmetricAntiparallelDiodesCurrentModel::current(double va, double vb) const noexcept
{
    const auto [is, k, g] = parameters;
    const double v = vb - va;
    // Odd in v: reversing the voltage only reverses the current, and 0 V gives exactly 0.
    return 2.0 * (is * std::sinh(k * v) + g * v);
}
double ShockleySymmetricAntiparallelDiodesCurrentModel::derivativeByAnode(double va, double vb) const noexcept
{
    const auto [is, k, g] = parameters;
    return 2.0 * (is * k * std::cosh(k * (vb - va)) + g);
}
double ShockleySymmetricAntiparallelDiodesCurrentModel::derivativeByCathode(double va, double vb) const noexcept
{
    return -derivativeByAnode(va, vb);
}
void ShockleySymmetricAntiparallelDiodesCurrentModel::evaluate(double va, double vb, double& current,
                                                               double& dByCathode, double& dByAnode) const noexcept
{
    const auto [is, k, g] = parameters;
    const double v = vb - va;
    const double e = std::exp(k * v);
    // One exponential and its reciprocal replace sinh and cosh, so the last digits can differ from
    // current().
    const double inverse = 1.0 / e;
    fill(2.0 * (is * 0.5 * (e - inverse) + g * v), 2.0 * (is * k * 0.5 * (e + inverse) + g), current, dByCathode,
         dByAnode);
}

// ---- asymmetric pair

ShockleyAsymmetricAntiparallelDiodesCurrentModel::ShockleyAsymmetricAntiparallelDiodesCurrentModel(
    const std::array<double, 3>& p) noexcept
    : parameters{p[0], p[1], p[2], 0.5 * p[1], 1.5 * p[2]}
{
}
double ShockleyAsymmetricAntiparallelDiodesCurrentModel::current(double va, double vb) const noexcept
{
    // The binding must name all five elements; g itself is not used, as gr already holds 1.5 times
    // its value.
    const auto [is, k, g, kr, gr] = parameters;
    const double v = vb - va;
    // The reverse direction has half the exponent, so it conducts more softly: at k v = 2 the
    // terms are exp(2) and exp(-1).
    return is * (std::exp(k * v) - std::exp(-kr * v)) + gr * v;
}
double ShockleyAsymmetricAntiparallelDiodesCurrentModel::derivativeByAnode(double va, double vb) const noexcept
{
    const auto [is, k, g, kr, gr] = parameters;
    const double v = vb - va;
    return is * k * std::exp(k * v) + is * kr * std::exp(-kr * v) + gr;
}
double ShockleyAsymmetricAntiparallelDiodesCurrentModel::derivativeByCathode(double va, double vb) const noexcept
{
    return -derivativeByAnode(va, vb);
}
void ShockleyAsymmetricAntiparallelDiodesCurrentModel::evaluate(double va, double vb, double& current,
                                                                double& dByCathode, double& dByAnode) const noexcept
{
    const auto [is, k, g, kr, gr] = parameters;
    const double v = vb - va;
    // This holds only while the constructor sets kr to half of k; another ratio would need a
    // second exponential.
    const double c = std::exp(kr * v); // k = 2 kr, so exp(k v) = c^2
    const double forward = c * c;
    const double reverse = 1.0 / c;
    fill(is * (forward - reverse) + gr * v, is * k * forward + is * kr * reverse + gr, current, dByCathode, dByAnode);
}

// ---- quadratic

double QuadraticDiodeCurrentModel::current(double va, double vb) const noexcept
{
    // Going through evaluate keeps the knee test in one place.
    double i = 0.0, byCathode = 0.0, byAnode = 0.0;
    evaluate(va, vb, i, byCathode, byAnode);
    return i;
}
double QuadraticDiodeCurrentModel::derivativeByAnode(double va, double vb) const noexcept
{
    double i = 0.0, byCathode = 0.0, byAnode = 0.0;
    evaluate(va, vb, i, byCathode, byAnode);
    return byAnode;
}
double QuadraticDiodeCurrentModel::derivativeByCathode(double va, double vb) const noexcept
{
    return -derivativeByAnode(va, vb);
}
void QuadraticDiodeCurrentModel::evaluate(double va, double vb, double& current, double& dByCathode,
                                          double& dByAnode) const noexcept
{
    const auto [c2, c1, c0, knee] = parameters;
    // With c2 = 2, c1 = 1, c0 = 0 and knee = 0.5, a voltage of 1 gives u = 0.5, current 1 and
    // slope 3.
    const double u = vb - va - knee;
    if (u > 0.0)
        fill((c2 * u + c1) * u + c0, 2.0 * c2 * u + c1, current, dByCathode, dByAnode);
    else
        fill(c0, 0.0, current, dByCathode, dByAnode);
}

} // namespace PyraneLib
