/*
 * Evaluates two related triode laws, giving the plate current together with its slopes by
 * grid-to-cathode and plate-to-cathode voltage. Both models pass their parameters to one shared
 * function, and Koren's is the case with a zero linear root term. The Koren model takes its
 * reciprocals once at construction, while the Cohen model divides on every call.
 */
#include "circuits/TriodePlateCurrentModels.h"

#include "circuits/Softplus.h"

#include <cmath>

namespace PyraneLib
{
namespace
{

// Koren's law with Cohen's linear term kvb2 under the root (0 gives Koren's own).
TriodeCurrentTerms korenLaw(double inverseMu, double ex, double inverseKg1, double kp, double inverseKp, double kvb,
                            double vct, double kvb2, double vgk, double vpk) noexcept
{
    const double root = std::sqrt(kvb + vpk * vpk + kvb2 * vpk);
    const Softplus s = Softplus::of(kp * (inverseMu + (vgk + vct) / root));
    const double e1 = vpk * inverseKp * s.value;
    if (!(e1 > 0.0)) // also a NaN from a negative value under Cohen's root
        return {};
    // One pow serves both results: E1^(Ex-1) gives the slope, and multiplying by E1 restores E1^Ex
    // for the current.
    const double powerBelow = std::pow(e1, ex - 1.0);
    const double dIdE1 = 2.0 * ex * powerBelow * inverseKg1;
    // The Kp of the inner derivative cancels the 1/Kp in front of the softplus.
    const double dE1dVgk = vpk * s.slope / root;
    const double dE1dVpk =
        inverseKp * s.value - vpk * s.slope * (vgk + vct) * (vpk + 0.5 * kvb2) / (root * root * root);
    return {2.0 * powerBelow * e1 * inverseKg1, dIdE1 * dE1dVgk, dIdE1 * dE1dVpk};
}

} // namespace

KorenTriodePlateCurrentModel::KorenTriodePlateCurrentModel(const Parameters& p) noexcept
    : parameters(p), inverseMu(1.0 / p[0]), inverseKg1(1.0 / p[2]), inverseKp(1.0 / p[3])
{
}

TriodeCurrentTerms KorenTriodePlateCurrentModel::terms(double vgk, double vpk) const noexcept
{
    const auto [mu, ex, kg1, kp, kvb, vct] = parameters;
    return korenLaw(inverseMu, ex, inverseKg1, kp, inverseKp, kvb, vct, 0.0, vgk, vpk);
}

TriodeCurrentTerms CohenTriodePlateCurrentModel::terms(double vgk, double vpk) const noexcept
{
    const auto [mu, ex, kg1, kp, kvb, vct, kvb2] = parameters;
    return korenLaw(1.0 / mu, ex, 1.0 / kg1, kp, 1.0 / kp, kvb, vct, kvb2, vgk, vpk);
}

} // namespace PyraneLib
