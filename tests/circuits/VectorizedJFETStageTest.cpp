/*
 * Drives a four-lane JFET stage in double precision with the pedal's circuits and holds it to
 * resting values, a worked sine, its own path through the model interfaces and a plain solve. The
 * stage tests share loadPedal; after it, lane 0's input goes in through processSample, while the
 * other lanes read whatever was last written to the stage's input vector. Where lanes are chained,
 * those inputs come from the previous sample's outputs, so they are written before the call. A
 * separate test covers component indices and the bypass gain of JFETODEStage.
 */
#include "circuits/VectorizedJFETStage.h"
#include "circuits/PedalDeviceConstants.h"
#include "tests/circuits/PlainJFETLanes.h"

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
// One value per lane, in the order of pedalStages; the four vectors must be changed together with
// that table, or the stage no longer starts at rest.
const Stage::Vector gates{{0.009575729185278823, 0.0004213678912123966, 0.001089329591649587, 0.0006905923788616972}};
const Stage::Vector sources{{0.5767273445913565, 0.5616871382554942, 0.5777481255618467, 0.6710500344769769}};
const Stage::Vector drains{{6.200743246407196, 2.22564755874123, 5.006115797312714, 4.524823192536861}};
const Stage::Vector outputs{
    {-3.0217193516899003e-12, -1.4786760990960179e-12, -7.224239943916352e-12, 3.1211745765157333e-12}};

void loadPedal(Stage& stage)
{
    for (int lane = 0; lane < laneCount; ++lane)
        stage.setLane(lane, pedalStages[static_cast<std::size_t>(lane)]);
    // The operating points are written before reset, so that the stage starts from them; the
    // resting test depends on this order.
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
        // Starting on the solution, the solve needs one iteration just to find that nothing moves.
        // Lane 0's listed output of about -3.0e-12 V fits inside the 1e-11 bound.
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
    // Rows must ascend in n, because the loop walks them with one index. At n = 40 the sine has
    // reached about 0.475 V and the drain has fallen from 6.2007 V at rest to 4.4023 V: the stage
    // inverts.
    const Point expected[] = {
        {1, -0.046540, 6.154189}, {10, -0.566487, 5.632483}, {20, -1.089380, 5.104334}, {40, -1.772723, 4.402334}};
    std::size_t next = 0;
    for (int n = 0; n <= 40; ++n)
    {
        stage.processSample(0.5 * std::sin(2.0 * M_PI * 440.0 * n / 88200.0));
        if (next < std::size(expected) && expected[next].n == n)
        {
            SCOPED_TRACE(n);
            // Index 3 of outputs is the output node and index 2 the drain; the second index is the
            // lane.
            EXPECT_NEAR(stage.outputs[3][0], expected[next].output, 1e-5);
            EXPECT_NEAR(stage.outputs[2][0], expected[next].drain, 1e-5);
            ++next;
        }
    }
    // Without this, a row whose n is never reached would go unchecked and the test would still
    // pass.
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
        // Lane 2 gets the same signal in both stages and lane 1's input is left alone in both, so
        // only lane 0 differs, by the sign of x.
        a.input[2] = 0.1 * std::cos(0.03 * n);
        b.input[2] = a.input[2];
        a.processSample(x);
        b.processSample(-x); // lane 0 differs, lane 2 shares its input
        EXPECT_NEAR(a.outputs[3][2], b.outputs[3][2], 1e-9);
        EXPECT_NEAR(a.outputs[3][1], b.outputs[3][1], 1e-9);
    }
    // Shows that lane 0 really was driven apart; otherwise the agreement of lanes 1 and 2 would
    // prove nothing. At the last sample, n = 199, x is about -0.15 V for one stage and 0.15 V for
    // the other.
    EXPECT_GT(std::abs(a.outputs[3][0] - b.outputs[3][0]), 1e-3);
}

TEST(VectorizedJFETStage, IterationsStayCappedAndNonFiniteInputRecovers)
{
    Stage stage(pedalDevices().fourLaneA, 88200.0f);
    loadPedal(stage);
    int worst = 0;
    for (int n = 0; n < 5000; ++n)
    {
        // Integer division makes a square wave: -9 V for samples 0 to 199, 9 V for 200 to 399 and
        // so on, so each edge is a jump of 18 V.
        stage.processSample((n / 200) % 2 ? 9.0 : -9.0);
        worst = std::max(worst, stage.getLastIterationCount());
        ASSERT_TRUE(std::isfinite(stage.laneOutput(0)));
    }
    // The sum is 260, the bound on the iterations of one sample; the NaN sample below is held to
    // the same bound.
    EXPECT_LE(worst, 6 + 11 + 21 + 41 + 81 + 100);
    stage.processSample(std::numeric_limits<double>::quiet_NaN());
    EXPECT_LE(stage.getLastIterationCount(), 6 + 11 + 21 + 41 + 81 + 100);
    EXPECT_TRUE(std::isfinite(stage.laneOutput(0)));
    // After the NaN, a reset must bring the stage back to rest within the bound used by the
    // resting test.
    stage.reset();
    stage.processSample(0.0);
    EXPECT_NEAR(stage.laneOutput(0), 0.0, 1e-11);
}

TEST(JFETODEStage, ComponentsByIndexAndBypassGain)
{
    JFETODEStage record(pedalDevices().stages[0], pedalStages[0], 88200.0);
    record.setComponent(1, 4700.0);
    EXPECT_EQ(record.getComponent(1), 4700.0);
    // Indices 0 to 6 are read back afterwards to show that the write did not land on a real
    // component.
    record.setComponent(7, 123.0); // not a component: ignored
    for (int i = 0; i <= 6; ++i)
        EXPECT_NE(record.getComponent(i), 123.0);
    record.setBypassGain(true);
    // The gain follows the value just set at index 1: 184700 / 180000, about 1.0261. Switched off,
    // it is exactly 1.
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
    // A reference, not a copy: the wrapped model must outlive this object.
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
    // The forwarders and their descriptor are declared before the stages, so they are destroyed
    // after them.
    const ForwardingDrain drain(usual.drainModel);
    const ForwardingGate gate(usual.gateModel);
    const VectorizedJFETDescriptor forwarded{drain, gate, usual.lanes};
    Stage inlined(usual, 176400.0f), throughInterfaces(forwarded, 176400.0f);
    loadPedal(inlined);
    loadPedal(throughInterfaces);
    for (int n = 0; n < 6000; ++n)
    {
        const double square = (n / 200) % 2 ? 4.0 : -4.0;
        // Sine up to sample 2999, then a square of 4 V that starts on its positive half, since
        // 3000 / 200 = 15 is odd.
        const double x = n < 3000 ? 0.5 * std::sin(0.02 * n) : square;
        for (Stage* s : {&inlined, &throughInterfaces})
        {
            // Each stage is chained from its own outputs, so a difference in one sample would feed
            // into the next ones instead of being hidden.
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
        PlainJFETLanes reference(pedalDevices().fourLaneA, fs, pedalStages, {gates, sources, drains, outputs});
        for (int n = 0; n < 8000; ++n)
        {
            const double square = (n / 300) % 2 ? 6.0 : -6.0;
            double x = n < 4000 ? 0.7 * std::sin(0.015 * n) : square;
            // A thousand samples remain after the NaN, so the recovery has to match as well.
            if (n == 7000)
                x = std::numeric_limits<double>::quiet_NaN();
            // Built before either solve runs, from the stage's previous outputs, and given to
            // both, so their inputs are identical. Lane 0's entry stays 0 because x is passed
            // separately.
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
