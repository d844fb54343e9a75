/*
 * Runs whole VoxAC30 models and checks their defaults, circuit modes, tremolo, gain glide, bias,
 * bypass, reset and rate changes, and how hard the triode solvers work. Most checks are
 * comparisons: a second model, often new or with one knob different, plays the same signal and the
 * outputs must match exactly or within a stated margin. Knob values are set first and some are
 * only taken over while processing, so those tests run audio before reading the parts back. Tests
 * of stored state use circuit mode 0, the full chain, so that the preamp and the power amp both
 * take part.
 */
#include "models/VoxAC30.h"
#include "tests/models/ModelSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

namespace
{

using namespace ModelSignals;

using PyraneLib::VoxAC30;
constexpr double pi = 3.14159265358979323846;

std::unique_ptr<VoxAC30> makeModel(float rate = 96000.0f, float circuitMode = 0.5f)
{
    auto model = std::make_unique<VoxAC30>(rate);
    model->setParameter(VoxAC30::circuitModeParameter, circuitMode);
    return model;
}

TEST(VoxAC30, NewModelHasItsRecordsAndRunsThePreamp)
{
    const VoxAC30 model(96000.0f);
    const char* names[] = {"Status",        "Mode",         "Gain",         "Bass",      "Treble",
                           "Volume",        "Tone Cut",     "Bias Main",    "Bias Push", "Bias Pull",
                           "Pentodes Type", "Tremolo Rate", "Tremolo Depth"};
    ASSERT_EQ(model.parameterCount, 14);
    for (int i = 0; i < 13; ++i)
    {
        EXPECT_EQ(model.parameters[static_cast<size_t>(i)].index, i);
        EXPECT_STREQ(model.parameters[static_cast<size_t>(i)].name, names[i]);
        // Status and Mode start at 1, Tremolo Depth at 0 and the others at half travel.
        const float expected = i <= 1 ? 1.0f : i == 12 ? 0.0f : 0.5f;
        EXPECT_EQ(model.parameters[static_cast<size_t>(i)].defaultValue, expected) << i;
    }
    // The count is 14 but only 13 records are filled in. The last keeps index -1 and a null name,
    // so code that walks parameterCount must allow for a null name.
    EXPECT_EQ(model.parameters[13].index, -1);
    EXPECT_EQ(model.parameters[13].name, nullptr);
    EXPECT_EQ(model.parameters[13].defaultValue, 0.5f);
    EXPECT_EQ(model.getCircuitMode(), 1);
    // The gains of all three modes are negative, so the scaling inverts the signal.
    EXPECT_DOUBLE_EQ(model.getModeGain(), -0.0315);
    EXPECT_DOUBLE_EQ(model.fullChainGain, -0.002);
    EXPECT_DOUBLE_EQ(model.powerAmpGain, -0.0125);
    EXPECT_TRUE(model.isActive());
    EXPECT_GE(model.getInputFilter().getParameter(0), 0.5f) << "high input";
    EXPECT_EQ(model.getPowerStage().getPentodeType(), VoxAC30::pentodeType);
    EXPECT_DOUBLE_EQ(model.getPowerStage().getBiasMain(), -45.0);
    // The input offset is the main bias with its sign turned.
    EXPECT_DOUBLE_EQ(model.getPowerStage().getInputOffset(), 45.0);
    // The gain pot sees the first plate's 220 k || 62.5 k, the tone stack the cathode follower's
    // 56 k || (100 k + 62.5 k) / (mu + 1).
    EXPECT_NEAR(model.getInterstage().Rsrc, 48672.566, 1e-3);
    EXPECT_NEAR(model.getToneStack().Rsrc, 1738.783, 1e-3);
    EXPECT_EQ(model.getPowerFilter().Rx, 0.0);
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_EQ(model.getToneStack().getParameter(k), 0.5f) << k;
        EXPECT_EQ(model.getPowerFilter().getParameter(k), 0.5f) << k;
    }
    EXPECT_EQ(model.getInterstage().getParameter(0), 0.5f);
    // The rate knob spans 1 to 10 Hz, so half travel gives 1 + 9 x 0.5 = 5.5.
    EXPECT_DOUBLE_EQ(model.getTremolo().lfo.getFrequency(), 5.5);
    EXPECT_EQ(model.getTremolo().depth.load(), 0.0);
}

