/*
 * Tests the plate, screen and grid current laws of the pentode types, first alone and then inside
 * a complete power stage. Partials are compared with central differences, currents with equations
 * written out again in the test, and the cut-off and overdrive regions with the exact zeros or
 * finite values they must give. For the stage curves, solvePowerTube hands the three laws to the
 * numeric Newton solver as node equations and follows the solution along the input voltage.
 */
#include "circuits/PentodeTypes.h"
#include "tests/circuits/FiniteDifference.h"
#include "tests/circuits/NumericNewton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace PyraneLib;

namespace
{

// The members stand in the argument order of the models' current methods; vs is the screen
// voltage.
struct Voltages
{
    double vg, vk, vs, vp;
};

// Checks evaluate and every single derivative of one pentode model against central differences of
// its current. The three interfaces list their outputs in different orders, so the caller maps them.
template <typename Model>
void expectPartialsMatchFiniteDifferences(const Model& m, const Voltages& v, double i, double dg, double dk, double ds,
                                          double dp)
{
    EXPECT_DOUBLE_EQ(i, m.current(v.vg, v.vk, v.vs, v.vp));
    const double fdg = centralDifference([&](double x) { return m.current(x, v.vk, v.vs, v.vp); }, v.vg);
    const double fdk = centralDifference([&](double x) { return m.current(v.vg, x, v.vs, v.vp); }, v.vk);
    const double fds = centralDifference([&](double x) { return m.current(v.vg, v.vk, x, v.vp); }, v.vs);
    const double fdp = centralDifference([&](double x) { return m.current(v.vg, v.vk, v.vs, x); }, v.vp);
    EXPECT_NEAR(dg, fdg, partialTolerance(fdg, i));
    EXPECT_NEAR(dk, fdk, partialTolerance(fdk, i));
    EXPECT_NEAR(ds, fds, partialTolerance(fds, i));
    EXPECT_NEAR(dp, fdp, partialTolerance(fdp, i));
    EXPECT_DOUBLE_EQ(dg, m.derivativeByGrid(v.vg, v.vk, v.vs, v.vp));
    EXPECT_DOUBLE_EQ(dk, m.derivativeByCathode(v.vg, v.vk, v.vs, v.vp));
    EXPECT_DOUBLE_EQ(ds, m.derivativeByScreen(v.vg, v.vk, v.vs, v.vp));
    EXPECT_DOUBLE_EQ(dp, m.derivativeByPlate(v.vg, v.vk, v.vs, v.vp));
    // Every law depends on differences to the cathode only.
    EXPECT_NEAR(dk, -(dg + ds + dp), 1e-12 * (std::abs(dg) + std::abs(ds) + std::abs(dp)));
}

void checkTube(const PentodeModelSet& set, const Voltages& v)
{
    double i, dg, dk, ds, dp;
    // The plate model returns the plate partial before the screen partial, the other two models
    // the reverse. All are doubles, so a swapped pair would compile and only fail in the
    // comparison.
    set.plate.evaluate(v.vg, v.vk, v.vs, v.vp, i, dg, dk, dp, ds);
    {
        SCOPED_TRACE("plate");
        expectPartialsMatchFiniteDifferences(set.plate, v, i, dg, dk, ds, dp);
    }
    set.screen.evaluate(v.vg, v.vk, v.vs, v.vp, i, dg, dk, ds, dp);
    {
        SCOPED_TRACE("screen");
        expectPartialsMatchFiniteDifferences(set.screen, v, i, dg, dk, ds, dp);
    }
    set.grid.evaluate(v.vg, v.vk, v.vs, v.vp, i, dg, dk, ds, dp);
    {
        SCOPED_TRACE("grid");
        expectPartialsMatchFiniteDifferences(set.grid, v, i, dg, dk, ds, dp);
    }
}

// Koren's published pentode equations, written out independently of the models.
double korenPlate(double mu, double ex, double kg1, double kp, double kvb, const Voltages& v)
{
    const double vg1 = v.vg - v.vk, vg2 = v.vs - v.vk, va = v.vp - v.vk;
    // For the unspread EL34 at the first operating point, 60 * (1/11 - 45/475) is about -0.23, so
    // e1 = 475/60 * ln(1 + e^-0.23), about 4.63. The next line then gives 4.63^1.35 / 650 * 2 *
    // atan(480/24), about 0.037 A. The screen must be above the cathode, since vg2 is a divisor.
    const double e1 = vg2 / kp * std::log(1.0 + std::exp(kp * (1.0 / mu + vg1 / vg2)));
    return std::pow(e1, ex) / kg1 * (1.0 + (e1 > 0.0 ? 1.0 : e1 < 0.0 ? -1.0 : 0.0)) * std::atan(va / kvb);
}

double korenScreen(double mu, double ex, double kg2, const Voltages& v)
{
    // A negative base with a fractional exponent makes std::pow return NaN, so the result may be
    // used only where the base is positive.
    return std::pow(v.vg - v.vk + (v.vs - v.vk) / mu, ex) / kg2;
}

// The points include a raised cathode, a positive grid and plate voltages far below the screen.
// The screen stays above the cathode throughout, as korenPlate requires.
const std::vector<Voltages> operatingPoints{
    {-45.0, 0.0, 475.0, 480.0}, {-20.0, 0.0, 450.0, 100.0}, {-5.0, 0.5, 400.0, 30.0}, {2.0, 0.0, 300.0, 60.0},
    {-60.0, 1.0, 320.0, 600.0}, {-10.0, 0.0, 250.0, 5.0},   {5.0, 0.0, 480.0, 200.0},
};

} // namespace

