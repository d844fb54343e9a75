#include "dsp/FilteredPingPongDelayEffect.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Pyrane;

namespace
{
using Delay = FilteredPingPongDelayEffect;
const String name("Filtered Ping Pong Delay");

// The gain of an echo starting at `at`: its first samples summed, which holds the part the
// 22 kHz low-pass spreads and little of the 10 Hz high-pass's slow negative tail (about 2 %).
double echoGain(const std::vector<double>& y, std::size_t at)
{
    double sum = 0.0;
    for (std::size_t i = at - 2; i < at + 8; ++i)
        sum += y[i];
    return sum;
}

// The processor's instances: 0.01 to 1000 ms, built at 44.1 kHz, then moved to the host rate.
std::unique_ptr<Delay> makeDelay(float rate, int blockSize = 512)
{
    auto delay = std::make_unique<Delay>(name, 0.01, 1000.0, 44100.0f);
    delay->setSampleRate(rate);
    delay->setBlockSize(blockSize);
    delay->setParameterValue(Delay::dryLevel, 0.0f);
    delay->setParameterValue(Delay::wetLevel, 1.0f);
    return delay;
}

// Runs the mono entry over x in blocks.
std::vector<double> runMono(Delay& delay, std::vector<double> x, int block = 512)
{
    for (std::size_t at = 0; at < x.size(); at += static_cast<std::size_t>(block))
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), x.size() - at));
        delay.processMono(x.data() + at, x.data() + at, n);
    }
    return x;
}

// Positions of the local maxima of |y| above threshold, at least `spacing` apart.
std::vector<std::size_t> echoes(const std::vector<double>& y, double threshold, std::size_t spacing)
{
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < y.size(); ++i)
    {
        if (std::abs(y[i]) < threshold)
            continue;
        if (!found.empty() && i - found.back() < spacing)
        {
            if (std::abs(y[i]) > std::abs(y[found.back()]))
                found.back() = i;
            continue;
        }
        found.push_back(i);
    }
    return found;
}

std::vector<double> impulse(std::size_t n)
{
    std::vector<double> x(n, 0.0);
    x[0] = 1.0;
    return x;
}
} // namespace

// The default free time, 0.5 of 0.01..1000 ms: 22051 samples at 44.1 kHz; the first echo
// sounds one sample early, the next one a full length later.
TEST(FilteredPingPongDelayEffect, FreeTimeEchoPositions)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
    {
        SCOPED_TRACE(rate);
        auto delay = makeDelay(rate);
        const auto length = static_cast<std::size_t>(std::ceil(500.005 * rate / 1000.0));
        EXPECT_EQ(delay->getDelayLength(), static_cast<int>(length));
        const std::vector<double> y = runMono(*delay, impulse(3 * length));
        const std::vector<std::size_t> found = echoes(y, 0.05, length / 2);
        ASSERT_GE(found.size(), 2u);
        // The echo low-pass at 22 kHz moves the peak by up to a sample at high rates.
        EXPECT_NEAR(static_cast<double>(found[0]), static_cast<double>(length - 1), 1.0);
        EXPECT_NEAR(static_cast<double>(found[1] - found[0]), static_cast<double>(length), 1.0);
    }
}

// Synchronised lengths follow the note value and the tempo at every rate.
TEST(FilteredPingPongDelayEffect, TempoSyncedEchoPositions)
{
    const struct
    {
        float tempo;
        float x;   // "Delay Tempo"
        double ms; // the note at that tempo
    } cases[] = {{120.0f, 0.5f, 500.0},
                 {90.0f, 0.5f, 666.667},
                 {120.0f, 7.5f / 21, 250.0},
                 {60.0f, 16.5f / 21, 4000.0},
                 {140.0f, 13.5f / 21, 60000.0 / 140 * 2}};
    for (float rate : {44100.0f, 48000.0f, 192000.0f})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, " << c.tempo << " BPM, " << c.ms << " ms");
            auto delay = makeDelay(rate);
            delay->setParameterValue(Delay::delayTempo, c.x);
            delay->setParameterValue(Delay::bpmSync, 1.0f);
            delay->setTempo(c.tempo);
            const double expected = c.ms * rate / 1000.0;
            EXPECT_NEAR(delay->getDelayLength(), std::ceil(expected), 1.0);
            const std::vector<double> y = runMono(*delay, impulse(static_cast<std::size_t>(expected) + 4000));
            const std::vector<std::size_t> found = echoes(y, 0.05, 1000);
            ASSERT_FALSE(found.empty());
            EXPECT_NEAR(static_cast<double>(found[0]), delay->getDelayLength() - 1, 1.0);
        }
}