// Runs the full chain on zeros from the first sample. A stage that started away from its operating
// point would drift towards it and put a thump in the output.
TEST(VoxAC30, SilenceStaysSilentAtTheOperatingPoints)
{
    auto model = makeModel(96000.0f, 0.0f);
    for (const double v : run(*model, std::vector<double>(2000, 0.0)))
        ASSERT_NEAR(v, 0.0, 1e-9);
}

// Plays the signal once through process and once by calling the mode's circuit directly, which
// leaves out the mode gain. The two outputs must then differ by exactly that factor.
TEST(VoxAC30, EachModeScalesItsOwnCircuitByItsGain)
{
    const std::vector<double> x = chord(3000, 96000.0, 0.5);
    struct Case
    {
        float value;
        int mode;
        double gain;
        void (VoxAC30::*circuit)(const double*, double*, int);
    };
    const Case cases[] = {{0.0f, 0, -0.002, &VoxAC30::processFullChain},
                          {0.3333f, 0, -0.002, &VoxAC30::processFullChain},
                          {0.5f, 1, -0.0315, &VoxAC30::processPreamp},
                          {1.0f, 2, -0.0125, &VoxAC30::processPowerAmp}};
    for (const Case& c : cases)
    {
        auto viaMode = makeModel(96000.0f, c.value);
        // This model stays in mode 1 whatever the case, because the circuit function is called
        // through the member pointer and not chosen by mode.
        auto direct = makeModel();
        EXPECT_EQ(viaMode->getCircuitMode(), c.mode) << c.value;
        const std::vector<double> y = run(*viaMode, x);
        std::vector<double> unscaled(x.size());
        ((*direct).*c.circuit)(x.data(), unscaled.data(), static_cast<int>(x.size()));
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_DOUBLE_EQ(y[i], c.gain * unscaled[i]) << c.value << " at " << i;
        // Without this, two silent outputs would also satisfy the comparison above.
        EXPECT_GT(rms(y, 0), 0.0) << c.value;
    }
}

// The tremolo's gain is 1 - depth (0.5 sin(2 pi (0.75 + n f / fs)) + 0.5), written out here.
TEST(VoxAC30, TremoloFollowsItsRateAndDepth)
{
    const float rate = 48000.0f;
    // 25000 samples are just enough: at 1 Hz the gain is lowest half a period in, at sample 24000.
    const std::vector<double> x = chord(25000, rate, 0.3);
    auto dry = makeModel(rate);
    // The dry run can serve as reference because in preamp mode the output is this signal times
    // the tremolo gain, with nothing nonlinear after it.
    const std::vector<double> reference = run(*dry, x);
    struct Case
    {
        float rateKnob, depth;
        double hz;
    };
    for (const Case c : {Case{0.0f, 1.0f, 1.0}, Case{0.5f, 0.5f, 5.5}, Case{1.0f, 1.0f, 10.0}})
    {
        auto model = makeModel(rate);
        model->setParameter(VoxAC30::tremoloRate, c.rateKnob);
        model->setParameter(VoxAC30::tremoloDepth, c.depth);
        EXPECT_DOUBLE_EQ(model->getTremolo().lfo.getFrequency(), c.hz);
        EXPECT_NEAR(model->getTremolo().lfo.getIncrement(), c.hz / rate, 1e-15);
        // Puts the oscillator at phase 0.75, where the formula below starts.
        model->reset();
        const std::vector<double> y = run(*model, x);
        EXPECT_EQ(y[0], reference[0]) << "the first sample after a reset passes with gain 1";
        for (size_t i = 0; i < x.size(); ++i)
        {
            // At i = 0 the sine is -1, so l = 0 and the gain is 1. Half a period later the phase
            // is 1.25, the sine is 1, l = 1 and the gain falls to 1 - depth.
            const double l = 0.5 * std::sin(2.0 * pi * (0.75 + static_cast<double>(i) * c.hz / rate)) + 0.5;
            ASSERT_NEAR(y[i], (1.0 - c.depth * l) * reference[i], 1e-9 * (1.0 + std::abs(reference[i])))
                << c.hz << " Hz at " << i;
        }
        // Only full depth closes the gain completely; the depth 0.5 case goes no lower than half.
        if (c.depth == 1.0f)
        {
            // The gain reaches 0 half a period in.
            const size_t trough = static_cast<size_t>(std::lround(0.5 * rate / c.hz));
            ASSERT_LT(trough, y.size());
            EXPECT_NEAR(y[trough], 0.0, 1e-3 * std::abs(reference[trough]) + 1e-12);
        }
    }
}

