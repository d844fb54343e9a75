#include "circuits/VectorizedTriodeStage.h"
#include "circuits/AmplifierDeviceConstants.h"
#include "tests/circuits/NumericNewton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace PyraneLib;

namespace
{

using Stage = VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>;
constexpr float fs = 176400.0f;

// The first amplifier's first four preamp stages as lanes (lane 2 unbypassed).
const std::array<TriodeStageComponents, laneCount> lanes{{
    {340, 95000, 110000, 1820, 500000, 1e12, 0, 1e-6, 0, 1e-6},
    {340, 38461.538461538, 100000, 1820, 1470000, 1e12, 0, 1e-6, 0, 1e-6},
    {340, 38461.538461538, 100000, 39000, 330000, 1e12, 0, 1e-6, 0, 1e-12},
    {380, 220000, 220000, 1820, 1100000, 1e12, 0, 1e-6, 0, 1e-6},
}};

// DC operating point of one lane from its node equations (capacitors open), in double precision.
std::array<double, 3> laneOperatingPoint(const TriodeStageComponents& c)
{
    const TriodeDescriptor& t = peavey5150Triodes().perSampleStage;
    return solveNumerically<3>(
        [&](const std::array<double, 3>& v)
        {
            const double ig = t.gridModel.current(v[0], v[1], v[2]), ip = t.plateModel.current(v[0], v[1], v[2]);
            return std::array<double, 3>{-v[0] / c[1] - ig, v[1] / c[3] - ip - ig, (c[0] - v[2]) / c[2] - ip};
        },
        {0.0, 2.0, 200.0});
}

// A stage with every lane loaded and resting at its own DC operating point.
void loadAtRest(Stage& stage)
{
    for (int lane = 0; lane < laneCount; ++lane)
    {
        stage.setLaneCircuit(lane, lanes[static_cast<std::size_t>(lane)]);
        const auto op = laneOperatingPoint(lanes[static_cast<std::size_t>(lane)]);
        stage.operatingGrid[lane] = static_cast<float>(op[0]);
        stage.operatingCathode[lane] = static_cast<float>(op[1]);
        stage.operatingPlate[lane] = static_cast<float>(op[2]);
        stage.operatingOutput[lane] = 0.0f;
    }
    stage.sampleRate = fs;
    stage.reset();
}

} // namespace

TEST(VectorizedTriodeStage, RestsAtTheLanesOperatingPointsAndConvergesAtOnce)
{
    Stage stage(&peavey5150Triodes().vectorized);
    loadAtRest(stage);
    for (int n = 0; n < 200; ++n)
    {
        EXPECT_TRUE(stage.processSample(0.0f));
        for (int lane = 0; lane < laneCount; ++lane)
            EXPECT_NEAR(stage.laneOutput(lane), 0.0f, 1e-3f);
    }
}

// Mid-band, a bypassed lane amplifies by the plate law's transconductance into its plate load:
// gm / (gp + 1/Rp + 1/RLp), with the partials taken at the lane's operating point.
TEST(VectorizedTriodeStage, BypassedLaneMidBandGainMatchesTheSmallSignalModel)
{
    Stage stage(&peavey5150Triodes().vectorized);
    loadAtRest(stage);
    const TriodeStageComponents& c = lanes[0];
    const auto op = laneOperatingPoint(c);
    double i, gm, dk, gp;
    peavey5150Triodes().perSampleStage.plateModel.evaluate(op[0], op[1], op[2], i, gm, dk, gp);
    const double expected = gm / (gp + 1.0 / c[2] + 1.0 / c[4]);
    float low = 0.0f, high = 0.0f;
    const int settle = static_cast<int>(0.2 * fs), measure = static_cast<int>(0.01 * fs);
    for (int n = 0; n < settle + measure; ++n)
    {
        stage.processSample(0.01f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * n / fs)));
        if (n >= settle)
        {
            low = std::min(low, stage.laneOutput(0));
            high = std::max(high, stage.laneOutput(0));
        }
        EXPECT_NEAR(stage.laneOutput(1), 0.0f, 1e-3f); // the other lanes see only what the owner stores
    }
    EXPECT_NEAR(0.5 * (high - low) / 0.01, expected, 0.02 * expected);
}

