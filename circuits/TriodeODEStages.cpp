#include "circuits/TriodeODEStages.h"

#include "circuits/CramerSolve.h"

#include <cmath>
#include <cstddef>

namespace PyraneLib
{
namespace
{

double parallel(double a, double b) noexcept
{
    return a * b / (a + b);
}

template <std::size_t N>
bool allFinite(const std::array<double, N>& v) noexcept
{
    for (double x : v)
        if (!std::isfinite(x))
            return false;
    return true;
}

// The per-sample damped Newton iteration. It starts from the extrapolation 2 x[n-1] - x[n-2]; an
// attempt whose iterations exceed its budget restarts from the previous sample's solution with
// 0.73 times the damping and twice the budget, until the budget reaches giveUpBudget, when the last
// iterate stands. A non-finite iterate ends its attempt at once; if the last one is not finite, the
// previous sample's solution stands instead. Returns the iterations used; v holds the solution.
template <typename Nodes, typename Step>
int dampedNewton(Nodes& v, const Nodes& previous, const Nodes& beforePrevious, int budget, int giveUpBudget,
                 Step&& newtonStep) noexcept
{
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = 2.0 * previous[i] - beforePrevious[i];
    double damping = 1.0;
    int inAttempt = 0, total = 0;
    for (;;)
    {
        if (inAttempt > budget)
        {
            damping *= 0.73;
            budget *= 2;
            v = previous;
            inAttempt = 0;
        }
        Nodes step{};
        const bool finite = newtonStep(v, step);
        bool converged = finite;
        for (std::size_t i = 0; i < v.size(); ++i)
        {
            v[i] -= damping * step[i];
            converged = converged && std::abs(damping * step[i]) <= 1e-6;
        }
        ++inAttempt;
        ++total;
        if (converged)
            break;
        if (budget >= giveUpBudget)
            break;
        if (!finite || !allFinite(v))
            inAttempt = budget + 1;
    }
    if (!allFinite(v))
        v = previous;
    return total;
}

} // namespace

// ---- TriodeODEStage

TriodeODEStage::TriodeODEStage(const TriodeDescriptor& d, const std::array<double, 10>& c, double rate)
    : fs(rate), rl(c[4]), outputImpedance(parallel(c[2], d.capacitances.rp))
{
}

// ---- TriodeODEStage6

TriodeODEStage6::TriodeODEStage6(const TriodeDescriptor& d, const std::array<double, 14>& c, double rate)
    : descriptor(d), fs(rate), vbb(c[0]), vbb2(c[10]), rs(c[1]), rp1(c[2]), rp2(c[11]), rk(c[3]), rl1(c[4]),
      rl2(c[12]), ck(c[9]), cc1(c[7]), cc2(c[13]), cgp(d.capacitances.cgp),
      outputImpedance(parallel(c[2], d.capacitances.rp))
{
    updateConstants();
    reset();
}

void TriodeODEStage6::updateConstants() noexcept
{
    dgp = 2.0 * cgp * fs;
    dk = 2.0 * ck * fs;
    dc1 = 2.0 * cc1 * fs;
    dc2 = 2.0 * cc2 * fs;
    o1o1 = -dc1 - 1.0 / rl1;
    o2o2 = -dc2 - 1.0 / rl2;
    gs = 1.0 / rs;
    gp1 = 1.0 / rp1;
    gp2 = 1.0 / rp2;
    gk = 1.0 / rk;
    reduced1 = dc1 * dc1 / o1o1;
    reduced2 = dc2 * dc2 / o2o2;
}

void TriodeODEStage6::setOperatingPoint(const Nodes& values, bool alsoReset) noexcept
{
    operatingPoint = values;
    if (alsoReset)
        reset();
}

void TriodeODEStage6::reset() noexcept
{
    previous = beforePrevious = operatingPoint;
    companions = {};
}

bool TriodeODEStage6::newtonStep(const Nodes& v, double x, Nodes& step) const noexcept
{
    const auto [vg, vp1, vk, vo1, vp2, vo2] = v;
    const auto [vgP, vp1P, vkP, vo1P, vp2P, vo2P] = previous;
    const auto [jgp1, jk, jc1, jgp2, jc2] = companions;

    double ig, igg, igk, igp, ip, ipg, ipk, ipp, ip2, ip2g, ip2k, ip2p;
    descriptor.gridModel.evaluate(vg, vk, vp1, ig, igg, igk, igp);
    descriptor.plateModel.evaluate(vg, vk, vp1, ip, ipg, ipk, ipp);
    descriptor.plateModel.evaluate(0.0, vk, vp2, ip2, ip2g, ip2k, ip2p); // its grid current is not modelled

    const double iGp1 = dgp * ((vg - vgP) - (vp1 - vp1P)) - jgp1;
    const double iC1 = dc1 * ((vp1 - vp1P) - (vo1 - vo1P)) - jc1;
    const double iK = dk * (vk - vkP) - jk;
    const double iGp2 = dgp * (vp2P - vp2) - jgp2;
    const double iC2 = dc2 * ((vp2 - vp2P) - (vo2 - vo2P)) - jc2;
    const double fg = (x - vg) / rs - ig - iGp1;
    const double fp1 = (vbb - vp1) / rp1 - ip - iC1 + iGp1;
    const double fk = iK + vk / rk - ig - ip - ip2;
    const double fo1 = iC1 - vo1 / rl1;
    const double fp2 = (vbb2 - vp2) / rp2 - ip2 - iC2 + iGp2;
    const double fo2 = iC2 - vo2 / rl2;

    // The output nodes hang on their plates only: eliminate them, then solve the 4x4 system in
    // (Vg, Vp1, Vk, Vp2) exactly.
    // o1o1 and o2o2 are their diagonals; the off-diagonals are dc1 and dc2.
    const std::array<std::array<double, 4>, 4> j{{
        {-gs - igg - dgp, dgp - igp, -igk, 0.0},
        {dgp - ipg, -gp1 - ipp - dc1 - dgp - reduced1, -ipk, 0.0},
        {-igg - ipg, -igp - ipp, dk + gk - igk - ipk - ip2k, -ip2p},
        {0.0, 0.0, -ip2k, -gp2 - ip2p - dc2 - dgp - reduced2},
    }};
    const std::array<double, 4> f{fg, fp1 - dc1 * fo1 / o1o1, fk, fp2 - dc2 * fo2 / o2o2};
    const std::array<double, 4> d = cramerSolve(j, f);
    step = {d[0], d[1], d[2], (fo1 - dc1 * d[1]) / o1o1, d[3], (fo2 - dc2 * d[3]) / o2o2};
    return allFinite(step);
}

void TriodeODEStage6::acceptSample(const Nodes& v) noexcept
{
    auto& [jgp1, jk, jc1, jgp2, jc2] = companions;
    jgp1 = dgp * ((v[0] - previous[0]) - (v[1] - previous[1])) - jgp1;
    jk = dk * (v[2] - previous[2]) - jk;
    jc1 = dc1 * ((v[1] - previous[1]) - (v[3] - previous[3])) - jc1;
    jgp2 = dgp * (previous[4] - v[4]) - jgp2;
    jc2 = dc2 * ((v[4] - previous[4]) - (v[5] - previous[5])) - jc2;
    beforePrevious = previous;
    previous = v;
}

double TriodeODEStage6::processSample(double x) noexcept
{
    Nodes v{};
    lastIterations = dampedNewton(v, previous, beforePrevious, 5, 100,
                                  [&](const Nodes& at, Nodes& step) { return newtonStep(at, x, step); });
    acceptSample(v);
    return v[3] * outputGain;
}

// ---- TriodeODEStage5

TriodeODEStage5::TriodeODEStage5(const TriodeDescriptor& g, const TriodeDescriptor& f,
                                 const std::array<double, 10>& c, float rate)
    : gainTriode(g), follower(f), fs(static_cast<double>(rate)), vbb(c[0]), rs(c[1]), rp1(c[2]), rk1(c[3]), c4(c[4]),
      ck1(c[5]), vbb2(c[6]), rk2(c[7]), rl(c[8]), cc(c[9]), cgp(g.capacitances.cgp),
      outputImpedance(parallel(c[7], (c[2] + g.capacitances.rp) / (g.plateModel.getParameters()[0] + 1.0)))
{
    updateConstants();
}

void TriodeODEStage5::updateConstants() noexcept
{
    dgp = 2.0 * cgp * fs;
    d4 = 2.0 * c4 * fs;
    dk1 = 2.0 * ck1 * fs;
    dc = 2.0 * cc * fs;
    oo = -dc - 1.0 / rl;
    gs = 1.0 / rs;
    gp1 = 1.0 / rp1;
    gk1 = 1.0 / rk1;
    gk2 = 1.0 / rk2;
    reduced = dc * dc / oo;
}

void TriodeODEStage5::setOperatingPoint(const Nodes& values, bool alsoReset) noexcept
{
    operatingPoint = values;
    if (alsoReset)
        reset();
}

void TriodeODEStage5::reset() noexcept
{
    previous = beforePrevious = operatingPoint;
    companions = {};
}

bool TriodeODEStage5::newtonStep(const Nodes& v, double x, Nodes& step) const noexcept
{
    const auto [vg1, vp1, vk1, vk2, vo] = v;
    const auto [vg1P, vp1P, vk1P, vk2P, voP] = previous;
    const auto [jgp, j4, jk1, jc] = companions;

    double ig1, ig1g, ig1k, ig1p, ip1, ip1g, ip1k, ip1p;
    gainTriode.gridModel.evaluate(vg1, vk1, vp1, ig1, ig1g, ig1k, ig1p);
    gainTriode.plateModel.evaluate(vg1, vk1, vp1, ip1, ip1g, ip1k, ip1p);
    // The follower's grid is the gain triode's plate; its plate sits at the fixed supply.
    double ig2, ig2g, ig2k, ig2p, ip2, ip2g, ip2k, ip2p;
    follower.gridModel.evaluate(vp1, vk2, vbb2, ig2, ig2g, ig2k, ig2p);
    follower.plateModel.evaluate(vp1, vk2, vbb2, ip2, ip2g, ip2k, ip2p);

    const double iGp = dgp * ((vg1 - vg1P) - (vp1 - vp1P)) - jgp;
    const double i4 = d4 * (vp1P - vp1) - j4;
    const double iK1 = dk1 * (vk1 - vk1P) - jk1;
    const double iC = dc * ((vk2 - vk2P) - (vo - voP)) - jc;
    const double fg1 = (x - vg1) / rs - ig1 - iGp;
    const double fp1 = (vbb - vp1) / rp1 - ip1 - ig2 + iGp + i4;
    const double fk1 = iK1 + vk1 / rk1 - ig1 - ip1;
    const double fk2 = vk2 / rk2 + iC - ip2 - ig2;
    const double fo = iC - vo / rl;

    // The output node hangs on the follower's cathode only: eliminate it, then solve the 4x4 system
    // in (Vg1, Vp1, Vk1, Vk2) exactly.
    // oo is Fo's diagonal; its partial by Vk2 is dc, Fk2's by Vo is -dc.
    const std::array<std::array<double, 4>, 4> j{{
        {-gs - ig1g - dgp, dgp - ig1p, -ig1k, 0.0},
        {dgp - ip1g, -gp1 - ip1p - ig2g - dgp - d4, -ip1k, -ig2k},
        {-ig1g - ip1g, -ig1p - ip1p, dk1 + gk1 - ig1k - ip1k, 0.0},
        {0.0, -ip2g - ig2g, 0.0, gk2 + dc - ip2k - ig2k + reduced},
    }};
    const std::array<double, 4> f{fg1, fp1, fk1, fk2 + dc * fo / oo};
    const std::array<double, 4> d = cramerSolve(j, f);
    step = {d[0], d[1], d[2], d[3], (fo - dc * d[3]) / oo};
    return allFinite(step);
}

void TriodeODEStage5::acceptSample(const Nodes& v) noexcept
{
    auto& [jgp, j4, jk1, jc] = companions;
    jgp = dgp * ((v[0] - previous[0]) - (v[1] - previous[1])) - jgp;
    j4 = d4 * (previous[1] - v[1]) - j4;
    jk1 = dk1 * (v[2] - previous[2]) - jk1;
    jc = dc * ((v[3] - previous[3]) - (v[4] - previous[4])) - jc;
    beforePrevious = previous;
    previous = v;
}

double TriodeODEStage5::processSample(double x) noexcept
{
    Nodes v{};
    lastIterations = dampedNewton(v, previous, beforePrevious, 7, 1000,
                                  [&](const Nodes& at, Nodes& step) { return newtonStep(at, x, step); });
    acceptSample(v);
    return v[4] * outputGain;
}

// ---- EVH5150IIIODEStage

EVH5150IIIODEStage::EVH5150IIIODEStage(const TriodeDescriptor& first, const TriodeDescriptor&,
                                       const std::array<double, 15>& c, float rate)
    : fs(static_cast<double>(rate)),
      outputImpedance(parallel(c[12], (c[5] + first.capacitances.rp) / (first.plateModel.getParameters()[0] + 1.0)))
{
    reset();
}

void EVH5150IIIODEStage::reset() noexcept
{
    history = {operatingPoint, operatingPoint};
    companions = {};
}

} // namespace PyraneLib