TEST(VoxAC30, TremoloRateChangeKeepsThePhaseAndDepthZeroIsExact)
{
    auto model = makeModel(48000.0f);
    const std::vector<double> x = chord(1000, 48000.0, 0.3);
    auto dry = makeModel(48000.0f);
    EXPECT_EQ(run(*model, x), run(*dry, x)) << "depth 0 leaves the tone stack's output untouched";
    // After 1000 samples the oscillator has left its starting phase, so a rate change that
    // restarted it would be noticed. A jump in phase would be a jump in gain.
    const double phase = model->getTremolo().lfo.getPhase();
    model->setParameter(VoxAC30::tremoloRate, 1.0f);
    EXPECT_EQ(model->getTremolo().lfo.getPhase(), phase);
    EXPECT_NEAR(model->getTremolo().lfo.getIncrement(), 10.0 / 48000.0, 1e-15);
}

// Depth 0 skips the sine but not the oscillator: the phase moves as if every value had been taken.
TEST(VoxAC30, TremoloAtDepthZeroKeepsItsPhaseMoving)
{
    auto model = makeModel(48000.0f);
    const std::vector<double> x = chord(1000, 48000.0, 0.3);
    run(*model, x);
    // A separate oscillator at the same rate and frequency takes one step per audio sample. The
    // phases are compared exactly, so the model has to advance in the same single steps. The phase
    // ends near 0.75 + 1000 x 5.5 / 48000 = 0.8646.
    PyraneLib::LFO<double> reference(48000.0f);
    reference.setFrequency(model->getTremolo().lfo.getFrequency());
    for (std::size_t n = 0; n < x.size(); ++n)
        reference.nextSample();
    EXPECT_EQ(model->getTremolo().lfo.getPhase(), reference.getPhase());
    // Guards against both oscillators standing still, which would make the check above pass for
    // nothing.
    EXPECT_NE(reference.getPhase(), 0.75);
}

// The tremolo works on the tone stack's output, which the power amp mode does not use, so full
// depth and rate must leave the samples identical.
TEST(VoxAC30, PowerAmpModeHasNoTremolo)
{
    const std::vector<double> x = sine(4000, 220.0, 96000.0, 0.5);
    auto plain = makeModel(96000.0f, 1.0f);
    auto shaking = makeModel(96000.0f, 1.0f);
    shaking->setParameter(VoxAC30::tremoloDepth, 1.0f);
    shaking->setParameter(VoxAC30::tremoloRate, 1.0f);
    EXPECT_EQ(run(*plain, x), run(*shaking, x));
}

// Small signals keep the triodes linear, so the two inputs differ by the input networks' ratio:
// the low input is 6.333 - 0.331 dB down at 100 Hz.
TEST(VoxAC30, LowInputIsSixDecibelsDownOnTheHighOne)
{
    const float rate = 96000.0f;
    const std::vector<double> x = sine(48000, 100.0, rate, 1e-3);
    const auto level = [&](float choice)
    {
        auto model = makeModel(rate);
        model->setParameter(VoxAC30::mode, choice);
        // Measures from sample 24000, after the start has died away. The remaining 0.25 s holds 25
        // whole periods of 100 Hz, so the level does not depend on where the window cuts the wave.
        const double y = rms(run(*model, x), 24000);
        // Read after the run, because the audio thread moves the choice into the filter while
        // processing.
        EXPECT_EQ(model->getInputFilter().getParameter(0), choice) << "taken by the audio thread";
        return y;
    };
    const double high = level(0.5f);
    // Both values lie on the high side of the 0.5 threshold, so the levels must be identical and
    // not just close.
    EXPECT_EQ(level(1.0f), high);
    EXPECT_NEAR(20.0 * std::log10(level(0.4999f) / high), -6.333 + 0.331, 0.05);
}