TEST(VectorizedTriodeStage, OutputResistancesOfBypassedAndUnbypassedLanes)
{
    Stage stage(&peavey5150Triodes().vectorized);
    loadAtRest(stage);
    const double rp = 62500.0, mu = 89.5544;
    EXPECT_NEAR(stage.routPlate[0], 110000.0 * rp / (110000.0 + rp), 0.05);
    const double unbypassed = rp + (mu + 1.0) * 39000.0;
    EXPECT_NEAR(stage.routPlate[2], 100000.0 * unbypassed / (100000.0 + unbypassed), 0.05);
    const double seen = (rp + 100000.0) / (mu + 1.0);
    EXPECT_NEAR(stage.routCathode[2], 39000.0 * seen / (39000.0 + seen), 1e-3);
}

TEST(VectorizedTriodeStage, WithoutASampleRateTheCouplingIsOpen)
{
    Stage stage(&peavey5150Triodes().vectorized);
    loadAtRest(stage);
    stage.sampleRate = 0.0f;
    stage.operatingOutput = {{5.0f, 5.0f, 5.0f, 5.0f}};
    stage.reset();
    for (int n = 0; n < 10; ++n)
        stage.processSample(0.5f);
    for (int lane = 0; lane < laneCount; ++lane)
        EXPECT_NEAR(stage.outputOutput[lane], 0.0f, 1e-6f);
}

TEST(VectorizedTriodeStage, NonFiniteInputLeavesFiniteLanesAndResetRestores)
{
    Stage stage(&peavey5150Triodes().vectorized);
    loadAtRest(stage);
    for (int n = 0; n < 50; ++n)
        stage.processSample(std::sin(0.05f * static_cast<float>(n)));
    EXPECT_FALSE(stage.processSample(std::numeric_limits<float>::quiet_NaN()));
    stage.processSample(std::numeric_limits<float>::infinity());
    for (int lane = 0; lane < laneCount; ++lane)
        EXPECT_TRUE(std::isfinite(stage.laneOutput(lane)));
    stage.reset();
    EXPECT_EQ(stage.outputOutput[0], 0.0f);
    EXPECT_TRUE(stage.processSample(0.0f));
    EXPECT_NEAR(stage.laneOutput(0), 0.0f, 1e-3f);
}

TEST(VectorizedTriodeStage, HardDriveStaysFinite)
{
    Stage stage(&peavey5150Triodes().vectorized);
    loadAtRest(stage);
    for (int n = 0; n < 20000; ++n)
    {
        const float x = (n / 300) % 2 ? 40.0f : -40.0f;
        stage.input[1] = stage.laneOutput(0) * 0.05f; // a crude owner chaining the lanes
        stage.input[2] = stage.laneOutput(1) * 0.05f;
        stage.input[3] = stage.laneOutput(2) * 0.05f;
        stage.processSample(x);
        for (int lane = 0; lane < laneCount; ++lane)
            ASSERT_TRUE(std::isfinite(stage.laneOutput(lane))) << n;
    }
}

