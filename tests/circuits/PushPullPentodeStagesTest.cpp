#include "circuits/InstructionSet.h"
#include "circuits/ParametricPushPullPentodeCoupledStages.h"
#include "circuits/PowerTubeCurves.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace PyraneLib;

namespace
{

constexpr double fs = 176400.0;

// The first amplifier's power stage as its model builds it: all seven types, types 0 to 2 loaded.
struct PeaveyPowerStage : ::testing::Test
{
    PeaveyPowerStage() { loadPowerTubeCurves(stage, peavey5150PowerTubeCurves()); }

    ParametricPushPullPentodeCoupledStages stage{
        pushPullComponents(peavey5150PowerTube), 1, -49.0, -1.06, fs, false, false};
};

// What the pair of type t gives for one input, independently of the stage's own bookkeeping.
double expectedDifference(const ParametricPushPullPentodeCoupledStages& s, int t, double x, double offset)
{
    const PushPullPentodeCoupledStages& pair = s.getStages(t);
    return pair.push().outputVoltage(x + s.getBiasMain() + s.getBiasPush() + offset) -
           pair.pull().outputVoltage(-1.06 * x + s.getBiasMain() + s.getBiasPull() + offset);
}

} // namespace

TEST(PushPullPentodeStage, OperatingPointsSatisfyKirchhoffForEveryTypeAndCircuit)
{
    for (const PentodeStageComponents& circuit : {peavey5150PowerTube, evh5150IIIPowerTube, voxAC30PowerTube})
        for (int type = 0; type < pentodeTypeCount; ++type)
            for (double spread : {pushTubeSpread, pullTubeSpread})
            {
                SCOPED_TRACE("Vb " + std::to_string(circuit[0]) + " type " + std::to_string(type));
                const PentodeTube tube(type, spread);
                const PushPullPentodeStage stage(tube.models(), circuit, fs, PushPullPentodeStage::Output::plate,
                                                 false);
                const PentodeNodeState& a = stage.getOperatingPoint();
                EXPECT_EQ(a.x, -45.0);
                for (double r : stage.residuals(a, false))
                    EXPECT_NEAR(r, 0.0, 1e-9);
                // The recorded currents are the resistor currents of the solution.
                EXPECT_DOUBLE_EQ(a.screenCurrent, (circuit[1] - a.vs) / circuit[3]);
                EXPECT_DOUBLE_EQ(a.loadCurrent, (circuit[0] - a.vp) / circuit[4]);
                EXPECT_DOUBLE_EQ(a.gridCurrent, (a.x - a.vg) / circuit[2]);
                EXPECT_GT(a.vp, 0.0);
                EXPECT_LE(a.vp, circuit[0]);

                // Driven solves walked along the input in small steps also balance, with the AC
                // branches in place.
                PentodeNodeState s = a;
                for (int k = 1; k <= 1050; ++k)
                {
                    const double x = -45.0 + 0.1 * k;
                    stage.solveDriven(x, s);
                    if (k % 150 != 0)
                        continue;
                    for (double r : stage.residuals(s, true))
                        EXPECT_NEAR(r, 0.0, 1e-9) << "at " << x;
                }
            }
}

// An AC load on the plate (component 6) pulls the driven plate towards point A's voltage.
TEST(PushPullPentodeStage, PlateAcLoadHoldsTheDrivenPlateNearItsOperatingPoint)
{
    const PentodeTube tube(0, 1.0);
    PentodeStageComponents loaded = peavey5150PowerTube;
    loaded[6] = 2200.0;
    const PushPullPentodeStage open(tube.models(), peavey5150PowerTube, fs, PushPullPentodeStage::Output::plate, false);
    const PushPullPentodeStage withLoad(tube.models(), loaded, fs, PushPullPentodeStage::Output::plate, false);
    EXPECT_DOUBLE_EQ(open.getOperatingPoint().vp, withLoad.getOperatingPoint().vp);
    PentodeNodeState a = open.getOperatingPoint(), b = withLoad.getOperatingPoint();
    open.solveDriven(-35.0, a);
    withLoad.solveDriven(-35.0, b);
    const double vpA = open.getOperatingPoint().vp;
    EXPECT_LT(std::abs(b.vp - vpA), std::abs(a.vp - vpA));
    for (double r : withLoad.residuals(b, true))
        EXPECT_NEAR(r, 0.0, 1e-9);
    EXPECT_NEAR(withLoad.getLoadFactor(), (2200.0 + withLoad.getOutputImpedance()) / 2200.0, 1e-12);
}