TEST(PentodeCurrentModels, AnalyticPartialsMatchFiniteDifferencesForEveryType)
{
    for (int type = 0; type < pentodeTypeCount; ++type)
        for (double spread : {pushTubeSpread, pullTubeSpread})
        {
            const PentodeTube tube(type, spread);
            for (const Voltages& v : operatingPoints)
            {
                SCOPED_TRACE("type " + std::to_string(type) + " spread " + std::to_string(spread) + " at Vg " +
                             std::to_string(v.vg) + " Vp " + std::to_string(v.vp));
                checkTube(tube.models(), v);
            }
        }
}

// Types 0, 1 and 2 are Koren's EL34, 6L6GC and KT88; push and pull tubes sit 2.5 % either side.
TEST(PentodeCurrentModels, FirstThreeTypesArePublishedSetsWithTheirSpread)
{
    struct Published
    {
        const char* tube;
        double mu, ex, kg1, kg2, kp, kvb;
    };
    const Published published[] = {{"EL34", 11.0, 1.35, 650.0, 4200.0, 60.0, 24.0},
                                   {"6L6GC", 8.7, 1.35, 1460.0, 4500.0, 48.0, 12.0},
                                   {"KT88", 8.8, 1.35, 730.0, 4200.0, 32.0, 16.0}};
    for (int type = 0; type < 3; ++type)
    {
        const Published& k = published[type];
        SCOPED_TRACE(k.tube);
        for (double spread : {1.025, 0.975})
        {
            const PentodeTube tube(type, spread);
            // The casts are unchecked: they hold only while these types use Koren plate and screen
            // models. A table change to another law would make them undefined behaviour.
            const auto& plate = static_cast<const KorenPentodePlateCurrentModel&>(tube.models().plate).parameters();
            const auto& screen = static_cast<const KorenPentodeScreenCurrentModel&>(tube.models().screen).parameters();
            EXPECT_DOUBLE_EQ(plate.mu, k.mu * spread);
            // The exponent is spread like the other parameters: 1.35 becomes 1.38375 in a push
            // tube.
            EXPECT_DOUBLE_EQ(plate.ex, k.ex * spread);
            EXPECT_DOUBLE_EQ(plate.kg1, k.kg1 * spread);
            EXPECT_DOUBLE_EQ(plate.kg2, k.kg2 * spread);
            EXPECT_DOUBLE_EQ(plate.kp, k.kp * spread);
            EXPECT_DOUBLE_EQ(plate.kvb, k.kvb * spread);
            EXPECT_EQ(plate.gridOffset, 0.0);
            EXPECT_DOUBLE_EQ(screen.mu, k.mu * spread);
            EXPECT_DOUBLE_EQ(screen.ex, k.ex * spread);
            EXPECT_DOUBLE_EQ(screen.kg2, k.kg2 * spread);
            EXPECT_DOUBLE_EQ(tube.models().rp, 4700.0 * spread);
            EXPECT_DOUBLE_EQ(tube.models().cgk, 2.3e-12 * spread);
            double mu = 0.0;
            tube.models().plate.getAmplificationFactor(mu);
            EXPECT_DOUBLE_EQ(mu, k.mu * spread);

            // The currents are those of Koren's own equations with the spread parameters.
            for (const Voltages& v : operatingPoints)
            {
                const double ip =
                    korenPlate(k.mu * spread, k.ex * spread, k.kg1 * spread, k.kp * spread, k.kvb * spread, v);
                EXPECT_NEAR(tube.models().plate.current(v.vg, v.vk, v.vs, v.vp), ip, 1e-12 * ip + 1e-300);
                const double is = korenScreen(k.mu * spread, k.ex * spread, k.kg2 * spread, v);
                // At the first point a push EL34 has the base -45 + 475/11.275, about -2.9, which
                // makes the reference value NaN. Such points are skipped here; the cut-off test
                // covers that region.
                if (v.vg - v.vk + (v.vs - v.vk) / (k.mu * spread) > 0.0)
                {
                    EXPECT_NEAR(tube.models().screen.current(v.vg, v.vk, v.vs, v.vp), is, 1e-12 * is);
                }
            }
        }
    }
}

