#include "circuits/VectorizedJFETStage.h"
#include "circuits/PedalDeviceConstants.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace PyraneLib;

namespace
{

using Stage = VectorizedHDFullyBypassedSourceJFETStage<double, 2>;

// The distortion pedal's four gain stages (R1 of lanes 1 to 3 as the pedal computes them) and their
// published operating points.
const std::array<JFETStageComponents, laneCount> pedalStages{{
    {9.0, 73000, 3300, 680, 180000, 1e12, 0, 1e-7, 0, 1e-12},
    {9.0, 3240.19, 8200, 680, 220000, 1e12, 0, 1e-7, 0, 2.2e-5},
    {9.0, 8190.45, 4700, 680, 690000, 1e12, 0, 1e-7, 0, 2.2e-5},
    {9.0, 4573.73, 10000, 1500, 50000, 1e12, 0, 1e-6, 0, 2.2e-5},
}};
const Stage::Vector gates{{0.009575729185278823, 0.0004213678912123966, 0.001089329591649587, 0.0006905923788616972}};
const Stage::Vector sources{{0.5767273445913565, 0.5616871382554942, 0.5777481255618467, 0.6710500344769769}};
const Stage::Vector drains{{6.200743246407196, 2.22564755874123, 5.006115797312714, 4.524823192536861}};
const Stage::Vector outputs{
    {-3.0217193516899003e-12, -1.4786760990960179e-12, -7.224239943916352e-12, 3.1211745765157333e-12}};

void loadPedal(Stage& stage)
{
    for (int lane = 0; lane < laneCount; ++lane)
        stage.setLane(lane, pedalStages[static_cast<std::size_t>(lane)]);
    stage.operatingGate = gates;
    stage.operatingSource = sources;
    stage.operatingDrain = drains;
    stage.operatingOutput = outputs;
    stage.reset();
}

} // namespace

TEST(VectorizedJFETStage, RestsAtThePedalsOperatingPoints)
{
    Stage stage(pedalDevices().fourLaneA, 88200.0f);
    loadPedal(stage);
    for (int n = 0; n < 100; ++n)
    {
        stage.processSample(0.0);
        EXPECT_EQ(stage.getLastIterationCount(), 1);
        EXPECT_NEAR(stage.laneOutput(0), 0.0, 1e-11);
    }
}

// The pedal's first stage driven by a 440 Hz sine of 0.5 V at 88.2 kHz: published output and drain
// voltages of lane 0.
TEST(VectorizedJFETStage, WorkedExampleOfThePedalsFirstStage)
{
    Stage stage(pedalDevices().fourLaneA, 88200.0f);
    loadPedal(stage);
    struct Point
    {
        int n;
        double output, drain;
    };
    const Point expected[] = {
        {1, -0.046540, 6.154189}, {10, -0.566487, 5.632483}, {20, -1.089380, 5.104334}, {40, -1.772723, 4.402334}};
    std::size_t next = 0;
    for (int n = 0; n <= 40; ++n)
    {
        stage.processSample(0.5 * std::sin(2.0 * M_PI * 440.0 * n / 88200.0));
        if (next < std::size(expected) && expected[next].n == n)
        {
            SCOPED_TRACE(n);
            EXPECT_NEAR(stage.outputs[3][0], expected[next].output, 1e-5);
            EXPECT_NEAR(stage.outputs[2][0], expected[next].drain, 1e-5);
            ++next;
        }
    }
    EXPECT_EQ(next, std::size(expected));
}

TEST(VectorizedJFETStage, LanesDependOnlyOnTheirOwnInputs)
{
    Stage a(pedalDevices().fourLaneA, 88200.0f), b(pedalDevices().fourLaneA, 88200.0f);
    loadPedal(a);
    loadPedal(b);
    for (int n = 0; n < 200; ++n)
    {
        const double x = 0.3 * std::sin(0.05 * n);
        a.input[2] = 0.1 * std::cos(0.03 * n);
        b.input[2] = a.input[2];
        a.processSample(x);
        b.processSample(-x); // lane 0 differs, lane 2 shares its input
        EXPECT_NEAR(a.outputs[3][2], b.outputs[3][2], 1e-9);
        EXPECT_NEAR(a.outputs[3][1], b.outputs[3][1], 1e-9);
    }
    EXPECT_GT(std::abs(a.outputs[3][0] - b.outputs[3][0]), 1e-3);
}

