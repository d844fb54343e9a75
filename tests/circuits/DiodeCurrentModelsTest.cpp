/*
 * Checks the diode current laws against finite differences, closed forms and each other. The
 * scalar models share one interface, so a single helper compares their combined evaluation with
 * the separate current and derivative calls and with numerical slopes. Antiparallel pairs are
 * rebuilt from single diodes, and the four-lane version is held against the scalar law lane by
 * lane. Voltages are passed cathode first, then anode, and the current depends on anode minus
 * cathode.
 */
#include "circuits/DiodeCurrentModels.h"
#include "circuits/VectorizedDiodeCurrentModels.h"
#include "tests/circuits/FiniteDifference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace PyraneLib;

namespace
{

using Shockley4 = VectorizedShockleyDiodeCurrentModel<double, 2>;

// Saturation current, exponent factor k and leakage conductance g, in that order: with v as anode
// minus cathode, the current is is * (exp(k v) - 1) + g v.
constexpr std::array<double, 3> junction{2.228224e-8, 17.691988579516337, 1.92e-7};
// The first entry scales the square of the voltage above the knee, and the last entry is the knee
// itself.
constexpr std::array<double, 4> quadraticKnee{0.5675222263126547, 0.0, 0.0, 0.6048};

void expectPartialsMatchFiniteDifferences(const DiodeCurrentModel& m, double va, double vb)
{
    double i = 0.0, da = 0.0, db = 0.0;
    m.evaluate(va, vb, i, da, db);
    EXPECT_NEAR(i, m.current(va, vb), 1e-13 * std::abs(i) + 1e-25);
    const double fda = centralDifference([&](double x) { return m.current(x, vb); }, va);
    const double fdb = centralDifference([&](double x) { return m.current(va, x); }, vb);
    EXPECT_NEAR(da, fda, partialTolerance(fda, i));
    EXPECT_NEAR(db, fdb, partialTolerance(fdb, i));
    EXPECT_NEAR(da, m.derivativeByCathode(va, vb), 1e-13 * std::abs(da));
    EXPECT_NEAR(db, m.derivativeByAnode(va, vb), 1e-13 * std::abs(db));
    // Exact equality holds because the current depends only on the voltage difference, so the two
    // partials are one number with opposite signs.
    EXPECT_EQ(da, -db);
}

} // namespace

TEST(DiodeCurrentModels, AnalyticPartialsMatchFiniteDifferences)
{
    const ShockleyDiodeCurrentModel shockley{junction};
    const ShockleySymmetricAntiparallelDiodesCurrentModel symmetric{junction};
    const ShockleyAsymmetricAntiparallelDiodesCurrentModel asymmetric{junction};
    // With the knee at 0.6, the differences -2, -0.1, 0.05 and 0.45 below fall on the off side,
    // and 0.7, 0.9 and 1.7 on the conducting side.
    const QuadraticDiodeCurrentModel quadratic{{0.5, 0.02, 1e-9, 0.6}};
    const std::vector<std::pair<std::string, const DiodeCurrentModel*>> models{
        {"Shockley", &shockley}, {"symmetric", &symmetric}, {"asymmetric", &asymmetric}, {"quadratic", &quadratic}};
    // (cathode, anode) pairs: reverse, near zero, forward; off the quadratic model's knee.
    const std::vector<std::pair<double, double>> points{{1.0, -1.0}, {0.0, 0.05}, {0.2, 0.1}, {0.0, 0.45},
                                                        {-0.3, 0.4}, {2.0, 2.9},  {0.0, 1.7}};
    for (const auto& [name, m] : models)
        for (const auto& [va, vb] : points)
        {
            SCOPED_TRACE(name + " at " + std::to_string(va) + ", " + std::to_string(vb));
            expectPartialsMatchFiniteDifferences(*m, va, vb);
        }
}

