/*
 * Solves a pentode's four node equations by Newton's method and turns the solutions into transfer
 * tables. Construction first finds the operating point A, which primes the high-pass and serves as
 * the reference for the AC branches of every driven solve. The derived stage then works out its
 * small-signal figures and, if asked, sweeps the input outwards from A to find the table's ends
 * and upwards between them to fill it. Tables can instead be loaded ready-made, so a stage built
 * without a sweep has none until then.
 */
#include "circuits/PushPullPentodeStage.h"

#include "circuits/CramerSolve.h"

#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace PyraneLib
{
namespace
{

constexpr double gridStep = 0.1;
// Grid currents at or below this are leakage, not conduction: the grid-current table starts there.
constexpr double conductionThreshold = 1e-18;

double parallel(double a, double b) noexcept
{
    return a * b / (a + b);
}

// Both arrays are copied, so the caller may release its own afterwards.
std::unique_ptr<ExtrapolatedCubicTable> makeTable(const double* x, const double* y, std::size_t count)
{
    if (count < 2 || x == nullptr || y == nullptr)
        throw std::invalid_argument("a pentode curve table needs at least two points");
    return std::make_unique<ExtrapolatedCubicTable>(std::vector<double>(x, x + count), std::vector<double>(y, y + count));
}

} // namespace

BasePentodeStage::BasePentodeStage(const PentodeModelSet& models, const PentodeStageComponents& components,
                                   double rate)
    : tube(models), c(components), fs(rate), highPass(1.0, 44100.0)
{
    highPass.setSampleRate(fs);
    // The first guess is a tube drawing no current: screen and plate sit at their supplies and the
    // cathode at 0. The solve must come before setState, which takes the solved plate voltage.
    pointA.vg = operatingPointInput;
    pointA.vs = c[1];
    pointA.vp = c[0];
    solveOperatingPoint(operatingPointInput, pointA);
    highPass.setCutoff(10.0);
    highPass.setState(pointA.vp, 0.0, true);
}

void BasePentodeStage::setSampleRate(double rate) noexcept
{
    fs = rate;
    highPass.setSampleRate(rate);
}

void BasePentodeStage::reset() noexcept
{
    highPass.restoreState();
    onReset();
}

double BasePentodeStage::solveOperatingPoint(double x, PentodeNodeState& state) const noexcept
{
    return solve(x, state, false);
}

double BasePentodeStage::solveDriven(double x, PentodeNodeState& state) const noexcept
{
    return solve(x, state, true);
}

std::array<double, 4> BasePentodeStage::residuals(const PentodeNodeState& s, bool driven) const noexcept
{
    const double ig = tube.grid.current(s.vg, s.vk, s.vs, s.vp);
    const double is = tube.screen.current(s.vg, s.vk, s.vs, s.vp);
    const double ip = tube.plate.current(s.vg, s.vk, s.vs, s.vp);
    // The AC branches carry current in proportion to the distance from A, so at A itself the
    // driven and undriven residuals agree.
    const double plateAc = driven ? (s.vp - pointA.vp) / c[6] : 0.0;
    const double cathodeAc = driven ? (s.vk - pointA.vk) / c[7] : 0.0;
    return {(s.x - s.vg) / c[2] - ig, (c[1] - s.vs) / c[3] - is, (c[0] - s.vp) / c[4] - ip - plateAc,
            s.vk / c[5] + cathodeAc - ip - ig - is};
}

// The operating-point call passes pointA as the record too; that works because its voltages are
// copied before the loop and g6 and g7 are 0 there, so the unsolved reference has no effect.
double BasePentodeStage::solve(double x, PentodeNodeState& s, bool driven) const noexcept
{
    // The open capacitors of the operating point drop the AC branches; driven, they hold A's voltages.
    const double g6 = driven ? 1.0 / c[6] : 0.0;
    const double g7 = driven ? 1.0 / c[7] : 0.0;
    const double vpA = pointA.vp, vkA = pointA.vk;
    double vg = s.vg, vk = s.vk, vs = s.vs, vp = s.vp;
    for (int n = 0; n < 100; ++n)
    {
        double ig, igg, igk, igs, igp;
        double is, isg, isk, iss, isp;
        double ip, ipg, ipk, ipp, ips;
        tube.grid.evaluate(vg, vk, vs, vp, ig, igg, igk, igs, igp);
        tube.screen.evaluate(vg, vk, vs, vp, is, isg, isk, iss, isp);
        // The plate law returns its partial by the plate before the one by the screen, the reverse
        // of the two calls above; swapping them would put the wrong slopes in the last two
        // columns.
        tube.plate.evaluate(vg, vk, vs, vp, ip, ipg, ipk, ipp, ips);
        // The first three rows are current arriving through the resistor minus current taken by
        // the electrode; the cathode row is current leaving to ground minus the sum of all three
        // electrode currents. The matrix below must keep these signs.
        const std::array<double, 4> f{(x - vg) / c[2] - ig, (c[1] - vs) / c[3] - is,
                                      (c[0] - vp) / c[4] - ip - (vp - vpA) * g6,
                                      vk / c[5] + (vk - vkA) * g7 - ip - ig - is};
        // Columns: Vg, Vk, Vs, Vp.
        const std::array<std::array<double, 4>, 4> j{{
            {-1.0 / c[2] - igg, -igk, -igs, -igp},
            {-isg, -isk, -1.0 / c[3] - iss, -isp},
            {-ipg, -ipk, -ips, -1.0 / c[4] - g6 - ipp},
            {-ipg - igg - isg, 1.0 / c[5] + g7 - ipk - igk - isk, -ips - igs - iss, -ipp - igp - isp},
        }};
        const std::array<double, 4> d = cramerSolve(j, f);
        const double nvg = vg - d[0], nvk = vk - d[1], nvs = vs - d[2], nvp = vp - d[3];
        // The step is tested before it is stored, so a NaN or infinity never reaches the record,
        // which keeps the last finite voltages for the next warm start.
        if (!(std::isfinite(nvg) && std::isfinite(nvk) && std::isfinite(nvs) && std::isfinite(nvp)))
            break;
        vg = nvg;
        vk = nvk;
        vs = nvs;
        vp = nvp;
        if (std::abs(d[0]) <= 1e-6 && std::abs(d[1]) <= 1e-6 && std::abs(d[2]) <= 1e-6 && std::abs(d[3]) <= 1e-6)
            break;
    }
    s.x = x;
    s.vg = vg;
    s.vk = vk;
    s.vs = vs;
    s.vp = vp;
    s.screenCurrent = (c[1] - vs) / c[3];
    // With the plate row at zero this equals the tube's plate current: the current through RL less
    // what the AC branch takes.
    s.loadCurrent = (c[0] - vp) / c[4] - (vp - vpA) * g6;
    s.gridCurrent = (x - vg) / c[2];
    return s.gridCurrent;
}

// ---- unbypassed cathode

BaseUnbypassedCathodePentodeStage::BaseUnbypassedCathodePentodeStage(const PentodeModelSet& models,
                                                                     const PentodeStageComponents& components,
                                                                     double rate, Output selected, bool sweep)
    : BasePentodeStage(models, components, rate), output(selected)
{
    double mu = 0.0;
    tube.plate.getAmplificationFactor(mu);
    const double rl = c[4], rk = c[5], rp = tube.rp;
    // With mu = 9, RL = 2200, Rk = 1 and rp = 17790, the gain is 19800 / (10 + 2200 + 17790) =
    // 0.99. It is a magnitude, without the plate's inversion.
    gain = rl * mu / ((mu + 1.0) * rk + rl + rp);
    // The Miller effect: the grid-to-plate capacitance counts gain + 1 times, since the plate
    // moves against the grid.
    inputCapacitance = (tube.cgp + c[8]) * (gain + 1.0) + tube.cgk;
    zPlate = parallel((mu + 1.0) * rk + rp, rl);
    zCathode = parallel((rl + rp) / (mu + 1.0), rk);
    // An absent branch of 1e50 gives exactly 1, because the impedance added to it is lost in
    // rounding.
    loadFactor = output == Output::plate ? (c[6] + zPlate) / c[6] : (c[7] + zCathode) / c[7];
    if (sweep)
        sweepTables();
}

// The new table is built before it is assigned, so if makeTable throws, the previous table stays
// in place. The same holds for B and C.
void BaseUnbypassedCathodePentodeStage::loadCurveTableA(const double* x, const double* y, std::size_t count)
{
    gridCurrentTable = makeTable(x, y, count);
}

void BaseUnbypassedCathodePentodeStage::loadCurveTableB(const double* x, const double* y, std::size_t count)
{
    outputTable = makeTable(x, y, count);
}

void BaseUnbypassedCathodePentodeStage::loadCurveTableC(const double* x, const double* y, std::size_t count)
{
    screenCurrentTable = makeTable(x, y, count);
}

double BaseUnbypassedCathodePentodeStage::findSweepBound(PentodeNodeState& s, double step) const noexcept
{
    // Walks from A until the output repeats exactly: its change has fallen below a double's
    // resolution, so the table's linear continuation is exact from there. |x| <= Vb ends the walk
    // where it would not stop by itself.
    double x = operatingPointInput, previous = 0.0;
    while (std::abs(x) <= c[0] && !std::isnan(previous))
    {
        solveDriven(x, s);
        const double out = outputOf(s);
        if (out == previous)
            break;
        previous = out;
        x += step;
    }
    // Leaves the record solved at the end of the walk, from where the table sweep can start warm.
    solveDriven(x, s);
    // Steps back once and cuts towards zero to whole volts: an upward walk ending at 12.3 gives
    // 12, a downward one ending at -80.3 gives -80.
    return std::trunc(x - step);
}

void BaseUnbypassedCathodePentodeStage::sweepTables()
{
    PentodeNodeState lowerWalk = pointA, upperWalk = pointA;
    const double lower = findSweepBound(lowerWalk, -gridStep);
    const double upper = findSweepBound(upperWalk, gridStep);
    // Rounding absorbs the inexact 0.1: from -80 to 12 the quotient is about 920, giving 921
    // points with both ends included.
    const auto n = static_cast<std::size_t>(std::nearbyint(std::abs(upper - lower) / gridStep)) + 1;
    std::vector<double> x(n), out(n), screen(n), grid(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        // Multiplying by the index keeps rounding errors from adding up along the grid.
        x[i] = lower + gridStep * static_cast<double>(i);
        // lowerWalk enters near the lower bound and carries each solution to the next point, so
        // the points must be solved in ascending order.
        solveDriven(x[i], lowerWalk);
        out[i] = outputOf(lowerWalk);
        screen[i] = lowerWalk.screenCurrent;
        grid[i] = lowerWalk.gridCurrent;
    }
    outputTable = makeTable(x.data(), out.data(), n);
    screenCurrentTable = makeTable(x.data(), screen.data(), n);

    // The grid-current table starts one step before conduction, at 0.
    std::size_t first = 0;
    // The negated test also skips a NaN current.
    while (first < n && !(grid[first] > conductionThreshold))
        ++first;
    // If no point conducts, the output and screen tables exist but the grid-current table does
    // not, so callers need hasGridCurrentTable before reading it.
    if (first == n)
        return;
    // If conduction begins at -0.3 V, the table opens with 0 at -0.4 V. The added point also gives
    // the two points makeTable needs when only the last grid point conducts.
    std::vector<double> gx{x[first] - gridStep}, gy{0.0};
    gx.insert(gx.end(), x.begin() + static_cast<std::ptrdiff_t>(first), x.end());
    gy.insert(gy.end(), grid.begin() + static_cast<std::ptrdiff_t>(first), grid.end());
    gridCurrentTable = makeTable(gx.data(), gy.data(), gx.size());
}

} // namespace PyraneLib
