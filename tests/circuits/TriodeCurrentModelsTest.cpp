/*
 * Checks triode plate and grid current laws together with their partial derivatives, first as
 * scalar double models and then as float versions that hold one operating point per lane. The
 * scalar tests compare evaluate() with finite differences, with the single operations and with
 * formulas worked out locally, and probe where a law changes region: cutoff, a plate below the
 * cathode, the end of the quadratic grid range. A further test covers the capacitor step, which
 * updates its voltage in place and returns a current. The lane tests use the scalar models as
 * reference in normal operation and state their own expectations near cutoff and the pole.
 */
#include "circuits/AmplifierDeviceConstants.h"
#include "tests/circuits/FiniteDifference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace PyraneLib;

namespace
{

// Both triode interfaces share their operations; this checks one model of either kind.
template <typename Model> void expectPartialsMatchFiniteDifferences(const Model& m, double vg, double vk, double vp)
{
    double i = 0.0, dg = 0.0, dk = 0.0, dp = 0.0;
    m.evaluate(vg, vk, vp, i, dg, dk, dp);
    // Callers must pick points where both paths follow the same law. The product plate model would
    // fail here at a grid of -1e6 V, where evaluate() gives zero but current() is strongly
    // negative.
    EXPECT_DOUBLE_EQ(i, m.current(vg, vk, vp));

    const double fdg = centralDifference([&](double x) { return m.current(x, vk, vp); }, vg);
    // Moving the cathode shifts the grid and plate voltages relative to it at once, so this
    // difference covers both effects.
    const double fdk = centralDifference([&](double x) { return m.current(vg, x, vp); }, vk);
    const double fdp = centralDifference([&](double x) { return m.current(vg, vk, x); }, vp);
    EXPECT_NEAR(dg, fdg, partialTolerance(fdg, i));
    EXPECT_NEAR(dk, fdk, partialTolerance(fdk, i));
    EXPECT_NEAR(dp, fdp, partialTolerance(fdp, i));

    // The single operations agree with the all-at-once evaluation.
    EXPECT_DOUBLE_EQ(dg, m.derivativeByGrid(vg, vk, vp));
    EXPECT_DOUBLE_EQ(dk, m.derivativeByCathode(vg, vk, vp));
    EXPECT_DOUBLE_EQ(dp, m.derivativeByPlate(vg, vk, vp));
}

// Electrode voltages in the argument order of the models: grid, cathode, plate. They share one
// reference, so a nonzero vk tests that a law takes differences to the cathode.
struct Point
{
    double vg, vk, vp;
};

// Operating points across cutoff, the normal range, grid conduction and a nearly saturated plate,
// kept off the laws' region boundaries (where a central difference straddles a kink).
const std::vector<Point> operatingPoints{
    {-4.0, 0.0, 300.0}, {-1.5, 0.0, 200.0}, {-0.5, 1.2, 150.0}, {0.3, 0.0, 100.0}, {2.0, 0.0, 50.0},
    {3.0, 1.0, 12.0},   {7.5, 0.0, 20.0},   {-2.0, 1.5, 3.0},   {12.0, 0.0, 8.0},  {-30.0, 0.0, 400.0},
};

} // namespace

TEST(TriodeCurrentModels, AnalyticPartialsMatchFiniteDifferences)
{
    // The tables below hold plain pointers into this group and to the two local quadratic models,
    // so all three must outlive the loop.
    const TriodeModelGroup g;
    const std::vector<std::pair<std::string, const TriodePlateCurrentModel*>> plates{
        {"Koren", &g.korenPlate}, {"Cohen", &g.cohenPlate}, {"Pyrane", &g.pyranePlate}};
    const QuadraticTriodeGridCurrentModel quadratic{AmplifierTriodeParameters::quadraticGrid};
    const QuadraticTriodeGridCurrentModel leakyQuadratic{{1e-4, 2e-5, 1e-9}};
    const std::vector<std::pair<std::string, const TriodeGridCurrentModel*>> grids{
        {"Cohen", &g.cohenGrid},
        {"Zoelzer", &g.zoelzerGrid},
        {"quadratic", &quadratic},
        {"leaky quadratic", &leakyQuadratic},
        {"quadratic to linear", &g.quadraticToLinearGrid}};
    for (const Point& p : operatingPoints)
    {
        const std::string at =
            " at " + std::to_string(p.vg) + ", " + std::to_string(p.vk) + ", " + std::to_string(p.vp);
        for (const auto& [name, model] : plates)
        {
            SCOPED_TRACE(name + " plate" + at);
            expectPartialsMatchFiniteDifferences(*model, p.vg, p.vk, p.vp);
        }
        for (const auto& [name, model] : grids)
        {
            SCOPED_TRACE(name + " grid" + at);
            expectPartialsMatchFiniteDifferences(*model, p.vg, p.vk, p.vp);
        }
    }
}

