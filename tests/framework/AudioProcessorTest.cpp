/*
 * Specifies the processor base class through a probe subclass whose kernels leave a distinct
 * numeric mark and whose hooks append to a log. Tests set the owner's enabled state, the block's
 * own processing state, the mode or the ramp, push a known signal through an entry point, and
 * compare the samples with a small model of the expected routing. Later tests cover how ramps
 * advance by whole calls and hand over to a target state, how the tail splits a block into frames,
 * and what latency and channel layouts are reported. Most cases build a fresh block, because
 * state, ramp position and the hook log carry over between calls.
 */
#include <gtest/gtest.h>

#include "framework/AudioProcessor.h"

#include <algorithm>
#include <string>
#include <vector>

using Pyrane::AudioProcessor;
using Pyrane::Result;

namespace
{
// The hook log prints states as numbers: 10 is Process, 11 Bypass and 12 Silence.
constexpr int Process = AudioProcessor::Process;
constexpr int Bypass = AudioProcessor::Bypass;
constexpr int Silence = AudioProcessor::Silence;
constexpr int WarmUp = AudioProcessor::WarmUp;
constexpr int Tail = AudioProcessor::Tail;

// Every kernel writes 2 * input + an offset of its own, so each output tells which kernel made it;
// fed silence, a kernel answers with its offsets alone.
constexpr double monoOffset = 1, monoToStereoOffset = 2, monoToStereoBOffset = 4, stereoOffset = 6, stereoBOffset = 8;

// Test double that records what the base class calls. Its hook overrides only log, so the log
// shows the order of calls; its kernels are stateless, so the output depends on input, route and
// offset alone.
class ProbeBlock : public AudioProcessor
{
public:
    ProbeBlock(int inputs = 2, int outputs = 2, float rate = 48000.0f) : AudioProcessor(inputs, outputs, rate) {}

    // One entry per hook call, in order. Tests clear it after their setup to look at a single
    // step.
    std::vector<std::string> hooks;
    // Shared by all kernels, one block length per call; it stays empty when no kernel ran.
    std::vector<int> kernelCallSizes;
    // When true, the rate check below answers with a failed result, so a rate change is refused.
    bool refuseRates = false;
    float activeLatency = 0.0f;
    float bypassedLatency = 0.0f;

    Result checkSampleRate(float) override { return Result(!refuseRates, refuseRates ? "refused" : "OK"); }
    float getActiveLatency() const override { return activeLatency; }
    float getBypassedLatency() const override { return bypassedLatency; }

protected:
    void sampleRateChanged(float newRate) override { log("rate " + num(newRate)); }
    // The one- and two-value forms log different texts, so a test can tell which ran first.
    void sampleRateChanged(float oldRate, float newRate) override { log("rate " + num(oldRate) + "->" + num(newRate)); }
    void blockSizeChanged(int newSize) override { log("size " + num(newSize)); }
    void blockSizeChanged(int oldSize, int newSize) override { log("size " + num(oldSize) + "->" + num(newSize)); }
    void tempoChanged(float bpm) override { log("tempo " + num(bpm)); }
    void enabledStateChanging(int s, bool force) override { log("enabling " + num(s) + (force ? " forced" : "")); }
    void enabledStateChanged(int s) override { log("enabled " + num(s)); }
    void processingStateChanging(int s) override { log("changing " + num(s)); }
    void processingStateChanged(int s) override { log("changed " + num(s)); }
    void processingModeChanged(int mode) override { log("mode " + num(mode)); }