TEST(VectorizedJFETStage, IterationsStayCappedAndNonFiniteInputRecovers)
{
    Stage stage(pedalDevices().fourLaneA, 88200.0f);
    loadPedal(stage);
    int worst = 0;
    for (int n = 0; n < 5000; ++n)
    {
        stage.processSample((n / 200) % 2 ? 9.0 : -9.0);
        worst = std::max(worst, stage.getLastIterationCount());
        ASSERT_TRUE(std::isfinite(stage.laneOutput(0)));
    }
    EXPECT_LE(worst, 6 + 11 + 21 + 41 + 81 + 100);
    stage.processSample(std::numeric_limits<double>::quiet_NaN());
    EXPECT_LE(stage.getLastIterationCount(), 6 + 11 + 21 + 41 + 81 + 100);
    EXPECT_TRUE(std::isfinite(stage.laneOutput(0)));
    stage.reset();
    stage.processSample(0.0);
    EXPECT_NEAR(stage.laneOutput(0), 0.0, 1e-11);
}

TEST(JFETODEStage, ComponentsByIndexAndBypassGain)
{
    JFETODEStage record(pedalDevices().stages[0], pedalStages[0], 88200.0);
    record.setComponent(1, 4700.0);
    EXPECT_EQ(record.getComponent(1), 4700.0);
    record.setComponent(7, 123.0); // not a component: ignored
    for (int i = 0; i <= 6; ++i)
        EXPECT_NE(record.getComponent(i), 123.0);
    record.setBypassGain(true);
    EXPECT_DOUBLE_EQ(record.getBypassGain(), (180000.0 + 4700.0) / 180000.0);
    record.setBypassGain(false);
    EXPECT_EQ(record.getBypassGain(), 1.0);
}

namespace
{

// The pedal's lane laws behind classes the stage does not know, so that it goes through the
// interfaces instead of calling them inline.
struct ForwardingDrain final : VectorizedJFETDrainCurrentModel<double, 2>
{
    explicit ForwardingDrain(const VectorizedJFETDrainCurrentModel<double, 2>& m) : wrapped(m) {}
    const double* getLaneParameters(int lane) const noexcept override { return wrapped.getLaneParameters(lane); }
    void evaluate(const Vector& vg, const Vector& vs, const Vector& vd, Vector& i, Vector& dg, Vector& ds,
                  Vector& dd) const noexcept override
    {
        wrapped.evaluate(vg, vs, vd, i, dg, ds, dd);
    }
    const VectorizedJFETDrainCurrentModel<double, 2>& wrapped;
};

struct ForwardingGate final : VectorizedJFETGateCurrentModel<double, 2>
{
    explicit ForwardingGate(const VectorizedJFETGateCurrentModel<double, 2>& m) : wrapped(m) {}
    const double* getLaneParameters(int lane) const noexcept override { return wrapped.getLaneParameters(lane); }
    void evaluate(const Vector& vg, const Vector& vs, const Vector& vd, Vector& i, Vector& dg, Vector& ds,
                  Vector& dd) const noexcept override
    {
        wrapped.evaluate(vg, vs, vd, i, dg, ds, dd);
    }
    const VectorizedJFETGateCurrentModel<double, 2>& wrapped;
};

} // namespace

// Laws reached through the interfaces give the inline path's lanes bit for bit, gently and hard
// driven.
TEST(VectorizedJFETStage, LawsThroughTheInterfacesGiveTheInlineResults)
{
    const VectorizedJFETDescriptor& usual = pedalDevices().fourLaneA;
    const ForwardingDrain drain(usual.drainModel);
    const ForwardingGate gate(usual.gateModel);
    const VectorizedJFETDescriptor forwarded{drain, gate, usual.lanes};
    Stage inlined(usual, 176400.0f), throughInterfaces(forwarded, 176400.0f);
    loadPedal(inlined);
    loadPedal(throughInterfaces);
    for (int n = 0; n < 6000; ++n)
    {
        const double square = (n / 200) % 2 ? 4.0 : -4.0;
        const double x = n < 3000 ? 0.5 * std::sin(0.02 * n) : square;
        for (Stage* s : {&inlined, &throughInterfaces})
        {
            s->input[1] = s->laneOutput(0);
            s->input[2] = s->laneOutput(1);
            s->input[3] = s->laneOutput(2);
            s->processSample(x);
        }
        ASSERT_EQ(throughInterfaces.getLastIterationCount(), inlined.getLastIterationCount()) << n;
        for (int lane = 0; lane < laneCount; ++lane)
            ASSERT_EQ(throughInterfaces.laneOutput(lane), inlined.laneOutput(lane)) << n;
    }
}

