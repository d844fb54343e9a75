/*
 * Tests the JFET drain and gate current laws, both scalar and four-lane, along with the shared
 * device set that holds them. The scalar partials are compared with central differences of the
 * model's own current, and the laws with closed forms built from the parameter tables. The lane
 * models are then compared with scalar models on the same voltages. The tests read their devices
 * from pedalDevices(), and the last one checks the laws together, as node currents of four
 * complete stages.
 */
#include "circuits/PedalDeviceConstants.h"
#include "tests/circuits/FiniteDifference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace PyraneLib;

namespace
{

// One evaluate call supplies the current and three partials, which are compared with the
// single-value methods and with difference quotients. It suits only points where evaluate and
// current follow the same law: the diode gate's evaluate returns zero in reverse bias while its
// current does not, so such a point would fail here.
template <typename Model> void expectPartialsMatchFiniteDifferences(const Model& m, double vg, double vs, double vd)
{
    double i = 0.0, dg = 0.0, ds = 0.0, dd = 0.0;
    m.evaluate(vg, vs, vd, i, dg, ds, dd);
    EXPECT_DOUBLE_EQ(i, m.current(vg, vs, vd));
    const double fdg = centralDifference([&](double x) { return m.current(x, vs, vd); }, vg);
    const double fds = centralDifference([&](double x) { return m.current(vg, x, vd); }, vs);
    const double fdd = centralDifference([&](double x) { return m.current(vg, vs, x); }, vd);
    EXPECT_NEAR(dg, fdg, partialTolerance(fdg, i));
    EXPECT_NEAR(ds, fds, partialTolerance(fds, i));
    EXPECT_NEAR(dd, fdd, partialTolerance(fdd, i));
    EXPECT_DOUBLE_EQ(dg, m.derivativeByGate(vg, vs, vd));
    EXPECT_DOUBLE_EQ(ds, m.derivativeBySource(vg, vs, vd));
    EXPECT_DOUBLE_EQ(dd, m.derivativeByDrain(vg, vs, vd));
    // Raising all three terminals together leaves the voltage differences, and so the current,
    // unchanged; the partials must therefore cancel. The bound scales with them to allow for
    // rounding, and 1e-30 keeps it above zero where they vanish.
    EXPECT_NEAR(ds + dg + dd, 0.0, 1e-12 * (std::abs(dg) + std::abs(dd)) + 1e-30);
}

struct Point
{
    double vg, vs, vd;
};

// Saturation, the linear region and near cutoff (Vt about -0.9 V), off the region boundaries.
const std::vector<Point> drainPoints{{0.0, 0.5, 9.0},  {-0.3, 0.0, 4.0}, {0.0, 0.0, 0.1},  {0.2, 0.1, 0.3},
                                     {-0.7, 0.0, 2.0}, {0.0, 1.0, 1.2},  {0.4, 0.0, 0.05}, {-0.8, 0.0, 15.0}};

} // namespace

TEST(JFETCurrentModels, DrainPartialsMatchFiniteDifferences)
{
    const PedalDevices& p = pedalDevices();
    std::vector<std::pair<std::string, const JFETDrainCurrentModel*>> models{{"hyperbolic", &p.hyperbolicDrain},
                                                                             {"Duncan", &p.duncanDrain}};
    for (int i = 0; i < 4; ++i)
        models.emplace_back("Shichman-Hodges " + std::to_string(i), &p.stageDrains[static_cast<std::size_t>(i)]);
    for (const auto& [name, m] : models)
        for (const Point& q : drainPoints)
        {
            SCOPED_TRACE(name + " at " + std::to_string(q.vg) + ", " + std::to_string(q.vs) + ", " +
                         std::to_string(q.vd));
            expectPartialsMatchFiniteDifferences(*m, q.vg, q.vs, q.vd);
        }
}

TEST(JFETCurrentModels, GatePartialsMatchFiniteDifferencesWhereTheJunctionConducts)
{
    const PedalDevices& p = pedalDevices();
    // Vgs is 0.3, 0.7 and 1.3 V at these points: forward bias, where the diode's evaluate and
    // current agree. The quadratic junction is still below its 0.6048 V knee at the first point
    // and conducts at the other two, so both its branches are covered.
    for (const JFETGateCurrentModel* m : std::vector<const JFETGateCurrentModel*>{&p.diodeGate, &p.quadraticGate})
        for (const Point& q : {Point{0.3, 0.0, 5.0}, Point{0.8, 0.1, 5.0}, Point{1.5, 0.2, 0.0}})
        {
            SCOPED_TRACE(q.vg);
            expectPartialsMatchFiniteDifferences(*m, q.vg, q.vs, q.vd);
        }
}

