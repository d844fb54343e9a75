/*
 * Tests a noise gate block and the gate core inside it. Normalised parameter values pass through
 * linear ranges to real values in dB and milliseconds, which set the core's threshold and its
 * attack and release detectors; the core then moves one gain towards 1 or 0 and multiplies the
 * signal by it. Expected gains come from the exponential step formula instead of from the block
 * itself. That gain persists between calls, so tests that run several buffers in a row depend on
 * their order, and reset takes it back to 0.
 */
#include "dsp/NoiseGate.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Pyrane::AudioProcessor;
using Pyrane::Gate;
using Pyrane::NoiseGate;
using Pyrane::ParameterRange;

namespace
{

// A gate as the processor sets it up: the declared ranges, the program applied.
struct AppliedGate
{
    // applyAll carries the parameter values into the core. Without it the core would still run at
    // its construction settings of 0 dB, 10 ms and 100 ms.
    explicit AppliedGate(float rate) : gate("Noise Gate", rate)
    {
        gate.setSampleRate(rate);
        gate.setBlockSize(256);
        gate.applyAll();
    }

    // Feeds n samples of one constant level through the gate in place. The gain carries over from
    // the previous run, so a test can open the gate with one call and close it with the next.
    std::vector<float> run(float level, int n)
    {
        std::vector<float> buffer(static_cast<std::size_t>(n), level);
        gate.processMono(buffer.data(), buffer.data(), n);
        return buffer;
    }