// Without tempo sync the lines hold the free range only and "BPM Sync" has no effect.
TEST(FilteredPingPongDelayEffect, WithoutSyncOnlyTheFreeRangeIsHeld)
{
    Delay delay(name, 0.01, 1000.0, 192000.0f, false);
    EXPECT_LT(delay.getLineCapacity(), 192000 * 2 + 2);
    const int length = delay.getDelayLength();
    delay.setParameterValue(Delay::delayTempo, 1.0f);
    delay.setParameterValue(Delay::bpmSync, 1.0f);
    EXPECT_EQ(delay.getDelayLength(), length);
    EXPECT_GE(Delay(name, 0.01, 1000.0, 192000.0f).getLineCapacity(), 8000 * 192);
}

TEST(FilteredPingPongDelayEffect, SyncOffReturnsToTheFreeTime)
{
    auto delay = makeDelay(44100.0f);
    delay->setParameterValue(Delay::bpmSync, 1.0f);
    EXPECT_EQ(delay->getDelayLength(), 22050); // a quarter at 120 BPM
    delay->setParameterValue(Delay::delayTime, 0.1f);
    EXPECT_EQ(delay->getDelayLength(), 22050);
    delay->setParameterValue(Delay::bpmSync, 0.0f);
    EXPECT_EQ(delay->getDelayLength(), delay->delayFromTime(0.1f));
}

// Slow tempi would ask for minutes of buffer: a synchronised length stops at 8000 ms, and the
// lines hold it from the moment the rate is set, so even at 192 kHz a change on the audio
// thread allocates nothing.
TEST(FilteredPingPongDelayEffect, LongSyncedLengthsAreCappedAndNeverAllocate)
{
    auto delay = makeDelay(192000.0f, 256);
    delay->setParameterValue(Delay::delayTempo, 1.0f); // three whole notes
    delay->setParameterValue(Delay::bpmSync, 1.0f);
    EXPECT_EQ(delay->getDelayLength(), 1152000); // 6000 ms at 120 BPM
    const int capacity = delay->getLineCapacity();
    std::vector<double> x(256, 0.25);
    {
        AllocationCounter allocations;
        for (float tempo : {2.0f, 30.0f, 960.0f, 45.0f, 120.0f, 2.0f})
        {
            delay->setTempo(tempo);
            delay->processStereo(x.data(), x.data(), x.data(), x.data(), 256);
        }
        delay->setParameterValue(Delay::bpmSync, 0.0f);
        delay->setParameterValue(Delay::delayTime, 1.0f);
        delay->processMono(x.data(), x.data(), 256);
        if (AllocationCounter::available())
        {
            EXPECT_EQ(allocations.count(), 0);
        }
    }
    EXPECT_EQ(delay->getLineCapacity(), capacity);
    delay->setParameterValue(Delay::bpmSync, 1.0f);
    EXPECT_EQ(delay->getDelayLength(), 8000 * 192); // 2 BPM, capped
}

// Ping-pong: an impulse on the left alone comes back left, right, left, at wet, wet x feedback,
// wet x feedback^2; dual keeps each side on its own.
TEST(FilteredPingPongDelayEffect, StereoPingPongAlternates)
{
    for (bool pingPong : {true, false})
    {
        SCOPED_TRACE(pingPong);
        auto delay = makeDelay(48000.0f);
        delay->setParameterValue(Delay::pingPong, pingPong ? 1.0f : 0.0f);
        delay->setParameterValue(Delay::feedback, 0.6f);
        delay->setParameterValue(Delay::wetLevel, 0.8f);
        delay->setParameterValue(Delay::delayTime, 0.1f);
        const int length = delay->getDelayLength();
        std::vector<double> left = impulse(static_cast<std::size_t>(4 * length)), right(left.size(), 0.0);
        for (std::size_t at = 0; at < left.size(); at += 512)
        {
            const int n = static_cast<int>(std::min<std::size_t>(512, left.size() - at));
            delay->processStereo(left.data() + at, right.data() + at, left.data() + at, right.data() + at, n);
        }
        for (int k = 0; k < 3; ++k)
        {
            const auto at = static_cast<std::size_t>((k + 1) * length - 1);
            const double gain = 0.8 * std::pow(0.6, k);
            const bool onLeft = !pingPong || k % 2 == 0;
            EXPECT_NEAR(echoGain(left, at), onLeft ? gain : 0.0, 0.03 * gain) << k;
            EXPECT_NEAR(echoGain(right, at), onLeft ? 0.0 : gain, 0.03 * gain) << k;
        }
    }
}

