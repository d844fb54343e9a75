/*
 * Drives a small test block, built once for float and once for double, through five processing
 * entry points and the mode-driven process call, handing it buffers of both sample types. Its
 * kernels add different offsets, and a plain arithmetic model predicts each output sample from the
 * entry, the state, the channel and the index, so a wrong route shows up as a wrong number. The
 * block also logs its kernel calls and block size changes, which lets the tests check how long
 * calls are split and when kernels stay idle. A second block without logging serves the test that
 * processing allocates no memory.
 */
#include <gtest/gtest.h>

#include "dsp/SpecializedAudioProcessor.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using Pyrane::AudioProcessor;
using Pyrane::SpecializedAudioProcessor;

namespace
{
constexpr int Process = AudioProcessor::Process;
constexpr int Bypass = AudioProcessor::Bypass;
constexpr int Silence = AudioProcessor::Silence;
constexpr int WarmUp = AudioProcessor::WarmUp;
constexpr int Tail = AudioProcessor::Tail;

// A block written for T only. Its kernels give 2 * input + an offset of their own (the plain
// mono-to-stereo B kernel is the base's copy of the mono kernel), so each output names its kernel.
template <typename T> class Probe : public SpecializedAudioProcessor<T>
{
public:
    // The channel counts matter to the tests: a block made with (1, 1) has one input scratch
    // buffer and cannot serve a stereo call that needs conversion.
    explicit Probe(int inputs = 2, int outputs = 2) : SpecializedAudioProcessor<T>(inputs, outputs, 48000.0f) {}

    // One entry per kernel call, holding its length, so the list shows both whether a kernel ran
    // and how a call was cut up.
    std::vector<int> kernelCalls;
    std::vector<int> blockSizeHooks;
    // Makes the mono kernel ignore its input and write 1, 2, 3 and so on, starting again at 1 in
    // each call, which marks where every piece begins.
    bool rampInsteadOfGain = false;

    T* inputScratch(int c) const { return this->getInputScratch(c); }
    T* outputScratch(int c) const { return this->getOutputScratch(c); }
    int inputScratchCount() const { return this->getNumInputScratch(); }
    void growInputs(int channels) { this->ensureInputBuffers(channels); }

protected:
    void blockSizeChanged(int n) override { blockSizeHooks.push_back(n); }

    void processKernelMono(const T* in, T* out, int n) override
    {
        kernelCalls.push_back(n);
        for (int i = 0; i < n; ++i)
            out[i] = rampInsteadOfGain ? T(i + 1) : T(2 * in[i] + 1);
    }
    void processKernelMonoToStereo(const T* in, T* l, T* r, int n) override
    {
        kernelCalls.push_back(n);
        for (int i = 0; i < n; ++i)
        {
            // The input is read before either output is written: if l is the same buffer as in,
            // writing l[i] first would change the value that r[i] is made from.
            const T x = in[i];
            l[i] = T(2 * x + 2);
            r[i] = T(2 * x + 3);
        }
    }
    void processKernelStereo(const T* il, const T* ir, T* l, T* r, int n) override
    {
        kernelCalls.push_back(n);
        for (int i = 0; i < n; ++i)
        {
            // Both inputs are taken before the first write, so the result holds even if an output
            // shares memory with the other channel's input.
            const T xl = il[i], xr = ir[i];
            l[i] = T(2 * xl + 6);
            r[i] = T(2 * xr + 7);
        }
    }
    void processKernelStereoB(const T* il, const T* ir, T* l, T* r, int n) override
    {
        kernelCalls.push_back(n);
        for (int i = 0; i < n; ++i)
        {
            const T xl = il[i], xr = ir[i];
            l[i] = T(2 * xl + 8);
            r[i] = T(2 * xr + 9);
        }
    }
};

enum class Entry
{
    Mono,
    MonoToStereoB,
    MonoToStereo,
    Stereo,
    StereoB
};

constexpr Entry allEntries[] = {Entry::Mono, Entry::MonoToStereoB, Entry::MonoToStereo, Entry::Stereo, Entry::StereoB};

// Mono leaves the right buffer out of the comparison, since that entry is never given it.
int channelsOut(Entry e)
{
    return e == Entry::Mono ? 1 : 2;
}

// Offsets of each kernel's two outputs (the B mono-to-stereo kernel repeats the mono kernel).
std::pair<double, double> offsets(Entry e)
{
    switch (e)
    {
    case Entry::Mono:
    case Entry::MonoToStereoB:
        return {1, 1};
    case Entry::MonoToStereo:
        return {2, 3};
    case Entry::Stereo:
        return {6, 7};
    default:
        return {8, 9};
    }
}

// Multiples of 0.25 and 0.5 this small are exact in float and in double, and so are twice their
// value plus a whole offset. That is what allows the tests to compare with plain equality after
// conversions.
double inputSample(int channel, int i)
{
    return channel == 0 ? 0.25 * (i + 1) : -0.5 * (i + 1);
}

// Models one output sample. For Stereo, channel 1, i = 3 the input is -2, so Process gives 2 * -2
// + 7 = 3, Bypass gives -2 and Tail gives -2 + 7 = 5. WarmUp and Silence fall to the default and
// give 0.
double expected(Entry e, int state, int channel, int i)
{
    const bool stereoIn = e == Entry::Stereo || e == Entry::StereoB;
    // The entries with a single input feed channel 0 to both outputs, so the right output is
    // predicted from the left samples there.
    const double x = inputSample(stereoIn ? channel : 0, i);
    const double offset = channel == 0 ? offsets(e).first : offsets(e).second;
    switch (state)
    {
    case Process:
        return 2 * x + offset;
    case Bypass:
        return x;
    case Tail:
        // The input passes unchanged and the kernel's answer to silence is added: 2 * 0 + offset.
        return x + offset;
    default:
        return 0.0;
    }
}

// Runs one in-place call of an entry point with samples of type U.
template <typename U> void runInPlace(AudioProcessor& block, Entry e, std::vector<U>& left, std::vector<U>& right)
{
    // The length comes from left alone, so right must hold at least as many samples.
    const int n = static_cast<int>(left.size());
    switch (e)
    {
    case Entry::Mono:
        block.processMono(left.data(), left.data(), n);
        break;
    case Entry::MonoToStereoB:
        // The left buffer is input and output at once, so the block must not lose the input before
        // the right output has been made from it.
        block.processMonoToStereoB(left.data(), left.data(), right.data(), n);
        break;
    case Entry::MonoToStereo:
        block.processMonoToStereo(left.data(), left.data(), right.data(), n);
        break;
    case Entry::Stereo:
        block.processStereo(left.data(), right.data(), left.data(), right.data(), n);
        break;
    case Entry::StereoB:
        block.processStereoB(left.data(), right.data(), left.data(), right.data(), n);
        break;
    }
}

// Fills fresh buffers, runs one entry in place and compares each output with the model. U is the
// caller's sample type and may differ from the block's own, in which case the block has to convert
// both ways.
template <typename U> void expectStateRouting(AudioProcessor& block, Entry e, int state, const std::string& what)
{
    std::vector<U> left(12), right(12);
    for (int i = 0; i < 12; ++i)
    {
        left[i] = U(inputSample(0, i));
        // The right buffer is filled even for entries with one input, so an output the block
        // forgets to write keeps these samples and fails the comparison.
        right[i] = U(inputSample(1, i));
    }
    runInPlace(block, e, left, right);
    for (int c = 0; c < channelsOut(e); ++c)
        for (int i = 0; i < 12; ++i)
            ASSERT_EQ((c == 0 ? left : right)[i], U(expected(e, state, c, i)))
                << what << (sizeof(U) == 8 ? ", double entry" : ", float entry") << ", entry " << int(e) << ", channel "
                << c << ", sample " << i;
}

template <typename T> class SpecializedAudioProcessorTest : public ::testing::Test
{
};

using SampleTypes = ::testing::Types<float, double>;
// Each typed test below runs twice, with a float block and with a double block.
TYPED_TEST_SUITE(SpecializedAudioProcessorTest, SampleTypes);
} // namespace

