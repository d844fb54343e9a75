/*
 * Exercises a cascade of 2x resampler stages that raises a block to 2, 4 or 8 times its rate,
 * hands it to a callback and filters the callback's output back down. The noise tests push a
 * signal through block by block and compare it exactly with a second cascade or with stages run by
 * hand. That works because filter state carries over between blocks and starts from silence in a
 * new or reset cascade. Latency and gain are instead measured on sines, once the start-up has died
 * away.
 */
#include "dsp/PolyphaseIIRResamplerCascade.h"
#include "dsp/PolyphaseIIRHalfBandDesign.h"
#include "dsp/PolyphaseIIRPrototype.h"
#include "tests/dsp/SineProbe.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <ostream>
#include <random>
#include <stdexcept>
#include <vector>

using namespace Pyrane;

namespace
{
using Cascade = PolyphaseIIRResamplerCascade<double>;

// Gives the work buffers a size along with the factor, since a cascade without a block size runs
// its callback only at factor 1.
Cascade makeCascade(int blockSize, int factor)
{
    Cascade cascade(builtInPolyphaseIIRPrototypes());
    cascade.setBlockSize(blockSize);
    cascade.setOversamplingFactor(factor);
    return cascade;
}

void copyThrough(const double* in, double* out, int n)
{
    std::copy_n(in, n, out);
}

// The fixed seed makes the signal repeatable, so two calls with the same arguments can feed two
// cascades alike.
std::vector<double> noise(int n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> x(static_cast<std::size_t>(n));
    for (auto& v : x)
        v = uniform(generator);
    return x;
}

// Runs x through the cascade in blocks of `block` samples with `process` at the raised rate.
template <typename Process>
std::vector<double> runMono(Cascade& cascade, const std::vector<double>& x, int block, Process&& process)
{
    std::vector<double> y(x.size());
    for (std::size_t at = 0; at < x.size(); at += static_cast<std::size_t>(block))
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), x.size() - at));
        // Passed as an lvalue and not forwarded, because the same callable serves each block and
        // may carry state, such as a delay line, from one to the next.
        cascade.processMono(x.data() + at, y.data() + at, n, process);
    }
    return y;
}

std::vector<double> runMono(Cascade& cascade, const std::vector<double>& x, int block)
{
    return runMono(cascade, x, block, copyThrough);
}
} // namespace

TEST(PolyphaseIIRResamplerCascade, BuiltInRowsGiveThreeStagesSharpestAtTheHostRate)
{
    const Cascade cascade(builtInPolyphaseIIRPrototypes());
    EXPECT_EQ(cascade.getNumStages(), 3);
    EXPECT_EQ(cascade.getMaximumFactor(), 8);
    EXPECT_EQ(cascade.getOversamplingFactor(), 8);
    // The first stage works next to the host rate, where its pass band lies closest to the image
    // it must remove, so it has the largest count. The later stages handle more samples but have
    // wider gaps, and get by with 4 and 2.
    const int counts[] = {8, 4, 2};
    for (int stage = 0; stage < 3; ++stage)
    {
        EXPECT_EQ(cascade.getUpsampler(stage).getCount(), counts[stage]);
        EXPECT_EQ(cascade.getDownsampler(stage).getCount(), counts[stage]);
    }
}

// Only powers of two up to the maximum run; anything else runs at the largest power of two not
// above it, and that is the factor reported.
TEST(PolyphaseIIRResamplerCascade, FactorIsTheLargestPowerOfTwoNotAboveTheRequest)
{
    struct Case
    {
        int requested;
        int expected;
    };
    const Case cases[] = {{1, 1}, {2, 2}, {3, 2}, {4, 4},  {5, 4}, {6, 4},
                          {7, 4}, {8, 8}, {9, 8}, {64, 8}, {0, 1}, {-4, 1}};
    for (const Case& c : cases)
    {
        // With a request of 3 the cascade runs at 2, so it reports 64000 and a block of 200, and
        // the callback gets 200 samples.
        Cascade cascade(builtInPolyphaseIIRPrototypes(), 32000.0);
        cascade.setBlockSize(100);
        cascade.setOversamplingFactor(c.requested);
        EXPECT_EQ(cascade.getOversamplingFactor(), c.expected) << "requested " << c.requested;
        EXPECT_DOUBLE_EQ(cascade.getOversampledSampleRate(), 32000.0 * c.expected);
        EXPECT_EQ(cascade.getOversampledBlockSize(), 100 * c.expected);

        int seen = -1;
        std::vector<double> x(100, 0.0);
        cascade.processMono(x.data(), x.data(), 100, [&](const double*, double*, int m) { seen = m; });
        EXPECT_EQ(seen, 100 * c.expected) << "requested " << c.requested;
    }
}