    // The float and double overrides share one template, so both sample types must give the same
    // numbers.
    void processKernelMono(const double* in, double* out, int n) override { mono(in, out, n); }
    void processKernelMono(const float* in, float* out, int n) override { mono(in, out, n); }
    void processKernelMonoToStereo(const double* in, double* l, double* r, int n) override
    {
        spread(in, l, r, n, monoToStereoOffset);
    }
    void processKernelMonoToStereo(const float* in, float* l, float* r, int n) override
    {
        spread(in, l, r, n, monoToStereoOffset);
    }
    void processKernelMonoToStereoB(const double* in, double* l, double* r, int n) override
    {
        spread(in, l, r, n, monoToStereoBOffset);
    }
    void processKernelMonoToStereoB(const float* in, float* l, float* r, int n) override
    {
        spread(in, l, r, n, monoToStereoBOffset);
    }
    void processKernelStereo(const double* il, const double* ir, double* l, double* r, int n) override
    {
        pair(il, ir, l, r, n, stereoOffset);
    }
    void processKernelStereo(const float* il, const float* ir, float* l, float* r, int n) override
    {
        pair(il, ir, l, r, n, stereoOffset);
    }
    void processKernelStereoB(const double* il, const double* ir, double* l, double* r, int n) override
    {
        pair(il, ir, l, r, n, stereoBOffset);
    }
    void processKernelStereoB(const float* il, const float* ir, float* l, float* r, int n) override
    {
        pair(il, ir, l, r, n, stereoBOffset);
    }

private:
    template <typename V> static std::string num(V v)
    {
        std::string s = std::to_string(v);
        // Only text with a decimal point is trimmed, so the integer 10 does not shrink to 1.
        // 48000.000000 loses its zeros here and its point below; 96.500000 becomes 96.5.
        if (s.find('.') != std::string::npos)
            s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.')
            s.pop_back();
        return s;
    }
    void log(const std::string& s) { hooks.push_back(s); }

    template <typename T> void mono(const T* in, T* out, int n)
    {
        // Logged before the loop, so the length is kept whatever the samples are.
        kernelCallSizes.push_back(n);
        for (int i = 0; i < n; ++i)
            out[i] = T(2 * in[i] + monoOffset);
    }
    template <typename T> void spread(const T* in, T* l, T* r, int n, double offset)
    {
        kernelCallSizes.push_back(n);
        for (int i = 0; i < n; ++i)
        {
            // Read once before either write: in place, the left output is the input buffer, and
            // the right value would otherwise be computed from the result.
            const T x = in[i];
            l[i] = T(2 * x + offset);
            // The right channel gets one more than the left. Offsets 2, 4, 6 and 8 therefore mark
            // their outputs 2/3, 4/5, 6/7 and 8/9, which keeps every kernel and channel apart.
            r[i] = T(2 * x + offset + 1);
        }
    }
    template <typename T> void pair(const T* il, const T* ir, T* l, T* r, int n, double offset)
    {
        kernelCallSizes.push_back(n);
        for (int i = 0; i < n; ++i)
        {
            // Both inputs are saved first because the outputs may be the same two buffers.
            const T xl = il[i], xr = ir[i];
            l[i] = T(2 * xl + offset);
            r[i] = T(2 * xr + offset + 1);
        }
    }
};

// The five direct entry points, used as a table key for the call to make, the offset to expect and
// the number of channels.
enum class Entry
{
    Mono,
    MonoToStereoB,
    MonoToStereo,
    Stereo,
    StereoB
};

constexpr Entry allEntries[] = {Entry::Mono, Entry::MonoToStereoB, Entry::MonoToStereo, Entry::Stereo, Entry::StereoB};

// Used just for failure messages.
const char* name(Entry e)
{
    switch (e)
    {
    case Entry::Mono:
        return "mono";
    case Entry::MonoToStereoB:
        return "mono-to-stereo B";
    case Entry::MonoToStereo:
        return "mono-to-stereo";
    case Entry::Stereo:
        return "stereo";
    default:
        return "stereo B";
    }
}

// Decides whether the right output is expected to follow input 1 or, for mono input, input 0.
bool isStereoIn(Entry e)
{
    return e == Entry::Stereo || e == Entry::StereoB;
}

double kernelOffset(Entry e)
{
    switch (e)
    {
    case Entry::Mono:
        return monoOffset;
    case Entry::MonoToStereoB:
        return monoToStereoBOffset;
    case Entry::MonoToStereo:
        return monoToStereoOffset;
    case Entry::Stereo:
        return stereoOffset;
    default:
        return stereoBOffset;
    }
}

double inputSample(int channel, int i)
{
    // Channel 0 rises 0.25, 0.5, 0.75 and channel 1 falls -0.5, -1, -1.5. The opposite signs
    // expose swapped channels, and the values are exact in float and double, so tests can compare
    // with equality.
    return channel == 0 ? 0.25 * (i + 1) : -0.5 * (i + 1);
}

// What one output sample must be in a state: the kernel's answer, a copy, silence, or the dry
// input plus the kernel's answer to silence.
double expected(Entry e, int state, int channel, int i)
{
    // With mono input both outputs derive from channel 0.
    const double x = inputSample(isStereoIn(e) ? channel : 0, i);
    // Adds the right channel's extra 1. For stereo, channel 1, sample 0, the input is -0.5 and the
    // offset 7, so Process gives 6 and Tail 6.5.
    const double offset = kernelOffset(e) + (e == Entry::Mono ? 0 : channel);
    switch (state)
    {
    case Process:
        return 2 * x + offset;
    case Bypass:
        return x;
    case Tail:
        return x + offset;
    // Silence and WarmUp both land here: a warming block outputs zeros.
    default:
        return 0.0;
    }
}

// Two input and two output channels of equal length, filled anew for each run, since an in-place
// call overwrites its input.
template <typename T> struct Buffers
{
    explicit Buffers(int n) : in{std::vector<T>(n), std::vector<T>(n)}, out{std::vector<T>(n), std::vector<T>(n)}
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                in[c][i] = T(inputSample(c, i));
                // A marker: an output still at -99 was not written.
                out[c][i] = T(-99);
            }
    }
    std::vector<T> in[2];
    std::vector<T> out[2];
};