TEST(PentodeCurrentModels, GridLawIsSharedAndSpreadExceptItsOffset)
{
    const PentodeTube push(4, pushTubeSpread);
    const auto& grid = static_cast<const ZoelzerPentodeGridCurrentModel&>(push.models().grid).parameters();
    EXPECT_DOUBLE_EQ(grid.gg, 3.263e-4 * 1.025);
    EXPECT_DOUBLE_EQ(grid.cg, 11.99 * 1.025);
    EXPECT_DOUBLE_EQ(grid.xi, 1.156 * 1.025);
    EXPECT_EQ(grid.ig0, 0.0);
    // Zoelzer's law in its own words: Gg (ln(1 + e^(Cg Vgk)) / Cg)^xi.
    const double expected = grid.gg * std::pow(std::log(1.0 + std::exp(grid.cg * 0.7)) / grid.cg, grid.xi);
    // At 0.7 V, Cg Vgk is about 8.6, where ln(1 + e^8.6) / Cg is almost 0.7 itself; the current
    // comes to about 2.19e-4 A.
    EXPECT_NEAR(push.models().grid.current(0.7, 0.0, 400.0, 400.0), expected, 1e-14 * expected);
}

TEST(PentodeCurrentModels, CutoffRegionsGiveExactZeros)
{
    const PentodeTube tube(0, pushTubeSpread);
    const PentodeModelSet& m = tube.models();
    struct Case
    {
        const char* name;
        Voltages v;
    };
    // Vsk is -3 V in the first case and 0 in the second. The plate law divides by Vsk, so the
    // model has to treat both as cut-off before that division.
    for (const Case& c :
         {Case{"screen below cathode", {-10.0, 5.0, 2.0, 300.0}}, Case{"screen at cathode", {-10.0, 5.0, 5.0, 300.0}}})
    {
        SCOPED_TRACE(c.name);
        double i = 1, dg = 1, dk = 1, dp = 1, ds = 1;
        m.plate.evaluate(c.v.vg, c.v.vk, c.v.vs, c.v.vp, i, dg, dk, dp, ds);
        EXPECT_EQ(i, 0.0);
        EXPECT_EQ(dg, 0.0);
        EXPECT_EQ(dk, 0.0);
        EXPECT_EQ(dp, 0.0);
        EXPECT_EQ(ds, 0.0);
        EXPECT_EQ(m.plate.derivativeByScreen(c.v.vg, c.v.vk, c.v.vs, c.v.vp), 0.0);
    }
    // Screen base Vsk/mu + Vgk not positive.
    double i = 1, dg = 1, dk = 1, ds = 1, dp = 1;
    // With mu = 11 * 1.025 the base is 50/11.275 - 100, about -95.6, far inside cut-off.
    m.screen.evaluate(-100.0, 0.0, 50.0, 300.0, i, dg, dk, ds, dp);
    EXPECT_EQ(i, 0.0);
    EXPECT_EQ(dg, 0.0);
    EXPECT_EQ(dk, 0.0);
    EXPECT_EQ(ds, 0.0);
    EXPECT_EQ(dp, 0.0);
}