TEST(PolyphaseIIRResamplerCascade, WorkBuffersGrowWithTheBlockSizeAndNeverShrink)
{
    Cascade cascade(builtInPolyphaseIIRPrototypes());
    EXPECT_EQ(cascade.getStageBufferSize(0), 0);
    cascade.setBlockSize(512);
    EXPECT_EQ(cascade.getAllocatedBlockSize(), 512);
    cascade.setBlockSize(1024);
    const int expected[] = {2048, 4096, 8192};
    for (int stage = 0; stage < 3; ++stage)
        EXPECT_EQ(cascade.getStageBufferSize(stage), expected[stage]);

    // Starts after the growth to 1024, so that only the smaller block size and the two switches
    // are counted.
    AllocationCounter allocations;
    cascade.setBlockSize(512);
    cascade.setOversamplingFactor(2);
    cascade.setOversamplingFactor(8);
    EXPECT_EQ(allocations.count(), 0);
    EXPECT_EQ(cascade.getAllocatedBlockSize(), 1024);
    EXPECT_EQ(cascade.getBlockSize(), 512);
    EXPECT_EQ(cascade.getOversampledBlockSize(), 4096);
    for (int stage = 0; stage < 3; ++stage)
        EXPECT_EQ(cascade.getStageBufferSize(stage), expected[stage]);
}

struct FactorCase
{
    int factor;
    double referenceLatency; // host-rate samples; NAN where no published value

    friend std::ostream& operator<<(std::ostream& out, const FactorCase& c) { return out << "factor " << c.factor; }
};

class PolyphaseIIRResamplerCascadeFactors : public ::testing::TestWithParam<FactorCase>
{
};

// The latency is each used stage's up/down pair in host samples; the measured delay of a low sine
// through the whole cascade must agree with it.
TEST_P(PolyphaseIIRResamplerCascadeFactors, RoundTripKeepsALowSineDelayedByTheLatency)
{
    const int factor = GetParam().factor;
    Cascade cascade = makeCascade(256, factor);
    ASSERT_EQ(cascade.getOversamplingFactor(), factor);

    float expectedLatency = 0.0f;
    // The value 2 << stage is the factor at a stage's raised side, and its filter delays count at
    // that rate. A pair delay of 8 samples is therefore 4 host samples in stage 0 and 2 in stage
    // 1. At factor 1 the loop does not run and the sum stays 0.
    for (int stage = 0; (2 << stage) <= factor; ++stage)
        expectedLatency += (cascade.getUpsampler(stage).getLatency() + cascade.getDownsampler(stage).getLatency()) /
                           static_cast<float>(2 << stage);
    EXPECT_FLOAT_EQ(cascade.getLatency(), expectedLatency);
    // NAN marks a factor without a reference figure; it has to be skipped, since a comparison with
    // NAN fails.
    if (!std::isnan(GetParam().referenceLatency))
    {
        EXPECT_NEAR(cascade.getLatency(), GetParam().referenceLatency, 0.01);
    }

    // The first 4096 samples let the recursive filters settle, and the next 4096 hold exactly one
    // cycle. The tone is that low because the delay of such filters varies with frequency, and the
    // reported latency is checked as the figure for low tones.
    const int lead = 4096, length = 4096;
    const double f = 1.0 / length;
    const auto x = SineProbe::sine(f, lead + length);
    const auto y = runMono(cascade, x, 256);
    const auto in = SineProbe::component(x, f, lead, length);
    const auto out = SineProbe::component(y, f, lead, length);
    EXPECT_NEAR(std::abs(out), 1.0, 1e-9);
    EXPECT_NEAR(SineProbe::delayOf(out, in, f), cascade.getLatency(), 2e-3);
}