TYPED_TEST(SpecializedAudioProcessorTest, StatesRouteEveryEntryPointInPlace)
{
    for (int state : {Process, Bypass, Silence, WarmUp, Tail})
        for (Entry e : allEntries)
        {
            // A new block for every pair of state and entry keeps ramps, tails and logged calls of
            // one case out of the next.
            Probe<TypeParam> block;
            block.setBlockSize(12);
            block.setProcessingState(state);
            const std::string what = "state " + std::to_string(state);
            expectStateRouting<float>(block, e, state, what);
            expectStateRouting<double>(block, e, state, what);
            // Bypass and Silence must not touch the kernels at all. WarmUp is silent too, but
            // nothing is demanded of its kernel calls here.
            if (state == Bypass || state == Silence)
            {
                EXPECT_TRUE(block.kernelCalls.empty()) << what;
            }
        }
}

// The block's own state is Tail, which would add the kernel offsets to the input. Getting the
// input back unchanged proves that the owner's bypass won.
TYPED_TEST(SpecializedAudioProcessorTest, OwnerBypassOverridesTheBlockState)
{
    Probe<TypeParam> block;
    block.setBlockSize(12);
    block.setProcessingState(Tail);
    block.setEnabledState(Bypass, true);
    for (Entry e : allEntries)
    {
        expectStateRouting<float>(block, e, Bypass, "owner bypass");
        expectStateRouting<double>(block, e, Bypass, "owner bypass");
    }
}