// Runs one call of an entry point; in place, the outputs are the input buffers.
template <typename T> std::vector<T>* run(AudioProcessor& block, Entry e, Buffers<T>& b, bool inPlace)
{
    const int n = static_cast<int>(b.in[0].size());
    // In place, a mono-to-stereo call writes its right output into the second input buffer, which
    // it does not read. The returned pointer refers into the caller's buffers, so those must
    // outlive it.
    std::vector<T>* out = inPlace ? b.in : b.out;
    const T* inL = b.in[0].data();
    const T* inR = b.in[1].data();
    switch (e)
    {
    case Entry::Mono:
        block.processMono(inL, out[0].data(), n);
        break;
    case Entry::MonoToStereoB:
        block.processMonoToStereoB(inL, out[0].data(), out[1].data(), n);
        break;
    case Entry::MonoToStereo:
        block.processMonoToStereo(inL, out[0].data(), out[1].data(), n);
        break;
    case Entry::Stereo:
        block.processStereo(inL, inR, out[0].data(), out[1].data(), n);
        break;
    case Entry::StereoB:
        block.processStereoB(inL, inR, out[0].data(), out[1].data(), n);
        break;
    }
    return out;
}

// Runs 8 samples through one entry point and compares each with the model. A failed assertion
// returns from this helper only, so the calling test goes on with its next combination.
template <typename T>
void expectRouted(AudioProcessor& block, Entry e, int state, bool inPlace, const std::string& what)
{
    Buffers<T> b(8);
    const std::vector<T>* out = run(block, e, b, inPlace);
    const int channels = e == Entry::Mono ? 1 : 2;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ(out[c][i], T(expected(e, state, c, i)))
                << what << ", " << name(e) << (sizeof(T) == 8 ? " double" : " float") << (inPlace ? " in place" : "")
                << ", channel " << c << " sample " << i;
}

// The two states a test sets, and the state whose output must then be heard.
struct RoutingCase
{
    int enabled;
    int processing;
    int effective;
};

} // namespace

TEST(AudioProcessor, EntryPointsFollowTheEffectiveState)
{
    // The owner's Bypass overrides any state of the block's own; its Process leaves the block's.
    const RoutingCase cases[] = {
        {Process, Process, Process}, {Process, Bypass, Bypass}, {Process, Silence, Silence},
        {Process, WarmUp, WarmUp},   {Process, Tail, Tail},     {Bypass, Process, Bypass},
        {Bypass, Silence, Bypass},   {Bypass, Tail, Bypass},    {Bypass, WarmUp, Bypass},
    };
    // Nine state pairs, five entry points, two buffer placements and two sample types make 180
    // runs.
    for (const auto& c : cases)
        for (Entry e : allEntries)
            for (bool inPlace : {false, true})
            {
                // A new block per combination keeps the ramp at its start. The default ramp is
                // 12000 samples, so the 16 processed here cannot end a WarmUp or Tail.
                ProbeBlock block;
                block.setEnabledState(c.enabled, true);
                block.setProcessingState(c.processing);
                const std::string what =
                    "enabled " + std::to_string(c.enabled) + ", processing " + std::to_string(c.processing);
                expectRouted<double>(block, e, c.effective, inPlace, what);
                expectRouted<float>(block, e, c.effective, inPlace, what);
            }
}