// The callback really runs at factor times the rate: a delay of D samples inside it adds D / factor
// host samples to the round trip, and a tone near the top of the host band passes at full level.
TEST_P(PolyphaseIIRResamplerCascadeFactors, CallbackRunsAtTheRaisedRate)
{
    const int factor = GetParam().factor;
    Cascade cascade = makeCascade(128, factor);
    constexpr int delay = 8;
    std::vector<double> line(delay, 0.0);
    std::size_t head = 0;
    auto delayed = [&](const double* in, double* out, int m)
    {
        for (int i = 0; i < m; ++i)
        {
            // The slot is read before it is overwritten, so a value comes back 8 samples later,
            // the length of the ring. The lambda captures the ring by reference, so the delay runs
            // on across blocks.
            out[i] = line[head];
            line[head] = in[i];
            head = (head + 1) % line.size();
        }
    };

    const int lead = 4096, length = 4096;
    const double f = 1.0 / length;
    const auto x = SineProbe::sine(f, lead + length);
    const auto y = runMono(cascade, x, 128, delayed);
    const double measured =
        SineProbe::delayOf(SineProbe::component(y, f, lead, length), SineProbe::component(x, f, lead, length), f);
    EXPECT_NEAR(measured, cascade.getLatency() + double(delay) / factor, 2e-3);

    // 20 kHz at 44.1 kHz: inside every stage's pass band.
    Cascade fresh = makeCascade(128, factor);
    // This gives 1858 whole cycles in the window of 4096, which is about 20004 Hz at 44.1 kHz.
    const double high = 1858.0 / 4096.0;
    const auto tone = SineProbe::sine(high, lead + length);
    const auto passed = runMono(fresh, tone, 128);
    EXPECT_NEAR(std::abs(SineProbe::component(passed, high, lead, length)), 1.0, 1e-5);
}

// The references rise from 5.24 to 6.86, so the second stage adds 1.62 host samples. The last
// argument names each case, for example Factor4, where GoogleTest would otherwise use an index.
INSTANTIATE_TEST_SUITE_P(Factors, PolyphaseIIRResamplerCascadeFactors,
                         ::testing::Values(FactorCase{1, 0.0}, FactorCase{2, 5.24}, FactorCase{4, 6.86},
                                           FactorCase{8, NAN}),
                         [](const auto& info) { return "Factor" + std::to_string(info.param.factor); });

TEST(PolyphaseIIRResamplerCascade, FactorOnePassesBlocksStraightThrough)
{
    // The call below passes 200 samples, more than the block size of 64. At factor 1 no work
    // buffer is used, so the block need not be split.
    Cascade cascade = makeCascade(64, 1);
    const auto x = noise(200, 4);
    const double* seen = nullptr;
    std::vector<double> y(x.size());
    cascade.processMono(x.data(), y.data(), 200,
                        [&](const double* in, double* out, int m)
                        {
                            seen = in;
                            copyThrough(in, out, m);
                        });
    // The same pointer shows that the callback reads the caller's memory, without a copy, and that
    // the last call began at the first sample.
    EXPECT_EQ(seen, x.data());
    EXPECT_EQ(y, x);
    EXPECT_EQ(cascade.getLatency(), 0.0f);
}

TEST(PolyphaseIIRResamplerCascade, OutputMayBeTheInput)
{
    const auto x = noise(1000, 5);
    Cascade separate = makeCascade(250, 8);
    const auto expected = runMono(separate, x, 250);

    Cascade inPlace = makeCascade(250, 8);
    auto buffer = x;
    for (int at = 0; at < 1000; at += 250)
        inPlace.processMono(buffer.data() + at, buffer.data() + at, 250, copyThrough);
    EXPECT_EQ(buffer, expected);
}