TEST(JFETCurrentModels, ShichmanHodgesRegionsMeetAndCutOff)
{
    const auto [vt, beta, lambda, alpha] = PedalDeviceParameters::jfets[0];
    const ModifiedShichmanHodgesJFETDrainCurrentModel& m = pedalDevices().outputDrain;
    // On the boundary Vgs = alpha Vds + Vt, the linear law equals the square law.
    const double vds = 0.8, vgs = alpha * vds + vt;
    // Because of how vgs was built, h equals 0.8 alpha, the overdrive at which the regions meet.
    // Whichever branch the model takes here must give the square-law value.
    const double h = vgs - vt;
    EXPECT_NEAR(m.current(vgs, 0.0, vds), beta * h * h * (1.0 + lambda * alpha * vds), 1e-15);
    // Saturation in the textbook form.
    EXPECT_NEAR(m.current(0.0, 0.0, 9.0), beta * vt * vt * (1.0 + lambda * alpha * 9.0), 1e-15);
    struct Case
    {
        const char* name;
        Point p;
    };
    // Cut-off covers Vds <= 0 as well as Vgs <= Vt, limits included. At Vds = 0 even the drain
    // partial is zero, although Vgs = 0 lies above the threshold.
    for (const Case& c : {Case{"Vds = 0", {0.0, 0.0, 0.0}}, Case{"drain below source", {0.0, 1.0, 0.5}},
                          Case{"Vgs at threshold", {vt, 0.0, 5.0}}, Case{"Vgs below threshold", {-3.0, 0.0, 5.0}}})
    {
        SCOPED_TRACE(c.name);
        // Starting at 1 lets the zeros below prove that evaluate writes all four outputs in
        // cut-off.
        double i = 1, dg = 1, ds = 1, dd = 1;
        m.evaluate(c.p.vg, c.p.vs, c.p.vd, i, dg, ds, dd);
        EXPECT_EQ(i, 0.0);
        EXPECT_EQ(dg, 0.0);
        EXPECT_EQ(ds, 0.0);
        EXPECT_EQ(dd, 0.0);
    }
}

TEST(JFETCurrentModels, HyperbolicLawIsAConductanceThatSaturatesAtKP)
{
    const auto [p2, p1, p0, g0, k, vth] = PedalDeviceParameters::hyperbolicDrain;
    const JFETDrainCurrentModel& m = pedalDevices().hyperbolicDrain;
    const double vgs = -0.2;
    const double poly = (p2 * vgs + p1) * vgs + p0;
    // At 1e-7 V the law is still linear with slope g0; at 1e8 V it has levelled off at k times the
    // gate polynomial, which for Vgs = -0.2 is 0.04 p2 - 0.2 p1 + p0.
    EXPECT_NEAR(m.current(vgs, 0.0, 1e-7), g0 * 1e-7, 1e-6 * g0 * 1e-7);
    EXPECT_NEAR(m.current(vgs, 0.0, 1e8), k * poly, 1e-6 * k * poly);
    EXPECT_EQ(m.current(vth - 0.1, 0.0, 5.0), 0.0);
}