// A stage that sweeps its own tables walks down from its operating point to where the plate stops
// moving: the published lower ends of every curve. Where both are defined its tables agree with the
// committed curves. (Upwards the plate keeps moving, so the walk runs on towards the plate
// supply, beyond the published upper ends.)
TEST(PushPullPentodeStage, SweptTablesStartAtThePublishedEndsAndAgreeWithTheCommittedCurves)
{
    using CurveSet = std::span<const PentodeTypeCurves> (*)() noexcept;
    struct Case
    {
        const char* amp;
        const PentodeStageComponents& circuit;
        CurveSet curves;
        std::size_t index;
        bool push;
        double lower, gridFrom;
    };
    const Case cases[] = {
        {"Peavey", peavey5150PowerTube, peavey5150PowerTubeCurves, 0, true, -219.0, -1.9},
        {"Peavey", peavey5150PowerTube, peavey5150PowerTubeCurves, 0, false, -239.0, -2.1},
        {"Peavey", peavey5150PowerTube, peavey5150PowerTubeCurves, 1, true, -269.0, -1.9},
        {"Peavey", peavey5150PowerTube, peavey5150PowerTubeCurves, 1, false, -294.0, -2.1},
        {"Peavey", peavey5150PowerTube, peavey5150PowerTubeCurves, 2, true, -386.0, -1.9},
        {"Peavey", peavey5150PowerTube, peavey5150PowerTubeCurves, 2, false, -421.0, -2.1},
        {"EVH", evh5150IIIPowerTube, evh5150IIIPowerTubeCurves, 0, true, -219.0, -1.9},
        {"EVH", evh5150IIIPowerTube, evh5150IIIPowerTubeCurves, 0, false, -239.0, -2.1},
        {"EVH", evh5150IIIPowerTube, evh5150IIIPowerTubeCurves, 1, true, -270.0, -1.9},
        {"EVH", evh5150IIIPowerTube, evh5150IIIPowerTubeCurves, 1, false, -294.0, -2.1},
        {"EVH", evh5150IIIPowerTube, evh5150IIIPowerTubeCurves, 2, true, -386.0, -1.9},
        {"EVH", evh5150IIIPowerTube, evh5150IIIPowerTubeCurves, 2, false, -423.0, -2.1},
        {"Vox", voxAC30PowerTube, voxAC30PowerTubeCurves, 0, true, -84.0, 4.4},
        {"Vox", voxAC30PowerTube, voxAC30PowerTubeCurves, 0, false, -92.0, 4.1},
    };
    for (const Case& c : cases)
    {
        const PentodeTypeCurves& typeCurves = c.curves()[c.index];
        SCOPED_TRACE(std::string(c.amp) + " type " + std::to_string(typeCurves.type) + (c.push ? " push" : " pull"));
        const PentodeTube tube(typeCurves.type, c.push ? pushTubeSpread : pullTubeSpread);
        const PushPullPentodeStage stage(tube.models(), c.circuit, fs, PushPullPentodeStage::Output::plate, true);
        ASSERT_TRUE(stage.hasOutputTable());
        ASSERT_TRUE(stage.hasScreenCurrentTable());
        ASSERT_TRUE(stage.hasGridCurrentTable());
        EXPECT_EQ(stage.getOutputTable()->firstX(), c.lower);
        EXPECT_EQ(stage.getScreenCurrentTable()->firstX(), c.lower);
        EXPECT_NEAR(stage.getGridCurrentTable()->firstX(), c.gridFrom, 1e-9);
        EXPECT_EQ(stage.getGridCurrentTable()->lastX(), stage.getOutputTable()->lastX());

        const PentodeTubeCurves& committed = c.push ? typeCurves.push : typeCurves.pull;
        EXPECT_GE(stage.getOutputTable()->lastX(), committed.plateVoltage.lastX());
        for (std::size_t i = 0; i < committed.plateVoltage.y.size(); i += 61)
        {
            const double x = committed.plateVoltage.x(i);
            EXPECT_NEAR(stage.outputVoltage(x), committed.plateVoltage.y[i], 1e-6) << x;
            EXPECT_NEAR(stage.screenCurrent(x), committed.screenCurrent.y[i], 1e-9) << x;
        }
        for (std::size_t i = 1; i < committed.gridCurrent.y.size(); i += 53)
            EXPECT_NEAR(stage.gridCurrent(committed.gridCurrent.x(i)), committed.gridCurrent.y[i],
                        1e-6 * committed.gridCurrent.y[i] + 1e-15);
    }
}

