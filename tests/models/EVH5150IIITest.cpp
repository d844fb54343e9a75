/*
 * Exercises the whole amplifier model through its public calls: parameters go in, a block is
 * processed, and the output or a getter is checked. The circuit mode selects full chain, preamp or
 * power amp, and exact comparisons tie the three to one another. A model carries state from block
 * to block, so runs that are to be compared start from separate new models. The soft clipper is
 * also tested alone, for its curve and for agreement between its block and single-sample forms.
 */
#include "models/EVH5150III.h"
#include "tests/models/ModelSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace
{

using namespace ModelSignals;

using PyraneLib::EVH5150III;
constexpr double pi = 3.14159265358979323846;

std::unique_ptr<EVH5150III> makeModel(float rate = 96000.0f)
{
    return std::make_unique<EVH5150III>(rate);
}

TEST(EVH5150III, NewModelHasItsRecordsAndRunsThePreampAtUnityGain)
{
    const auto model = makeModel();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(model.get()) % 16, 0u) << "vector state needs 16-byte alignment";
    const char* names[] = {"Status",      "Lead Gain",     "Lead Bass",      "Lead Mids", "Lead Treble",
                           "Lead Volume", "Lead Presence", "Lead Resonance", "Bias Main", "Bias Push",
                           "Bias Pull",   "Pentodes Type", "Circuit Mode"};
    ASSERT_EQ(model->parameterCount, 13);
    for (int i = 0; i < 13; ++i)
    {
        EXPECT_EQ(model->parameters[static_cast<size_t>(i)].index, i);
        EXPECT_STREQ(model->parameters[static_cast<size_t>(i)].name, names[i]);
        // Status starts at 1, so the model is on; 0.5 for the circuit mode selects mode 1, the
        // preamp.
        EXPECT_FLOAT_EQ(model->parameters[static_cast<size_t>(i)].defaultValue, i == 0 ? 1.0f : 0.5f);
    }
    EXPECT_EQ(model->getCircuitMode(), 1);
    EXPECT_DOUBLE_EQ(model->getModeGain(), 1.0);
    EXPECT_TRUE(model->isActive());
    EXPECT_DOUBLE_EQ(model->fullChainGain, -0.0025);
    EXPECT_DOUBLE_EQ(model->powerAmpGain, -0.0025);
}

TEST(EVH5150III, CircuitModeSelectsTheChainAndItsGain)
{
    const std::vector<double> x = chord(4000, 96000.0, 0.5);
    auto preamp = makeModel();
    const std::vector<double> p = run(*preamp, x);

    auto power = makeModel();
    power->setParameter(EVH5150III::circuitModeParameter, 1.0f); // mode 2, not 3
    EXPECT_EQ(power->getCircuitMode(), 2);
    // Chained and full runs can be compared exactly because the preamp's gain is 1, so p reaches
    // the power amp unscaled, and both end with the same factor of -0.0025.
    const std::vector<double> chained = run(*power, p);

    auto full = makeModel();
    full->setParameter(EVH5150III::circuitModeParameter, 0.3333f);
    EXPECT_EQ(full->getCircuitMode(), 0);
    EXPECT_EQ(run(*full, x), chained);

    // Thirds of the range map to the modes: 0.3333 * 3 = 0.9999 stays in mode 0 and 0.3334 * 3 =
    // 1.0002 reaches mode 1. At 1.0 the product is 3, which has to be held to 2.
    for (const auto& [value, mode] : std::vector<std::pair<float, int>>{{0.0f, 0}, {0.3334f, 1}, {0.6667f, 2}})
    {
        full->setParameter(EVH5150III::circuitModeParameter, value);
        EXPECT_EQ(full->getCircuitMode(), mode) << value;
    }
}

TEST(EVH5150III, EachModeScalesItsOwnCircuitByItsGain)
{
    const std::vector<double> x = chord(3000, 96000.0, 0.7);
    struct Case
    {
        float value;
        double gain;
        void (EVH5150III::*circuit)(const double*, double*, int);
    };
    const Case cases[] = {{0.0f, -0.0025, &EVH5150III::processFullChain},
                          {0.5f, 1.0, &EVH5150III::processPreamp},
                          {1.0f, -0.0025, &EVH5150III::processPowerAmp}};
    for (const auto& c : cases)
    {
        auto viaMode = makeModel();
        auto direct = makeModel();
        viaMode->setParameter(EVH5150III::circuitModeParameter, c.value);
        const std::vector<double> y = run(*viaMode, x);
        // The direct call skips the mode gain, so two models with the same input and the same
        // initial state differ by that factor alone.
        std::vector<double> unscaled(x.size());
        ((*direct).*c.circuit)(x.data(), unscaled.data(), static_cast<int>(x.size()));
        double energy = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            ASSERT_DOUBLE_EQ(y[i], c.gain * unscaled[i]) << c.value << " at " << i;
            energy += y[i] * y[i];
        }
        // Without this, two silent outputs would pass as equal.
        EXPECT_GT(energy, 0.0) << c.value;
    }
}

