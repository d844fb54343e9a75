/*
 * Builds Peavey5150 models and checks them from outside, through knob values, accessors and
 * rendered audio. Several tests send one signal along two paths, such as two models or a bypass
 * and its input, and compare the samples, so a slip in state handling shows up as a difference in
 * output. A knob call may only schedule a filter rebuild, which processing then adopts with a
 * crossfade; the test that needs settled models therefore runs silence through them first.
 */
#include "models/Peavey5150.h"
#include "tests/models/ModelSignals.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using namespace ModelSignals;

using PyraneLib::Peavey5150;

// Builds a separate model per call, so no filter state or knob position carries over between
// tests.
std::unique_ptr<Peavey5150> makeModel(float rate = 96000.0f)
{
    return std::make_unique<Peavey5150>(rate);
}

TEST(Peavey5150, NewModelHasItsRecordsAndRunsThePreampWithThe6L6Selected)
{
    const auto model = makeModel();
    const char* names[] = {"Status",      "Lead Gain",   "Lead Bass",     "Lead Mids",      "Lead Mid Shift",
                           "Lead Treble", "Lead Volume", "Lead Presence", "Lead Resonance", "Bias Main",
                           "Bias Push",   "Bias Pull",   "Pentodes Type", "Circuit Mode"};
    // Ends the test on a wrong count, because the loop below indexes 14 records.
    ASSERT_EQ(model->parameterCount, 14);
    for (int i = 0; i < 14; ++i)
    {
        EXPECT_EQ(model->parameters[static_cast<size_t>(i)].index, i);
        EXPECT_STREQ(model->parameters[static_cast<size_t>(i)].name, names[i]);
        EXPECT_FLOAT_EQ(model->parameters[static_cast<size_t>(i)].defaultValue, i == 0 ? 1.0f : 0.5f);
    }
    // Half travel lies in the middle third, which gives mode 1 here and pentode type 1 below.
    // getModeGain reports the gain of the current mode, so the other two gains are read from their
    // own members.
    EXPECT_EQ(model->getCircuitMode(), 1);
    EXPECT_DOUBLE_EQ(model->getModeGain(), 9.0);
    EXPECT_DOUBLE_EQ(model->fullChainGain, 0.0015);
    EXPECT_DOUBLE_EQ(model->powerAmpGain, 0.00015);
    EXPECT_EQ(model->getPowerStage().getPentodeType(), 1);
    EXPECT_TRUE(model->isActive());
}

// Each stage's small-signal output resistance from its own values: rp = 62500, mu = 94.08.
TEST(Peavey5150, StageOutputResistancesFollowTheirCircuits)
{
    // mu1 is mu + 1, the factor by which an unbypassed cathode resistor is multiplied when seen
    // from the plate.
    const double rp = 62500.0, mu1 = 95.08;
    auto parallel = [](double a, double b) { return a * b / (a + b); };
    // A plate output is the load in parallel with rp, or with rp + (mu + 1) Rk where the cathode
    // resistor counts. Fifth entry: 62500 + 95.08 x 2200 = 271676, which beside 220000 gives
    // 121561. The sixth sums conductances because three branches meet there. The seventh is seen
    // from the cathode, so the tube's side is divided by mu + 1: 62600 / 95.08 = 658.4, and beside
    // 101000 that is 654.13.
    const double expected[] = {
        parallel(110000.0, rp),                                                            // 39855.07
        parallel(100000.0, rp),                                                            // 38461.54
        parallel(100000.0, rp + mu1 * 39000.0),                                            // 97416.43
        parallel(220000.0, rp),                                                            // 48672.57
        parallel(220000.0, rp + mu1 * 2200.0),                                             // 121561.19
        1.0 / (1.0 / (rp + mu1 * 2200.0) + mu1 / (1000000.0 + 500000.0) + 1.0 / 100000.0), // 12975.63
        parallel((100.0 + rp) / mu1, 1000.0 + 100000.0),                                   // 654.13
        parallel(68000.0, rp + mu1 * 3300.0),                                              // 57591.77
    };
    // The same values as literals, so a mistake in the formulas above cannot pass unnoticed. Their
    // rounding calls for the looser 1e-7: 121561.19 may be off by 0.005, about 4e-8 of its value.
    const double published[] = {39855.072463768, 38461.538461538, 97416.434577, 48672.566371681,
                                121561.19,       12975.63457,     654.1288352,  57591.77426};
    const auto model = makeModel();
    const auto measured = model->getStageOutputResistances();
    for (size_t i = 0; i < measured.size(); ++i)
    {
        EXPECT_NEAR(measured[i], expected[i], 1e-9 * expected[i]) << "S" << i + 1;
        EXPECT_NEAR(measured[i], published[i], 1e-7 * published[i]) << "S" << i + 1;
    }
}