TEST_F(PeaveyPowerStage, ParametersMapTheirControls)
{
    struct Case
    {
        int index;
        double value;
        double biasMain, biasPush, biasPull;
        int type;
    };
    const Case cases[] = {
        {0, 0.5, -45.0, 0.0, 0.0, 1},
        {0, 0.0, -60.0, 0.0, 0.0, 1},
        {1, 0.0, -49.0, -10.0, 0.0, 1},
        {2, 1.0, -49.0, 0.0, 10.0, 1},
        {3, 1.0, -49.0, 0.0, 0.0, 6},
        {3, 0.999, -49.0, 0.0, 0.0, 6},
        {3, 0.14, -49.0, 0.0, 0.0, 0},
        {3, 0.5, -49.0, 0.0, 0.0, 3},
        {3, -0.5, -49.0, 0.0, 0.0, 0},
        {3, 3.0, -49.0, 0.0, 0.0, 6},
        {3, std::numeric_limits<double>::quiet_NaN(), -49.0, 0.0, 0.0, 0},
        {4, 0.7, -49.0, 0.0, 0.0, 1},
        {-1, 0.7, -49.0, 0.0, 0.0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("index " + std::to_string(c.index) + " value " + std::to_string(c.value));
        ParametricPushPullPentodeCoupledStages s(pushPullComponents(peavey5150PowerTube), 1, -49.0, -1.06, fs, false,
                                                 true);
        s.setParameter(c.index, c.value);
        EXPECT_DOUBLE_EQ(s.getBiasMain(), c.biasMain);
        EXPECT_DOUBLE_EQ(s.getBiasPush(), c.biasPush);
        EXPECT_DOUBLE_EQ(s.getBiasPull(), c.biasPull);
        EXPECT_EQ(s.getPentodeType(), c.type);
    }
    const int types[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 6}, {100, 6}, {-3, 0}};
    for (const auto& [n, expected] : types)
    {
        stage.setPentodeType(n);
        EXPECT_EQ(stage.getPentodeType(), expected) << n;
    }
}

// Priming for the resting inputs makes silence come out as exact silence from the first sample.
TEST_F(PeaveyPowerStage, SupplyPrimesEveryLoadedTypeForSilence)
{
    for (int type = 0; type < 3; ++type)
    {
        stage.setPentodeType(type);
        stage.setSupply(0.0);
        for (int n = 0; n < 1000; ++n)
            ASSERT_EQ(stage.processSample(0.0), 0.0) << "type " << type << " sample " << n;
    }
}

TEST(ParametricPushPullPentodeCoupledStages, ThirdAmplifierIsSilentAtRestAfterItsSupply)
{
    ParametricPushPullPentodeCoupledStages stage(pushPullComponents(voxAC30PowerTube), 4, -45.0, -1.06, fs, false,
                                                 false);
    loadPowerTubeCurves(stage, voxAC30PowerTubeCurves());
    stage.setSupply(45.0);
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ(stage.processSample(0.0), 0.0) << n;
    // Its stage values (0, 0) are the same resting point: the grid offset cancels the main bias.
    const double primed = stage.getStages(4).highPass().x1;
    EXPECT_EQ(stage.setStageValues(4, 0.0, 0.0), primed);
    EXPECT_EQ(stage.processSample(0.0), 0.0);
}

// Types 2 and 3 shift both tubes' inputs by -12 V and +8 V: priming at the shifted inputs gives
// silence, priming at the unshifted ones does not.
TEST_F(PeaveyPowerStage, TypeOffsetsShiftBothTubesInputs)
{
    loadPowerTubeCurves(stage, std::span(peavey5150PowerTubeCurves().data(), 1)); // type 0's curves
    const PentodeTypeCurves asType3{3, peavey5150PowerTubeCurves()[0].push, peavey5150PowerTubeCurves()[0].pull};
    loadPowerTubeCurves(stage, std::span(&asType3, 1));
    for (const auto& [type, offset] : {std::pair{0, 0.0}, std::pair{2, -12.0}, std::pair{3, 8.0}})
    {
        SCOPED_TRACE("type " + std::to_string(type));
        stage.setPentodeType(type);
        const double rest = stage.getBiasMain() + offset;
        stage.setStageValues(type, rest, rest);
        EXPECT_EQ(stage.processSample(0.0), 0.0);
        EXPECT_EQ(stage.processSample(0.0), 0.0);
        if (offset != 0.0)
        {
            stage.setStageValues(type, stage.getBiasMain(), stage.getBiasMain());
            EXPECT_GT(std::abs(stage.processSample(0.0)), 1.0);
        }
    }
}