TEST(AudioProcessor, StateOutsideTheKnownOnesKeepsTheRoutes)
{
    ProbeBlock block;
    block.setProcessingState(Silence);
    expectRouted<float>(block, Entry::Stereo, Silence, false, "silence");
    // The unknown value is stored and read back, yet the routes chosen for Silence stay, so the
    // output is still zeros.
    block.setProcessingState(42);
    EXPECT_EQ(block.getProcessingState(), 42);
    expectRouted<float>(block, Entry::Stereo, Silence, false, "after state 42");
}

TEST(AudioProcessor, GenericEntryRoutesByMode)
{
    // Pairs a mode with the direct entry point whose output the generic call must reproduce.
    struct Case
    {
        int mode;
        Entry shape;
    };
    const Case cases[] = {{AudioProcessor::Mono, Entry::Mono},
                          {AudioProcessor::MonoToStereoB, Entry::MonoToStereoB},
                          {AudioProcessor::MonoToStereo, Entry::MonoToStereo},
                          {AudioProcessor::Stereo, Entry::Stereo},
                          {AudioProcessor::StereoB, Entry::StereoB}};
    for (const auto& c : cases)
    {
        ProbeBlock block;
        block.setProcessingMode(c.mode);
        Buffers<double> b(8);
        const double* in[] = {b.in[0].data(), b.in[1].data()};
        double* out[] = {b.out[0].data(), b.out[1].data()};
        block.process(in, out, 2, 2, 8);
        const int channels = c.shape == Entry::Mono ? 1 : 2;
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 8; ++i)
                ASSERT_EQ(b.out[ch][i], expected(c.shape, Process, ch, i)) << "mode " << c.mode << " channel " << ch;
        // Mono mode writes one output even though two are passed in.
        if (channels == 1)
        {
            EXPECT_EQ(b.out[1][0], -99.0) << "mono mode leaves output 1 alone";
        }
    }
}

TEST(AudioProcessor, GenericEntryCopiesChannelsInBypassAndZeroesThemInSilence)
{
    // One input against two outputs makes the unmatched channel visible: bypass copies just the
    // pairs that exist, while silence clears both outputs.
    ProbeBlock block(1, 2);
    block.setProcessingMode(AudioProcessor::MonoToStereo);
    block.setProcessingState(Bypass);
    Buffers<float> b(8);
    const float* in[] = {b.in[0].data()};
    float* out[] = {b.out[0].data(), b.out[1].data()};
    block.process(in, out, 1, 2, 8);
    EXPECT_EQ(b.out[0], b.in[0]);
    EXPECT_EQ(b.out[1], std::vector<float>(8, -99.0f)) << "the output without an input stays as it was";

    block.setProcessingState(Silence);
    block.process(in, out, 1, 2, 8);
    EXPECT_EQ(b.out[0], std::vector<float>(8, 0.0f));
    EXPECT_EQ(b.out[1], std::vector<float>(8, 0.0f));
}

TEST(AudioProcessor, GenericEntryWritesSilenceForAnUnknownModeOrTooFewChannels)
{
    struct Case
    {
        int mode;
        int inputs;
        int outputs;
    };
    // The first two modes lie outside the known range. Stereo then lacks a second input, and
    // mono-to-stereo a second output.
    const Case cases[] = {{5, 2, 2}, {-1, 2, 2}, {AudioProcessor::Stereo, 1, 2}, {AudioProcessor::MonoToStereo, 1, 1}};
    for (const auto& c : cases)
    {
        ProbeBlock block;
        block.setProcessingMode(c.mode);
        Buffers<double> b(4);
        const double* in[] = {b.in[0].data(), b.in[1].data()};
        double* out[] = {b.out[0].data(), b.out[1].data()};
        // The block is built with two channels each way, so it is the counts passed to this call
        // that decide.
        block.process(in, out, c.inputs, c.outputs, 4);
        // Looks only at the outputs the call was told about.
        for (int ch = 0; ch < c.outputs; ++ch)
            EXPECT_EQ(b.out[ch], std::vector<double>(4, 0.0)) << "mode " << c.mode << " with " << c.inputs << " in";
        // The zeros come from the base class; no kernel was asked.
        EXPECT_TRUE(block.kernelCallSizes.empty());
    }
}

