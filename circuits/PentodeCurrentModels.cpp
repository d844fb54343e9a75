/*
 * Evaluates the plate, screen and control-grid current laws of a pentode together with their
 * analytic partial derivatives. Each law has one helper that works out the current and its slopes
 * in a single pass and returns them as PentodeTerms. The public methods hand that helper their
 * voltages and stored parameters, then give out one field or all of them. Nothing is kept between
 * calls, so asking for several values one by one repeats the whole calculation, while evaluate
 * does it once.
 */
#include "circuits/PentodeCurrentModels.h"

#include "circuits/Softplus.h"

#include <cmath>

namespace PyraneLib
{
namespace
{

// A pentode law's current and its partials by the absolute grid, screen and plate voltages; every
// law depends on differences to the cathode only, so the cathode partial is minus their sum.
struct PentodeTerms
{
    // The zero defaults matter: a helper returns {} for a tube that is cut off, meaning no current
    // and no slope by any electrode.
    double current = 0.0;
    double byGrid = 0.0;
    double byScreen = 0.0;
    double byPlate = 0.0;

    double byCathode() const noexcept { return -(byGrid + byScreen + byPlate); }
};

PentodeTerms plateTerms(const KorenPentodePlateCurrentModel::Parameters& p, double vg, double vk, double vs,
                        double vp) noexcept
{
    const double u = vg - vk + p.gridOffset;
    const double vsk = vs - vk;
    const double vpk = vp - vk;
    // The argument's slope by the grid is kp/Vsk, which cancels the factor Vsk/kp in e1. That
    // leaves dE1/dVg = s.slope, the form used in the result.
    const Softplus s = Softplus::of(p.kp * (1.0 / p.mu + u / vsk));
    const double e1 = vsk / p.kp * s.value;
    // The softplus is not negative, so e1 takes the sign of Vsk. A screen below the cathode
    // therefore ends here as well, before pow could meet a negative base.
    if (!(e1 > 0.0)) // includes the NaN of Vsk = 0
        return {};
    const double a = std::atan(vpk / p.kvb);
    // E1^(Ex - 1), which the slopes need; multiplying by e1 gives E1^Ex without a further pow.
    const double powerBelow = std::pow(vsk / p.kp, p.ex - 1.0) * std::pow(s.value, p.ex - 1.0);
    const double power = powerBelow * e1;
    const double ratio = vpk / p.kvb;
    const double dIdE1 = 2.0 * p.ex / p.kg1 * powerBelow * a;
    // In field order: current, grid, screen, plate. The screen partial has two parts because Vsk
    // both scales E1 and sits inside the softplus. Type 0 without spread, at Vgk = -10 and Vsk =
    // Vpk = 250, has a softplus of 3.10 and E1 = 12.9, which gives about 0.144 A.
    return {2.0 * power * a / p.kg1, dIdE1 * s.slope, dIdE1 * (s.value / p.kp - s.slope * u / vsk),
            2.0 * power / (p.kg1 * p.kvb * (1.0 + ratio * ratio))};
}

PentodeTerms screenTerms(const KorenPentodeScreenCurrentModel::Parameters& p, double vg, double vk, double vs) noexcept
{
    // Linear in the voltages, with slope 1 by the grid and 1/mu by the screen; hence slope / mu in
    // the result.
    const double b = (vs - vk) / p.mu + vg - vk;
    if (!(b > 0.0))
        return {};
    // One logarithm serves both powers, b^Ex and b^(Ex - 1). It needs the positive b that the
    // check above ensures.
    const double logB = std::log(b);
    const double slope = p.ex * std::exp((p.ex - 1.0) * logB) / p.kg2;
    return {std::exp(p.ex * logB) / p.kg2, slope, slope / p.mu, 0.0};
}

PentodeTerms gridTerms(const ZoelzerPentodeGridCurrentModel::Parameters& p, double vg, double vk) noexcept
{
    // No cutoff branch is needed, as the softplus fades smoothly towards zero for a negative Vgk.
    // With the unspread shared grid parameters, Vgk = 0 gives ln 2 / 11.99 = 0.0578 V and about 12
    // uA.
    const Softplus s = Softplus::of(p.cg * (vg - vk));
    return {p.gg * std::pow(s.value / p.cg, p.xi) + p.ig0,
            p.gg * p.xi * std::pow(s.value, p.xi - 1.0) * std::pow(p.cg, 1.0 - p.xi) * s.slope, 0.0, 0.0};
}

} // namespace

// ---- plate

double KorenPentodePlateCurrentModel::current(double vg, double vk, double vs, double vp) const noexcept
{
    return plateTerms(p, vg, vk, vs, vp).current;
}
double KorenPentodePlateCurrentModel::derivativeByPlate(double vg, double vk, double vs, double vp) const noexcept
{
    return plateTerms(p, vg, vk, vs, vp).byPlate;
}
double KorenPentodePlateCurrentModel::derivativeByScreen(double vg, double vk, double vs, double vp) const noexcept
{
    return plateTerms(p, vg, vk, vs, vp).byScreen;
}
double KorenPentodePlateCurrentModel::derivativeByGrid(double vg, double vk, double vs, double vp) const noexcept
{
    return plateTerms(p, vg, vk, vs, vp).byGrid;
}
double KorenPentodePlateCurrentModel::derivativeByCathode(double vg, double vk, double vs, double vp) const noexcept
{
    return plateTerms(p, vg, vk, vs, vp).byCathode();
}
void KorenPentodePlateCurrentModel::evaluate(double vg, double vk, double vs, double vp, double& current,
                                             double& dByGrid, double& dByCathode, double& dByPlate,
                                             double& dByScreen) const noexcept
{
    // All five outputs come from the same operating point, so a Newton step gets slopes that match
    // its current.
    const PentodeTerms t = plateTerms(p, vg, vk, vs, vp);
    current = t.current;
    dByGrid = t.byGrid;
    dByCathode = t.byCathode();
    dByPlate = t.byPlate;
    dByScreen = t.byScreen;
}

// ---- screen

double KorenPentodeScreenCurrentModel::current(double vg, double vk, double vs, double) const noexcept
{
    return screenTerms(p, vg, vk, vs).current;
}
double KorenPentodeScreenCurrentModel::derivativeByPlate(double, double, double, double) const noexcept
{
    // The plate voltage does not enter the screen law at all.
    return 0.0;
}
double KorenPentodeScreenCurrentModel::derivativeByScreen(double vg, double vk, double vs, double) const noexcept
{
    return screenTerms(p, vg, vk, vs).byScreen;
}
double KorenPentodeScreenCurrentModel::derivativeByCathode(double vg, double vk, double vs, double) const noexcept
{
    return screenTerms(p, vg, vk, vs).byCathode();
}
double KorenPentodeScreenCurrentModel::derivativeByGrid(double vg, double vk, double vs, double) const noexcept
{
    return screenTerms(p, vg, vk, vs).byGrid;
}
void KorenPentodeScreenCurrentModel::evaluate(double vg, double vk, double vs, double, double& current, double& dByGrid,
                                              double& dByCathode, double& dByScreen, double& dByPlate) const noexcept
{
    const PentodeTerms t = screenTerms(p, vg, vk, vs);
    current = t.current;
    dByGrid = t.byGrid;
    dByCathode = t.byCathode();
    dByScreen = t.byScreen;
    dByPlate = 0.0;
}

// ---- grid

double ZoelzerPentodeGridCurrentModel::current(double vg, double vk, double, double) const noexcept
{
    return gridTerms(p, vg, vk).current;
}
double ZoelzerPentodeGridCurrentModel::derivativeByGrid(double vg, double vk, double, double) const noexcept
{
    return gridTerms(p, vg, vk).byGrid;
}
double ZoelzerPentodeGridCurrentModel::derivativeByCathode(double vg, double vk, double, double) const noexcept
{
    // Vgk is the law's sole input, so raising the cathode acts exactly like lowering the grid.
    return -gridTerms(p, vg, vk).byGrid;
}
void ZoelzerPentodeGridCurrentModel::evaluate(double vg, double vk, double, double, double& current, double& dByGrid,
                                              double& dByCathode, double& dByScreen, double& dByPlate) const noexcept
{
    const PentodeTerms t = gridTerms(p, vg, vk);
    current = t.current;
    dByGrid = t.byGrid;
    dByCathode = -t.byGrid;
    dByScreen = 0.0;
    dByPlate = 0.0;
}

} // namespace PyraneLib