// Left and right keep their own stage states: stereo equals two mono cascades.
TEST(PolyphaseIIRResamplerCascade, StereoChannelsMatchTwoMonoCascades)
{
    const auto left = noise(768, 6);
    // A different seed gives the sides different signals, so state shared or swapped between
    // channels would break the match.
    const auto right = noise(768, 7);
    Cascade monoLeft = makeCascade(256, 4);
    Cascade monoRight = makeCascade(256, 4);
    const auto expectedLeft = runMono(monoLeft, left, 256);
    const auto expectedRight = runMono(monoRight, right, 256);

    Cascade stereo = makeCascade(256, 4);
    std::vector<double> outLeft(768), outRight(768);
    int calls = 0;
    for (int at = 0; at < 768; at += 256)
        stereo.processStereo(left.data() + at, right.data() + at, outLeft.data() + at, outRight.data() + at, 256,
                             [&](const double* inL, const double* inR, double* outL, double* outR, int m)
                             {
                                 EXPECT_EQ(m, 1024);
                                 copyThrough(inL, outL, m);
                                 copyThrough(inR, outR, m);
                                 ++calls;
                             });
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(outLeft, expectedLeft);
    EXPECT_EQ(outRight, expectedRight);
}

// A switch between blocks allocates nothing, restarts the stages from silence (the output equals a
// fresh cascade at the new factor fed the same blocks) and keeps the output finite; a request for
// the current factor changes nothing.
TEST(PolyphaseIIRResamplerCascade, FactorSwitchWhileRunningResetsStagesWithoutAllocating)
{
    constexpr int block = 256;
    // Starts at the factor already running and repeats some entries, so that requests without
    // effect are covered too. The real switches fall at blocks 2, 3, 5, 6, 7 and 9.
    const int schedule[] = {8, 8, 2, 4, 4, 1, 8, 2, 2, 4};
    const auto x = noise(block * static_cast<int>(std::size(schedule)) + block, 8);

    Cascade running = makeCascade(block, 8);
    std::vector<double> y(x.size());
    std::vector<int> switchedAt;
    // Reserved ahead so that the push_back calls inside the counted scope do not allocate; the two
    // extra places are for the bounds added later.
    switchedAt.reserve(std::size(schedule) + 2);
    {
        AllocationCounter allocations;
        int previous = running.getOversamplingFactor();
        for (std::size_t b = 0; b < std::size(schedule); ++b)
        {
            const bool changed = running.setOversamplingFactor(schedule[b]);
            EXPECT_EQ(changed, schedule[b] != previous) << "block " << b;
            if (changed)
                switchedAt.push_back(static_cast<int>(b));
            previous = schedule[b];
            running.processMono(x.data() + b * block, y.data() + b * block, block, copyThrough);
        }
        EXPECT_EQ(allocations.count(), 0);
    }
    EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](double v) { return std::isfinite(v); }));

    // Each stretch from a switch (or the start) to the next equals a fresh cascade at that factor.
    switchedAt.insert(switchedAt.begin(), 0);
    // With 0 in front and 10 behind, the list reads 0, 2, 3, 5, 6, 7, 9, 10 and bounds seven
    // stretches. Blocks 3 and 4, for instance, are compared as one run at factor 4.
    switchedAt.push_back(static_cast<int>(std::size(schedule)));
    for (std::size_t s = 0; s + 1 < switchedAt.size(); ++s)
    {
        const int from = switchedAt[s], to = switchedAt[s + 1];
        Cascade fresh = makeCascade(block, schedule[from]);
        const std::vector<double> stretch(x.begin() + from * block, x.begin() + to * block);
        const auto expected = runMono(fresh, stretch, block);
        EXPECT_EQ(std::vector<double>(y.begin() + from * block, y.begin() + to * block), expected)
            << "stretch from block " << from << " at factor " << schedule[from];
    }
}