// The pairs are compositions of single Shockley diodes: symmetric = D(v) - D(-v); asymmetric = a
// forward diode and a reverse one with half the exponent and half the leakage.
TEST(DiodeCurrentModels, AntiparallelPairsAreTheirTwoDiodes)
{
    const ShockleyDiodeCurrentModel forward{junction};
    const ShockleyDiodeCurrentModel reverse{{junction[0], 0.5 * junction[1], 0.5 * junction[2]}};
    const ShockleyAntiparallelDiodesCurrentModel pair{junction};
    for (double v : {-1.2, -0.5, -0.01, 0.0, 0.3, 0.7})
    {
        SCOPED_TRACE(v);
        double i, da, db;
        // Both terminals are raised by 0.1, which must cancel; the tolerance absorbs the rounding
        // of that subtraction.
        pair.evaluateSymmetric(0.1, 0.1 + v, i, da, db);
        const double symmetric = forward.current(0.0, v) - forward.current(0.0, -v);
        EXPECT_NEAR(i, symmetric, 1e-12 * std::abs(symmetric) + 1e-22);
        pair.evaluateAsymmetric(0.1, 0.1 + v, i, da, db);
        const double asymmetric = forward.current(0.0, v) - reverse.current(0.0, -v);
        EXPECT_NEAR(i, asymmetric, 1e-12 * std::abs(asymmetric) + 1e-22);
        // The reverse diode enters as -I(-v), whose derivative by v is +I'(-v), so the two slopes
        // add although the currents subtract.
        EXPECT_NEAR(db, forward.derivativeByAnode(0.0, v) + reverse.derivativeByAnode(0.0, -v), 1e-12 * db);
    }
    EXPECT_EQ(pair.getParameters()[1], junction[1]);
}

TEST(DiodeCurrentModels, ShockleyClosedForms)
{
    const ShockleyDiodeCurrentModel d{junction};
    const auto [is, k, g] = junction;
    EXPECT_EQ(d.current(0.3, 0.3), 0.0);
    EXPECT_DOUBLE_EQ(d.derivativeByAnode(0.3, 0.3), is * k + g);
    EXPECT_DOUBLE_EQ(d.derivativeByCathode(0.3, 0.3), -(is * k + g));
    // Far in reverse only the saturation current and the leakage remain.
    EXPECT_NEAR(d.current(10.0, 0.0), -is - 10.0 * g, 1e-20);

    const ShockleySymmetricAntiparallelDiodesCurrentModel s{junction};
    EXPECT_DOUBLE_EQ(s.current(0.0, -0.4), -s.current(0.0, 0.4));

    const ShockleyAsymmetricAntiparallelDiodesCurrentModel a{junction};
    // At 1 V the forward exponent is 17.69, giving about 1.08, while the halved reverse exponent
    // of 8.85 gives about 1.5e-4.
    EXPECT_LT(std::abs(a.current(0.0, -1.0)), 1e-3 * a.current(0.0, 1.0));
    EXPECT_EQ(a.getParameters()[3], 0.5 * k);
    // The leakages add up: g v from the forward diode and -(0.5 g)(-v) from the reverse one make
    // 1.5 g v.
    EXPECT_EQ(a.getParameters()[4], 1.5 * g);
}

TEST(DiodeCurrentModels, QuadraticDiodeIsOffUpToItsKnee)
{
    const QuadraticDiodeCurrentModel d{quadraticKnee};
    struct Case
    {
        double v, current, slope;
    };
    // The knee itself still counts as off. One volt above it, the squared term is 1, so the
    // current equals the first parameter and the slope is twice that.
    for (const Case& c :
         {Case{-1.0, 0.0, 0.0}, Case{0.6048, 0.0, 0.0}, Case{1.6048, 0.5675222263126547, 2 * 0.5675222263126547}})
    {
        SCOPED_TRACE(c.v);
        EXPECT_NEAR(d.current(0.0, c.v), c.current, 1e-15);
        EXPECT_NEAR(d.derivativeByAnode(0.0, c.v), c.slope, 1e-15);
        EXPECT_EQ(d.derivativeByCathode(0.0, c.v), -d.derivativeByAnode(0.0, c.v));
    }
}