namespace
{

// The stage's solve written plainly, lane by lane in scalars, from the circuit records and the
// descriptor's laws (through their interfaces): the damped Newton iteration on the four node
// voltages with the output node eliminated and Cramer's rule on the other three, each lane's
// arithmetic in the order the stage's vectors do it, so the stage can be held to it bit for bit.
class ReferenceSolve
{
public:
    ReferenceSolve(const VectorizedJFETDescriptor& d, double fs) : descriptor(d), k(2.0 * fs)
    {
        for (int lane = 0; lane < laneCount; ++lane)
        {
            const JFETStageComponents& c = pedalStages[static_cast<std::size_t>(lane)];
            Lane& l = lanes[static_cast<std::size_t>(lane)];
            l.vdd = c[0];
            l.g1 = 1.0 / c[1];
            l.g2 = 1.0 / c[2];
            l.g3 = 1.0 / c[3];
            l.g4 = 1.0 / c[4];
            l.c1 = c[7];
            l.c2 = c[9];
            l.cgd = d.lanes[static_cast<std::size_t>(lane)].cgd;
            l.one = l.two = {gates[lane], sources[lane], drains[lane], outputs[lane]};
        }
    }

    void processSample(double x, const std::array<double, laneCount>& inputs)
    {
        std::array<std::array<double, 4>, laneCount> now;
        for (int lane = 0; lane < laneCount; ++lane)
        {
            Lane& l = lanes[static_cast<std::size_t>(lane)];
            l.input = lane == 0 ? x : inputs[static_cast<std::size_t>(lane)];
            for (int v = 0; v < 4; ++v)
                now[static_cast<std::size_t>(lane)][static_cast<std::size_t>(v)] =
                    2.0 * l.one[static_cast<std::size_t>(v)] - l.two[static_cast<std::size_t>(v)];
        }
        double damping = 1.0;
        int budget = 5, count = 0;
        iterations = 0;
        for (;;)
        {
            if (count > budget)
            {
                damping *= 0.73;
                budget *= 2;
                count = 0;
                for (int lane = 0; lane < laneCount; ++lane)
                    now[static_cast<std::size_t>(lane)] = lanes[static_cast<std::size_t>(lane)].one;
            }
            Stage::Vector vg, vs, vd, ig, igg, igs, igd{}, id, idg, ids, idd;
            for (int lane = 0; lane < laneCount; ++lane)
            {
                vg[lane] = now[static_cast<std::size_t>(lane)][0];
                vs[lane] = now[static_cast<std::size_t>(lane)][1];
                vd[lane] = now[static_cast<std::size_t>(lane)][2];
            }
            descriptor.gateModel.evaluate(vg, vs, vd, ig, igg, igs, igd);
            descriptor.drainModel.evaluate(vg, vs, vd, id, idg, ids, idd);
            const double limit = 1e-4 / damping;
            bool allConverged = true, anyPending = false;
            for (int lane = 0; lane < laneCount; ++lane)
            {
                const Lane& l = lanes[static_cast<std::size_t>(lane)];
                auto& v = now[static_cast<std::size_t>(lane)];
                const double kgd = k * l.cgd, kc1 = k * l.c1, kc2 = k * l.c2;
                const double g = v[0], s = v[1], dr = v[2], o = v[3];
                const double iGd = kgd * ((g - dr) - (l.one[0] - l.one[2])) - l.jgd;
                const double iC1 = kc1 * ((dr - o) - (l.one[2] - l.one[3])) - l.jc1;
                const double iC2 = kc2 * (s - l.one[1]) - l.jc2;
                const double fg = l.g1 * (l.input - g) - ig[lane] - iGd;
                const double fs = iC2 + l.g3 * s - id[lane] - ig[lane];
                const double fd = l.g2 * (l.vdd - dr) - id[lane] - iC1 + iGd;
                const double fo = iC1 - l.g4 * o;
                const double aoo = -kc1 - l.g4;
                const double agg = -l.g1 - igg[lane] - kgd, ags = -igs[lane], agd = kgd - igd[lane];
                const double asg = -idg[lane] - igg[lane], ass = kc2 + l.g3 - ids[lane] - igs[lane],
                             asd = -idd[lane] - igd[lane];
                const double adg = kgd - idg[lane], ads = -ids[lane];
                const double add = -l.g2 - idd[lane] - kc1 - kgd - kc1 * kc1 / aoo;
                const double bd = fd - kc1 * fo / aoo;
                const double m1 = ass * add - asd * ads, m2 = asg * add - asd * adg, m3 = asg * ads - ass * adg;
                const double inverse = 1.0 / (agg * m1 - ags * m2 + agd * m3);
                const double dG = (fg * m1 - ags * (fs * add - asd * bd) + agd * (fs * ads - ass * bd)) * inverse;
                const double dS = (agg * (fs * add - asd * bd) - fg * m2 + agd * (asg * bd - fs * adg)) * inverse;
                const double dD = (agg * (ass * bd - fs * ads) - ags * (asg * bd - fs * adg) + fg * m3) * inverse;
                const double dO = (fo - kc1 * dD) / aoo;
                const double vds = dr - s, nextVds = vds - damping * (dD - dS);
                const bool crossing = vds > 0.0 && nextVds <= 0.0;
                const double step = crossing ? 0.5 * damping * vds / (vds - nextVds) : damping;
                v = {g - step * dG, s - step * dS, dr - step * dD, o - step * dO};
                const bool converged = step == damping && std::abs(dG) <= limit && std::abs(dS) <= limit &&
                                       std::abs(dD) <= limit && std::abs(dO) <= limit;
                const bool finite = std::abs(v[0]) < HUGE_VAL && std::abs(v[1]) < HUGE_VAL &&
                                    std::abs(v[2]) < HUGE_VAL && std::abs(v[3]) < HUGE_VAL;
                allConverged = allConverged && converged;
                anyPending = anyPending || (!converged && finite);
            }
            ++count;
            ++iterations;
            if (allConverged || !anyPending || count >= 100)
                break;
        }
        for (int lane = 0; lane < laneCount; ++lane)
        {
            Lane& l = lanes[static_cast<std::size_t>(lane)];
            auto v = now[static_cast<std::size_t>(lane)];
            if (!(std::abs(v[0]) < HUGE_VAL && std::abs(v[1]) < HUGE_VAL && std::abs(v[2]) < HUGE_VAL &&
                  std::abs(v[3]) < HUGE_VAL))
                v = l.one;
            const double kgd = k * l.cgd, kc1 = k * l.c1, kc2 = k * l.c2;
            l.jgd = kgd * ((v[0] - v[2]) - (l.one[0] - l.one[2])) - l.jgd;
            l.jc1 = kc1 * ((v[2] - v[3]) - (l.one[2] - l.one[3])) - l.jc1;
            l.jc2 = kc2 * (v[1] - l.one[1]) - l.jc2;
            l.two = l.one;
            l.one = v;
        }
    }