TYPED_TEST(SpecializedAudioProcessorTest, BlockSizeRoundsUpToAPowerOfTwo)
{
    struct Case
    {
        int size;
        int capacity;
        int stored;
    };
    // The capacity is rounded up while the stored size stays as given: 300 gives 512 and 300, 513
    // gives 1024 and 513. An exact power of two is not doubled, and zero or a negative size leaves
    // both at 0.
    const Case cases[] = {{1, 1, 1},       {2, 2, 2},        {3, 4, 3}, {300, 512, 300},
                          {512, 512, 512}, {513, 1024, 513}, {0, 0, 0}, {-5, 0, 0}};
    for (const auto& c : cases)
    {
        Probe<TypeParam> block;
        block.setBlockSize(c.size);
        EXPECT_EQ(block.getScratchCapacity(), c.capacity) << "size " << c.size;
        EXPECT_EQ(block.getBlockSize(), c.stored) << "size " << c.size;
        // The hook runs once for a usable size and not at all for a refused one.
        EXPECT_EQ(block.blockSizeHooks.size(), c.stored > 0 ? 1u : 0u) << "size " << c.size;
        // Without capacity there is no last element to look at; the index below would be -1.
        if (c.capacity > 0)
        {
            // Scratch buffers start on a 16-byte boundary. Channel 1 is checked because its start
            // could be shifted by the length of channel 0.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.inputScratch(1)) % 16, 0u);
            EXPECT_EQ(block.outputScratch(0)[c.capacity - 1], TypeParam(0)) << "scratch starts zeroed";
        }
    }
}

// Capacity only has to grow when a size no longer fits: 300 reserves 512, 100 fits in that, and
// 2000 forces 2048.
TYPED_TEST(SpecializedAudioProcessorTest, SmallerBlockSizeKeepsTheScratchBuffers)
{
    Probe<TypeParam> block;
    block.setBlockSize(300);
    const TypeParam* before = block.inputScratch(0);
    block.setBlockSize(100);
    EXPECT_EQ(block.getScratchCapacity(), 512);
    EXPECT_EQ(block.getBlockSize(), 100);
    EXPECT_EQ(block.inputScratch(0), before) << "a size that fits reallocates nothing";
    // Setting the same size again must not fire the hook, so the list below holds 300 and 100 once
    // each.
    block.setBlockSize(100);
    EXPECT_EQ(block.blockSizeHooks, (std::vector<int>{300, 100}));
    block.setBlockSize(2000);
    EXPECT_EQ(block.getScratchCapacity(), 2048);
}

