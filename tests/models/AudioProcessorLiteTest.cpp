/*
 * Checks the state, bypass and circuit mode logic that amplifier models inherit, using a fake
 * amplifier with arithmetic simple enough to follow by hand. process either copies the input or
 * runs the stages chosen by the circuit mode and scales the result by that mode's gain. Distinct
 * gains and operations give each mode its own output: an input of 1 yields 28 for the full chain,
 * 6 for the preamp alone and 10 for the power amp alone, while bypass returns 1.
 */
#include "models/AmpSimulatorProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <type_traits>
#include <vector>

namespace
{

using PyraneLib::AmpSimulatorProcessor;

// Preamp adds 1, power amp doubles: every mode leaves its own fingerprint on a sample.
class FakeAmplifier : public AmpSimulatorProcessor<double>
{
public:
    FakeAmplifier() : AmpSimulatorProcessor<double>(48000.0f, 2)
    {
        preampGain = 3.0;
        powerAmpGain = 5.0;
        fullChainGain = 7.0;
        setRecord(0, "Status", 1.0f);
        setRecord(1, "Circuit Mode", 0.0f);
        // Runs after the gains and records are filled in. In this constructor's body virtual calls
        // already reach the setParameter below, which they would not do from the base constructor.
        applyAllParameters();
    }

    void setParameter(int index, float value) override
    {
        if (index == 0)
            applyStatus(value);
        else if (index == 1)
            setCircuitMode(circuitModeOf(value));
        // Stores the value as given, without clamping, and only inside the record range. An index
        // outside it matches neither branch above, so it has no effect at all.
        if (index >= 0 && index < parameterCount)
            parameters[static_cast<size_t>(index)].value = value;
    }