TEST(EVH5150III, PentodeTypeAndBiasReachThePowerStage)
{
    auto model = makeModel();
    EXPECT_EQ(model->getPowerStage().getPentodeType(), 1);
    const std::pair<float, int> types[] = {{0.0f, 0}, {0.3334f, 1}, {0.6667f, 2}, {1.0f, 2}, {0.1f, 0}};
    for (const auto& [value, slot] : types)
    {
        model->setParameter(EVH5150III::pentodesType, value);
        EXPECT_EQ(model->getPowerStage().getPentodeType(), slot) << value;
    }

    // Mid travel is -45 and the top -30. Push and pull are sent to opposite ends, -10 and 10, so
    // that a mix-up of the two would show.
    EXPECT_DOUBLE_EQ(model->getPowerStage().getBiasMain(), -45.0);
    model->setParameter(EVH5150III::biasMain, 1.0f);
    model->setParameter(EVH5150III::biasPush, 0.0f);
    model->setParameter(EVH5150III::biasPull, 1.0f);
    EXPECT_DOUBLE_EQ(model->getPowerStage().getBiasMain(), -30.0);
    EXPECT_DOUBLE_EQ(model->getPowerStage().getBiasPush(), -10.0);
    EXPECT_DOUBLE_EQ(model->getPowerStage().getBiasPull(), 10.0);
}

TEST(EVH5150III, StatusBypassesWithExactCopies)
{
    auto model = makeModel();
    const std::vector<double> x = chord(512, 96000.0, 1.0);
    // The switch lies at 0.5, which still counts as on; just below it the input must come out
    // unchanged.
    model->setParameter(EVH5150III::status, 0.5f);
    EXPECT_NE(run(*model, x), x);
    model->setParameter(EVH5150III::status, 0.4999f);
    EXPECT_EQ(run(*model, x), x);
    std::vector<double> inPlace = x;
    model->process(inPlace.data(), inPlace.data(), static_cast<int>(inPlace.size()));
    EXPECT_EQ(inPlace, x);
    model->setParameter(EVH5150III::status, 1.0f);
    // State 11 bypasses too, even though status has just been set back to 1.
    model->setState(11);
    EXPECT_EQ(run(*model, x), x);
}

TEST(EVH5150III, PreampAndPowerAmpGiveTheSameResultInPlace)
{
    const std::vector<double> x = chord(3000, 96000.0, 0.8);
    for (const float mode : {0.5f, 1.0f, 0.0f})
    {
        auto a = makeModel();
        auto b = makeModel();
        a->setParameter(EVH5150III::circuitModeParameter, mode);
        b->setParameter(EVH5150III::circuitModeParameter, mode);
        const std::vector<double> outOfPlace = run(*a, x);
        std::vector<double> inPlace = x;
        // Input and output are the same buffer here, so a stage that overwrote a sample before it
        // was done reading it would give a different result.
        b->process(inPlace.data(), inPlace.data(), static_cast<int>(inPlace.size()));
        EXPECT_EQ(inPlace, outOfPlace) << mode;
    }
}

TEST(EVH5150III, AnUnchangedGainSchedulesNoRebuild)
{
    auto model = makeModel();
    const double x = 0.0;
    double y = 0.0;
    model->process(&x, &y, 1);
    // A new model already has 0.5, so this needs no rebuild. A real change is marked pending by
    // setParameter and taken up by the next process call, even one of a single sample.
    model->setParameter(EVH5150III::leadGain, 0.5f);
    EXPECT_FALSE(model->isGainRebuildPending());
    model->setParameter(EVH5150III::leadGain, 0.7f);
    EXPECT_TRUE(model->isGainRebuildPending());
    model->process(&x, &y, 1);
    EXPECT_FALSE(model->isGainRebuildPending());
}