TEST(FilteredPingPongDelayEffect, MonoToStereoPingPongStartsLeft)
{
    auto delay = makeDelay(44100.0f);
    delay->setParameterValue(Delay::delayTime, 0.05f);
    const int length = delay->getDelayLength();
    std::vector<double> x = impulse(static_cast<std::size_t>(3 * length)), l(x.size()), r(x.size());
    delay->processMonoToStereo(x.data(), l.data(), r.data(), static_cast<int>(x.size()));
    EXPECT_NEAR(echoGain(l, static_cast<std::size_t>(length - 1)), 1.0, 0.03);
    EXPECT_NEAR(echoGain(r, static_cast<std::size_t>(length - 1)), 0.0, 1e-9);
    EXPECT_NEAR(echoGain(r, static_cast<std::size_t>(2 * length - 1)), 0.5, 0.015);
    EXPECT_NEAR(echoGain(l, static_cast<std::size_t>(2 * length - 1)), 0.0, 0.03);
}

// Switched off with spillover on, the stored echoes ring out while the input passes dry;
// without it, or when the owner forces the bypass, the lines are cleared at once.
TEST(FilteredPingPongDelayEffect, TailSpillover)
{
    const struct
    {
        bool spillover;
        bool throughEnabledState;
        bool force;
        bool ringsOut;
    } cases[] = {{true, false, false, true},
                 {false, false, false, false},
                 {true, true, false, true},
                 {true, true, true, false},
                 {false, true, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.spillover << c.throughEnabledState << c.force);
        auto delay = makeDelay(44100.0f);
        delay->setParameterValue(Delay::tailSpillover, c.spillover ? 1.0f : 0.0f);
        delay->setParameterValue(Delay::delayTime, 0.1f);
        const int length = delay->getDelayLength();
        std::vector<double> first = impulse(static_cast<std::size_t>(length / 2));
        runMono(*delay, first);
        if (c.throughEnabledState)
            delay->setEnabledState(AudioProcessor::Bypass, c.force);
        else
            delay->setParameterValue(Delay::status, 0.0f);
        std::vector<double> input(static_cast<std::size_t>(2 * length), 0.01);
        const std::vector<double> y = runMono(*delay, input);
        const std::size_t echoAt = static_cast<std::size_t>(length - 1) - first.size();
        EXPECT_NEAR(y[0], 0.01, 1e-12); // the dry input passes
        const double echo = echoGain(y, echoAt) - 10 * 0.01;
        if (c.ringsOut)
        {
            EXPECT_NEAR(echo, 1.0, 0.04);
        }
        else
        {
            EXPECT_NEAR(echo, 0.0, 1e-9);
        }
    }
}

// The modulation depth keeps its duration across rates: the largest tap shift is rescaled from
// the old rate before the oscillators take the new one.
TEST(FilteredPingPongDelayEffect, ModulationDepthFollowsTheRate)
{
    EXPECT_EQ(Delay(name, 0.01, 1000.0, 44100.0f).getMaximumModulation(), 9);
    EXPECT_EQ(Delay(name, 0.01, 1000.0, 48000.0f).getMaximumModulation(), 10);
    auto delay = std::make_unique<Delay>(name, 0.01, 1000.0, 44100.0f);
    delay->setSampleRate(192000.0f);
    EXPECT_EQ(delay->getMaximumModulation(), 39);
}

// Depth 1 with a sine sweeps the echo between delay - 1 and delay - 1 - the maximum shift
// (9 samples for a 1000 ms range at 44.1 kHz): single clicks a thousand samples apart show
// where the tap reads at each moment.
TEST(FilteredPingPongDelayEffect, ModulationOnlyShortensTheTap)
{
    auto delay = makeDelay(44100.0f);
    delay->setParameterValue(Delay::delayTime, 0.02f);
    delay->setParameterValue(Delay::feedback, 0.0f);
    delay->setParameterValue(Delay::modulationDepth, 1.0f);
    delay->setParameterValue(Delay::modulationRate, 1.0f / 9.9f);
    const int length = delay->getDelayLength();
    std::vector<double> x(44100 * 2, 0.0);
    for (std::size_t i = 0; i < x.size(); i += 1000)
        x[i] = 1.0;
    const std::vector<double> y = runMono(*delay, x);
    double shortest = 1e9, longest = 0.0;
    for (std::size_t i = 0; i + 2000 < y.size(); i += 1000)
    {
        // Centre of the echo's energy: the fractional tap spreads a click over two samples.
        double weight = 0.0, moment = 0.0;
        for (std::size_t k = i + static_cast<std::size_t>(length) - 20; k < i + static_cast<std::size_t>(length) + 5;
             ++k)
        {
            weight += y[k] * y[k];
            moment += y[k] * y[k] * static_cast<double>(k - i);
        }
        const double lag = moment / weight;
        shortest = std::min(shortest, lag);
        longest = std::max(longest, lag);
    }
    EXPECT_NEAR(longest, length - 1, 0.7);
    EXPECT_NEAR(shortest, length - 1 - 9, 0.7);
}