// Every float has an exact double, so passing through a double block must return the same bits,
// including those of the smallest denormal, the infinity and the NaN.
TEST(SpecializedAudioProcessor, DoubleBlockBypassesFloatSamplesBitExactly)
{
    const float values[] = {0.1f,
                            -1.0f / 3.0f,
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::max(),
                            -0.0f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            16777217.0f,
                            1e-30f};
    constexpr int n = sizeof(values) / sizeof(values[0]);
    Probe<double> block;
    block.setBlockSize(n);
    block.setProcessingState(Bypass);
    std::vector<float> left(values, values + n), right(n);
    // The right channel holds the same values reversed and negated, so swapped channels would not
    // go unnoticed.
    for (int i = 0; i < n; ++i)
        right[i] = -values[n - 1 - i];
    const std::vector<float> inL = left, inR = right;
    block.processStereo(left.data(), right.data(), left.data(), right.data(), n);
    // The bytes are compared because == would fail for the NaN, which equals nothing, and would
    // accept 0.0 in place of -0.0.
    EXPECT_EQ(std::memcmp(left.data(), inL.data(), sizeof(float) * n), 0);
    EXPECT_EQ(std::memcmp(right.data(), inR.data(), sizeof(float) * n), 0);
}

// In the other direction precision is lost even in bypass: 0.1 returns as double(0.1f), 1e300
// exceeds the float range and becomes infinity, and 1e-50 drops to zero. Values a float can hold,
// such as -2.25, come back unchanged.
TEST(SpecializedAudioProcessor, FloatBlockBypassesDoubleSamplesToTheNearestFloat)
{
    Probe<float> block;
    block.setBlockSize(4);
    block.setProcessingState(Bypass);
    std::vector<double> left{0.1, 0.5, -2.25, 1e300}, right{1.0 / 3.0, 3.0, -0.0, 1e-50};
    block.processStereo(left.data(), right.data(), left.data(), right.data(), 4);
    EXPECT_EQ(left, (std::vector<double>{double(0.1f), 0.5, -2.25, std::numeric_limits<double>::infinity()}));
    EXPECT_EQ(right, (std::vector<double>{double(1.0f / 3.0f), 3.0, -0.0, 0.0}));
}

// In the Tail state the kernel runs in frames of at most 32 samples, so 40 samples make calls of
// 32 and 8. Each frame's output must be added at that frame's own position, whichever sample type
// the caller uses.
TYPED_TEST(SpecializedAudioProcessorTest, TailFramesLandOnTheirSamplesThroughEitherEntry)
{
    struct Case
    {
        int n;
        std::vector<int> frames;
    };
    const Case cases[] = {{40, {32, 8}}, {16, {16}}, {64, {32, 32}}};
    for (const auto& c : cases)
    {
        Probe<TypeParam> block(1, 1);
        block.setBlockSize(c.n);
        block.rampInsteadOfGain = true;
        block.setProcessingState(Tail);
        // The constant 100 separates the passed input from the ramp: sample 35 must read 104,
        // which is 100 plus the fourth value of the second frame.
        std::vector<float> viaFloat(c.n, 100.0f);
        std::vector<double> viaDouble(c.n, 100.0);
        block.processMono(viaFloat.data(), viaFloat.data(), c.n);
        block.processMono(viaDouble.data(), viaDouble.data(), c.n);
        std::vector<int> frames = c.frames;
        // The log covers the float call and the double call, so the expected frames appear twice
        // in a row.
        frames.insert(frames.end(), c.frames.begin(), c.frames.end());
        EXPECT_EQ(block.kernelCalls, frames) << c.n << " samples";
        for (int i = 0; i < c.n; ++i)
        {
            // The ramp restarts with each frame: sample 31 gets 32 and sample 32 gets 1 again.
            const int inFrame = i % 32 + 1;
            ASSERT_EQ(viaFloat[i], 100.0f + inFrame) << c.n << " samples, sample " << i;
            ASSERT_EQ(viaDouble[i], 100.0 + inFrame) << c.n << " samples, sample " << i;
        }
    }
}

