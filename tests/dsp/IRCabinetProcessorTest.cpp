/*
 * Drives a cabinet chain and its two-channel counterpart through their public controls and
 * compares the output, or the state they report, with worked-out numbers or with a second chain.
 * The usual path is to set the controls, push a known signal through processMono in block-sized
 * calls and then check samples. A new response, block size or delay is checked after at least one
 * processing call, so the order of setter, run and check matters. Where the band-edge filters
 * would blur the expected numbers, they are mixed out first, which leaves the convolver, delay and
 * gain to be checked sample by sample. The allocation tests count only what happens while their
 * counter exists.
 */
#include "dsp/IRCabinetProcessor.h"

#include "SineProbe.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/UniformNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{

using Chain = Pyrane::IRCabinetProcessor<float, 1>;
using Dual = Pyrane::IRCabinetDualChannelProcessor<float, 1>;

// Convolving with this response delays the input by position samples at gain 1. The position must
// be below length, since the write is not range-checked.
std::vector<float> unitAt(int position, int length)
{
    std::vector<float> h(static_cast<std::size_t>(length), 0.0f);
    h[static_cast<std::size_t>(position)] = 1.0f;
    return h;
}

// A chain whose filters are out of the way (mix 0), so that what remains is exact.
void neutralFilters(Chain& chain)
{
    chain.setHighPassMix(0.0f);
    chain.setLowPassMix(0.0f);
}

// Runs x through the chain in calls of `call` samples, in place.
std::vector<float> run(Chain& chain, std::vector<float> x, int call)
{
    // Processing overwrites its buffer, but x is the function's own copy, so a caller can still
    // compare the result with the signal it passed in.
    for (std::size_t done = 0; done < x.size();)
    {
        // The last call shrinks to what is left: 2000 samples in calls of 64 make 31 full calls
        // and one of 16.
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(call), x.size() - done));
        chain.processMono(x.data() + done, x.data() + done, n);
        done += static_cast<std::size_t>(n);
    }
    return x;
}

// Calls of 100 samples against a block size of 128 never line up with the blocks, so this also
// shows that short calls add no latency.
TEST(IRCabinetProcessor, NeutralChainIsTheIdentityWithoutDelay)
{
    Chain chain(44100.0f);
    chain.setBlockSize(128);
    neutralFilters(chain);
    const auto x = PyraneTest::uniformNoise<float>(3000, 1);
    const auto y = run(chain, x, 100);
    for (std::size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR(y[t], x[t], 1e-6f) << "sample " << t;
}

// The fresh chain is the unit impulse between a 10 Hz high-pass and a 22 kHz low-pass.
TEST(IRCabinetProcessor, FreshChainOnlyFiltersTheBandEdges)
{
    Chain chain(44100.0f);
    chain.setBlockSize(256);
    // A gain of 0.7071 is the 3 dB drop at each filter's corner, while 1000 Hz lies far from both
    // corners and passes at full level.
    for (auto [hz, gain] : {std::pair{1000.0, 1.0}, {10.0, 0.7071}, {22000.0, 0.7071}})
    {
        // One chain serves all three tones, so the tail of the previous one has to go before the
        // next is measured.
        chain.reset();
        const double f = hz / 44100.0;
        std::vector<float> x(44100 * 3);
        for (std::size_t k = 0; k < x.size(); ++k)
            x[k] = static_cast<float>(std::sin(2.0 * std::numbers::pi * f * static_cast<double>(k)));
        const auto y = run(chain, x, 256);
        const std::vector<double> yd(y.begin(), y.end());
        // Only the third second is measured, after the filters' start-up transient has died away.
        // One second holds a whole number of cycles of each tone, 10 for the lowest.
        EXPECT_NEAR(std::abs(SineProbe::component(yd, f, 44100 * 2, 44100)), gain, 2e-3) << hz << " Hz";
    }
}

// The expected level in dB is relative to the input tone, not to full scale.
struct ResonanceCase
{
    double hz;
    double db;
};

// Adds nothing to the gtest base; it only gives the parameterized test a suite name of its own.
class SpeakerResonance : public testing::TestWithParam<ResonanceCase>
{
};

// Resonance mix 1 alone at 44.1 kHz: the bilinear image of the speaker prototype.
TEST_P(SpeakerResonance, MixOneGivesTheTransformedPrototype)
{
    const ResonanceCase c = GetParam();
    Chain chain(44100.0f);
    chain.setBlockSize(512);
    neutralFilters(chain);
    chain.setResonanceMix(1.0f);
    const double f = c.hz / 44100.0;
    const int window = 44100;
    std::vector<float> x(static_cast<std::size_t>(3 * window));
    for (std::size_t k = 0; k < x.size(); ++k)
        x[k] = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(k)));
    const auto y = run(chain, x, 512);
    const std::vector<double> yd(y.begin(), y.end());
    // Dividing by the input amplitude of 0.25 turns the measured level into a gain: at 70 Hz an
    // output amplitude near 0.54 gives about 6.73 dB.
    const double db = 20.0 * std::log10(std::abs(SineProbe::component(yd, f, 2 * window, window)) / 0.25);
    EXPECT_NEAR(db, c.db, 0.02) << c.hz << " Hz";
}