TEST(VoxAC30, GainGlidesOnePercentPerStepUntilItArrives)
{
    for (const float rate : {44100.0f, 96000.0f})
    {
        auto model = makeModel(rate);
        const double zero = 0.0;
        double out = 0.0;
        // One sample with the knob at rest, to show that a new model is not gliding before the
        // knob moves.
        model->process(&zero, &out, 1);
        EXPECT_FALSE(model->isGainSmoothing());
        model->setParameter(VoxAC30::gain, 1.0f);
        // Above 88 kHz the glide takes a step on every second sample, at lower rates on every one,
        // so its speed in seconds stays similar.
        const int interval = rate > 88000.0f ? 2 : 1;
        const int steps = 50;
        for (int i = 0; i < steps * interval; ++i)
            model->process(&zero, &out, 1);
        // Each step removes 1% of the remaining distance. From 0.5 towards 1.0, 50 steps leave 0.5
        // x 0.99^50 = 0.3025, so the knob stands at about 0.6975.
        const double expected = 1.0 - 0.5 * std::pow(0.99, steps);
        EXPECT_NEAR(model->getInterstage().getParameter(0), expected, 1e-4) << rate;
        EXPECT_TRUE(model->isGainSmoothing());
        // About 620 steps bring the distance from 0.5 to under 0.001, so 2000 more leave ample
        // room for the glide to end.
        for (int i = 0; i < 2000 * interval; ++i)
            model->process(&zero, &out, 1);
        EXPECT_FALSE(model->isGainSmoothing());
        EXPECT_NEAR(model->getInterstage().getParameter(0), 1.0f, 0.001f);
    }
}

TEST(VoxAC30, BiasReachesThePowerStageAndPentodesTypeDoesNothing)
{
    const std::vector<double> x = sine(3000, 220.0, 96000.0, 0.5);
    auto reference = makeModel(96000.0f, 1.0f);
    auto model = makeModel(96000.0f, 1.0f);
    // The model must ignore this knob: both the reported tube type and the output stay those of a
    // model that was not touched.
    for (const float v : {0.0f, 1.0f, 0.3f})
        model->setParameter(VoxAC30::pentodesType, v);
    EXPECT_EQ(model->getPowerStage().getPentodeType(), VoxAC30::pentodeType);
    EXPECT_EQ(run(*model, x), run(*reference, x));

    model->setParameter(VoxAC30::biasMain, 1.0f);
    model->setParameter(VoxAC30::biasPush, 0.0f);
    model->setParameter(VoxAC30::biasPull, 1.0f);
    // Read with no processing in between, so the bias has to reach the power stage within
    // setParameter. Main bias rises from -45 at half travel to -30 at full; push and pull move by
    // 10 in opposite directions here.
    EXPECT_DOUBLE_EQ(model->getPowerStage().getBiasMain(), -30.0);
    EXPECT_DOUBLE_EQ(model->getPowerStage().getBiasPush(), -10.0);
    EXPECT_DOUBLE_EQ(model->getPowerStage().getBiasPull(), 10.0);
}