namespace
{

// The amplifiers' lane laws behind classes the stage does not know, so that it goes through the
// interfaces instead of calling them inline.
struct ForwardingPlate final : VectorizedTriodePlateCurrentModel<float, 1>
{
    explicit ForwardingPlate(const VectorizedTriodePlateCurrentModel<float, 1>& m) : wrapped(m) {}
    const double* getParameters(int lane) const noexcept override { return wrapped.getParameters(lane); }
    void evaluate(const Vector& vg, const Vector& vk, const Vector& vp, Vector& i, Vector& dg, Vector& dk,
                  Vector& dp) const noexcept override
    {
        ++calls;
        wrapped.evaluate(vg, vk, vp, i, dg, dk, dp);
    }
    const VectorizedTriodePlateCurrentModel<float, 1>& wrapped;
    mutable int calls = 0;
};

struct ForwardingGrid final : VectorizedTriodeGridCurrentModel<float, 1>
{
    explicit ForwardingGrid(const VectorizedTriodeGridCurrentModel<float, 1>& m) : wrapped(m) {}
    const double* getParameters(int lane) const noexcept override { return wrapped.getParameters(lane); }
    void evaluate(const Vector& vg, const Vector& vk, const Vector& vp, Vector& i, Vector& dg, Vector& dk,
                  Vector& dp) const noexcept override
    {
        wrapped.evaluate(vg, vk, vp, i, dg, dk, dp);
    }
    const VectorizedTriodeGridCurrentModel<float, 1>& wrapped;
};

} // namespace

// Laws reached through the interfaces give the inline path's lanes bit for bit, driven hard, and a
// stage handed another descriptor while it runs goes to that descriptor's laws.
TEST(VectorizedTriodeStage, LawsThroughTheInterfacesGiveTheInlineResults)
{
    const VectorizedTriodeDescriptor& usual = peavey5150Triodes().vectorized;
    const ForwardingGrid grid(*usual.gridModel);
    const ForwardingPlate plate(*usual.plateModel), laterPlate(*usual.plateModel);
    const VectorizedTriodeDescriptor forwarded{&grid, &plate, usual.lanes}, later{&grid, &laterPlate, usual.lanes};
    Stage inlined(&usual), throughInterfaces(&forwarded), switched(&usual);
    for (Stage* s : {&inlined, &throughInterfaces, &switched})
        loadAtRest(*s);
    for (int n = 0; n < 6000; ++n)
    {
        if (n == 3000)
        {
            EXPECT_EQ(laterPlate.calls, 0);
            switched.descriptor = &later;
        }
        const float square = (n / 300) % 2 ? 40.0f : -40.0f;
        const float x = n % 1000 < 500 ? 30.0f * std::sin(0.01f * static_cast<float>(n)) : square;
        for (Stage* s : {&inlined, &throughInterfaces, &switched})
        {
            s->input[1] = s->laneOutput(0) * 0.05f;
            s->input[2] = s->laneOutput(1) * 0.05f;
            s->input[3] = s->laneOutput(2) * 0.05f;
            s->processSample(x);
        }
        ASSERT_EQ(throughInterfaces.getLastIterationCount(), inlined.getLastIterationCount()) << n;
        for (int lane = 0; lane < laneCount; ++lane)
        {
            ASSERT_EQ(throughInterfaces.laneOutput(lane), inlined.laneOutput(lane)) << n;
            ASSERT_EQ(switched.laneOutput(lane), inlined.laneOutput(lane)) << n;
        }
    }
    EXPECT_GE(laterPlate.calls, 3000);
}