TEST(TriodeCurrentModels, ProductPlateModelGivesItsFittedCurrent)
{
    const TriodeModelGroup g;
    // The tolerance is half a unit in the last digit given: 1.27115 mA to within 0.000005 mA.
    EXPECT_NEAR(g.pyranePlate.current(-1.5, 0.0, 200.0), 1.27115e-3, 0.000005e-3);
    // Only differences to the cathode count.
    EXPECT_NEAR(g.pyranePlate.current(0.5, 2.0, 202.0), 1.27115e-3, 0.000005e-3);
    EXPECT_EQ(g.pyranePlate.getParameters()[0], 89.5544);
}

// The law's current and partials, however its operations are ordered, against its formula worked
// out in long double: within a few roundings wherever the triode conducts, driven hard or not.
TEST(TriodeCurrentModels, ProductPlateModelEvaluatesItsFormulaToRounding)
{
    const TriodeModelGroup g;
    // The order matters: p0, p4 and p5 shape D, p1 and p3 form the grid factor, and p2 sets the
    // plate factor vpk / (vpk + p2).
    const auto [p0, p1, p2, p3, p4, p5] = AmplifierTriodeParameters::pyranePlate;
    for (const Point& p : std::vector<Point>{{-1.5, 0.0, 200.0},
                                             {0.0, 1.5, 160.0},
                                             {-2.0, 1.2, 250.0},
                                             {2.0, 1.0, 30.0},
                                             {5.0, 0.5, 3.0},
                                             {-0.4, 2.1, 300.0},
                                             {180.0, 177.5, 282.0},
                                             {-3.5, 0.0, 320.0}})
    {
        SCOPED_TRACE(testing::Message() << p.vg << ", " << p.vk << ", " << p.vp);
        // The cast comes before the subtraction so that the differences are formed in long double.
        // This matters for points such as 180, 177.5, 282, where a lifted cathode leaves a grid
        // voltage of just 2.5 V.
        const long double vgk = static_cast<long double>(p.vg) - p.vk, vpk = static_cast<long double>(p.vp) - p.vk;
        const long double d = p5 * vgk * vgk + p0 * vgk + p4 + vpk;
        // The law takes D to the power 1.5, so the reference formula holds only for positive D. A
        // point in cutoff stops the test here instead of producing a NaN.
        ASSERT_GT(d, 0.0L);
        const long double root = std::sqrt(d), grid = p1 * vgk + p3, shape = vpk / (vpk + p2);
        const long double current = d * root * grid * shape;
        // Product rule on D^1.5 * grid * shape: dD/dvgk is 2 p5 vgk + p0 and the grid factor
        // contributes p1, while the plate factor does not depend on vgk.
        const long double byVgk = 1.5L * root * (2.0L * p5 * vgk + p0) * grid * shape + d * root * p1 * shape;
        // Here dD/dvpk is 1, and the derivative of vpk / (vpk + p2) is p2 / (vpk + p2)^2.
        const long double byVpk = 1.5L * root * grid * shape + d * root * grid * p2 / ((vpk + p2) * (vpk + p2));
        double i = 0.0, dg = 0.0, dk = 0.0, dp = 0.0;
        g.pyranePlate.evaluate(p.vg, p.vk, p.vp, i, dg, dk, dp);
        // The bound is relative, about 45 double epsilons, so it is equally strict for small and
        // large values.
        const auto near = [](double x, long double expected)
        { EXPECT_NEAR(x, static_cast<double>(expected), 1e-14 * std::abs(static_cast<double>(expected))); };
        near(i, current);
        near(dg, byVgk);
        near(dp, byVpk);
        // Raising the cathode lowers vgk and vpk by the same amount, so its partial is minus the
        // sum of the other two.
        near(dk, -(byVgk + byVpk));
    }
}