// The points cover the low peak near 70 Hz, the almost flat stretch around 400 Hz and the rise
// towards 20 kHz.
INSTANTIATE_TEST_SUITE_P(Frequencies, SpeakerResonance,
                         testing::Values(ResonanceCase{10, -1.0}, ResonanceCase{70, 6.73}, ResonanceCase{100, 4.64},
                                         ResonanceCase{400, -0.04}, ResonanceCase{1000, 0.41},
                                         ResonanceCase{5000, 4.59}, ResonanceCase{20000, 5.95}));

// A shift of 300 is four blocks of 64 plus 44 samples, so the echo crosses several blocks and does
// not start on a block edge. The first 300 outputs must be silent.
TEST(IRCabinetProcessor, ShiftedUnitResponseDelaysBySamples)
{
    Chain chain(48000.0f);
    chain.setBlockSize(64);
    neutralFilters(chain);
    const auto h = unitAt(300, 301);
    ASSERT_TRUE(chain.setImpulseResponse(h.data(), 301));
    const auto x = PyraneTest::uniformNoise<float>(2000, 2);
    const auto y = run(chain, x, 64);
    for (std::size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR(y[t], t >= 300 ? x[t - 300] : 0.0f, 1e-6f) << "sample " << t;
}

TEST(IRCabinetProcessor, ResponsesWithoutSamplesAreRefusedAndTheCurrentOneStays)
{
    Chain chain(48000.0f);
    neutralFilters(chain);
    const std::vector<float> twice = {2.0f};
    ASSERT_TRUE(chain.setImpulseResponse(twice.data(), 1));
    EXPECT_FALSE(chain.setImpulseResponse(twice.data(), 0));
    EXPECT_FALSE(chain.setImpulseResponse(nullptr, 10));
    // With the response of gain 2 still in force, 0.5 comes out as 1.0. Had a refused call fallen
    // back to the unit response, it would come out as 0.5.
    const auto y = run(chain, std::vector<float>(100, 0.5f), 100);
    EXPECT_NEAR(y[50], 1.0f, 1e-6f);
}

// The old response's output owed to input before the swap (its overlap) is heard once; from the
// swap on, only the new response acts on the input.
TEST(IRCabinetProcessor, SwapHearsTheOldOverlapOnceThenOnlyTheNewResponse)
{
    Chain chain(48000.0f);
    chain.setBlockSize(64);
    neutralFilters(chain);
    const auto old = unitAt(40, 64);
    ASSERT_TRUE(chain.setImpulseResponse(old.data(), 64));
    std::vector<float> x(256, 0.0f);
    x[50] = 1.0f; // the old response puts it at 90, in the next block
    x[70] = 1.0f; // after the swap
    chain.processMono(x.data(), x.data(), 64);
    std::vector<float> doubled(64, 0.0f);
    doubled[0] = 2.0f;
    // Handed over between two calls, so samples 0 to 63 belong to the old response and those from
    // 64 on to the new one.
    ASSERT_TRUE(chain.setImpulseResponse(doubled.data(), 64));
    for (int offset = 64; offset < 256; offset += 64)
        chain.processMono(x.data() + offset, x.data() + offset, 64);
    for (int t = 0; t < 256; ++t)
    {
        // The impulse at 50 leaves the old response at 50 + 40 = 90, and the one at 70 is doubled
        // in place. A lost overlap would leave 90 empty; the old response still acting on new
        // input would put a 1 at 110.
        const float expected = t == 90 ? 1.0f : t == 70 ? 2.0f : 0.0f;
        ASSERT_NEAR(x[static_cast<std::size_t>(t)], expected, 1e-6f) << "sample " << t;
    }
}

TEST(IRCabinetProcessor, SecondResponseBeforeTheAudioThreadRunsWins)
{
    Chain chain(48000.0f);
    neutralFilters(chain);
    const std::vector<float> first = {3.0f}, second = {-0.5f};
    // No block runs between the two hand-overs, so the first response must never be heard: a 3 in
    // the output would mean it was still queued.
    chain.setImpulseResponse(first.data(), 1);
    chain.setImpulseResponse(second.data(), 1);
    const auto y = run(chain, std::vector<float>(64, 1.0f), 64);
    EXPECT_NEAR(y[0], -0.5f, 1e-6f);
    // Clearing brings back the unit response, not silence, so ones come out as ones.
    chain.clearImpulseResponse();
    const auto z = run(chain, std::vector<float>(64, 1.0f), 64);
    EXPECT_NEAR(z[10], 1.0f, 1e-6f);
}

TEST(IRCabinetProcessor, BlockSizeChangeRepartitionsForTheNextCall)
{
    Chain chain(44100.0f);
    chain.setBlockSize(512);
    const auto h = PyraneTest::uniformNoise<float>(5000, 3);
    chain.setImpulseResponse(h.data(), 5000);
    // The output is dropped; the call is there so that the chain takes up the new response before
    // its convolver is inspected.
    run(chain, PyraneTest::uniformNoise<float>(512, 4), 512);
    EXPECT_EQ(chain.getConvolvers().getActive().getBlockSize(), 512);
    chain.setBlockSize(256);
    run(chain, PyraneTest::uniformNoise<float>(256, 5), 256);
    EXPECT_EQ(chain.getConvolvers().getActive().getBlockSize(), 256);
    // The response is not handed over again after the size change, so its full length must survive
    // the repartition.
    EXPECT_EQ(chain.getConvolvers().getActive().getResponseLength(), 5000);
}

TEST(IRCabinetProcessor, DelayOfZeroIsImmediateAndOtherDelaysFade)
{
    Chain chain(44100.0f);
    chain.setBlockSize(64);
    neutralFilters(chain);
    chain.setDelay(5.0f);
    auto y = run(chain, std::vector<float>(2048, 0.0f), 64);
    // Delays round up to whole samples: 5 ms at 44.1 kHz is 220.5, hence 221.
    EXPECT_EQ(chain.getDelay().getActive().getDelaySamples(), 221);
    chain.setDelay(0.0f);
    const auto x = PyraneTest::uniformNoise<float>(256, 6);
    y = run(chain, x, 64);
    // Checked from sample 0, because a change to zero delay has no fade in which the old
    // 221-sample echo could still sound.
    for (std::size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR(y[t], x[t], 1e-6f) << "undelayed at once, sample " << t;

    chain.setDelay(20.0f);
    run(chain, std::vector<float>(64, 0.0f), 64);
    EXPECT_TRUE(chain.getDelay().isFading());
    EXPECT_EQ(chain.getDelay().getFadeLength(), 441);
    // Together with the 64 samples before, this makes 512, past the 441-sample fade (10 ms), so
    // the new delay of 882 samples is then the active one.
    run(chain, std::vector<float>(448, 0.0f), 64);
    EXPECT_FALSE(chain.getDelay().isFading());
    EXPECT_EQ(chain.getDelay().getActive().getDelaySamples(), 882);
}

// A cabinet delay change fades from the old echo to the new one with no dropout: the idle line
// starts each fade from the active line's contents, so the input at the new distance is there
// from the first sample of the fade. Checked against the blend of the input at both delays, for
// a lengthening and a shortening change in a row, and on a steady level that must never dip.
TEST(IRCabinetProcessor, DelayChangeBlendsBothEchoesWithoutDropout)
{
    Chain chain(44100.0f);
    chain.setBlockSize(64);
    neutralFilters(chain);
    // 80 blocks: 20 to fill the line at the first delay, then 30 for each of the two changes.
    constexpr int total = 64 * 80;
    std::vector<float> x(total);
    // The tone swings between 0.1 and 0.9 and never touches zero, so a gap in either echo shows as
    // an error at any phase.
    for (int t = 0; t < total; ++t)
        x[static_cast<std::size_t>(t)] = 0.5f + 0.4f * std::sin(2.0 * 3.141592653589793 * 220.0 * t / 44100.0);

    chain.setDelay(5.0f); // 221 samples
    std::vector<float> y = run(chain, std::vector<float>(x.begin(), x.begin() + 64 * 20), 64);
    ASSERT_FALSE(chain.getDelay().isFading());
    ASSERT_EQ(chain.getDelay().getActive().getDelaySamples(), 221);

    // The delays are in samples, rounded up: 10 ms gives 441, and 2 ms gives 88.2 and so 89.
    struct Change
    {
        float ms;
        int from;
        int to;
    };
    int at = 64 * 20;
    for (const Change c : {Change{10.0f, 221, 441}, Change{2.0f, 441, 89}})
    {
        chain.setDelay(c.ms);
        const int start = at;
        const int length = 64 * 30;
        const std::vector<float> out =
            run(chain, std::vector<float>(x.begin() + start, x.begin() + start + length), 64);
        for (int i = 0; i < length; ++i)
        {
            // The fade is linear over 441 samples: the first sample is the old echo alone, sample
            // 220 is nearly half of each, and from 441 on only the new echo remains.
            const float g = std::min(static_cast<float>(i) / 441.0f, 1.0f);
            // The look-back stays inside x: the earliest index read is 1280 - 441 = 839.
            const float expected = (1.0f - g) * x[static_cast<std::size_t>(start + i - c.from)] +
                                   g * x[static_cast<std::size_t>(start + i - c.to)];
            ASSERT_NEAR(out[static_cast<std::size_t>(i)], expected, 1e-4f) << c.ms << " ms, sample " << i;
        }
        EXPECT_FALSE(chain.getDelay().isFading());
        EXPECT_EQ(chain.getDelay().getActive().getDelaySamples(), c.to);
        at += length;
    }

    // A steady level stays level through a change: an empty idle line would halve it midway.
    Chain steady(44100.0f);
    steady.setBlockSize(64);
    neutralFilters(steady);
    steady.setDelay(5.0f);
    // The output is dropped because it starts with the still empty delay. The 1280 ones reach back
    // further than the 662 samples that 15 ms needs, so both echoes are at level 1 when the fade
    // starts.
    run(steady, std::vector<float>(64 * 20, 1.0f), 64);
    steady.setDelay(15.0f);
    const std::vector<float> level = run(steady, std::vector<float>(64 * 20, 1.0f), 64);
    for (std::size_t i = 0; i < level.size(); ++i)
        ASSERT_NEAR(level[i], 1.0f, 1e-5f) << "sample " << i;
}

// 20 ms is exactly the lines' construction capacity: both make room for it (and a sample more)
// at every rate they are given, so a delay change never grows a line on the audio thread.
TEST(IRCabinetProcessor, LongestDelayFitsAtEveryRateWithoutAllocating)
{
    for (float rate : {44100.0f, 192000.0f})
    {
        Chain chain(44100.0f);
        chain.setSampleRate(rate);
        chain.setBlockSize(128);
        // 882 samples at 44.1 kHz and 3840 at 192 kHz.
        const int32_t longest = static_cast<int32_t>(std::ceil(rate * 20.0f / 1000.0f));
        EXPECT_GT(chain.getDelay().getActive().getCapacity(), longest + 1);
        // The idle line needs the same room as the active one, since a fade reads both and they
        // trade places when it ends.
        EXPECT_GT(chain.getDelay().getIdle().getCapacity(), longest + 1);
        std::vector<float> x(128, 0.1f);
        // Created after the chain and the buffer, so their own allocations are not counted.
        const AllocationCounter counter;
        // 20.0001 ms rounds up to one sample past the longest delay, 883 at 44.1 kHz, and 1000 ms
        // asks for far more than the lines hold.
        for (float ms : {20.0f, 5.0f, 20.0001f, 1000.0f})
        {
            chain.setDelay(ms);
            // 5120 samples outlast the fade at both rates, so each delay is fully in force before
            // the next is set.
            for (int i = 0; i < 40; ++i)
                chain.processMono(x.data(), x.data(), 128);
        }
        if (AllocationCounter::available())
        {
            EXPECT_EQ(counter.count(), 0);
        }
        // The last request was 1000 ms, 44100 samples at the lower rate, so this holds only if the
        // chain limits the delay.
        EXPECT_LE(chain.getDelay().getActive().getDelaySamples(), longest + 1);
    }
}

// The fade lasts 10 ms at both rates: 441 samples at 44.1 kHz, 960 at 96 kHz. Zero and NaN must
// leave the last valid rate in place.
TEST(IRCabinetProcessor, SampleRateChangeKeepsTheFadeDurationAndRefusesZero)
{
    Chain chain(44100.0f);
    chain.setSampleRate(96000.0f);
    EXPECT_EQ(chain.getDelay().getFadeLength(), 960);
    chain.setSampleRate(0.0f);
    chain.setSampleRate(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(chain.getSampleRate(), 96000.0f);
}

// The phase lives in the sign of the input gain, so setting it must force the sign and not flip
// it: flipping twice would bring channel 0 back to +0.5. The magnitude set before survives both
// directions.
TEST(IRCabinetProcessor, PhaseInversionTwiceInvertsOnce)
{
    Dual dual;
    dual.getChannel(0).setInputGain(0.5f);
    dual.setPhaseInverted(true);
    dual.setPhaseInverted(true);
    EXPECT_EQ(dual.getChannel(0).getInputGain(), -0.5f);
    EXPECT_EQ(dual.getChannel(1).getInputGain(), -1.0f);
    dual.setPhaseInverted(false);
    EXPECT_EQ(dual.getChannel(0).getInputGain(), 0.5f);
}

// A NaN reaches the resonance filter, the delay lines, the filters and every input spectrum of
// the convolver; after reset the chain is a fresh chain again.
TEST(IRCabinetProcessor, ResetClearsNaNWithinOneBlock)
{
    auto configure = [](Chain& chain)
    {
        chain.setBlockSize(256);
        const auto h = PyraneTest::uniformNoise<float>(8000, 7);
        chain.setImpulseResponse(h.data(), 8000);
        chain.setResonanceMix(0.5f);
        chain.setDelay(3.0f);
    };
    Chain chain(48000.0f), fresh(48000.0f);
    configure(chain);
    configure(fresh);
    auto warm = PyraneTest::uniformNoise<float>(4096, 8);
    // Silence of the same length lets the reference chain take up its response and delay as well,
    // so that after the resets the two differ only in what they have heard.
    run(fresh, std::vector<float>(4096, 0.0f), 256);
    warm[1000] = std::numeric_limits<float>::quiet_NaN();
    const auto dirty = run(chain, warm, 256);
    // The NaN must still be present 2000 samples after it went in; otherwise the reset would have
    // nothing to clear and the comparison would prove nothing.
    ASSERT_TRUE(std::isnan(dirty[3000]));
    chain.reset();
    fresh.reset();
    const auto x = PyraneTest::uniformNoise<float>(256, 9);
    const auto a = run(chain, x, 256);
    const auto b = run(fresh, x, 256);
    // Exact equality catches the smallest leftover state, and a NaN fails too because it equals
    // nothing.
    for (std::size_t t = 0; t < a.size(); ++t)
        ASSERT_EQ(a[t], b[t]) << "sample " << t;
}

TEST(IRCabinetProcessor, KernelAndSwapsAllocateNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "sanitizer builds keep their own operator new";
    Chain chain(48000.0f);
    chain.setBlockSize(256);
    std::vector<float> x = PyraneTest::uniformNoise<float>(256, 10);
    const auto h1 = PyraneTest::uniformNoise<float>(20000, 11), h2 = PyraneTest::uniformNoise<float>(3000, 12);
    long allocations = 0;
    for (int round = 0; round < 6; ++round)
    {
        // Alternating 20000 and 3000 samples makes the convolver both grow and shrink from round
        // to round.
        chain.setImpulseResponse(round % 2 == 0 ? h1.data() : h2.data(), round % 2 == 0 ? 20000 : 3000);
        chain.setHighPassFrequency(40.0f + static_cast<float>(round));
        chain.setDelay(static_cast<float>(round));
        // Starts after the setters, so only the processing calls, which take up the new settings,
        // and the reset are held to zero allocations.
        const AllocationCounter counter;
        for (int i = 0; i < 8; ++i)
            chain.processMono(x.data(), x.data(), 256);
        chain.reset();
        allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0);
}

struct PanCase
{
    float pan;
    float left;
    float right;
};

class DualPan : public testing::TestWithParam<PanCase>
{
};

// The pan is linear: left gets 1 - pan and right gets pan, so the centre gives 0.5 each, not
// 0.7071. With an input of ones the output samples are these gains.
TEST_P(DualPan, MonoToStereoSplitsByThePanAndStereoBIgnoresIt)
{
    const PanCase c = GetParam();
    Dual dual(44100.0f);
    dual.setBlockSize(64);
    for (int ch = 0; ch < 2; ++ch)
        neutralFilters(dual.getChannel(ch));
    dual.setPan(c.pan);
    std::vector<float> in(64, 1.0f), left(64), right(64);
    dual.processMonoToStereo(in.data(), left.data(), right.data(), 64);
    EXPECT_NEAR(left[10], c.left, 1e-6f);
    EXPECT_NEAR(right[10], c.right, 1e-6f);
    // Opposite signs tell the channels apart. At pan 1 the left output would drop to 0 if the pan
    // still applied, and swapped channels would show the wrong sign.
    std::vector<float> inR(64, -1.0f);
    dual.processStereoB(in.data(), inR.data(), left.data(), right.data(), 64);
    EXPECT_NEAR(left[10], 1.0f, 1e-6f);
    EXPECT_NEAR(right[10], -1.0f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Pans, DualPan,
                         testing::Values(PanCase{0.0f, 1.0f, 0.0f}, PanCase{1.0f, 0.0f, 1.0f},
                                         PanCase{0.5f, 0.5f, 0.5f}));

} // namespace