TEST(VectorizedDiodeCurrentModels, SinglePrecisionExponentialTracksTheLibrary)
{
    // Each step spans four lanes of 0.37, so successive vectors continue one even grid. The last
    // vector starts near 87.64 and its top lane reaches about 88.75, past the clamp, which is why
    // the comparison below is conditional.
    for (float t = -87.0f; t <= 88.0f; t += 4 * 0.37f)
    {
        const LaneVector<float> e = Shockley4::exponential({{t, t + 0.37f, t + 0.74f, t + 1.11f}});
        for (int lane = 0; lane < laneCount; ++lane)
        {
            const float x = t + 0.37f * static_cast<float>(lane);
            SCOPED_TRACE(x);
            // The reference takes the already rounded float argument, so only the error of the
            // exponential itself is measured.
            const double expected = std::exp(static_cast<double>(x));
            if (x <= 88.37626f)
            {
                EXPECT_NEAR(e[lane], expected, 3e-7 * expected);
            }
        }
    }
    // Clamped at the top of the single-precision range, and finite there; likewise at the bottom.
    const LaneVector<float> e = Shockley4::exponential({{88.37626f, 100.0f, -88.37626f, -100.0f}});
    EXPECT_TRUE(std::isfinite(e[0]));
    const double top = std::exp(static_cast<double>(88.37626f));
    EXPECT_NEAR(e[0], top, 3e-7 * top);
    EXPECT_EQ(e[1], e[0]);
    // The true value, about 4e-39, is below the smallest normal float, so the check asks only that
    // it does not become zero.
    EXPECT_GT(e[2], 0.0f);
    EXPECT_EQ(e[3], e[2]);
}

TEST(VectorizedDiodeCurrentModels, LanesFollowTheScalarLawWithTheirOwnParameters)
{
    const std::array<std::array<double, 3>, laneCount> lanes{
        {junction, {1e-9, 20.0, 0.0}, {5e-8, 15.0, 1e-6}, {junction[0], junction[1], 0.0}}};
    const Shockley4 v4{lanes};
    const LaneVector<double> va{{0.0, 0.1, -0.2, 0.0}};
    // The last lane's voltage is 100 / k, which makes its exponent 100 whatever k is.
    const LaneVector<double> vb{{0.55, -0.5, 0.3, 100.0 / junction[1]}};
    LaneVector<double> i, da, db;
    v4.evaluate(va, vb, i, da, db);
    // Lane 3 is left out because the scalar law is not clamped at the single-precision limit, so
    // the two differ there.
    for (int lane = 0; lane < 3; ++lane)
    {
        SCOPED_TRACE(lane);
        const ShockleyDiodeCurrentModel scalar{lanes[static_cast<std::size_t>(lane)]};
        double si, sda, sdb;
        scalar.evaluate(va[lane], vb[lane], si, sda, sdb);
        // An error in the exponential reaches the current multiplied by is, so the tolerance has a
        // floor in that unit.
        const double is = lanes[static_cast<std::size_t>(lane)][0];
        // Single precision in the exponent: its argument k v is rounded to float first.
        EXPECT_NEAR(i[lane], si, 1e-6 * std::abs(si) + 1e-6 * is);
        EXPECT_NEAR(db[lane], sdb, 1e-6 * std::abs(sdb));
        EXPECT_EQ(da[lane], -db[lane]);
        EXPECT_EQ(v4.getLaneParameters(lane)[0], is);
    }
    // Lane 3 is driven to k v = 100 and saturates at the clamp instead of overflowing.
    const double clamped = junction[0] * (Shockley4::exponential({{88.37626f, 0.f, 0.f, 0.f}})[0] - 1.0); // G = 0
    EXPECT_TRUE(std::isfinite(i[3]));
    EXPECT_DOUBLE_EQ(i[3], clamped);
}