TEST(EVH5150III, IgnoresUnknownIndicesAndOddValues)
{
    auto model = makeModel();
    model->setParameter(13, 0.0f);
    model->setParameter(-1, 0.0f);
    // NaN fails every ordered comparison, and converting it to int is undefined in C++, so it must
    // be settled before any cast; the result is mode 0.
    model->setParameter(EVH5150III::circuitModeParameter, std::nanf(""));
    EXPECT_EQ(model->getCircuitMode(), 0);
    model->setParameter(EVH5150III::leadGain, 7.0f);
    model->setParameter(EVH5150III::leadGain, -3.0f);
    for (const double v : run(*model, chord(1000, 96000.0, 1.0)))
        ASSERT_TRUE(std::isfinite(v));
}

TEST(EVH5150IIISoftClipper, MeetsTheLineSmoothlyAndStaysWithinItsLimits)
{
    const EVH5150III::SoftClipper c;
    // k is negative, about -66.2, so the curve inverts: the positive limit 0.36 yields the lowest
    // output, -23.82, and -0.59 the highest, 39.04.
    const double k = c.outputGain;
    struct Knee
    {
        double threshold;
    };
    for (const Knee knee : {Knee{0.95 * 0.36}, Knee{0.52 * -0.59}})
    {
        const double h = knee.threshold;
        EXPECT_DOUBLE_EQ(c.shape(h), k * h) << "the threshold itself is linear";
        const double d = 1e-7;
        EXPECT_NEAR(c.shape(h + d), k * (h + d), 1e-10);
        EXPECT_NEAR(c.shape(h - d), k * (h - d), 1e-10);
        // Slope just outside the knee equals the line's.
        const double outside = h > 0 ? h + 1e-6 : h - 1e-6;
        // Both points of the difference lie beyond the knee, 1e-6 away with a step of 1e-9, so
        // this measures the curved side only.
        const double slope = (c.shape(outside + 1e-9) - c.shape(outside - 1e-9)) / 2e-9;
        EXPECT_NEAR(slope, k, 1e-3 * std::abs(k));
    }
    double lowest = 0.0, highest = 0.0;
    // Walks from -1e6 to 1e6 in steps of one percent. Scaling alone would never cross zero, so
    // 1e-6 is added once h is closer to it than that.
    for (double h = -1e6; h <= 1e6;
         h = h < 0 ? h / 1.01 + (h > -1e-6 ? 1e-6 : 0.0) : h * 1.01 + (h < 1e-6 ? 1e-6 : 0.0))
    {
        const double y = c.shape(h);
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
    }
    EXPECT_GE(lowest, k * 0.36);
    EXPECT_LE(highest, k * -0.59);
    EXPECT_NEAR(c.shape(1e12), k * 0.36, 1e-6);
    EXPECT_NEAR(c.shape(-1e12), k * -0.59, 1e-6);
    EXPECT_NEAR(k * 0.36, -23.82, 0.005);
    EXPECT_NEAR(k * -0.59, 39.04, 0.005);
    EXPECT_NEAR(c.inputGain, std::pow(10.0, -2.395), 1e-15);
}

} // namespace