TEST(TriodeCurrentModels, PlateModelsConductNothingWithThePlateAtOrBelowTheCathode)
{
    const TriodeModelGroup g;
    for (const TriodePlateCurrentModel* m : std::vector<const TriodePlateCurrentModel*>{&g.korenPlate, &g.cohenPlate})
        for (double vp : {0.0, -1.0, -50.0})
        {
            // The outputs start at 1 so that the zeros below prove evaluate() writes each of them,
            // even when it finds no conduction.
            double i = 1.0, dg = 1.0, dk = 1.0, dp = 1.0;
            m->evaluate(0.0, 0.0, vp, i, dg, dk, dp);
            EXPECT_EQ(i, 0.0);
            EXPECT_EQ(dg, 0.0);
            EXPECT_EQ(dk, 0.0);
            EXPECT_EQ(dp, 0.0);
            EXPECT_EQ(m->current(0.0, 0.0, vp), 0.0);
            EXPECT_EQ(m->derivativeByPlate(0.0, 0.0, vp), 0.0);
        }
}

TEST(TriodeCurrentModels, ProductPlateModelNeverSourcesCurrentInItsEvaluation)
{
    const TriodeModelGroup g;
    const PyraneTriodePlateCurrentModel& m = g.pyranePlate;
    struct Case
    {
        const char* name;
        double vg, vp;
    };
    // Each case gets past a different simple check. In the last one the p5 term grows with 1e12
    // and outweighs p0 times -1e6, about -9e7, so testing D alone would let the point through.
    for (const Case& c : {Case{"deep cutoff, D <= 0", -10.0, 100.0}, Case{"plate just below the cathode", 0.0, -1.0},
                          Case{"plate far below the cathode, where the raw law turns positive", 0.0, -10.0},
                          Case{"far negative grid, D positive again", -1e6, 200.0}})
    {
        SCOPED_TRACE(c.name);
        double i = 1.0, dg = 1.0, dk = 1.0, dp = 1.0;
        m.evaluate(c.vg, 0.0, c.vp, i, dg, dk, dp);
        EXPECT_EQ(i, 0.0);
        EXPECT_EQ(dg, 0.0);
        EXPECT_EQ(dk, 0.0);
        EXPECT_EQ(dp, 0.0);
    }
    // At D <= 0 the single operation does agree with evaluate() and returns zero.
    EXPECT_EQ(m.current(-10.0, 0.0, 100.0), 0.0);
    // The single operation has no such check: the raw law is strongly negative there.
    EXPECT_LT(m.current(-1e6, 0.0, 200.0), -1e9);
}

TEST(TriodeCurrentModels, KorenEvaluationStaysFiniteAndEqualsTheLawFarIntoConduction)
{
    const TriodeModelGroup g;
    const KorenTriodePlateCurrentModel& m = g.korenPlate;
    const auto [mu, ex, kg1, kp, kvb, vct] = AmplifierTriodeParameters::korenPlate;
    struct Case
    {
        double vg, vp;
    };
    // h = Kp (1/mu + (Vgk + Vct)/sqrt(Kvb + Vpk^2)) reaches about 500 and 1600 here.
    for (const Case& c : {Case{11.3, 5.0}, Case{40.0, 2.0}})
    {
        // The cathode is at 0 V, so vg and vp serve directly as Vgk and Vpk.
        const double root = std::sqrt(kvb + c.vp * c.vp);
        const double h = kp * (1.0 / mu + (c.vg + vct) / root);
        // Guards the approximation below: ln(1 + e^h) exceeds h by about e^-h, which is negligible
        // at 400. A double e^h overflows near h = 709, so the case near 1600 also catches an
        // evaluation that forms the exponential directly.
        ASSERT_GT(h, 400.0);
        // ln(1 + e^h) = h to double precision this far out.
        const double expected = 2.0 * std::pow(c.vp / kp * h, ex) / kg1;
        double i = 0.0, dg = 0.0, dk = 0.0, dp = 0.0;
        m.evaluate(c.vg, 0.0, c.vp, i, dg, dk, dp);
        EXPECT_TRUE(std::isfinite(i) && std::isfinite(dg) && std::isfinite(dk) && std::isfinite(dp));
        EXPECT_NEAR(i, expected, 1e-12 * expected);
        EXPECT_DOUBLE_EQ(i, m.current(c.vg, 0.0, c.vp));
        expectPartialsMatchFiniteDifferences(m, c.vg, 0.0, c.vp);
    }
}