TEST(AudioProcessor, ModeSetWhileBypassedAppliesAtTheNextProcessState)
{
    ProbeBlock block;
    block.setProcessingState(Bypass);
    // Drops the hooks logged by entering Bypass, so that the check below sees just the mode
    // change.
    block.hooks.clear();
    block.setProcessingMode(AudioProcessor::Stereo);
    Buffers<double> b(8);
    const double* in[] = {b.in[0].data(), b.in[1].data()};
    double* out[] = {b.out[0].data(), b.out[1].data()};
    block.process(in, out, 2, 2, 8);
    // A call in bypass leaves the new mode pending, though the getter already reports it.
    EXPECT_TRUE(block.hooks.empty());
    EXPECT_EQ(block.getProcessingMode(), AudioProcessor::Stereo);

    block.setProcessingState(Process);
    block.process(in, out, 2, 2, 8);
    // The mode hook comes last, after both state hooks; 3 is the Stereo mode.
    const std::vector<std::string> hooks{"changing 10", "changed 10", "mode 3"};
    EXPECT_EQ(block.hooks, hooks);
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(b.out[1][i], expected(Entry::Stereo, Process, 1, i));
}

TEST(AudioProcessor, RampLastsAQuarterSecondAtEveryRate)
{
    // 22050 * 0.25 is 5512.5, which rounds up to 5513. The length must be the same whether the
    // block is built at a rate or moved there from 48000.
    const std::pair<float, int> cases[] = {{44100.0f, 11025}, {48000.0f, 12000}, {88200.0f, 22050},
                                           {96000.0f, 24000}, {22050.0f, 5513},  {192000.0f, 48000}};
    for (const auto& [rate, length] : cases)
    {
        EXPECT_EQ(ProbeBlock(1, 1, rate).getRampLength(), length) << "built at " << rate;
        ProbeBlock moved(1, 1, 48000.0f);
        moved.setSampleRate(rate);
        EXPECT_EQ(moved.getRampLength(), length) << "moved from 48000 to " << rate;
    }
}

TEST(AudioProcessor, RampTimeKeepsItsDurationAcrossRateChanges)
{
    ProbeBlock block(1, 1, 44100.0f);
    // 10 ms at 44100 Hz is 441 samples; doubling the rate doubles the length to 882.
    block.setRampTime(10.0f, Bypass, false);
    EXPECT_EQ(block.getRampLength(), 441);
    EXPECT_EQ(block.getRampTargetState(), Bypass);
    block.setSampleRate(88200.0f);
    EXPECT_EQ(block.getRampLength(), 882);
    // Setting the same rate again must not scale the length a second time.
    block.setSampleRate(88200.0f);
    EXPECT_EQ(block.getRampLength(), 882);
    block.setRampTime(-3.0f, Process, false);
    EXPECT_EQ(block.getRampLength(), 0) << "a negative duration is no ramp";
}

TEST(AudioProcessor, SampleRateAndBlockSizeHooks)
{
    ProbeBlock block;
    // Both values equal what a new block starts with: 48000 Hz from the probe's constructor and a
    // block size of 0.
    block.setSampleRate(48000.0f);
    block.setBlockSize(0);
    EXPECT_TRUE(block.hooks.empty()) << "unchanged values call no hook";

    block.setSampleRate(96000.0f);
    block.setBlockSize(256);
    block.setBlockSize(256);
    // The second call with 256 adds nothing, and for each change the hook taking just the new
    // value runs before the one taking old and new.
    const std::vector<std::string> hooks{"rate 96000", "rate 48000->96000", "size 256", "size 0->256"};
    EXPECT_EQ(block.hooks, hooks);
    EXPECT_EQ(block.getSampleRate(), 96000.0f);
    EXPECT_EQ(block.getBlockSize(), 256);
}

TEST(AudioProcessor, RefusedRateIsNotStoredButTheRampIsRescaled)
{
    ProbeBlock block;
    block.refuseRates = true;
    block.setSampleRate(96000.0f);
    EXPECT_EQ(block.getSampleRate(), 48000.0f);
    EXPECT_TRUE(block.hooks.empty());
    // Rescaled from 12000 as if the block had moved to 96000 Hz, although the getter still reports
    // 48000.
    EXPECT_EQ(block.getRampLength(), 24000);
}

TEST(AudioProcessor, TempoStartsAt120AndCallsItsHookOnChange)
{
    ProbeBlock block;
    EXPECT_EQ(block.getTempo(), 120.0f);
    // Equal to the starting tempo, so it counts as no change.
    block.setTempo(120.0f);
    EXPECT_TRUE(block.hooks.empty());
    block.setTempo(96.5f);
    EXPECT_EQ(block.getTempo(), 96.5f);
    EXPECT_EQ(block.hooks, std::vector<std::string>{"tempo 96.5"});
}