// With a block size of 16, a call of 40 samples must reach the kernel as 16, 16 and 8. The
// caller's type is the one the block has to convert, and since buffers are shared, each piece must
// read its input before overwriting it and leave later pieces alone.
TYPED_TEST(SpecializedAudioProcessorTest, LongerCallThanTheBlockSizeRunsInPieces)
{
    Probe<TypeParam> block;
    block.setBlockSize(16);
    using Other = typename SpecializedAudioProcessor<TypeParam>::Other;
    std::vector<Other> left(40), right(40);
    for (int i = 0; i < 40; ++i)
    {
        left[i] = Other(inputSample(0, i));
        right[i] = Other(inputSample(1, i));
    }
    block.processStereo(left.data(), right.data(), left.data(), right.data(), 40);
    EXPECT_EQ(block.kernelCalls, (std::vector<int>{16, 16, 8}));
    for (int i = 0; i < 40; ++i)
    {
        ASSERT_EQ(left[i], Other(expected(Entry::Stereo, Process, 0, i))) << i;
        ASSERT_EQ(right[i], Other(expected(Entry::Stereo, Process, 1, i))) << i;
    }
}

// When conversion is needed but a buffer is missing, the output is cleared. The samples start at
// 1, so output left unwritten would be caught.
TYPED_TEST(SpecializedAudioProcessorTest, CallTheScratchCannotServeGivesSilence)
{
    using Other = typename SpecializedAudioProcessor<TypeParam>::Other;
    std::vector<Other> left(8, Other(1)), right(8, Other(1));

    Probe<TypeParam> unsized;
    unsized.processMono(left.data(), left.data(), 8);
    EXPECT_EQ(left, std::vector<Other>(8, Other(0))) << "no block size yet";

    // This block has a size but scratch for one input, while the stereo entry needs two. Both
    // outputs go silent, not just the second, and no kernel runs.
    Probe<TypeParam> monoOnly(1, 1);
    monoOnly.setBlockSize(8);
    // The mono call above left zeros here; without new ones the check of the left channel would
    // prove nothing.
    std::fill(left.begin(), left.end(), Other(1));
    monoOnly.processStereo(left.data(), right.data(), left.data(), right.data(), 8);
    EXPECT_EQ(left, std::vector<Other>(8, Other(0)));
    EXPECT_EQ(right, std::vector<Other>(8, Other(0)));
    EXPECT_TRUE(monoOnly.kernelCalls.empty());
}

// The generic call picks its kernel by the processing mode, so the StereoB offsets must appear:
// the first samples are 2 * 0.25 + 8 = 8.5 on the left and 2 * -0.5 + 9 = 8 on the right.
TYPED_TEST(SpecializedAudioProcessorTest, GenericEntryOfTheOtherTypeConverts)
{
    Probe<TypeParam> block;
    block.setBlockSize(12);
    block.setProcessingMode(AudioProcessor::StereoB);
    using Other = typename SpecializedAudioProcessor<TypeParam>::Other;
    std::vector<Other> left(12), right(12);
    for (int i = 0; i < 12; ++i)
    {
        left[i] = Other(inputSample(0, i));
        right[i] = Other(inputSample(1, i));
    }
    const Other* in[] = {left.data(), right.data()};
    Other* out[] = {left.data(), right.data()};
    block.process(in, out, 2, 2, 12);
    for (int i = 0; i < 12; ++i)
    {
        ASSERT_EQ(left[i], Other(expected(Entry::StereoB, Process, 0, i)));
        ASSERT_EQ(right[i], Other(expected(Entry::StereoB, Process, 1, i)));
    }
}