    // The output node (V3) of a lane.
    double output(int lane) const { return lanes[static_cast<std::size_t>(lane)].one[3]; }
    int iterations = 0;

private:
    struct Lane
    {
        double vdd, g1, g2, g3, g4, c1, c2, cgd, input = 0.0;
        std::array<double, 4> one, two; // Vg, Vs, Vd, Vout one and two samples ago
        double jgd = 0.0, jc1 = 0.0, jc2 = 0.0;
    };
    const VectorizedJFETDescriptor& descriptor;
    const double k;
    std::array<Lane, laneCount> lanes;
};

} // namespace

// The stage against its plain form, lanes chained as the pedal chains them (by plain gains here),
// gently and hard driven and at a non-finite input: the same iterations and the same output nodes,
// bit for bit.
TEST(VectorizedJFETStage, MatchesThePlainSolveBitForBit)
{
    for (const float fs : {88200.0f, 192000.0f})
    {
        SCOPED_TRACE(fs);
        Stage stage(pedalDevices().fourLaneA, fs);
        loadPedal(stage);
        ReferenceSolve reference(pedalDevices().fourLaneA, fs);
        for (int n = 0; n < 8000; ++n)
        {
            const double square = (n / 300) % 2 ? 6.0 : -6.0;
            double x = n < 4000 ? 0.7 * std::sin(0.015 * n) : square;
            if (n == 7000)
                x = std::numeric_limits<double>::quiet_NaN();
            const std::array<double, laneCount> inputs{0.0, 0.3 * stage.laneOutput(0), 0.3 * stage.laneOutput(1),
                                                       0.3 * stage.laneOutput(2)};
            for (int lane = 1; lane < laneCount; ++lane)
                stage.input[lane] = inputs[static_cast<std::size_t>(lane)];
            stage.processSample(x);
            reference.processSample(x, inputs);
            ASSERT_EQ(stage.getLastIterationCount(), reference.iterations) << n;
            for (int lane = 0; lane < laneCount; ++lane)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(stage.laneOutput(lane)),
                          std::bit_cast<std::uint64_t>(reference.output(lane)))
                    << n << " lane " << lane;
        }
    }
}