TEST(AudioProcessor, StateSettersCallTheirHooksAroundTheStore)
{
    ProbeBlock block;
    // A new block is in Process on both settings, so these calls change nothing; even the force
    // flag does not make the hooks run.
    block.setProcessingState(Process);
    block.setEnabledState(Process, true);
    EXPECT_TRUE(block.hooks.empty());
    block.setProcessingState(Silence);
    block.setEnabledState(Bypass, false);
    EXPECT_EQ(block.getProcessingState(), Silence);
    EXPECT_EQ(block.getEnabledState(), Bypass);
    // The enabling entry has no forced suffix because the change was made without force.
    const std::vector<std::string> hooks{"changing 12", "changed 12", "enabling 11", "enabled 11"};
    EXPECT_EQ(block.hooks, hooks);
}

namespace
{
// The temporary state the block is put in, and the state it must move to when the ramp ends.
struct RampCase
{
    int rampState;
    int target;
};

// One mono call of 512 samples; returns the first output sample.
double runRampCall(ProbeBlock& block)
{
    // In the ramp tests, which run at 1000 Hz, one call advances the ramp by 512 ms.
    std::vector<double> buffer(512, 0.5);
    block.processMono(buffer.data(), buffer.data(), 512);
    return buffer[0];
}

// What the call above returns in each state for the input 0.5: 2 in Process, 0.5 in Bypass, 1.5 in
// Tail and 0 otherwise. The four values differ, so one sample identifies the route.
double monoOutput(int state)
{
    switch (state)
    {
    case Process:
        return 2 * 0.5 + monoOffset;
    case Bypass:
        return 0.5;
    case Tail:
        return 0.5 + monoOffset;
    default:
        return 0.0;
    }
}
} // namespace

TEST(AudioProcessor, RampEndsAfterTheCallThatReachesItsLength)
{
    const RampCase cases[] = {{Tail, Bypass},    {Tail, Process},  {Tail, Silence},
                              {WarmUp, Process}, {WarmUp, Bypass}, {WarmUp, Silence}};
    // Ramp lengths in samples (at 1000 Hz, milliseconds) and how many calls of 512 they last.
    const std::pair<float, int> lengths[] = {{1000.0f, 2}, {1024.0f, 2}, {1025.0f, 3}, {0.0f, 1}};
    for (const auto& c : cases)
        for (const auto& [length, calls] : lengths)
        {
            ProbeBlock block(1, 1, 1000.0f);
            block.setRampTime(length, c.target, true);
            block.setProcessingState(c.rampState);
            const std::string what = "ramp " + std::to_string(c.rampState) + " to " + std::to_string(c.target) +
                                     " over " + std::to_string(length);
            for (int call = 1; call <= calls; ++call)
            {
                EXPECT_EQ(block.getProcessingState(), c.rampState) << what << ", call " << call;
                // Cleared before each call, so after the loop the log holds the hooks of the last
                // ramp call alone.
                block.hooks.clear();
                EXPECT_EQ(runRampCall(block), monoOutput(c.rampState)) << what << ", call " << call;
            }
            EXPECT_EQ(block.getProcessingState(), c.target) << what;
            const auto changing =
                std::find(block.hooks.begin(), block.hooks.end(), "changing " + std::to_string(c.target));
            // The search starts where the first hook was found, which proves the order. If that
            // one is missing, the search starts at the end and the check below fails too.
            const auto changed = std::find(changing, block.hooks.end(), "changed " + std::to_string(c.target));
            EXPECT_NE(changed, block.hooks.end()) << what << ": both hooks, in order, on the last ramp call";
            EXPECT_EQ(runRampCall(block), monoOutput(c.target)) << what;
        }
}

TEST(AudioProcessor, RampRestartsWhenItsStateIsEnteredAgain)
{
    ProbeBlock block(1, 1, 1000.0f);
    block.setRampTime(1000.0f, Bypass, true);
    block.setProcessingState(Tail);
    runRampCall(block);
    // Forcing the owner's bypass and lifting it again enters the tail anew, so the 512 samples
    // already counted are dropped and the next call counts from zero.
    block.setEnabledState(Bypass, true);
    block.setEnabledState(Process, true);
    runRampCall(block);
    EXPECT_EQ(block.getProcessingState(), Tail) << "without the restart 1024 samples would have ended it";
    // The second call since the restart reaches 1024, past the length of 1000.
    runRampCall(block);
    EXPECT_EQ(block.getProcessingState(), Bypass);
}