TEST(PentodeCurrentModels, NormalBiasConductsAndDeepCutoffLeavesATinyCurrent)
{
    const PentodeTube tube(0, pushTubeSpread);
    const double biased = tube.models().plate.current(-45.0, 0.0, 475.0, 480.0);
    EXPECT_GT(biased, 1e-3);
    // The exponent kp (1/mu + Vgk/Vsk) is about -20.4 here. Its exponential is tiny but not zero,
    // so the plate law fades out smoothly as long as the screen is above the cathode.
    const double deep = tube.models().plate.current(-200.0, 0.0, 475.0, 480.0);
    EXPECT_GT(deep, 0.0);
    EXPECT_LT(deep, 1e-9 * biased);
}

TEST(PentodeCurrentModels, ScreenAndGridModelsLeaveTheAmplificationFactorAlone)
{
    const PentodeTube tube(2, pullTubeSpread);
    // The value 42 would reveal any write. Callers that ask a screen or grid model must therefore
    // set the variable first.
    double mu = 42.0;
    tube.models().screen.getAmplificationFactor(mu);
    EXPECT_EQ(mu, 42.0);
    tube.models().grid.getAmplificationFactor(mu);
    EXPECT_EQ(mu, 42.0);
}

TEST(PentodeCurrentModels, GridLawStaysFiniteUnderExtremeDrive)
{
    const PentodeTube tube(0, pushTubeSpread);
    double i, dg, dk, ds, dp;
    // Cg Vgk is far beyond the range of the exponential here.
    tube.models().grid.evaluate(150.0, 0.0, 400.0, 400.0, i, dg, dk, ds, dp);
    // Cg Vgk is about 1843, while a double's exponential overflows near 710. The comparison value
    // below, at 50 V, has a product of about 614 and stays within range, so the current must also
    // keep growing across that limit.
    EXPECT_TRUE(std::isfinite(i));
    EXPECT_TRUE(std::isfinite(dg));
    EXPECT_GT(i, tube.models().grid.current(50.0, 0.0, 400.0, 400.0));
}

TEST(PentodeCurrentModels, TypeOutsideTheTableTakesTheNearestType)
{
    const PentodeTube low(-3, 1.0), first(0, 1.0), high(99, 1.0), last(6, 1.0);
    const Voltages v{-20.0, 0.0, 400.0, 300.0};
    EXPECT_EQ(low.models().plate.current(v.vg, v.vk, v.vs, v.vp), first.models().plate.current(v.vg, v.vk, v.vs, v.vp));
    EXPECT_EQ(high.models().plate.current(v.vg, v.vk, v.vs, v.vp), last.models().plate.current(v.vg, v.vk, v.vs, v.vp));
}