// Newton's steps shrink quadratically, so a solution accepted after a step of up to the stage's
// tolerance lies far closer than that to the root. Each sample is solved again from the same state
// with a ten times tighter tolerance: every node of every lane agrees to about float resolution at
// the plate, while the looser test saves iterations.
TEST(VectorizedTriodeStage, AcceptedSolutionsLieCloseToTightlyConvergedOnes)
{
    struct Drive
    {
        const char* name;
        float level, frequency, decay;
    };
    const Drive drives[] = {
        {"plucked", 0.3f, 82.0f, 10.0f}, {"driven", 3.0f, 196.0f, 0.0f}, {"hard", 40.0f, 110.0f, 0.0f}};
    for (const Drive& drive : drives)
    {
        SCOPED_TRACE(drive.name);
        Stage stage(&peavey5150Triodes().vectorized);
        loadAtRest(stage);
        ASSERT_GE(stage.stepTolerance, 1e-3f);
        const int n = 20000;
        long iterations = 0, tightIterations = 0;
        float worst = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const float t = static_cast<float>(i) / fs;
            const float x = drive.level * std::sin(2.0f * static_cast<float>(M_PI) * drive.frequency * t) *
                            std::exp(-drive.decay * std::fmod(t, 0.1f));
            stage.input[1] = stage.laneOutput(0) * 0.05f;
            stage.input[2] = stage.laneOutput(1) * 0.05f;
            stage.input[3] = stage.laneOutput(2) * 0.05f;
            Stage tight = stage;
            tight.stepTolerance = stage.stepTolerance / 10.0f;
            ASSERT_EQ(stage.processSample(x), tight.processSample(x)) << i;
            iterations += stage.getLastIterationCount();
            tightIterations += tight.getLastIterationCount();
            for (Stage::Vector Stage::*node :
                 {&Stage::gridOutput, &Stage::cathodeOutput, &Stage::plateOutput, &Stage::outputOutput})
                for (int lane = 0; lane < laneCount; ++lane)
                    worst = std::max(worst, std::abs((stage.*node)[lane] - (tight.*node)[lane]));
        }
        EXPECT_LE(worst, 1.5e-4f);
        EXPECT_LT(iterations, tightIterations);
    }
}

// After a burst the lanes come back to rest: with no input, a still plate and cathode leave the
// output node nothing but its coupling capacitor's decay, so it falls to the size of a rounding step
// at the cathode (well below a microvolt) instead of holding a floor of tens of millivolts. Lanes
// with the second amplifier's small coupling capacitors decay within milliseconds; the lanes run
// apart, or chained through a plain gain.
TEST(VectorizedTriodeStage, AfterABurstTheOutputNodesFallToSilence)
{
    const std::array<TriodeStageComponents, laneCount> quick{{
        {297, 83000, 220000, 1800, 500000, 1e12, 0, 3.183e-8, 0, 1e-6},
        {297, 38000, 100000, 1800, 1290000, 1e12, 0, 1.234e-8, 0, 1e-6},
        {297, 38000, 100000, 18000, 330000, 1e12, 0, 4.823e-8, 0, 1e-12},
        {341, 220000, 220000, 1800, 1100000, 1e12, 0, 1.447e-8, 0, 1e-6},
    }};
    for (const float link : {0.0f, 0.05f})
    {
        SCOPED_TRACE(link == 0.0f ? "lanes apart" : "lanes chained");
        Stage stage(&evh5150IIITriodes().vectorized);
        for (int lane = 0; lane < laneCount; ++lane)
        {
            stage.setLaneCircuit(lane, quick[static_cast<std::size_t>(lane)]);
            stage.operatingOutput[lane] = 0.0f;
        }
        stage.sampleRate = fs;
        stage.reset();
        // Settled from the stage's default rest, then driven hard enough to move every lane.
        const int burst = static_cast<int>(0.1f * fs), quiet = static_cast<int>(1.5f * fs),
                  watched = static_cast<int>(0.2f * fs);
        float loudest = 0.0f;
        for (int n = 0; n < quiet + burst + quiet; ++n)
        {
            const bool driven = n >= quiet && n < quiet + burst;
            const float x = driven ? 2.0f * std::sin(2.0f * static_cast<float>(M_PI) * 110.0f * n / fs) : 0.0f;
            for (int lane = 1; lane < laneCount; ++lane)
                stage.input[lane] = link * stage.laneOutput(lane - 1);
            stage.processSample(x);
            if (n >= 2 * quiet + burst - watched)
                for (int lane = 0; lane < laneCount; ++lane)
                    loudest = std::max(loudest, std::abs(stage.laneOutput(lane)));
        }
        EXPECT_LT(loudest, 1e-6f);
    }
}