TEST(AudioProcessor, RampPositionResetIsOptional)
{
    ProbeBlock block(1, 1, 1000.0f);
    block.setRampTime(1000.0f, Bypass, true);
    block.setProcessingState(Tail);
    runRampCall(block);
    // Without the position reset the 512 samples already done still count, so the next call ends
    // the ramp.
    block.setRampTime(1000.0f, Bypass, false);
    runRampCall(block);
    EXPECT_EQ(block.getProcessingState(), Bypass);

    block.setProcessingState(Tail);
    runRampCall(block);
    // With the reset the next call brings the position to 512 again, short of 1000.
    block.setRampTime(1000.0f, Bypass, true);
    runRampCall(block);
    EXPECT_EQ(block.getProcessingState(), Tail) << "the position restarted at 512";
}

TEST(AudioProcessor, OwnerBypassWithoutForceWaitsForTheTailToEnd)
{
    ProbeBlock block(1, 1, 1000.0f);
    block.setRampTime(1000.0f, Process, true);
    block.setProcessingState(Tail);
    runRampCall(block);
    // The call before this took the tail to 512 of 1000 samples, so one more call is due before
    // the bypass is heard.
    block.setEnabledState(Bypass, false);
    EXPECT_EQ(runRampCall(block), monoOutput(Tail)) << "the tail keeps running";
    // The block's own state has moved to its ramp target; the bypass heard next comes from the
    // owner's setting, not from this state.
    EXPECT_EQ(block.getProcessingState(), Process);
    EXPECT_EQ(runRampCall(block), monoOutput(Bypass)) << "the ended tail takes up the owner's bypass";
}

TEST(AudioProcessor, OwnerBypassWithoutForceRightAfterATailStartStillLetsTheTailRun)
{
    ProbeBlock block(1, 1, 1000.0f);
    block.setRampTime(1000.0f, Process, true);
    block.setProcessingState(Tail);
    // No call has run since the tail began, so the whole ramp is still ahead: two calls of tail,
    // then the bypass.
    block.setEnabledState(Bypass, false);
    EXPECT_EQ(runRampCall(block), monoOutput(Tail));
    EXPECT_EQ(runRampCall(block), monoOutput(Tail));
    EXPECT_EQ(runRampCall(block), monoOutput(Bypass));
}

TEST(AudioProcessor, ForcedOwnerBypassCutsTheTail)
{
    ProbeBlock block(1, 1, 1000.0f);
    block.setRampTime(1000.0f, Process, true);
    block.setProcessingState(Tail);
    runRampCall(block);
    block.setEnabledState(Bypass, true);
    // The forced bypass replaces the tail from the very next call, halfway through its ramp.
    EXPECT_EQ(runRampCall(block), monoOutput(Bypass));
    EXPECT_EQ(block.getProcessingState(), Tail) << "an owner's bypass does not advance the ramp";
}

namespace
{
// An entry point and a block length to be split into frames.
struct FramingCase
{
    Entry entry;
    int n;
};
} // namespace

TEST(AudioProcessor, TailFeedsTheKernelSilenceIn32SampleFrames)
{
    const FramingCase cases[] = {{Entry::Mono, 100},         {Entry::Mono, 5},     {Entry::Mono, 64},
                                 {Entry::MonoToStereo, 100}, {Entry::Stereo, 100}, {Entry::StereoB, 33}};
    for (const auto& c : cases)
    {
        ProbeBlock block;
        block.setProcessingState(Tail);
        Buffers<float> b(c.n);
        // Run in place, so the dry input must still be there when the kernel's answer is added to
        // it.
        const std::vector<float>* out = run(block, c.entry, b, true);
        std::vector<int> frames;
        // Full frames of 32, then the rest: 100 gives 32, 32, 32, 4, while 33 gives 32 and 1, and
        // 5 is a single short frame.
        for (int left = c.n; left > 0; left -= 32)
            frames.push_back(std::min(left, 32));
        EXPECT_EQ(block.kernelCallSizes, frames) << name(c.entry) << " tail of " << c.n;
        for (int ch = 0; ch < (c.entry == Entry::Mono ? 1 : 2); ++ch)
            for (int i = 0; i < c.n; ++i)
                ASSERT_EQ(out[ch][i], float(expected(c.entry, Tail, ch, i))) << name(c.entry) << " sample " << i;
    }
}