namespace
{

// One tube of a power stage: grid through Rg, screen through Rs from Vsup, plate load RL from Vb,
// cathode resistor Rk; solved by an independent Newton along the input grid (warm starts), returning
// (Vp, screen current, grid current) at the requested inputs.
struct Telling
{
    double vp, screen, grid;
};

// Two sweeps start at -45 V, one down to -300 V and one up to 150 V, in steps of 0.1 V. Each
// solution is the starting guess for the next input, which keeps Newton close to the root; larger
// steps would weaken that.
std::map<double, Telling> solvePowerTube(const PentodeModelSet& m, double vb, double vsup, double rg, double rs,
                                         double rl, double rk, const std::vector<double>& inputs)
{
    std::map<double, Telling> out;
    for (const double step : {-0.1, 0.1})
    {
        std::array<double, 4> v{-45.0, 0.0, vsup, vb}; // Vg, Vk, Vs, Vp
        for (int k = 0;; ++k)
        {
            // Computing x from k avoids the rounding error that repeated addition of 0.1 would
            // pile up.
            const double x = -45.0 + step * k;
            if (x < -300.0 || x > 150.0)
                break;
            v = solveNumerically<4>(
                [&](const std::array<double, 4>& u)
                {
                    const auto [vg, vk, vs, vp] = u;
                    const double ig = m.grid.current(vg, vk, vs, vp), is = m.screen.current(vg, vk, vs, vp);
                    const double ip = m.plate.current(vg, vk, vs, vp);
                    // The residuals are the current balances at grid, cathode, screen and plate.
                    // The cathode resistor carries the sum of the three tube currents, which
                    // couples the equations.
                    return std::array<double, 4>{(x - vg) / rg - ig, vk / rk - ip - ig - is, (vsup - vs) / rs - is,
                                                 (vb - vp) / rl - ip};
                },
                v);
            // The tolerance absorbs rounding in x, and the requested value itself becomes the key,
            // so at() finds it exactly. A request off the 0.1 V grid or outside the sweep gets no
            // entry, and at() then throws.
            for (double wanted : inputs)
                if (std::abs(x - wanted) < 1e-9)
                    out[wanted] = {v[3], (vsup - v[2]) / rs, (x - v[0]) / rg};
        }
    }
    return out;
}

} // namespace

// Published points of the power stage's curves: the first amplifier's type 0 push tube and the third
// amplifier's type 4 push tube, solved from their circuits with these models.
TEST(PentodeCurrentModels, PowerStageCurvesPassThroughTheirPublishedPoints)
{
    const PentodeTube el34(0, pushTubeSpread);
    const auto a1 = solvePowerTube(el34.models(), 480.0, 475.0, 2200.0, 100.0, 2200.0, 1.0,
                                   {-219.0, -60.0, -45.0, -30.0, -1.8, 0.0, 1.0, 147.0});
    EXPECT_NEAR(a1.at(-219.0).vp, 480.0, 5e-5);
    EXPECT_NEAR(a1.at(-60.0).vp, 473.5357, 5e-5);
    EXPECT_NEAR(a1.at(-45.0).vp, 411.1942, 5e-5);
    EXPECT_NEAR(a1.at(-30.0).vp, 144.5907, 5e-5);
    EXPECT_NEAR(a1.at(0.0).vp, 10.9249, 5e-5);
    EXPECT_NEAR(a1.at(147.0).vp, 3.5117, 5e-5);
    // The screen law is cut off at this input, so its resistor carries no current.
    EXPECT_NEAR(a1.at(-45.0).screen, 0.0, 1e-12);
    EXPECT_NEAR(a1.at(0.0).screen, 0.040265, 5e-7);
    EXPECT_NEAR(a1.at(147.0).screen, 0.1328, 5e-5);
    EXPECT_NEAR(a1.at(-1.8).grid, 1.8e-18, 0.05e-18);
    EXPECT_NEAR(a1.at(0.0).grid, 4.106e-7, 0.0005e-7);
    EXPECT_NEAR(a1.at(1.0).grid, 1.318e-4, 0.0005e-4);
    // This current drops about 89 V across the 2200 Ohm grid resistor, so the grid itself sits
    // near 58 V, not 147 V.
    EXPECT_NEAR(a1.at(147.0).grid, 0.0406, 0.00005);

    const PentodeTube type4(4, pushTubeSpread);
    const auto a3 =
        solvePowerTube(type4.models(), 320.0, 319.0, 1500.0, 100.0, 2200.0, 50.0, {-84.0, -30.0, 0.0, 130.0});
    EXPECT_NEAR(a3.at(-84.0).vp, 320.0, 5e-5);
    EXPECT_NEAR(a3.at(-30.0).vp, 319.9442, 5e-5);
    // The plate current is (320 - 86.0752) / 2200, about 0.106 A, which lifts the cathode by more
    // than 5 V across its 50 Ohm.
    EXPECT_NEAR(a3.at(0.0).vp, 86.0752, 5e-5);
    EXPECT_NEAR(a3.at(130.0).vp, 13.78, 5e-3);
}
