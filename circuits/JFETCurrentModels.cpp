/*
 * Computes JFET drain and gate currents with their partial derivatives from absolute node
 * voltages. Three free functions hold the drain laws, each working out the current and both
 * partials in one pass; the drain classes pass in their stored parameters and either pick one
 * result or hand out all of them. The gate classes turn the junction into a diode between source
 * and gate and share one discharge step. No method changes its model object; the stored gate
 * voltage belongs to the caller.
 */
#include "circuits/JFETCurrentModels.h"

#include <cmath>

namespace PyraneLib
{
namespace
{

// A drain law's current and partials by the gate and drain; every law depends on Vgs and Vds only,
// so the source partial is minus their sum.
struct DrainTerms
{
    // The zero defaults are the cut-off answer: a law that returns {} reports no current and no
    // slopes. The laws fill the fields by position, so the order current, gate, drain must stay.
    double current = 0.0;
    double byGate = 0.0;
    double byDrain = 0.0;

    // Raising all three nodes together leaves Vgs and Vds alone, so the three partials must sum to
    // zero.
    double bySource() const noexcept { return -(byGate + byDrain); }
};

// The outputs run gate, source, drain like the voltage arguments. All are double references, so a
// swapped pair would still compile.
void fill(const DrainTerms& t, double& current, double& dByGate, double& dBySource, double& dByDrain) noexcept
{
    current = t.current;
    dByGate = t.byGate;
    dBySource = t.bySource();
    dByDrain = t.byDrain;
}

// With h = Vgs - Vt and w = 1 + lambda alpha Vds: saturation (Vgs < alpha Vds + Vt) Id = beta h^2 w,
// the linear region (otherwise) Id = beta alpha Vds (2h - alpha Vds) w; they meet at h = alpha Vds.
DrainTerms shichmanHodgesTerms(const std::array<double, 4>& p, double vg, double vs, double vd) noexcept
{
    // The names bind by position and must follow the order in which the parameter array is filled.
    const auto [vt, beta, lambda, alpha] = p;
    const double vgs = vg - vs;
    const double vds = vd - vs;
    // Written as a negated test so that a NaN voltage also ends in cut-off. A zero or negative Vds
    // gives no current here.
    if (!(vgs > vt && vds > 0.0))
        return {};
    const double h = vgs - vt;
    const double w = 1.0 + lambda * alpha * vds;
    const double ad = alpha * vds;
    // Both partials meet at the boundary as well as the current, so a solver sees no jump in
    // slope. With Vt = -2, alpha = 1, lambda = 0 and Vgs = -1, h is 1: Vds = 0.5 gives 0.75 beta,
    // Vds = 1 gives beta, and Vds = 2 takes the saturation branch and stays at beta.
    if (vgs >= ad + vt)
        return {beta * ad * (2.0 * h - ad) * w, 2.0 * beta * ad * w,
                alpha * (beta * (2.0 * h - ad) * (1.0 + 2.0 * lambda * ad) - beta * ad * w)};
    return {beta * h * h * w, 2.0 * beta * h * w, beta * h * h * lambda * alpha};
}

DrainTerms hyperbolicTerms(const std::array<double, 7>& p, double vg, double vs, double vd) noexcept
{
    const auto [p2, p1, p0, g0, k, vth, inverseK] = p;
    const double vgs = vg - vs;
    const double vds = vd - vs;
    if (vgs <= vth || vds <= 0.0)
        return {};
    // P(Vgs) divides below, so the parameters must keep it away from zero for every Vgs above Vth.
    const double poly = (p2 * vgs + p1) * vgs + p0;
    const double slope = 2.0 * p2 * vgs + p1;
    // u is the ratio of the ohmic current G0 Vds to the limit K P(Vgs). At u = 1 the current is
    // half the ohmic value and the drain slope is a quarter of G0; for large u the current
    // approaches K P(Vgs).
    const double u = g0 * vds * inverseK / poly;
    const double denominator = (1.0 + u) * (1.0 + u);
    // The gate acts only through u, whose derivative by Vgs is -u P'/P; the minus sign cancels the
    // one from differentiating 1 / (1 + u).
    return {g0 * vds / (1.0 + u), g0 * vds * u * slope / (poly * denominator), g0 / denominator};
}

DrainTerms duncanTerms(const std::array<double, 6>& p, double vg, double vs, double vd) noexcept
{
    const auto [mu1, gamma, k, mu2, kv, v0] = p;
    const double vds = vd - vs;
    const double b = v0 / mu1 + vg - vs + vds / mu2;
    // A base at or below zero must not reach pow, where a fractional exponent would give NaN. Vds
    // itself is not tested: a negative one makes atan, and so the current, negative while b stays
    // positive.
    if (!(b > 0.0))
        return {};
    const double a = std::atan(vds / kv);
    // One pow serves both needs: b^(gamma - 1) for the slopes, and times b for the current. With
    // gamma = 2 and b = 3 these are 3 and 9.
    const double powerBelow = std::pow(b, gamma - 1.0);
    const double power = powerBelow * b;
    const double byGate = gamma * powerBelow * a / k;
    const double ratio = vds / kv;
    // Vds enters twice, through b (the gate slope scaled by 1/mu2) and through atan, hence the two
    // summed terms in the drain partial.
    return {power * a / k, byGate, byGate / mu2 + power / (k * kv * (1.0 + ratio * ratio))};
}

// The gate models' discharge step of a stored voltage u towards v.
double junctionStep(double& u, double v, double k, double c) noexcept
{
    // Only discharge is handled: with v at or above u the stored voltage stays put and no current
    // is reported.
    if (v >= u)
        return 0.0;
    const double old = u;
    // 2.828... is the square root of 8. When c is 1/k this is the closed-form root of old - u = k
    // (u - v)^2 / 8, an implicit step that needs no iteration and cannot pass v. With k = c = 1, v
    // = 0 and u = 6, the new u is 4 and the returned value 2.
    u = c * (v * k - 4.0 + 2.8284271247461903 * std::sqrt(k * (u - v) + 2.0));
    return (old - u) * c;
}

} // namespace

// ---- modified Shichman-Hodges

double ModifiedShichmanHodgesJFETDrainCurrentModel::current(double vg, double vs, double vd) const noexcept
{
    // The single-value methods run the whole law and keep one field, so a caller that needs
    // several values should use evaluate.
    return shichmanHodgesTerms(parameters, vg, vs, vd).current;
}
double ModifiedShichmanHodgesJFETDrainCurrentModel::derivativeByDrain(double vg, double vs, double vd) const noexcept
{
    return shichmanHodgesTerms(parameters, vg, vs, vd).byDrain;
}
double ModifiedShichmanHodgesJFETDrainCurrentModel::derivativeByGate(double vg, double vs, double vd) const noexcept
{
    return shichmanHodgesTerms(parameters, vg, vs, vd).byGate;
}
double ModifiedShichmanHodgesJFETDrainCurrentModel::derivativeBySource(double vg, double vs, double vd) const noexcept
{
    return shichmanHodgesTerms(parameters, vg, vs, vd).bySource();
}
void ModifiedShichmanHodgesJFETDrainCurrentModel::evaluate(double vg, double vs, double vd, double& current,
                                                           double& dByGate, double& dBySource,
                                                           double& dByDrain) const noexcept
{
    fill(shichmanHodgesTerms(parameters, vg, vs, vd), current, dByGate, dBySource, dByDrain);
}

// ---- hyperbolic

HyperbolicJFETDrainCurrentModel::HyperbolicJFETDrainCurrentModel(const std::array<double, 6>& p) noexcept
    : parameters{p[0], p[1], p[2], p[3], p[4], p[5], 1.0 / p[4]}
{
}
double HyperbolicJFETDrainCurrentModel::current(double vg, double vs, double vd) const noexcept
{
    return hyperbolicTerms(parameters, vg, vs, vd).current;
}
double HyperbolicJFETDrainCurrentModel::derivativeByDrain(double vg, double vs, double vd) const noexcept
{
    return hyperbolicTerms(parameters, vg, vs, vd).byDrain;
}
double HyperbolicJFETDrainCurrentModel::derivativeByGate(double vg, double vs, double vd) const noexcept
{
    return hyperbolicTerms(parameters, vg, vs, vd).byGate;
}
double HyperbolicJFETDrainCurrentModel::derivativeBySource(double vg, double vs, double vd) const noexcept
{
    return hyperbolicTerms(parameters, vg, vs, vd).bySource();
}
void HyperbolicJFETDrainCurrentModel::evaluate(double vg, double vs, double vd, double& current, double& dByGate,
                                               double& dBySource, double& dByDrain) const noexcept
{
    fill(hyperbolicTerms(parameters, vg, vs, vd), current, dByGate, dBySource, dByDrain);
}

// ---- Duncan

double DuncanJFETDrainCurrentModel::current(double vg, double vs, double vd) const noexcept
{
    return duncanTerms(parameters, vg, vs, vd).current;
}
double DuncanJFETDrainCurrentModel::derivativeByDrain(double vg, double vs, double vd) const noexcept
{
    return duncanTerms(parameters, vg, vs, vd).byDrain;
}
double DuncanJFETDrainCurrentModel::derivativeByGate(double vg, double vs, double vd) const noexcept
{
    return duncanTerms(parameters, vg, vs, vd).byGate;
}
double DuncanJFETDrainCurrentModel::derivativeBySource(double vg, double vs, double vd) const noexcept
{
    return duncanTerms(parameters, vg, vs, vd).bySource();
}
void DuncanJFETDrainCurrentModel::evaluate(double vg, double vs, double vd, double& current, double& dByGate,
                                           double& dBySource, double& dByDrain) const noexcept
{
    fill(duncanTerms(parameters, vg, vs, vd), current, dByGate, dBySource, dByDrain);
}

// ---- diode-based gate

double DiodeBasedJFETGateCurrentModel::current(double vg, double vs, double) const noexcept
{
    // The diode takes its cathode first, so the source voltage goes before the gate voltage.
    return diode.current(vs, vg);
}
double DiodeBasedJFETGateCurrentModel::derivativeByDrain(double, double, double) const noexcept
{
    return 0.0;
}
double DiodeBasedJFETGateCurrentModel::derivativeByGate(double vg, double vs, double) const noexcept
{
    return diode.derivativeByAnode(vs, vg);
}
double DiodeBasedJFETGateCurrentModel::derivativeBySource(double vg, double vs, double) const noexcept
{
    return diode.derivativeByCathode(vs, vg);
}
void DiodeBasedJFETGateCurrentModel::evaluate(double vg, double vs, double, double& current, double& dByGate,
                                              double& dBySource, double& dByDrain) const noexcept
{
    dByDrain = 0.0;
    // Zero bias counts as open too. The cut applies only in evaluate; the single-value methods go
    // straight to the diode at any bias.
    if (vg - vs <= 0.0)
        current = dByGate = dBySource = 0.0;
    else
        diode.evaluate(vs, vg, current, dBySource, dByGate);
}
double DiodeBasedJFETGateCurrentModel::integrateCapacitor(double& u, double v, double k, double c) const noexcept
{
    return junctionStep(u, v, k, c);
}

// ---- quadratic gate

double QuadraticJFETGateCurrentModel::current(double vg, double vs, double) const noexcept
{
    return diode.current(vs, vg);
}
double QuadraticJFETGateCurrentModel::derivativeByDrain(double, double, double) const noexcept
{
    return 0.0;
}
double QuadraticJFETGateCurrentModel::derivativeByGate(double vg, double vs, double) const noexcept
{
    return diode.derivativeByAnode(vs, vg);
}
double QuadraticJFETGateCurrentModel::derivativeBySource(double vg, double vs, double) const noexcept
{
    return diode.derivativeByCathode(vs, vg);
}
void QuadraticJFETGateCurrentModel::evaluate(double vg, double vs, double, double& current, double& dByGate,
                                             double& dBySource, double& dByDrain) const noexcept
{
    // Unlike the diode-based gate, no bias test comes first: reverse bias is left to the diode
    // model.
    diode.evaluate(vs, vg, current, dBySource, dByGate);
    dByDrain = 0.0;
}
double QuadraticJFETGateCurrentModel::integrateCapacitor(double& u, double v, double k, double c) const noexcept
{
    return junctionStep(u, v, k, c);
}

} // namespace PyraneLib