    void processPreamp(const double* in, double* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = in[i] + 1.0;
    }
    void processPowerAmp(const double* in, double* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = 2.0 * in[i];
    }
};

double runOne(FakeAmplifier& amp, double x)
{
    // A start value that no path produces, so a call that writes nothing is noticed.
    double y = -100.0;
    amp.process(&x, &y, 1);
    return y;
}

// Two templates share this name, one global and one in PyraneLib; the leading colons pick the
// global one.
static_assert(!std::is_base_of_v<::AudioProcessorLite<double>, PyraneLib::AudioProcessorLite<double>> &&
                  !std::is_base_of_v<PyraneLib::AudioProcessorLite<double>, ::AudioProcessorLite<double>> &&
                  !std::is_same_v<::AudioProcessorLite<double>, PyraneLib::AudioProcessorLite<double>>,
              "the adapters' and the models' bases are unrelated types");

TEST(AudioProcessorLite, ConstructionAppliesDefaultsAndStartsActive)
{
    FakeAmplifier amp;
    EXPECT_EQ(amp.getRequestedState(), 10);
    EXPECT_EQ(amp.getStatusState(), 10);
    EXPECT_EQ(amp.maximumBlockSize, 0);
    EXPECT_FLOAT_EQ(amp.sampleRate, 48000.0f);
    ASSERT_EQ(amp.parameterCount, 2);
    EXPECT_EQ(amp.parameters[0].index, 0);
    EXPECT_STREQ(amp.parameters[0].name, "Status");
    EXPECT_FLOAT_EQ(amp.parameters[0].defaultValue, 1.0f);
    EXPECT_TRUE(amp.isActive());
    // The preamp makes 2 of the input 1, the power amp makes 4, and the full chain gain of 7 gives
    // 28.
    EXPECT_DOUBLE_EQ(runOne(amp, 1.0), 7.0 * 4.0);
}

// Two switches decide activity: the requested state, 10 for processing and 11 for bypass, and the
// status, which counts as on from 0.5. Processing needs both. The steps share one amplifier and
// build on each other, so their order matters.
TEST(AudioProcessorLite, StatusThresholdAndRequestedState)
{
    struct Step
    {
        const char* what;
        int status; // -1: leave
        float statusValue;
        int requested; // -1: leave
        bool active;
    };
    const Step steps[] = {
        {"status exactly 0.5 stays active", 0, 0.5f, -1, true},
        {"status just under 0.5 bypasses", 0, 0.4999f, -1, false},
        {"same status twice", 0, 0.4999f, -1, false},
        {"status back up", 0, 0.5f, -1, true},
        {"requested 11 bypasses an active object", -1, 0.0f, 11, false},
        {"status cannot override a requested bypass", 0, 1.0f, -1, false},
        {"requested 10 returns to what status says", -1, 0.0f, 10, true},
        {"bypassed by status", 0, 0.0f, -1, false},
        {"requested 10 while status bypasses", -1, 0.0f, 10, false},
        {"an unknown state re-points nothing", 0, 1.0f, 12, true},
        {"while an unknown state is requested, status moves nothing", 0, 0.0f, -1, true},
    };
    FakeAmplifier amp;
    for (const auto& s : steps)
    {
        // The status is applied before the requested state. In the step that asks for state 12,
        // the status therefore first makes the object active, and the unknown state then leaves it
        // that way.
        if (s.status == 0)
            amp.setParameter(0, s.statusValue);
        if (s.requested >= 0)
            amp.setState(s.requested);
        EXPECT_EQ(amp.isActive(), s.active) << s.what;
        const double y = runOne(amp, 1.0);
        EXPECT_DOUBLE_EQ(y, s.active ? 28.0 : 1.0) << s.what;
    }
}

TEST(AudioProcessorLite, BypassCopiesExactlyAlsoInPlace)
{
    FakeAmplifier amp;
    amp.setState(11);
    std::vector<double> in(37);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.1 * static_cast<double>(i) - 1.7;
    const int n = static_cast<int>(in.size());

    std::vector<double> out(in.size(), 9.0);
    amp.process(in.data(), out.data(), n);
    EXPECT_EQ(out, in);

    // Input and output are the same buffer here, so the copy must leave it unchanged.
    std::vector<double> inPlace = in;
    amp.process(inPlace.data(), inPlace.data(), n);
    EXPECT_EQ(inPlace, in);

    std::vector<double> left(in.size(), 9.0), right(in.size(), 8.0);
    amp.processMonoToStereo(in.data(), left.data(), right.data(), n);
    EXPECT_EQ(left, in);
    EXPECT_EQ(right, in);

    // The second channel is the first one reversed, so swapped or duplicated channels cannot pass.
    std::vector<double> in2(in.rbegin(), in.rend());
    amp.processStereo(in.data(), in2.data(), left.data(), right.data(), n);
    EXPECT_EQ(left, in);
    EXPECT_EQ(right, in2);

    // In place on both channels.
    std::vector<double> l = in, r = in2;
    amp.processStereo(l.data(), r.data(), l.data(), r.data(), n);
    EXPECT_EQ(l, in);
    EXPECT_EQ(r, in2);
}

// The stereo entries write only in bypass, where they copy; while active they leave the caller's
// buffers as they were. A length of 0 must write nothing in either state, so it is tried in both.
TEST(AudioProcessorLite, ActiveStereoEntriesLeaveOutputsAndZeroLengthDoesNothing)
{
    FakeAmplifier amp;
    const std::array<double, 4> in{1.0, 2.0, 3.0, 4.0};
    std::array<double, 4> left{9.0, 9.0, 9.0, 9.0}, right = left;
    amp.processMonoToStereo(in.data(), left.data(), right.data(), 4);
    amp.processStereo(in.data(), in.data(), left.data(), right.data(), 4);
    EXPECT_EQ(left, (std::array<double, 4>{9.0, 9.0, 9.0, 9.0}));
    EXPECT_EQ(right, left);

    std::array<double, 1> out{-5.0};
    amp.process(in.data(), out.data(), 0);
    amp.setState(11);
    amp.process(in.data(), out.data(), 0);
    EXPECT_EQ(out[0], -5.0);
}

TEST(AmpSimulatorProcessor, CircuitModeParameterSelectsModeAndGain)
{
    struct Case
    {
        float value;
        int mode;
        double output; // for input 1
    };
    const Case cases[] = {
        {0.0f, 0, 7.0 * 4.0}, {0.3333f, 0, 7.0 * 4.0}, {0.3334f, 1, 3.0 * 2.0}, {0.6667f, 2, 5.0 * 2.0},
        {1.0f, 2, 5.0 * 2.0}, {-0.2f, 0, 7.0 * 4.0},   {1.7f, 2, 5.0 * 2.0},
    };
    for (const auto& c : cases)
    {
        FakeAmplifier amp;
        amp.setParameter(1, c.value);
        EXPECT_EQ(amp.getCircuitMode(), c.mode) << c.value;
        EXPECT_DOUBLE_EQ(runOne(amp, 1.0), c.output) << c.value;
    }
}

TEST(AmpSimulatorProcessor, SetCircuitModeReturnsTheModeGainAndFallsBackToFullChain)
{
    FakeAmplifier amp;
    // Modes 3 and -1 do not exist. They must give the full chain gain of 7, and the mode read back
    // must be 0, not the rejected number.
    const std::array<std::pair<int, double>, 5> cases{{{0, 7.0}, {1, 3.0}, {2, 5.0}, {3, 7.0}, {-1, 7.0}}};
    for (const auto& [mode, gain] : cases)
    {
        EXPECT_DOUBLE_EQ(amp.setCircuitMode(mode), gain) << mode;
        EXPECT_DOUBLE_EQ(amp.getModeGain(), gain) << mode;
        EXPECT_EQ(amp.getCircuitMode(), mode >= 0 && mode <= 2 ? mode : 0);
    }
}

} // namespace