TEST(VoxAC30, StatusBypassesAndUnknownIndicesChangeNothing)
{
    auto model = makeModel();
    const std::vector<double> x = chord(512, 96000.0, 1.0);
    model->setParameter(VoxAC30::status, 0.5f);
    EXPECT_NE(run(*model, x), x);
    model->setParameter(VoxAC30::status, 0.4999f);
    EXPECT_EQ(run(*model, x), x);
    model->setParameter(VoxAC30::status, 0.2f);
    EXPECT_FALSE(model->isActive());
    // Turns the model on again, so the exact copy that follows is due to setState(11) alone.
    model->setParameter(VoxAC30::status, 1.0f);
    model->setState(11);
    EXPECT_EQ(run(*model, x), x);

    auto a = makeModel();
    auto b = makeModel();
    // 14 is one past the last record, and -1 is the index stored in the unfilled record; neither
    // may change a knob.
    b->setParameter(14, 0.0f);
    b->setParameter(-1, 0.0f);
    EXPECT_EQ(b->getCircuitMode(), 1);
    EXPECT_EQ(run(*a, x), run(*b, x));
}

TEST(VoxAC30, ResetReturnsToTheNewModelsOutput)
{
    const std::vector<double> x = chord(2000, 96000.0, 1.0);
    auto fresh = makeModel(96000.0f, 0.0f);
    const std::vector<double> expected = run(*fresh, x);
    auto used = makeModel(96000.0f, 0.0f);
    // The output is dropped. This run only fills the filters and the triode stages with state that
    // reset must clear.
    run(*used, chord(5000, 96000.0, 1.0));
    used->reset();
    const std::vector<double> again = run(*used, x);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(again[i], expected[i], 1e-9) << i;
}

// prepare passes the rate to every part without resetting: a model moved to a new rate before it
// ran plays as one built at that rate.
TEST(VoxAC30, PrepareMovesEveryPartToTheNewRate)
{
    // One rate lies below the starting 96 kHz and one above. Going to 44.1 kHz also crosses the
    // limit at which the gain glide changes its step interval.
    for (const float rate : {44100.0f, 192000.0f})
    {
        auto moved = makeModel(96000.0f, 0.0f);
        moved->setParameter(VoxAC30::tremoloDepth, 0.7f);
        moved->prepare(rate);
        EXPECT_EQ(moved->sampleRate, rate);
        EXPECT_NEAR(moved->getTremolo().lfo.getIncrement(), 5.5 / rate, 1e-15);
        auto built = makeModel(rate, 0.0f);
        built->setParameter(VoxAC30::tremoloDepth, 0.7f);
        // The gain is turned after the move, on both models, so they take the new value at the
        // same rate.
        moved->setParameter(VoxAC30::gain, 0.8f);
        built->setParameter(VoxAC30::gain, 0.8f);
        // A quarter of a second at either rate: 11025 or 48000 samples.
        const std::vector<double> x = chord(static_cast<int>(rate / 4), rate, 0.8);
        const std::vector<double> expected = run(*built, x);
        const std::vector<double> y = run(*moved, x);
        double peak = 0.0;
        for (const double v : expected)
            peak = std::max(peak, std::abs(v));
        // The margin follows the peak of the whole output, so samples near a zero crossing are not
        // held to an impossibly small error.
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(y[i], expected[i], 1e-9 * peak) << rate << " at " << i;
    }
}

// A non-finite block poisons the filters' state; the owner's reset after it must clear all of it.
TEST(VoxAC30, ResetAfterANonFiniteBlockPlaysAsNew)
{
    const std::vector<double> x = chord(2000, 96000.0, 1.0);
    // NaN and infinity are tried separately, on new models.
    for (const double bad : {std::nan(""), HUGE_VAL})
    {
        auto fresh = makeModel(96000.0f, 0.0f);
        const std::vector<double> expected = run(*fresh, x);
        auto used = makeModel(96000.0f, 0.0f);
        std::vector<double> poison = chord(64, 96000.0, 1.0);
        poison[10] = bad;
        run(*used, poison);
        const std::vector<double> broken = run(*used, x);
        size_t off = 0;
        // Written as a negated <= because comparisons with NaN are false: a NaN sample counts as
        // off here, while a plain > would miss it.
        for (size_t i = 0; i < x.size(); ++i)
            off += !(std::abs(broken[i] - expected[i]) <= 1e-6);
        // Proves that the poison outlasts its block. If the model recovered by itself, the check
        // after reset would show nothing.
        EXPECT_GT(off, x.size() / 2) << bad << ": the poison holds until reset";
        used->reset();
        const std::vector<double> again = run(*used, x);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(again[i], expected[i], 1e-9) << bad << " at " << i;
    }
}