TEST(FilteredPingPongDelayEffect, ParameterMappings)
{
    Delay delay(name, 0.01, 1000.0, 44100.0f);
    EXPECT_NEAR(delay.getParameterRange(Delay::hpfFrequency).fromNormalised(0.5f), 1009.0f, 0.5f);
    EXPECT_NEAR(delay.getParameterRange(Delay::lpfFrequency).fromNormalised(0.5f), 2650.0f, 0.5f);
    EXPECT_EQ(delay.getDelayLength(), 22051);
    EXPECT_EQ(delay.delayFromTempo(1.0f), 264600);
    EXPECT_EQ(delay.delayFromTempo(0.5f), 22050);
    EXPECT_EQ(delay.getProcessingState(), AudioProcessor::Process);
    // Default tail: 20 repeats of 500 ms, four times over.
    EXPECT_EQ(delay.getRampTargetState(), AudioProcessor::Bypass);
    EXPECT_NEAR(delay.getRampLength(), 80.0 * 22051, 2.0);
}

struct DeclaredParameter
{
    int index;
    const char* id;
    float minimum;
    float maximum;
    int curve;
    float normalisedDefault;
};

// The block's fourteen local parameters as the processor's bindings address them.
TEST(FilteredPingPongDelayEffect, DeclaresItsFourteenLocalParameters)
{
    Delay delay(name, 0.01, 1000.0, 44100.0f);
    EXPECT_EQ(delay.getComponentName(), name);
    ASSERT_EQ(delay.getNumParameters(), 14);
    const DeclaredParameter table[] = {
        {Delay::status, "Status", 0.0f, 1.0f, 0, 1.0f},
        {Delay::delayTime, "Delay Time", 0.01f, 1000.0f, 0, 0.5f},
        {Delay::delayTempo, "Delay Tempo", 0.0f, 1.0f, 0, 0.5f},
        {Delay::bpmSync, "BPM Sync", 0.0f, 1.0f, 0, 0.0f},
        {Delay::feedback, "Feedback", 0.0f, 1.0f, 0, 0.5f},
        {Delay::dryLevel, "Dry Level", 0.0f, 1.0f, 0, 1.0f},
        {Delay::wetLevel, "Wet Level", 0.0f, 1.0f, 0, 0.5f},
        {Delay::tailSpillover, "Tail Spillover", 0.0f, 1.0f, 0, 0.0f},
        {Delay::hpfFrequency, "HPF Frequency", 10.0f, 10000.0f, 1, 0.0f},
        {Delay::lpfFrequency, "LPF Frequency", 500.0f, 22000.0f, 1, 1.0f},
        {Delay::pingPong, "Ping Pong", 0.0f, 1.0f, 0, 1.0f},
        {Delay::modulationRate, "Modulation Rate", 0.1f, 10.0f, 0, 0.0f},
        {Delay::modulationDepth, "Modulation Depth", 0.0f, 1.0f, 0, 0.0f},
        {Delay::modulationType, "Modulation Type", 0.0f, 1.0f, 0, 0.0f},
    };
    for (const DeclaredParameter& p : table)
    {
        ParameterRange range(p.minimum, p.maximum, p.curve);
        if (p.curve == 1)
            range.skew = 9.0f;
        EXPECT_EQ(delay.getParameter(p.index).getId(), String(p.id)) << p.id;
        EXPECT_EQ(delay.getParameterRange(p.index), range) << p.id;
        EXPECT_EQ(delay.getParameterDefault(p.index), p.normalisedDefault) << p.id;
        EXPECT_EQ(delay.getParameterValue(p.index), p.normalisedDefault) << p.id;
    }
}

// The processor widens "Delay Time" to 1..2000 ms: the stored setting takes the new range at
// once, and a real value set through the block lands on the matching length.
TEST(FilteredPingPongDelayEffect, WidenedTimeRangeAppliesTheStoredSetting)
{
    Delay delay(name, 0.01, 1000.0, 44100.0f);
    delay.setParameterRange(Delay::delayTime, ParameterRange(1.0f, 2000.0f, 0));
    EXPECT_NEAR(delay.getDelayLength(), 1000.5 * 44.1, 1.0);
    ASSERT_TRUE(delay.setParameterRealValue(Delay::delayTime, 1500.0f));
    EXPECT_NEAR(delay.getDelayLength(), 1500.0 * 44.1, 1.0);
    EXPECT_NEAR(delay.getParameterRealValue(Delay::delayTime), 1500.0f, 1e-3f);
}