TEST(PolyphaseIIRResamplerCascade, ResetReturnsToTheFreshState)
{
    const auto x = noise(512, 9);
    Cascade fresh = makeCascade(128, 8);
    const auto expected = runMono(fresh, x, 128);

    Cascade used = makeCascade(128, 8);
    runMono(used, noise(300, 10), 100);
    used.reset();
    EXPECT_EQ(runMono(used, x, 128), expected);
}

// Blocks longer than the work buffers go through in pieces that fit, with the same result.
TEST(PolyphaseIIRResamplerCascade, LongBlocksGoThroughInPiecesThatFit)
{
    const auto x = noise(1000, 11);
    Cascade large = makeCascade(1000, 8);
    const auto expected = runMono(large, x, 1000);

    Cascade small = makeCascade(64, 8);
    int largest = 0;
    // The 1000 samples go through as 15 pieces of 64 and one of 40. The split leaves no trace in
    // the output because the stages keep their state between pieces.
    const auto y = runMono(small, x, 1000,
                           [&](const double* in, double* out, int m)
                           {
                               largest = std::max(largest, m);
                               copyThrough(in, out, m);
                           });
    EXPECT_EQ(largest, 64 * 8);
    EXPECT_EQ(y, expected);
}

TEST(PolyphaseIIRResamplerCascade, WithoutABlockSizeOnlyFactorOneRuns)
{
    Cascade cascade(builtInPolyphaseIIRPrototypes());
    // The output is filled with 7 so that the zeros checked below must have been written by the
    // cascade and are not left over.
    std::vector<double> x(50, 1.0), y(50, 7.0);
    bool called = false;
    auto process = [&](const double* in, double* out, int m)
    {
        called = true;
        copyThrough(in, out, m);
    };
    cascade.processMono(x.data(), y.data(), 50, process);
    EXPECT_FALSE(called);
    EXPECT_EQ(y, std::vector<double>(50, 0.0));

    cascade.setOversamplingFactor(1);
    cascade.processMono(x.data(), y.data(), 50, process);
    EXPECT_TRUE(called);
    EXPECT_EQ(y, x);
}

TEST(PolyphaseIIRResamplerCascade, PrototypeListsWithoutARealisableCascadeAreRefused)
{
    const std::vector<PolyphaseIIRPrototype<double>> tooMany(Cascade::maximumStages + 1, {0.05, 0.0, 2});
    EXPECT_THROW(Cascade{tooMany}, std::invalid_argument);
    // Two rows are within the limit, as the built-in list already fills three stages, so it is the
    // values that are refused here.
    const std::vector<PolyphaseIIRPrototype<double>> badRow{{0.01, 0.0, 8}, {0.7, 0.0, 4}};
    EXPECT_THROW(Cascade{badRow}, std::invalid_argument);

    // An empty list is accepted: no stages leave a maximum factor of 1, and no exception is
    // thrown.
    const Cascade none(std::span<const PolyphaseIIRPrototype<double>>{});
    EXPECT_EQ(none.getMaximumFactor(), 1);
    EXPECT_EQ(none.getOversamplingFactor(), 1);
}