// One demanding input: rate is the model's sample rate, gain the Gain knob, and square replaces
// the chord with a square wave.
struct HardSignal
{
    const char* what;
    float rate;
    float gain;
    bool square;
};

class VoxAC30DrivenHard : public testing::TestWithParam<HardSignal>
{
};

// An attempt that runs past its budget restarts with twice the budget, until the give-up budget:
// the first stage gives up after 6 + 11 + 21 + 41 + 81 + 1 iterations, the second after
// 8 + 15 + ... + 897 + 1. A full-scale signal must never get there, and all but a few edges of a
// square wave must converge in the first attempt.
TEST_P(VoxAC30DrivenHard, StaysFiniteAndNeverReachesTheIterationCap)
{
    const HardSignal s = GetParam();
    auto model = makeModel(s.rate, 0.0f);
    model->setParameter(VoxAC30::gain, s.gain);
    model->setParameter(VoxAC30::volume, 1.0f);
    const int n = static_cast<int>(s.rate / 2);
    std::vector<double> x = chord(n, s.rate, 1.0);
    // A 110 Hz square wave between 1 and -1. The fmod gives the position within the period, and
    // the first half of it is high.
    if (s.square)
        for (int i = 0; i < n; ++i)
            x[static_cast<size_t>(i)] = std::fmod(i * 110.0 / s.rate, 1.0) < 0.5 ? 1.0 : -1.0;
    // Cleared just before the run, so the histogram total can be compared with the number of
    // samples.
    model->clearIterationStatistics();
    for (const double v : run(*model, x))
        ASSERT_TRUE(std::isfinite(v));
    struct Stage
    {
        const VoxAC30::IterationStatistics& stats;
        int firstBudget, cap;
    };
    // Each term is twice the one before less 1, and the final 1 is added once. The caps come to
    // 161 and 1794. They repeat the solvers' own budgets, so a change there has to be made here
    // too.
    const Stage stages[] = {{model->getFirstStageIterations(), 6, 6 + 11 + 21 + 41 + 81 + 1},
                            {model->getSecondStageIterations(), 8, 8 + 15 + 29 + 57 + 113 + 225 + 449 + 897 + 1}};
    for (const Stage& stage : stages)
    {
        const auto& h = stage.stats.histogram;
        // Bin i counts the samples that took i iterations, so the bins together must account for
        // every sample once.
        EXPECT_EQ(std::accumulate(h.begin(), h.end(), std::uint64_t{0}), static_cast<std::uint64_t>(n));
        // The + 1 makes the sum include the bin of the first budget itself, bins 0 to 6 for the
        // first stage. The typed zero makes accumulate add in 64 bits.
        const std::uint64_t firstAttempt =
            std::accumulate(h.begin(), h.begin() + stage.firstBudget + 1, std::uint64_t{0});
        EXPECT_GE(static_cast<double>(firstAttempt), 0.95 * n) << s.what;
        // Strictly below the cap, since a sample that reaches it has given up without converging.
        EXPECT_LT(stage.stats.maximum, stage.cap) << s.what;
    }
}

// Covers a low and a high rate, where an edge of the square wave falls between samples of very
// different length, and one square wave with the gain knob at 0.
INSTANTIATE_TEST_SUITE_P(Signals, VoxAC30DrivenHard,
                         testing::Values(HardSignal{"chord 44.1k", 44100.0f, 1.0f, false},
                                         HardSignal{"chord 192k", 192000.0f, 1.0f, false},
                                         HardSignal{"square 44.1k", 44100.0f, 1.0f, true},
                                         HardSignal{"square 192k clean", 192000.0f, 0.0f, true},
                                         HardSignal{"square 192k", 192000.0f, 1.0f, true}));

} // namespace