TEST(TriodeCurrentModels, QuadraticToLinearGridFollowsItsThreeRegions)
{
    const TriodeModelGroup g;
    const TriodeGridCurrentModel& m = g.quadraticToLinearGrid;
    // Coefficient of the quadratic region, a vgk^2. Its slope at 5 V is 2 * a * 5 = 10a =
    // 2.152e-3, the constant slope of the linear region, so current and slope both join without a
    // jump.
    constexpr double a = 2.152147111422227e-4;
    struct Case
    {
        double vgk, current, slope;
    };
    // At 8 V the current is 25a from the quadratic part plus 3 V at slope 10a, 55a or about 11.8
    // mA. The points 4.999 and 5.0 sit on either side of the join.
    for (const Case& c : {Case{-3.0, 0.0, 0.0}, Case{0.0, 0.0, 0.0}, Case{2.0, a * 4.0, a * 4.0},
                          Case{4.999, a * 4.999 * 4.999, 2.0 * a * 4.999}, Case{5.0, a * 25.0, 2.152147111422227e-3},
                          Case{8.0, a * 25.0 + 2.152147111422227e-3 * 3.0, 2.152147111422227e-3}})
    {
        SCOPED_TRACE(c.vgk);
        double i = 0.0, dg = 0.0, dk = 0.0, dp = 0.0;
        // Grid and cathode are both raised by 1 V, so a law that used the grid voltage alone would
        // miss the expected values.
        m.evaluate(c.vgk + 1.0, 1.0, 150.0, i, dg, dk, dp);
        EXPECT_NEAR(i, c.current, 1e-15);
        EXPECT_NEAR(dg, c.slope, 1e-15);
        EXPECT_EQ(dk, -dg);
        EXPECT_EQ(dp, 0.0);
    }
}

TEST(TriodeCurrentModels, ZoelzerGridNeverFallsBelowItsOffset)
{
    const ZoelzerTriodeGridCurrentModel m{{1.156, 3.263e-4, 11.99, 2e-9}};
    // Exact equality is intended: once the exponential part vanishes, nothing but the offset may
    // remain.
    EXPECT_EQ(m.current(-100.0, 0.0, 0.0), 2e-9); // the exponential underflows
    for (double vgk : {-2.0, -0.5, 0.0, 0.5})
        EXPECT_GE(m.current(vgk, 0.0, 100.0), 2e-9);
    EXPECT_EQ(m.derivativeByPlate(0.5, 0.0, 100.0), 0.0);
    EXPECT_EQ(m.derivativeByCathode(0.5, 0.0, 100.0), -m.derivativeByGrid(0.5, 0.0, 100.0));
}

TEST(TriodeCurrentModels, CohenGridConductsLessWithHigherPlateVoltage)
{
    const TriodeModelGroup g;
    // The grid stays at 1 V in both calls, so the plate voltage alone makes the difference. The
    // partial below must show the same falling trend.
    EXPECT_GT(g.cohenGrid.current(1.0, 0.0, 1.0), g.cohenGrid.current(1.0, 0.0, 100.0));
    EXPECT_LT(g.cohenGrid.derivativeByPlate(1.0, 0.0, 10.0), 0.0);
}