// The output is the 10 Hz high-pass of the push curve minus the pull curve at their biased inputs.
TEST_F(PeaveyPowerStage, OutputIsTheHighPassedDifferenceOfTheBiasedCurves)
{
    stage.setParameter(1, 0.6); // push +2 V
    stage.setParameter(2, 0.3); // pull -4 V
    stage.setPentodeType(2);
    const double d0 = stage.setStageValues(2, stage.pushRestInput(2), stage.pullRestInput(2));
    EXPECT_DOUBLE_EQ(d0, expectedDifference(stage, 2, 0.0, -12.0));
    CouplingHighPass reference(10.0, fs);
    reference.setState(d0, 0.0, true);
    for (int n = 0; n < 2000; ++n)
    {
        const double x = 30.0 * std::sin(2.0 * M_PI * 440.0 * n / fs);
        ASSERT_DOUBLE_EQ(stage.processSample(x), reference.processSample(expectedDifference(stage, 2, x, -12.0))) << n;
    }
}

TEST_F(PeaveyPowerStage, StageValuesReturnWhatTheyPrimeAndResetComesBackToIt)
{
    const double d = stage.setStageValues(1, -45.0, -45.0);
    const PentodeTypeCurves& curves = peavey5150PowerTubeCurves()[1];
    const auto at = [](const PentodeCurve& c, double x)
    { return c.y[static_cast<std::size_t>(std::lround((x - c.firstX) / pentodeCurveStep))]; };
    EXPECT_NEAR(d, at(curves.push.plateVoltage, -45.0) - at(curves.pull.plateVoltage, -45.0), 1e-9);
    const CouplingHighPass& hp = stage.getStages(1).highPass();
    EXPECT_EQ(hp.x1, d);
    EXPECT_EQ(hp.y1, 0.0);
    for (int n = 0; n < 500; ++n)
        stage.processSample(20.0 * std::sin(0.01 * n));
    EXPECT_NE(hp.x1, d);
    stage.reset();
    EXPECT_EQ(hp.x1, d);
    EXPECT_EQ(hp.y1, 0.0);
}

// A non-finite input poisons the high-pass until the next reset, which restores the primed state.
TEST_F(PeaveyPowerStage, NonFiniteStateRecoversAtReset)
{
    stage.setSupply(0.0);
    std::vector<double> clean;
    for (int n = 0; n < 64; ++n)
        clean.push_back(stage.processSample(10.0 * std::sin(0.05 * n)));
    stage.reset();
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        EXPECT_FALSE(std::isfinite(stage.processSample(bad)));
        EXPECT_FALSE(std::isfinite(stage.processSample(0.0)));
        stage.reset();
        for (int n = 0; n < 64; ++n)
            ASSERT_EQ(stage.processSample(10.0 * std::sin(0.05 * n)), clean[static_cast<std::size_t>(n)]) << n;
        stage.reset();
    }
}

// Only the model's types have tables: selecting another one gives silence, not a crash.
TEST_F(PeaveyPowerStage, TypeWithoutTablesIsSilent)
{
    stage.setPentodeType(5);
    EXPECT_EQ(stage.processSample(1.0), 0.0);
    EXPECT_THROW(stage.setStageValues(5, -45.0, -45.0), std::logic_error);
}

TEST(ParametricPushPullPentodeCoupledStages, SingleTypeBuildsOnlyThatType)
{
    ParametricPushPullPentodeCoupledStages stage(pushPullComponents(voxAC30PowerTube), 4, -45.0, -1.06, fs, false,
                                                 true);
    for (int t = 0; t < pentodeTypeCount; ++t)
        EXPECT_EQ(stage.isBuilt(t), t == 4) << t;
    EXPECT_THROW(stage.getStages(0), std::out_of_range);
    EXPECT_THROW(stage.getStages(7), std::out_of_range);
    stage.setPentodeType(0);
    EXPECT_EQ(stage.processSample(1.0), 0.0);
    // A table needs two points at least.
    const double x[] = {0.0}, y[] = {1.0};
    EXPECT_THROW(stage.getStages(4).push().loadCurveTableB(x, y, 1), std::invalid_argument);
}