// At 2x, 4x and 8x the result is that of each 2x stage run over the whole block in turn, up and
// down, for the callback's signal and for the output, in both stereo channels, across block sizes
// and with state carried between blocks.
TEST(PolyphaseIIRResamplerCascade, EveryFactorMatchesTheStagesRunOneAfterTheOther)
{
    const auto rows = builtInPolyphaseIIRPrototypes();
    // Maps 1 to -0.5 and -1 to 1.5, so it adds frequencies that the way down must filter. The
    // callbacks below use the same expression in the same order, which the exact comparison
    // depends on.
    const auto shape = [](std::vector<double>& v)
    {
        for (double& s : v)
            s = 0.5 * s * s - s;
    };
    for (const int factor : {2, 4, 8})
    {
        const int stages = std::countr_zero(static_cast<unsigned>(factor));
        std::vector<PolyphaseIIR2XUpsampler<double, 1>> up;
        std::vector<PolyphaseIIR2XDownsampler<double, 1>> down;
        for (int s = 0; s < stages; ++s)
        {
            const auto chains = designPolyphaseHalfBand(rows[static_cast<std::size_t>(s)]);
            // The up and down stages of a rate step are built from the same pair of chains, and
            // each keeps its own state for the whole run at one factor.
            up.emplace_back(chains.chainA, chains.chainB);
            down.emplace_back(chains.chainA, chains.chainB);
        }
        // Stereo and mono get separate cascades, since a shared one would carry state from one
        // check into the other.
        Cascade cascade = makeCascade(256, factor), mono = makeCascade(256, factor);
        const auto x = noise(1500, 9), other = noise(1500, 10);
        // All are within the block size of 256, with odd and single-sample lengths among them. Six
        // blocks cover 793 samples; the eleventh and last is cut to the 173 that remain.
        const int blocks[] = {256, 1, 77, 200, 256, 3};
        std::size_t at = 0;
        for (int pass = 0; at < x.size(); ++pass)
        {
            const int n =
                static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blocks[pass % 6]), x.size() - at));
            const auto un = static_cast<std::size_t>(n);
            // The reference: each stage over the block, the raised-rate signal shaped on the way.
            std::vector<double> seenExpected[2], expected[2];
            for (int channel = 0; channel < 2; ++channel)
            {
                const std::vector<double>& input = channel == 0 ? x : other;
                std::vector<double> v(input.begin() + static_cast<std::ptrdiff_t>(at),
                                      input.begin() + static_cast<std::ptrdiff_t>(at + un));
                // Each stage doubles the length: 77 samples become 154, 308 and 616 at factor 8.
                // The channel index picks the state of one side.
                for (int s = 0; s < stages; ++s)
                {
                    std::vector<double> raised(2 * v.size());
                    up[static_cast<std::size_t>(s)].process(v.data(), raised.data(), static_cast<int>(v.size()),
                                                            channel);
                    v = raised;
                }
                seenExpected[channel] = v;
                shape(v);
                // The way down takes the stages in reverse, last one first, and here too the
                // length passed is that of the input.
                for (int s = stages - 1; s >= 0; --s)
                {
                    std::vector<double> lowered(v.size() / 2);
                    down[static_cast<std::size_t>(s)].process(v.data(), lowered.data(), static_cast<int>(v.size()),
                                                              channel);
                    v = lowered;
                }
                expected[channel] = v;
            }

            std::vector<double> seenLeft, seenRight, left(un), right(un);
            cascade.processStereo(x.data() + at, other.data() + at, left.data(), right.data(), n,
                                  [&](const double* il, const double* ir, double* ol, double* or_, int m)
                                  {
                                      // Copied inside the callback, before any output is written,
                                      // since the comparison takes place after the call.
                                      seenLeft.assign(il, il + m);
                                      seenRight.assign(ir, ir + m);
                                      for (int i = 0; i < m; ++i)
                                      {
                                          ol[i] = 0.5 * il[i] * il[i] - il[i];
                                          or_[i] = 0.5 * ir[i] * ir[i] - ir[i];
                                      }
                                  });
            // ASSERT stops at the first mismatch, because state carried over could make later
            // blocks differ as well and bury the cause.
            ASSERT_EQ(seenLeft, seenExpected[0]) << factor << "x, block " << pass;
            ASSERT_EQ(seenRight, seenExpected[1]) << factor << "x, block " << pass;
            ASSERT_EQ(left, expected[0]) << factor << "x, block " << pass;
            ASSERT_EQ(right, expected[1]) << factor << "x, block " << pass;
            std::vector<double> seen, y(un);
            mono.processMono(x.data() + at, y.data(), n,
                             [&seen](const double* in, double* out, int m)
                             {
                                 seen.assign(in, in + m);
                                 for (int i = 0; i < m; ++i)
                                     out[i] = 0.5 * in[i] * in[i] - in[i];
                             });
            ASSERT_EQ(seen, seenExpected[0]) << factor << "x mono, block " << pass;
            ASSERT_EQ(y, expected[0]) << factor << "x mono, block " << pass;
            at += un;
        }
    }
}