    NoiseGate gate;
};

// Converts a time constant to samples without rounding: 5.009 ms at 44100 Hz is about 220.9.
// Callers that need a sample count round it themselves.
double tauSamples(double ms, float rate)
{
    return ms * rate / 1000.0;
}

TEST(NoiseGate, DefaultsGiveTheDocumentedRealValues)
{
    AppliedGate g(44100.0f);
    // The normalised defaults map linearly: -90 + 0.4 * 90 = -54 dB, 0.01 + 0.1 * 49.99 = 5.009 ms
    // and 1 + 0.25 * 199 = 50.75 ms. The tolerances absorb the float arithmetic of the parameters.
    EXPECT_NEAR(g.gate.getGate().getThreshold(), -54.0, 1e-4);
    EXPECT_NEAR(g.gate.getGate().getAttackTime(), 5.009, 1e-4);
    EXPECT_NEAR(g.gate.getGate().getReleaseTime(), 50.75, 1e-4);
    EXPECT_EQ(g.gate.getProcessingState(), AudioProcessor::Process);
}

struct DeclaredParameter
{
    int index;
    const char* id;
    float minimum;
    float maximum;
    float normalisedDefault;
};

// The table the processor's binding relies on: ids, linear ranges and normalised defaults.
TEST(NoiseGate, DeclaresItsFourLocalParameters)
{
    NoiseGate gate("Noise Gate", 44100.0f);
    EXPECT_EQ(gate.getComponentName(), Pyrane::String("Noise Gate"));
    EXPECT_EQ(gate.getNumInputs(), 1);
    EXPECT_EQ(gate.getNumOutputs(), 1);
    ASSERT_EQ(gate.getNumParameters(), NoiseGate::NumParameters);
    for (const DeclaredParameter& p : {DeclaredParameter{NoiseGate::Status, "Status", 0.0f, 1.0f, 1.0f},
                                       DeclaredParameter{NoiseGate::Threshold, "Threshold", -90.0f, 0.0f, 0.4f},
                                       DeclaredParameter{NoiseGate::Attack, "Attack", 0.01f, 50.0f, 0.1f},
                                       DeclaredParameter{NoiseGate::Decay, "Decay", 1.0f, 200.0f, 0.25f}})
    {
        EXPECT_EQ(gate.getParameter(p.index).getId(), Pyrane::String(p.id)) << p.id;
        EXPECT_EQ(gate.getParameterRange(p.index), ParameterRange(p.minimum, p.maximum, 0)) << p.id;
        EXPECT_EQ(gate.getParameterDefault(p.index), p.normalisedDefault) << p.id;
        // A new block already reports its defaults as current values, although the core does not
        // follow them until they are applied.
        EXPECT_EQ(gate.getParameterValue(p.index), p.normalisedDefault) << p.id;
    }
}

TEST(NoiseGate, UnappliedGateRunsAtItsConstructionSettings)
{
    NoiseGate gate("Noise Gate", 44100.0f);
    EXPECT_EQ(gate.getGate().getThreshold(), 0.0);
    EXPECT_EQ(gate.getGate().getAttackTime(), 10.0);
    EXPECT_EQ(gate.getGate().getReleaseTime(), 100.0);
    // 10 ms and 100 ms are 441 and 4410 samples at this rate, and a detector's coefficient is 1 -
    // e^(-1/samples).
    EXPECT_DOUBLE_EQ(gate.getGate().getAttackDetector().getCoefficient(), 1.0 - std::exp(-1.0 / 441.0));
    EXPECT_DOUBLE_EQ(gate.getGate().getReleaseDetector().getCoefficient(), 1.0 - std::exp(-1.0 / 4410.0));
}

struct TimingCase
{
    float rate;
    float attackNormalised; // 0.01..50 ms
    float decayNormalised;  // 1..200 ms
};

class GateTiming : public testing::TestWithParam<TimingCase>
{
};

// Independent truth: a one-pole step of time constant tau samples covers 1 - e^-k after k tau.
TEST_P(GateTiming, OpensWithTheAttackAndClosesWithTheDecayTimeConstant)
{
    const TimingCase c = GetParam();
    AppliedGate g(c.rate);
    g.gate.setParameterValue(NoiseGate::Attack, c.attackNormalised);
    g.gate.setParameterValue(NoiseGate::Decay, c.decayNormalised);
    const double attackMs = g.gate.getParameterRealValue(NoiseGate::Attack);
    const double decayMs = g.gate.getParameterRealValue(NoiseGate::Decay);

    const double attackTau = tauSamples(attackMs, c.rate);
    // Two time constants, rounded to whole samples: 441.8 becomes 442 for the first case. The
    // expected gain uses the rounded count, about 0.8648, because 1 - e^-2 would miss the tight
    // tolerance.
    const int opening = static_cast<int>(std::lround(2.0 * attackTau));
    const std::vector<float> out = g.run(0.5f, opening);
    const double expectedGain = 1.0 - std::exp(-opening / attackTau);
    // The output has passed through a float buffer, so it gets a wider tolerance than the gain
    // read from the core below.
    EXPECT_NEAR(out.back() / 0.5, expectedGain, 1e-5);
    EXPECT_NEAR(g.gate.getGate().getGain(), expectedGain, 1e-9);

    // Open fully, then a signal below the threshold (-54 dB) closes it by e^-1 per decay time.
    g.run(0.5f, static_cast<int>(30.0 * attackTau) + 1);
    // After 30 more time constants the gain is within about e^-30 of 1. The actual value is still
    // read back as the starting point of the decay.
    const double open = g.gate.getGate().getGain();
    const int closing = static_cast<int>(std::lround(tauSamples(decayMs, c.rate)));
    g.run(1e-4f, closing);
    const double expectedClosed = open * std::exp(-closing / tauSamples(decayMs, c.rate));
    EXPECT_NEAR(g.gate.getGate().getGain(), expectedClosed, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(NoiseGate, GateTiming,
                         testing::Values(TimingCase{44100.0f, 0.1f, 0.25f}, TimingCase{96000.0f, 0.1f, 0.25f},
                                         TimingCase{44100.0f, 0.5f, 1.0f}, TimingCase{96000.0f, 1.0f, 0.0f},
                                         TimingCase{48000.0f, 0.02f, 0.5f}));

TEST(NoiseGate, DefaultAttackReachesOneMinusOneOverEAfter221Samples)
{
    AppliedGate g(44100.0f);
    const std::vector<float> out = g.run(0.5f, 221);
    // 221 samples are 5.011 ms against a time constant of 5.009 ms.
    EXPECT_NEAR(out.back() / 0.5, 1.0 - std::exp(-221.0 / tauSamples(5.009, 44100.0f)), 1e-5);
    EXPECT_NEAR(out.back() / 0.5, 1.0 - std::exp(-1.0), 2e-4);
}

TEST(NoiseGate, BuiltAtAnotherRateKeepsItsTimeConstants)
{
    // The block and its detectors agree from the start, so the owner's setSampleRate with the
    // same rate needs to change nothing.
    AppliedGate g(96000.0f);
    const int tau = static_cast<int>(std::lround(tauSamples(5.009, 96000.0f)));
    const std::vector<float> out = g.run(0.5f, tau);
    EXPECT_NEAR(out.back() / 0.5, 1.0 - std::exp(-1.0), 2e-4);
}

TEST(NoiseGate, SampleRateChangeKeepsTheTimesInMillisecondsAndTheGain)
{
    AppliedGate g(44100.0f);
    g.run(0.5f, 100);
    const double gain = g.gate.getGate().getGain();
    g.gate.setSampleRate(96000.0f);
    EXPECT_EQ(g.gate.getGate().getGain(), gain);
    EXPECT_NEAR(g.gate.getGate().getAttackTime(), 5.009, 1e-4);
    // The coefficient must be derived again for the new rate. Keeping the old one would shorten
    // the attack by the ratio of the rates, from about 5.0 ms to 2.3 ms.
    EXPECT_DOUBLE_EQ(g.gate.getGate().getAttackDetector().getCoefficient(),
                     1.0 - std::exp(-1000.0 / (96000.0 * g.gate.getGate().getAttackTime())));
}

struct ThresholdCase
{
    float normalised;
    double linear;
};

class GateThresholds : public testing::TestWithParam<ThresholdCase>
{
};

// A sample exactly at the threshold counts as below; the next float above opens the gate.
TEST_P(GateThresholds, OnlyMagnitudesAboveTheThresholdOpenTheGate)
{
    const ThresholdCase c = GetParam();
    // The block only translates the normalised value into a threshold. Samples go to a bare
    // double-precision gate, since a float buffer could round away the single-step difference
    // between t and its neighbour.
    Gate<double> gate;
    NoiseGate block("Noise Gate", 44100.0f);
    block.setParameterValue(NoiseGate::Threshold, c.normalised);
    const double t = block.getGate().getLinearThreshold();
    EXPECT_NEAR(t, c.linear, c.linear * 1e-6);
    gate.setThreshold(block.getGate().getThreshold());

    for (const double sign : {1.0, -1.0})
    {
        // Each sign starts from a closed gate, so the first sample above the threshold must lift
        // the gain from 0 to exactly one attack coefficient.
        gate.reset();
        EXPECT_EQ(gate.processSample(sign * t), 0.0);
        EXPECT_EQ(gate.getGain(), 0.0);
        const double above = std::nextafter(t, 2.0);
        EXPECT_GT(std::fabs(gate.processSample(sign * above)), 0.0);
        EXPECT_DOUBLE_EQ(gate.getGain(), gate.getAttackDetector().getCoefficient());
    }
}

// The normalised values stand for -90, 0, -54 and -45 dB, and the linear value is 10^(dB/20); -45
// dB gives 0.005623.
INSTANTIATE_TEST_SUITE_P(NoiseGate, GateThresholds,
                         testing::Values(ThresholdCase{0.0f, 3.1622776601683795e-5}, ThresholdCase{1.0f, 1.0},
                                         ThresholdCase{0.4f, 1.9952623149688787e-3},
                                         ThresholdCase{0.5f, 5.623413251903491e-3}));

TEST(NoiseGate, SignalWhollyBelowTheThresholdStaysSilent)
{
    AppliedGate g(44100.0f);
    const std::vector<float> out = g.run(1e-3f, 4096); // -60 dB under a -54 dB threshold
    for (float x : out)
        EXPECT_EQ(x, 0.0f);
}

TEST(NoiseGate, FirstSampleAfterResetPassesAtOneAttackStep)
{
    AppliedGate g(44100.0f);
    g.run(0.5f, 2000);
    g.gate.reset();
    const std::vector<float> out = g.run(0.5f, 1);
    // The gain is updated before it multiplies the sample. From 0 it moves to c, about 0.0045, so
    // the first output is about 0.0023 and not 0.
    const double c = 1.0 - std::exp(-1000.0 / (44100.0 * g.gate.getGate().getAttackTime()));
    EXPECT_NEAR(out[0], 0.5 * c, 1e-7);
}

TEST(NoiseGate, StatusSwitchesBetweenGatingAndBypassKeepingTheGain)
{
    AppliedGate g(44100.0f);
    g.run(0.5f, 50);
    const double gain = g.gate.getGate().getGain();

    struct Step
    {
        float status;
        int state;
    };
    // The switch point is 0.5, which itself counts as on. The last step leaves the gate bypassed
    // for the run that follows.
    for (const Step s : {Step{0.0f, AudioProcessor::Bypass}, Step{0.49f, AudioProcessor::Bypass},
                         Step{0.5f, AudioProcessor::Process}, Step{0.2f, AudioProcessor::Bypass}})
    {
        g.gate.setParameterValue(NoiseGate::Status, s.status);
        EXPECT_EQ(g.gate.getProcessingState(), s.state) << s.status;
    }

    // Bypassed: input passes unchanged, even below the threshold, and the core stands still.
    const std::vector<float> passed = g.run(1e-4f, 64);
    for (float x : passed)
        EXPECT_EQ(x, 1e-4f);
    EXPECT_EQ(g.gate.getGate().getGain(), gain);

    // Back on: gating resumes from the kept gain.
    g.gate.setParameterValue(NoiseGate::Status, 1.0f);
    const std::vector<float> gated = g.run(0.5f, 1);
    const double c = g.gate.getGate().getAttackDetector().getCoefficient();
    // One attack step from the kept gain covers the fraction c of the distance left to 1.
    EXPECT_NEAR(gated[0], 0.5 * ((1.0 - gain) * c + gain), 1e-7);
}

TEST(NoiseGate, OwnerRangesSetTheRealValues)
{
    // The processor replaces the ranges and then sets the values; a range set after a value
    // moves the gate too.
    AppliedGate g(44100.0f);
    g.gate.setParameterRange(NoiseGate::Threshold, ParameterRange(-80.0f, -20.0f, 0));
    // The normalised value stays at 0.4 while the range changes, so the threshold becomes -80 +
    // 0.4 * 60 = -56 dB without a new value being set.
    EXPECT_NEAR(g.gate.getGate().getThreshold(), -56.0, 1e-4);
    g.gate.setParameterRealValue(NoiseGate::Threshold, -30.0f);
    EXPECT_NEAR(g.gate.getGate().getThreshold(), -30.0, 1e-4);
    g.gate.setParameterRange(NoiseGate::Attack, ParameterRange(1.0f, 11.0f, 0));
    g.gate.setParameterValue(NoiseGate::Attack, 0.5f);
    EXPECT_NEAR(g.gate.getGate().getAttackTime(), 6.0, 1e-5);
    g.gate.setParameterRange(NoiseGate::Decay, ParameterRange(10.0f, 20.0f, 0));
    // The decay still has its default of 0.25, which gives 10 + 0.25 * 10.
    EXPECT_NEAR(g.gate.getGate().getReleaseTime(), 12.5, 1e-5);
}

TEST(NoiseGate, LevelFollowerBaseRisesAndFallsWithItsTwoTimes)
{
    Pyrane::BaseDynamicProcessor<double> follower;
    follower.setTimes(1.0, 100.0);
    const double attack = follower.getAttackDetector().getCoefficient();
    const double release = follower.getReleaseDetector().getCoefficient();
    // A step from 0 to 1 moves the level by the attack coefficient, and the drop back to 0 removes
    // the release fraction of what was reached. Reading both coefficients from the detectors keeps
    // the test independent of the sample rate.
    EXPECT_DOUBLE_EQ(follower.processSample(1.0), attack);
    const double up = follower.getGain();
    EXPECT_DOUBLE_EQ(follower.processSample(0.0), up - up * release);
}

TEST(NoiseGate, ProcessingAllocatesNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "sanitizer builds keep their own operator new";
    AppliedGate g(48000.0f);
    std::vector<float> buffer(256, 0.25f);
    // Created after the gate and the buffer, because their setup may allocate and only processing
    // and reset are being measured.
    AllocationCounter counter;
    for (int block = 0; block < 8; ++block)
    {
        g.gate.processMono(buffer.data(), buffer.data(), 256);
        g.gate.reset();
    }
    EXPECT_EQ(counter.count(), 0);
}

} // namespace