TEST(JFETCurrentModels, GateJunctionModels)
{
    const PedalDevices& p = pedalDevices();
    const ShockleyDiodeCurrentModel diode{PedalDeviceParameters::gateJunction};
    // The single operations are the diode with the gate as anode; evaluate cuts reverse bias.
    EXPECT_EQ(p.diodeGate.current(-1.0, 0.0, 3.0), diode.current(0.0, -1.0));
    EXPECT_LT(p.diodeGate.current(-1.0, 0.0, 3.0), 0.0);
    double i = 1, dg = 1, ds = 1, dd = 1;
    // The voltages are those of the single call above, yet the result is exactly zero, so
    // switching between evaluate and current changes the reverse current.
    p.diodeGate.evaluate(-1.0, 0.0, 3.0, i, dg, ds, dd);
    EXPECT_EQ(i, 0.0);
    EXPECT_EQ(dg, 0.0);
    EXPECT_EQ(ds, 0.0);
    EXPECT_EQ(dd, 0.0);

    // Quadratic junction, knee 0.6048 V.
    EXPECT_EQ(p.quadraticGate.current(0.5, 0.0, 0.0), 0.0);
    // The gate stands 1.0 - 0.6048 = 0.3952 V above the knee; squared and scaled, that gives about
    // 0.0886.
    EXPECT_NEAR(p.quadraticGate.current(1.0, 0.0, 0.0), 0.5675222263126547 * 0.3952 * 0.3952, 1e-15);
    p.quadraticGate.evaluate(-1.0, 0.0, 0.0, i, dg, ds, dd);
    EXPECT_EQ(i, 0.0);
    for (const JFETGateCurrentModel* m :
         std::vector<const JFETGateCurrentModel*>{&p.diodeGate, &p.quadraticGate, &p.dummyGate})
        EXPECT_EQ(m->currentAtGate(0.9), m->current(0.9, 0.0, 0.0));
    EXPECT_EQ(p.dummyGate.current(5.0, 0.0, 1.0), 0.0);
    EXPECT_EQ(p.diodeGate.getParameters()[0], PedalDeviceParameters::gateJunction[0]);
    EXPECT_EQ(p.quadraticGate.getParameters()[3], 0.6048);

    // No step when the target is not below the stored voltage.
    double u = 0.2;
    EXPECT_EQ(p.quadraticGate.integrateCapacitor(u, 0.5, 17.7, 1e-3), 0.0);
    EXPECT_EQ(u, 0.2);
    // The target 0.0 is below the stored 0.2 here, and the dummy gate returns zero even so.
    EXPECT_EQ(p.dummyGate.integrateCapacitor(u, 0.0, 17.7, 1e-3), 0.0);
}

TEST(VectorizedJFETCurrentModels, DrainLanesEqualTheScalarModels)
{
    const PedalDevices& p = pedalDevices();
    // The window slides by one point: with eight points and four lanes, n runs from 0 to 4, so the
    // inner points pass through several lanes.
    for (std::size_t n = 0; n + laneCount <= drainPoints.size(); ++n)
    {
        LaneVector<double> vg, vs, vd, i, dg, ds, dd;
        for (int lane = 0; lane < laneCount; ++lane)
        {
            const Point& q = drainPoints[n + static_cast<std::size_t>(lane)];
            vg[lane] = q.vg;
            vs[lane] = q.vs;
            vd[lane] = q.vd;
        }
        p.fourLaneDrainA.evaluate(vg, vs, vd, i, dg, ds, dd);
        for (int lane = 0; lane < laneCount; ++lane)
        {
            SCOPED_TRACE(lane);
            double si, sdg, sds, sdd;
            // Each lane of model A stands for the stage drain of the same index. The comparison is
            // exact, so reordering the arithmetic in only one of the two versions can break it
            // through rounding alone.
            p.stageDrains[static_cast<std::size_t>(lane)].evaluate(vg[lane], vs[lane], vd[lane], si, sdg, sds, sdd);
            EXPECT_EQ(i[lane], si);
            EXPECT_EQ(dg[lane], sdg);
            EXPECT_EQ(ds[lane], sds);
            EXPECT_EQ(dd[lane], sdd);
        }
    }
    // Model B repeats JFET 3 in its last two lanes.
    const LaneVector<double> vg{{0.0, 0.0, -0.2, -0.2}}, vs{}, vd{{5.0, 5.0, 3.0, 3.0}};
    LaneVector<double> i, dg, ds, dd;
    p.fourLaneDrainB.evaluate(vg, vs, vd, i, dg, ds, dd);
    EXPECT_EQ(i[2], i[3]);
    EXPECT_EQ(i[2], p.stageDrains[3].current(-0.2, 0.0, 3.0));
    // Lane 0 of model B holds jfets[1], so its lane numbers are not table indices.
    EXPECT_EQ(p.fourLaneDrainB.getLaneParameters(0)[1], PedalDeviceParameters::jfets[1][1]);
}