TEST(Peavey5150, ModeAndTubeTypeTakeThirdsOfTheTravel)
{
    // Values outside the travel follow the shared rule (tests/core/KnobTravelTest.cpp).
    struct Case
    {
        float value;
        int third;
    };
    // The pairs straddle 1/3 and 2/3: 0.3333 x 3 = 0.9999 stays in third 0, while 0.3334 x 3 =
    // 1.0002 enters third 1. Full travel would give 3 and must be held at 2.
    const Case cases[] = {{0.0f, 0}, {0.3333f, 0}, {0.3334f, 1}, {0.6666f, 1}, {0.6667f, 2}, {1.0f, 2}};
    auto model = makeModel();
    for (const auto& c : cases)
    {
        model->setParameter(Peavey5150::circuitModeParameter, c.value);
        model->setParameter(Peavey5150::pentodesType, c.value);
        EXPECT_EQ(model->getCircuitMode(), c.third) << c.value;
        EXPECT_EQ(model->getPowerStage().getPentodeType(), c.third) << c.value;
    }
}

TEST(Peavey5150, StatusBypassesWithExactCopies)
{
    auto model = makeModel();
    // 0.5 is the lowest value here that still counts as on.
    model->setParameter(Peavey5150::status, 0.5f);
    EXPECT_TRUE(model->isActive());
    model->setParameter(Peavey5150::status, 0.4999f);
    EXPECT_FALSE(model->isActive());
    std::vector<double> x = pluck(256, 96000.0, 1.0);
    const std::vector<double> original = x;
    model->process(x.data(), x.data(), static_cast<int>(x.size()));
    EXPECT_EQ(x, original);
}

TEST(Peavey5150, EveryModeGivesTheSameResultInPlace)
{
    const std::vector<double> x = pluck(3000, 96000.0, 0.8);
    // By the thirds rule these are modes 1, 2 and 0.
    for (const float mode : {0.5f, 1.0f, 0.0f})
    {
        auto a = makeModel();
        auto b = makeModel();
        a->setParameter(Peavey5150::circuitModeParameter, mode);
        b->setParameter(Peavey5150::circuitModeParameter, mode);
        const std::vector<double> outOfPlace = run(*a, x);
        std::vector<double> inPlace = x;
        b->process(inPlace.data(), inPlace.data(), static_cast<int>(inPlace.size()));
        EXPECT_EQ(inPlace, outOfPlace) << mode;
    }
}

// Knob values set again change nothing: no rebuild is scheduled and the output is the same.
TEST(Peavey5150, SameKnobValuesTwiceChangeNothing)
{
    const std::vector<double> x = pluck(2000, 96000.0, 0.5);
    auto once = makeModel();
    auto twice = makeModel();
    for (Peavey5150* model : {once.get(), twice.get()})
    {
        model->setParameter(Peavey5150::circuitModeParameter, 0.0f); // every filter runs
        model->setParameter(Peavey5150::leadGain, 0.7f);
        model->setParameter(Peavey5150::leadPresence, 0.2f);
        run(*model, std::vector<double>(2000, 0.0)); // adopt and finish the crossfades
    }
    // Starts at 1 to leave Status alone, and hands each knob the value it already stores.
    for (int index = 1; index < Peavey5150::parameterTotal; ++index)
        twice->setParameter(index, twice->parameters[static_cast<size_t>(index)].value);
    EXPECT_FALSE(twice->isGainRebuildPending());
    EXPECT_FALSE(twice->isToneStackRebuildPending());
    EXPECT_FALSE(twice->isPowerFilterRebuildPending());
    EXPECT_EQ(run(*twice, x), run(*once, x));
}

// A new rate (prepare) gives the same model as one built at that rate.
TEST(Peavey5150, PreparedAtANewRateMatchesOneBuiltThere)
{
    const std::vector<double> x = pluck(3000, 176400.0, 0.7);
    auto built = makeModel(176400.0f);
    auto prepared = makeModel(88200.0f);
    // The model moves from 88.2 kHz before it has processed anything, so a coefficient left at the
    // old rate would show in the output.
    prepared->prepare(176400.0f);
    prepared->reset();
    built->setParameter(Peavey5150::circuitModeParameter, 0.0f);
    prepared->setParameter(Peavey5150::circuitModeParameter, 0.0f);
    const std::vector<double> a = run(*built, x), b = run(*prepared, x);
    // The margin is absolute near zero and relative for large samples.
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(b[i], a[i], 1e-6 * (1.0 + std::abs(a[i]))) << i;
}

// Processing, knob changes and their adoption, prepare and reset never allocate.
TEST(Peavey5150, ProcessingAndKnobChangesAllocateNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "sanitizer builds keep their own allocator";
    auto model = makeModel();
    model->setParameter(Peavey5150::circuitModeParameter, 0.0f);
    std::vector<double> x = pluck(4096, 96000.0, 1.0);
    // Counting starts once the model and the signal exist, so building them is not included.
    const AllocationCounter counter;
    for (int block = 0; block < 8; ++block)
    {
        model->setParameter(Peavey5150::leadGain, 0.1f * static_cast<float>(block));
        model->setParameter(Peavey5150::leadPresence, 0.9f - 0.1f * static_cast<float>(block));
        // block % 4 gives 0, 0.3, 0.6 and 0.9, which are thirds 0, 0, 1 and 2, so the tube type
        // changes between blocks and all three types run.
        model->setParameter(Peavey5150::pentodesType, 0.3f * static_cast<float>(block % 4));
        model->process(x.data(), x.data(), 512);
    }
    model->prepare(88200.0f);
    model->reset();
    model->process(x.data(), x.data(), 512);
    EXPECT_EQ(counter.count(), 0);
}

} // namespace