TEST_F(PeaveyPowerStage, ProcessingResetAndControlsDoNotAllocate)
{
    stage.setSupply(0.0);
    const AllocationCounter counter;
    double sink = 0.0;
    for (int n = 0; n < 256; ++n)
        sink += stage.processSample(5.0 * std::sin(0.1 * n));
    stage.setParameter(0, 0.3);
    stage.setPentodeType(2);
    stage.reset();
    stage.setSampleRate(88200.0);
    sink += stage.processSample(1.0);
    EXPECT_EQ(counter.count(), 0);
    EXPECT_TRUE(std::isfinite(sink));
}

// A new rate retunes the output high-pass: the same step decays faster at a lower rate per sample.
TEST_F(PeaveyPowerStage, SampleRateRetunesTheOutputHighPass)
{
    const double a176 = stage.getStages(1).highPass().a;
    stage.setSampleRate(44100.0);
    const double a44 = stage.getStages(1).highPass().a;
    const double k44 = 44100.0 / (2.0 * M_PI * 10.0), k176 = fs / (2.0 * M_PI * 10.0);
    EXPECT_NEAR(a44, k44 / (k44 + 1.0), 1e-15);
    EXPECT_NEAR(a176, k176 / (k176 + 1.0), 1e-15);
    EXPECT_NEAR(stage.getStages(1).push().getHighPass().a, a44, 1e-15);
}

// The block path is the per-sample path bit for bit, in its AVX build (two samples at a time) and
// its plain one: over every loaded type and bias, with inputs that run both tubes beyond either end
// of their tables, a NaN among them, and block sizes from 1.
TEST_F(PeaveyPowerStage, BlockProcessingEqualsSampleBySampleBitForBit)
{
    // Leaves the AVX build allowed again however the test ends.
    struct AvxAllowedAfterwards
    {
        ~AvxAllowedAfterwards() { allowAvx(true); }
    } restore;
    for (const bool avx : {true, false})
    {
        SCOPED_TRACE(avx ? "AVX build where the processor has it" : "plain build");
        allowAvx(avx);
        ParametricPushPullPentodeCoupledStages perSample{
            pushPullComponents(peavey5150PowerTube), 1, -49.0, -1.06, fs, false, false};
        loadPowerTubeCurves(perSample, peavey5150PowerTubeCurves());
        std::vector<double> x(6000);
        for (std::size_t n = 0; n < x.size(); ++n)
            x[n] = 400.0 * std::sin(0.0021 * static_cast<double>(n)) * std::sin(0.013 * static_cast<double>(n));
        x[2500] = std::numeric_limits<double>::quiet_NaN();
        const int blockSizes[] = {1, 2, 3, 7, 64, 333};
        const double controls[][3] = {{0.5, 0.5, 0.5}, {0.0, 1.0, 0.2}, {1.0, 0.0, 0.9}};
        for (int t = 0; t < 3; ++t)
            for (const auto& c : controls)
            {
                for (ParametricPushPullPentodeCoupledStages* s : {&stage, &perSample})
                {
                    for (int k = 0; k < 3; ++k)
                        s->setParameter(k, c[k]);
                    s->setPentodeType(t);
                    s->reset();
                }
                std::vector<double> block(x.size());
                std::size_t start = 0;
                for (int b = 0; start < x.size(); ++b)
                {
                    const std::size_t n =
                        std::min<std::size_t>(static_cast<std::size_t>(blockSizes[b % 6]), x.size() - start);
                    stage.processBlock(x.data() + start, block.data() + start, static_cast<int>(n));
                    start += n;
                }
                for (std::size_t n = 0; n < x.size(); ++n)
                {
                    const double expected = perSample.processSample(x[n]);
                    if (std::isnan(expected))
                        ASSERT_TRUE(std::isnan(block[n])) << t << " " << n;
                    else
                        ASSERT_EQ(block[n], expected) << t << " " << n;
                }
            }
    }
}