TEST(VectorizedJFETCurrentModels, GateLanesAreTheFourLaneDiodeWithoutACut)
{
    const PedalDevices& p = pedalDevices();
    const LaneVector<double> vg{{0.5, -1.0, 0.0, 0.65}}, vs{{0.0, 0.0, 0.0, 0.1}}, vd{{5.0, 5.0, 5.0, 5.0}};
    // The preset 7.0 shows that the gate model does not write dd; a caller that needs the drain
    // partial must set it itself.
    LaneVector<double> i, dg, ds, dd{{7.0, 7.0, 7.0, 7.0}};
    p.fourLaneGate.evaluate(vg, vs, vd, i, dg, ds, dd);
    const ShockleyDiodeCurrentModel diode{PedalDeviceParameters::gateJunction};
    for (int lane = 0; lane < laneCount; ++lane)
    {
        SCOPED_TRACE(lane);
        const double expected = diode.current(vs[lane], vg[lane]);
        // Single precision in the exponent, as in the four-lane diode.
        EXPECT_NEAR(i[lane], expected, 1e-6 * std::abs(expected) + 1e-6 * PedalDeviceParameters::gateJunction[0]);
        EXPECT_EQ(ds[lane], -dg[lane]);
        EXPECT_EQ(dd[lane], 7.0); // left for the caller
    }
    EXPECT_LT(i[1], 0.0); // reverse bias still conducts its small reverse current
}

TEST(PedalDeviceConstants, DescriptorsTieTheRightDevices)
{
    const PedalDevices& p = pedalDevices();
    // Equal addresses show that the descriptors refer to the models in the set instead of holding
    // copies, so they depend on the set staying alive.
    EXPECT_EQ(&p.output.drainModel, &p.outputDrain);
    EXPECT_EQ(&p.output.gateModel, &p.diodeGate);
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(&p.stages[i].drainModel, &p.stageDrains[i]);
        EXPECT_EQ(&p.stages[i].gateModel, &p.quadraticGate);
        EXPECT_EQ(p.stages[i].capacitances.cgd, 4e-12);
        EXPECT_EQ(p.stages[i].capacitances.cgs, 9.56e-12);
        EXPECT_EQ(p.stageDrains[i].getParameters()[0], PedalDeviceParameters::jfets[i][0]);
        EXPECT_EQ(p.fourLaneA.lanes[i].cgd, 4e-12);
    }
    EXPECT_EQ(&p.fourLaneA.drainModel, &p.fourLaneDrainA);
    EXPECT_EQ(&p.fourLaneB.drainModel, &p.fourLaneDrainB);
    EXPECT_EQ(&p.fourLaneA.gateModel, &p.fourLaneGate);
    EXPECT_EQ(&pedalDevices(), &p);
}

// The pedal's four gain stages rest at published DC solutions of their lane circuits (gate through R1,
// drain load, source resistor; capacitors open), computed with these four-lane laws: the node
// currents must balance there. The gate voltages are the gate leakage times R1.
TEST(PedalDeviceConstants, FourLaneLawsBalanceThePedalsPublishedOperatingPoints)
{
    const PedalDevices& p = pedalDevices();
    const LaneVector<double> vg{
        {0.009575729185278823, 0.0004213678912123966, 0.001089329591649587, 0.0006905923788616972}};
    const LaneVector<double> vs{{0.5767273445913565, 0.5616871382554942, 0.5777481255618467, 0.6710500344769769}};
    const LaneVector<double> vd{{6.200743246407196, 2.22564755874123, 5.006115797312714, 4.524823192536861}};
    const double r1[laneCount] = {73000.0, 3240.19, 8190.45, 4573.73}; // lanes 1-3: rounded as published
    const double rl[laneCount] = {3300.0, 8200.0, 4700.0, 10000.0};
    const double rs[laneCount] = {680.0, 680.0, 680.0, 1500.0};
    LaneVector<double> id, dg, ds, dd, ig, gg, gs, gd;
    p.fourLaneDrainA.evaluate(vg, vs, vd, id, dg, ds, dd);
    p.fourLaneGate.evaluate(vg, vs, vd, ig, gg, gs, gd);
    for (int lane = 0; lane < laneCount; ++lane)
    {
        SCOPED_TRACE(lane);
        // Gate node: leakage leaves the reverse-biased gate through R1. In lane 0, 0.0095757 V
        // over 73 kOhm makes ig about -1.31e-7 A. The rounded resistors of the other lanes need
        // the wider bound.
        EXPECT_LT(std::abs(-vg[lane] / r1[lane] - ig[lane]), lane == 0 ? 1e-18 : 1e-12);
        EXPECT_LT(std::abs((9.0 - vd[lane]) / rl[lane] - id[lane]), 1e-15);
        // Source node: in lane 0, 0.576727 V over 680 Ohm is about 8.4813e-4 A, below the drain
        // current of 8.4826e-4 A by just the gate leakage.
        EXPECT_LT(std::abs(vs[lane] / rs[lane] - id[lane] - ig[lane]), 1e-15);
    }
}