namespace
{

// The preamp's (or power amp's) answer to a very quiet sine at its own frequency, after it
// settles: the stages are then all but linear.
double sineLevel(EVH5150III& model, double hz, bool powerAmp)
{
    const double rate = 96000.0;
    // 0.2 s of signal, the first half left for settling. The second half, 0.1 s, holds whole
    // cycles of any multiple of 10 Hz, as all tested frequencies are, so a constant offset cancels
    // out.
    const int n = 19200;
    std::vector<double> x(static_cast<size_t>(n)), y(x.size());
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = 1e-7 * std::sin(2.0 * pi * hz * i / rate);
    if (powerAmp)
        model.processPowerAmp(x.data(), y.data(), n);
    else
        model.processPreamp(x.data(), y.data(), n);
    // Correlating with cosine and sine makes the result independent of the filters' phase shift.
    // An output amplitude A gives 4800 * A, which is enough for comparing levels.
    double re = 0.0, im = 0.0;
    for (int i = n / 2; i < n; ++i)
    {
        re += y[static_cast<size_t>(i)] * std::cos(2.0 * pi * hz * i / rate);
        im += y[static_cast<size_t>(i)] * std::sin(2.0 * pi * hz * i / rate);
    }
    return std::hypot(re, im);
}

// The tone, volume, presence and resonance knobs reach the running filters at any position, not
// only at their ends or mid travel.
TEST(EVH5150III, ToneAndPowerKnobsShapeTheOutputAcrossTheirTravel)
{
    struct Case
    {
        EVH5150III::Parameter knob;
        double hz;
        bool powerAmp;
    };
    const Case cases[] = {
        {EVH5150III::leadBass, 40.0, false},      {EVH5150III::leadMids, 1000.0, false},
        {EVH5150III::leadTreble, 8000.0, false},  {EVH5150III::leadVolume, 1000.0, false},
        {EVH5150III::leadPresence, 3000.0, true}, {EVH5150III::leadResonance, 60.0, true},
    };
    for (const auto& c : cases)
    {
        double previous = 0.0;
        for (const float value : {0.1f, 0.35f, 0.65f, 0.9f})
        {
            auto model = makeModel();
            model->setParameter(c.knob, value);
            const double level = sineLevel(*model, c.hz, c.powerAmp);
            EXPECT_TRUE(std::isfinite(level));
            // Each step must bring at least 0.1 percent more, so a knob that never reaches the
            // filter fails.
            EXPECT_GT(level, previous * 1.001) << c.knob << " at " << value;
            previous = level;
        }
    }
}

} // namespace

// Played and then left in silence, the amplifier falls silent too: its coupling capacitors are
// small, so every stage is back at rest within a second or two, and 140 dB below the played level
// nothing may keep sounding.
TEST(EVH5150III, FallsSilentAfterItIsPlayed)
{
    for (const float rate : {176400.0f, 192000.0f})
        for (const float gain : {0.2f, 0.65f, 1.0f})
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, gain " << gain);
            const auto model = makeModel(rate);
            model->setParameter(EVH5150III::leadGain, gain);
            std::vector<double> x = chord(static_cast<int>(0.5f * rate), rate, 0.5);
            x.resize(static_cast<std::size_t>(3.0f * rate), 0.0);
            const std::vector<double> y = run(*model, x);
            EXPECT_GT(rms(std::vector<double>(y.begin(), y.begin() + static_cast<long>(0.5f * rate)), 0), 1e-2);
            // Measured from 2.5 s on, two seconds after the last played sample. The check before
            // it makes sure that there was sound to die away.
            EXPECT_LT(rms(y, static_cast<std::size_t>(2.5f * rate)), 1e-7);
        }
}

// The block form of the clipper gives process's results bit for bit in every region, on its
// thresholds, for signed zeros, non-finite and extreme inputs, with a wet mix and an offset too, and
// for the odd sample at a block's end.
TEST(EVH5150IIISoftClipper, BlocksClipBitForBitAsSampleBySample)
{
    EVH5150III::SoftClipper plain;
    EVH5150III::SoftClipper mixed;
    mixed.wet = 0.3;
    mixed.offset = 0.05;
    for (const EVH5150III::SoftClipper* c : {&plain, &mixed})
    {
        // The curve's thresholds apply after the input gain, so dividing by it gives them in input
        // terms. With the default 0.342 and -0.3068 and a gain of about 0.00403 they lie near 84.9
        // and -76.2.
        const double lower = c->lowerKnee * c->lowerLimit / c->inputGain,
                     upper = c->upperKnee * c->upperLimit / c->inputGain;
        std::vector<double> x = {0.0,
                                 -0.0,
                                 lower,
                                 upper,
                                 std::nextafter(lower, -1e300),
                                 std::nextafter(upper, 1e300),
                                 0.5 * lower,
                                 0.5 * upper,
                                 10.0 * lower,
                                 10.0 * upper,
                                 1e300,
                                 -1e300,
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::denorm_min()};
        // The decaying sine starts far beyond both thresholds and ends within the linear part.
        // With the 16 values above it makes 417 samples, an odd number, so the last has no
        // partner.
        for (int i = 0; i < 401; ++i)
            x.push_back(std::sin(0.05 * i) * 400.0 * std::exp(-0.01 * i));
        std::vector<double> y = x;
        c->processBlock(y.data(), static_cast<int>(y.size()));
        // Compares bit patterns because == takes 0.0 and -0.0 as equal and a NaN as different from
        // itself.
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(y[i]), std::bit_cast<std::uint64_t>(c->process(x[i])))
                << "x = " << x[i];
    }
}