TEST(AudioProcessor, TailFrameLandsWhereItsSamplesAre)
{
    // A kernel whose answer to silence rises within each frame shows where each frame is added.
    struct Ramp : AudioProcessor
    {
        Ramp() : AudioProcessor(1, 1, 48000.0f) {}
        std::vector<bool> inputsSilent;
        void processKernelMono(const double* in, double* out, int n) override
        {
            // Records whether this frame's input is all zeros, checked before the output is
            // written.
            inputsSilent.push_back(std::all_of(in, in + n, [](double x) { return x == 0.0; }));
            for (int i = 0; i < n; ++i)
                out[i] = i + 1;
        }
    } block;
    block.setProcessingState(Tail);
    std::vector<double> buffer(100, 1000.0);
    block.processMono(buffer.data(), buffer.data(), 100);
    for (int i = 0; i < 100; ++i)
    {
        // Frames start at 0, 32, 64 and 96. Sample 33 is the second of its frame, so it must read
        // 1000 + 2.
        const int frameStart = i < 96 ? i / 32 * 32 : 96;
        ASSERT_EQ(buffer[i], 1000.0 + (i - frameStart + 1)) << "sample " << i;
    }
    // Four entries for the four frames; one that reused an earlier frame's output as input would
    // show as false.
    EXPECT_EQ(block.inputsSilent, std::vector<bool>(4, true)) << "each frame starts from zeros";
}

TEST(AudioProcessor, LatencyFollowsTheBypass)
{
    struct Case
    {
        int enabled;
        int processing;
        float latency;
    };
    // Bypass on either setting selects the bypassed figure, while a tail still reports the active
    // one because its kernel is running.
    const Case cases[] = {
        {Process, Process, 64.0f}, {Bypass, Process, 3.0f}, {Process, Bypass, 3.0f}, {Process, Tail, 64.0f}};
    for (const auto& c : cases)
    {
        ProbeBlock block;
        block.activeLatency = 64.0f;
        block.bypassedLatency = 3.0f;
        block.setEnabledState(c.enabled, true);
        block.setProcessingState(c.processing);
        EXPECT_EQ(block.getLatency(), c.latency) << c.enabled << "/" << c.processing;
    }
    EXPECT_EQ(ProbeBlock().getLatency(), 0.0f);
}

TEST(AudioProcessor, SupportedChannelLayoutsFollowTheChannelCounts)
{
    struct Case
    {
        int inputs;
        int outputs;
        std::vector<int> supported;
    };
    // Two outputs are needed for modes 1 and 2, and two inputs as well for 3 and 4; with no inputs
    // or no outputs, not even mono is supported.
    const Case cases[] = {{1, 1, {0}}, {1, 2, {0, 1, 2}}, {2, 2, {0, 1, 2, 3, 4}}, {0, 2, {}}, {2, 0, {}}};
    for (const auto& c : cases)
    {
        ProbeBlock block(c.inputs, c.outputs);
        std::vector<int> supported;
        // Goes one step past each end of the known modes, so -1 and 5 must be refused.
        for (int mode = -1; mode <= 5; ++mode)
            if (block.supportsChannelLayout(mode))
                supported.push_back(mode);
        EXPECT_EQ(supported, c.supported) << c.inputs << " in, " << c.outputs << " out";
    }
}

TEST(AudioProcessor, DefaultMonoToStereoKernelsCopyTheMonoKernel)
{
    // Overrides the float mono kernel alone, so both mono-to-stereo calls have to fall back on the
    // base class.
    struct Doubler : AudioProcessor
    {
        Doubler() : AudioProcessor(1, 2, 48000.0f) {}
        void processKernelMono(const float* in, float* out, int n) override
        {
            for (int i = 0; i < n; ++i)
                out[i] = 2 * in[i];
        }
    } block;
    const float in[] = {1, 2, 3};
    float left[3] = {}, right[3] = {};
    block.processMonoToStereo(in, left, right, 3);
    EXPECT_EQ(std::vector<float>(right, right + 3), (std::vector<float>{2, 4, 6}));
    // Cleared so that the second check cannot pass on values left by the first call.
    std::fill_n(right, 3, 0.0f);
    block.processMonoToStereoB(in, left, right, 3);
    EXPECT_EQ(std::vector<float>(right, right + 3), (std::vector<float>{2, 4, 6}));
}
