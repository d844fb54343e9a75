#pragma once

namespace PyraneLib
{

// The modified Shichman-Hodges drain law shared by the scalar and four-lane JFET models, so that both
// give the same numbers: with h = Vgs - Vt and w = 1 + lambda alpha Vds,
//   saturation (Vgs < alpha Vds + Vt): Id = beta h^2 w,
//   linear region (otherwise):         Id = beta alpha Vds (2h - alpha Vds) w,
// both meeting continuously at h = alpha Vds; cut off (all zero) for Vgs <= Vt or Vds <= 0.
// Written with selections rather than branches so that a loop over lanes vectorises.

// A drain law's current and partials by the gate and drain; every law depends on Vgs and Vds only,
// so the source partial is minus their sum.
struct JFETDrainTerms
{
    double current = 0.0;
    double byGate = 0.0;
    double byDrain = 0.0;

    double bySource() const noexcept { return -(byGate + byDrain); }
};

inline JFETDrainTerms shichmanHodges(double vt, double beta, double lambda, double alpha, double vgs,
                                          double vds) noexcept
{
    const double h = vgs - vt;
    const double w = 1.0 + lambda * alpha * vds;
    const double ad = alpha * vds;
    const bool on = vgs > vt && vds > 0.0;
    const bool linear = vgs >= ad + vt;
    const double current = linear ? beta * ad * (2.0 * h - ad) * w : beta * h * h * w;
    const double byGate = linear ? 2.0 * beta * ad * w : 2.0 * beta * h * w;
    const double byDrain = linear ? alpha * (beta * (2.0 * h - ad) * (1.0 + 2.0 * lambda * ad) - beta * ad * w)
                                  : beta * h * h * lambda * alpha;
    return {on ? current : 0.0, on ? byGate : 0.0, on ? byDrain : 0.0};
}

} // namespace PyraneLib