// Latency is asked for before and after the owner's bypass, so neither setting may add any to a
// block that declares none.
TYPED_TEST(SpecializedAudioProcessorTest, LatencyOfAPlainBlockIsZeroInEveryState)
{
    for (int state : {Process, Bypass, Silence, WarmUp, Tail})
    {
        Probe<TypeParam> block;
        block.setProcessingState(state);
        EXPECT_EQ(block.getLatency(), 0.0f) << state;
        block.setEnabledState(Bypass, true);
        EXPECT_EQ(block.getLatency(), 0.0f) << state;
    }
}

// Channels may be added before or after the block size is known. Before it they are counted but
// have no memory; after it a new channel gets a full buffer at once, without another setBlockSize.
TYPED_TEST(SpecializedAudioProcessorTest, GrownChannelsGetBuffersOfTheCurrentCapacity)
{
    Probe<TypeParam> block(1, 1);
    block.growInputs(2);
    EXPECT_EQ(block.inputScratchCount(), 2);
    EXPECT_EQ(block.inputScratch(1), nullptr) << "no buffer before a block size";
    block.setBlockSize(64);
    block.growInputs(3);
    ASSERT_NE(block.inputScratch(2), nullptr);
    // Index 63 is the last sample at a capacity of 64, so this reads the far end of the new
    // buffer.
    EXPECT_EQ(block.inputScratch(2)[63], TypeParam(0));
    block.growInputs(1);
    EXPECT_EQ(block.inputScratchCount(), 3) << "the arrays never shrink";
}

namespace
{
// Halves its input and keeps no log. The kernels of Probe append to a vector, which can allocate,
// so they could not be used for counting allocations.
template <typename T> class Gain : public SpecializedAudioProcessor<T>
{
public:
    Gain() : SpecializedAudioProcessor<T>(2, 2, 1000.0f) {}

protected:
    void processKernelMono(const T* in, T* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = T(0.5) * in[i];
    }
    void processKernelStereo(const T* inL, const T* inR, T* outL, T* outR, int n) override
    {
        // The left channel is finished before the right one is read, so outL must not share memory
        // with inR.
        processKernelMono(inL, outL, n);
        processKernelMono(inR, outR, n);
    }
    void resetState() override {}
};
} // namespace

TYPED_TEST(SpecializedAudioProcessorTest, ProcessingAllocatesNothingInAnyState)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "sanitizer builds keep their own operator new";
    Gain<TypeParam> block;
    block.setBlockSize(256);
    block.setRampTime(300.0f, Process, true);
    std::vector<float> floatL(256, 0.25f), floatR(256, 0.25f);
    std::vector<double> doubleL(256, 0.25), doubleR(256, 0.25);
    const float* floatIn[] = {floatL.data(), floatR.data()};
    float* floatOut[] = {floatL.data(), floatR.data()};

    // Created after the buffers and the block's set-up, whose allocations must not count.
    const AllocationCounter counter;
    // Each state is entered between calls, so the calls also take up the re-routing, and the
    // ramps run to their ends and switch state inside the calls.
    for (int state : {Process, Bypass, Silence, WarmUp, Process, Tail, Process})
    {
        block.setProcessingState(state);
        // The mode changes along with the state, so process below goes through different kernels
        // in the course of the loop.
        block.setProcessingMode(state == Tail ? AudioProcessor::Stereo : AudioProcessor::MonoToStereo);
        block.requestReset();
        for (int call = 0; call < 3; ++call)
        {
            block.processMono(floatL.data(), floatL.data(), 256);
            block.processMonoToStereo(doubleL.data(), doubleL.data(), doubleR.data(), 256);
            // This call is shorter than the block size, so a partly filled block is covered as
            // well.
            block.processStereo(floatL.data(), floatR.data(), floatL.data(), floatR.data(), 200);
            block.processStereoB(doubleL.data(), doubleR.data(), doubleL.data(), doubleR.data(), 256);
            block.process(floatIn, floatOut, 2, 2, 256);
        }
    }
    // The counter is still running, so switching to the owner's bypass must not allocate either.
    block.setEnabledState(Bypass, true);
    block.processStereo(doubleL.data(), doubleR.data(), doubleL.data(), doubleR.data(), 256);
    EXPECT_EQ(counter.count(), 0);
}