// The capacitor step solves v' = v - tau Ig(v' - r) for v': check that equation itself.
TEST(TriodeCurrentModels, CapacitorStepSolvesItsImplicitEquation)
{
    const TriodeModelGroup g;
    const QuadraticTriodeGridCurrentModel quadratic{{2e-4, 1e-5, 1e-10}};
    const QuadraticToLinearTriodeGridCurrentModel toLinear{{2e-4, 1e-5, 1e-10, 5.0}};
    const QuadraticTriodeGridCurrentModel fitted{{7.693e-6, 3.88e-4, 0.0}}; // Cohen's and Zoelzer's stand-in
    struct Case
    {
        const char* name;
        // The model whose step is run. It differs from law for Cohen and Zoelzer, whose steps use
        // the fitted quadratic instead of their own grid current.
        const TriodeGridCurrentModel* model;
        const TriodeGridCurrentModel* law; // whose current the step must satisfy
        double v, r, tau;
    };
    const std::vector<Case> cases{
        {"quadratic, conducting", &quadratic, &quadratic, 3.0, 0.5, 200.0},
        {"quadratic, reverse leakage", &quadratic, &quadratic, -1.0, 0.5, 200.0},
        {"quadratic, tiny step", &quadratic, &quadratic, 3.0, 0.5, 1e-6},
        {"to linear, quadratic part", &toLinear, &toLinear, 4.0, 0.0, 50.0},
        {"to linear, linear part", &toLinear, &toLinear, 20.0, 0.0, 50.0},
        {"Cohen", &g.cohenGrid, &fitted, 8.0, 1.0, 1000.0},
        {"Zoelzer", &g.zoelzerGrid, &fitted, 8.0, 1.0, 1000.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Works on a copy because the step overwrites its argument, and both checks still need the
        // starting voltage.
        double v = c.v;
        // The step takes tau and its reciprocal as separate arguments, so a caller has to keep the
        // two consistent.
        const double returned = c.model->integrateCapacitor(v, c.r, c.tau, 1.0 / c.tau);
        // The current is taken at the new voltage, which makes the step implicit. Using c.v here
        // would test a different equation.
        EXPECT_NEAR(v, c.v - c.tau * c.law->current(v, c.r, 0.0), 1e-12 * std::abs(c.v));
        // The returned current must come from the stored voltage change. With tau = 1e-6, one
        // rounding step of a voltage near 3, about 4.4e-16, already becomes 4.4e-10 after
        // division, far above this tolerance.
        EXPECT_NEAR(returned, (c.v - v) / c.tau, 1e-15);
    }
    // The fitted stand-in never charges a capacitor whose reference lies above it.
    double v = 1.0;
    // The capacitor sits 1 V below its reference, so the step must return exactly zero and leave
    // the voltage untouched.
    EXPECT_EQ(g.cohenGrid.integrateCapacitor(v, 2.0, 100.0, 0.01), 0.0);
    EXPECT_EQ(v, 1.0);
}

TEST(VectorizedTriodeCurrentModels, LanesFollowTheScalarLawsInSinglePrecision)
{
    const HighGainAmplifierTriodes& t = peavey5150Triodes();
    const auto& plate = t.vectorizedPlate;
    const auto& grid = t.vectorizedGrid;
    LaneVector<float> vg, vk, vp;
    // The lanes fall in different grid regions: vgk is -1.5 and -1.7 V in the first two, 2 V in
    // the quadratic range, and 6 V beyond the 5 V join. One call must therefore apply a different
    // region per lane.
    const Point lanes[laneCount] = {{-1.5, 0.0, 200.0}, {-0.5, 1.2, 150.0}, {2.0, 0.0, 50.0}, {6.5, 0.5, 20.0}};
    for (int i = 0; i < laneCount; ++i)
    {
        vg[i] = static_cast<float>(lanes[i].vg);
        vk[i] = static_cast<float>(lanes[i].vk);
        vp[i] = static_cast<float>(lanes[i].vp);
    }
    LaneVector<float> i, dg, dk, dp, gi, gdg, gdk, gdp;
    plate.evaluate(vg, vk, vp, i, dg, dk, dp);
    grid.evaluate(vg, vk, vp, gi, gdg, gdk, gdp);
    for (int lane = 0; lane < laneCount; ++lane)
    {
        SCOPED_TRACE(lane);
        const Point& p = lanes[lane];
        double si = 0.0, sdg = 0.0, sdk = 0.0, sdp = 0.0;
        t.models.pyranePlate.evaluate(p.vg, p.vk, p.vp, si, sdg, sdk, sdp);
        // The bound scales with si itself, so the plate must conduct in each lane. The partials
        // get ten times more room, and abs() because dk is negative.
        EXPECT_NEAR(i[lane], si, 1e-5 * si);
        EXPECT_NEAR(dg[lane], sdg, 1e-4 * std::abs(sdg));
        EXPECT_NEAR(dk[lane], sdk, 1e-4 * std::abs(sdk));
        EXPECT_NEAR(dp[lane], sdp, 1e-4 * std::abs(sdp));
        t.models.quadraticToLinearGrid.evaluate(p.vg, p.vk, p.vp, si, sdg, sdk, sdp);
        // The absolute term keeps the tolerance above zero in lanes where the grid draws no
        // current.
        EXPECT_NEAR(gi[lane], si, 1e-6 * si + 1e-12);
        EXPECT_NEAR(gdg[lane], sdg, 1e-6 * sdg + 1e-12);
        EXPECT_EQ(gdk[lane], -gdg[lane]);
        EXPECT_EQ(gdp[lane], 0.0f);
        // Compared exactly with a double literal, which a parameter narrowed to float would not
        // match.
        EXPECT_EQ(plate.getParameters(lane)[0], 89.5544);
        EXPECT_EQ(grid.getParameters(lane)[3], 5.0);
    }
}

TEST(VectorizedTriodeCurrentModels, PlateLawPassesNegativeCurrentAndZeroesCutoff)
{
    const auto& plate = peavey5150Triodes().vectorizedPlate;
    // Lane 0: plate just below the cathode (negative law); lane 1: deep cutoff; lane 2: a NaN grid.
    LaneVector<float> vg{{0.0f, -10.0f, std::numeric_limits<float>::quiet_NaN(), -1.0f}};
    LaneVector<float> vk{{0.0f, 0.0f, 0.0f, 0.0f}};
    LaneVector<float> vp{{-1.0f, 100.0f, 100.0f, 250.0f}};
    LaneVector<float> i, dg, dk, dp;
    plate.evaluate(vg, vk, vp, i, dg, dk, dp);
    // Unlike the scalar evaluate(), which returns zero for this same point, the lane version keeps
    // the raw negative current between the cathode and the pole.
    EXPECT_LT(i[0], 0.0f);
    for (int lane : {1, 2})
    {
        // Comparisons with NaN are false, so a NaN lane has to end up on the zero side of the
        // conduction test. Otherwise the NaN would reach the current and its partials.
        EXPECT_EQ(i[lane], 0.0f);
        EXPECT_EQ(dg[lane], 0.0f);
        EXPECT_EQ(dk[lane], 0.0f);
        EXPECT_EQ(dp[lane], 0.0f);
    }
    // Lane 3 conducts normally, which shows that zeroing its neighbours leaves its partials
    // consistent.
    EXPECT_NEAR(dk[3], -(dg[3] + dp[3]), 1e-5f * std::abs(dk[3]));
}

// Beyond the pole of vpk / (vpk + p2) the raw law is positive again: a four-lane solve driven hard
// settled there, its plate volts below the cathode passing milliamps.
TEST(VectorizedTriodeCurrentModels, PlateLawConductsNothingBeyondItsPole)
{
    const auto& plate = peavey5150Triodes().vectorizedPlate;
    // The plate factor vpk / (vpk + p2) divides by zero at vpk = -p2. Beyond that both parts are
    // negative and the ratio turns positive, so a sign check on the current would not catch it.
    const float pole = -static_cast<float>(plate.getParameters(0)[2]);
    // Lane 0: far beyond the pole; lane 1: at it; lane 2: just short of it, still the raw law;
    // lane 3: conducting.
    LaneVector<float> vg{{0.0f, 0.0f, 0.0f, -1.0f}};
    LaneVector<float> vk{{0.0f, 0.0f, 0.0f, 0.0f}};
    LaneVector<float> vp{{pole - 6.0f, pole, pole + 0.5f, 250.0f}};
    LaneVector<float> i, dg, dk, dp;
    plate.evaluate(vg, vk, vp, i, dg, dk, dp);
    for (int lane : {0, 1})
    {
        SCOPED_TRACE(lane);
        EXPECT_EQ(i[lane], 0.0f);
        EXPECT_EQ(dg[lane], 0.0f);
        EXPECT_EQ(dk[lane], 0.0f);
        EXPECT_EQ(dp[lane], 0.0f);
    }
    // Half a volt short of the pole the denominator is +0.5 and the numerator still negative, so
    // the current must stay negative. This pins the cut to the pole instead of to the cathode
    // voltage.
    EXPECT_LT(i[2], 0.0f);
    EXPECT_GT(i[3], 0.0f);
    EXPECT_GT(dp[3], 0.0f);
}
