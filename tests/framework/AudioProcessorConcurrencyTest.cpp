/*
 * Checks that settings changed on one thread take effect on the audio thread between processing
 * calls and not inside one. The first test holds a kernel open while another thread changes state,
 * then looks at that call and the next. The second changes settings at random during 20000 calls
 * and accepts just the values a whole call could have written. Both rely on constant input, which
 * makes a change of route within a block visible as a step in the output.
 */
#include <gtest/gtest.h>

#include "framework/AudioProcessor.h"

#include <atomic>
#include <random>
#include <thread>
#include <vector>

using Pyrane::AudioProcessor;

namespace
{
// A stereo block whose kernels read signal state that only the audio thread may touch: resetState
// and processingModeChanged write it with plain stores, so ThreadSanitizer reports either hook
// running on another thread while the block processes.
class StatefulBlock : public AudioProcessor
{
public:
    // At 1000 Hz a ramp time in milliseconds equals its length in samples.
    StatefulBlock() : AudioProcessor(2, 2, 1000.0f) {}

    // While true, the kernel spins inside the call; the test must clear it before joining the
    // audio thread.
    std::atomic<bool> holdKernel{false};
    std::atomic<bool> kernelEntered{false};
    // Plain fields like the counter below: the test reads them once the processing thread is
    // joined, so the join orders the accesses.
    std::thread::id resetThread;
    int resets = 0;

protected:
    void resetState() override
    {
        memory = 0.0;
        ++resets;
        resetThread = std::this_thread::get_id();
    }
    void processingModeChanged(int mode) override { routedMode = mode; }

    void processKernelMono(const float* in, float* out, int n) override
    {
        wait();
        for (int i = 0; i < n; ++i)
            out[i] = step(in[i]);
    }
    void processKernelStereo(const float* inL, const float* inR, float* outL, float* outR, int n) override
    {
        wait();
        for (int i = 0; i < n; ++i)
        {
            // Both inputs are read before either output is written, because the outputs may be the
            // input buffers.
            const float l = inL[i], r = inR[i];
            outL[i] = step(l);
            outR[i] = step(r);
        }
    }

private:
    // Constant input gives 2x + 1 whatever the memory holds, so every output is predictable.
    float step(float x)
    {
        // The zero product reads the mode without altering the sum, and the halving keeps the
        // memory bounded.
        memory = memory * 0.5 + x + routedMode * 0.0;
        return 2 * x + 1;
    }
    void wait()
    {
        // Raised before the spin, so a waiting test knows the call has already chosen its route.
        kernelEntered = true;
        while (holdKernel)
            std::this_thread::yield();
    }

    double memory = 0.0;
    int routedMode = 0;
};

constexpr float input = 0.5f;

// Every value one call may write for the constant input, whatever state and mode it runs in:
// the kernel, the dry copy, silence, the tail (dry plus the kernel's answer to silence), or an
// output the generic mono mode leaves as it was.
bool isPossible(float y)
{
    // For 0.5 these are 2, 0.5, 0, 1.5 and -1, all exact in float, so plain equality works.
    return y == 2 * input + 1 || y == input || y == 0.0f || y == input + 1 || y == -1.0f;
}
} // namespace

TEST(AudioProcessorConcurrency, StateChangeDuringACallWaitsForTheNextCall)
{
    StatefulBlock block;
    std::vector<float> buffer(64, input);
    // Set before the thread starts; otherwise the call could finish before the state changes
    // below.
    block.holdKernel = true;
    std::thread audio([&] { block.processMono(buffer.data(), buffer.data(), 64); });
    while (!block.kernelEntered)
        std::this_thread::yield();

    block.setProcessingState(AudioProcessor::Silence);
    block.requestReset();
    EXPECT_EQ(block.getProcessingState(), AudioProcessor::Silence) << "the getter shows the new state at once";
    block.holdKernel = false;
    audio.join();
    EXPECT_EQ(buffer, std::vector<float>(64, 2 * input + 1)) << "the call in progress finished as it began";
    EXPECT_EQ(block.resets, 0);

    std::thread next([&] { block.processMono(buffer.data(), buffer.data(), 64); });
    // Taken before the join, after which the thread object no longer holds an id.
    const auto audioThread = next.get_id();
    next.join();
    EXPECT_EQ(buffer, std::vector<float>(64, 0.0f));
    EXPECT_EQ(block.resets, 1);
    EXPECT_EQ(block.resetThread, audioThread) << "the reset ran on the processing thread";
}

TEST(AudioProcessorConcurrency, StatesChangedFromAnotherThreadWhileProcessing)
{
    StatefulBlock block;
    std::atomic<bool> done{false};

    std::thread control(
        [&]
        {
            // A fixed seed repeats the sequence of choices; the interleaving with the audio calls
            // still varies.
            std::minstd_rand random(7);
            while (!done)
            {
                switch (random() % 6)
                {
                case 0:
                    block.setProcessingState(AudioProcessor::Process + static_cast<int>(random() % 5));
                    break;
                case 1:
                    block.setEnabledState(random() % 2 ? AudioProcessor::Process : AudioProcessor::Bypass,
                                          random() % 2 == 0);
                    break;
                case 2:
                    // Modes 0 to 4 are the known ones; 5 is included because it must give silence.
                    block.setProcessingMode(static_cast<int>(random() % 6));
                    break;
                case 3:
                    // Up to 199 samples at this rate, so ramps end within a few calls of 48.
                    block.setRampTime(static_cast<float>(random() % 200),
                                      AudioProcessor::Process + static_cast<int>(random() % 3), random() % 2 == 0);
                    break;
                case 4:
                    block.requestReset();
                    break;
                default:
                    block.setTempo(static_cast<float>(60 + random() % 120));
                    break;
                }
                (void)block.getLatency();
            }
        });

    std::vector<float> left(48), right(48);
    for (int call = 0; call < 20000; ++call)
    {
        std::fill(left.begin(), left.end(), input);
        // Generic calls start with -1 on the right, which marks an output that mono mode did not
        // write.
        std::fill(right.begin(), right.end(), call % 3 == 0 ? -1.0f : input);
        if (call % 3 == 0)
        {
            // Both inputs are the left buffer, so the -1 marker never enters the signal.
            const float* in[] = {left.data(), left.data()};
            float* out[] = {left.data(), right.data()};
            block.process(in, out, 2, 2, 48);
        }
        else if (call % 3 == 1)
            block.processStereo(left.data(), right.data(), left.data(), right.data(), 48);
        else
            block.processMono(left.data(), left.data(), 48);
        for (const auto* channel : {&left, &right})
        {
            // The first sample must be a possible value and the rest must equal it, which rules
            // out two routes within one block.
            ASSERT_TRUE(isPossible(channel->front())) << "call " << call << " wrote " << channel->front();
            for (float y : *channel)
                ASSERT_EQ(y, channel->front()) << "call " << call << " changed its route part-way";
        }
    }
    // Must come before the join, since the control loop ends on this flag alone.
    done = true;
    control.join();

    // Once the changes stop, the next call runs exactly as the last settings say.
    block.setEnabledState(AudioProcessor::Process, true);
    // Passing through Bypass makes the following Process a real change, whatever state the random
    // changes left behind.
    block.setProcessingState(AudioProcessor::Bypass);
    block.setProcessingState(AudioProcessor::Process);
    block.setProcessingMode(AudioProcessor::Stereo);
    std::fill(left.begin(), left.end(), input);
    std::fill(right.begin(), right.end(), input);
    const float* in[] = {left.data(), right.data()};
    float* out[] = {left.data(), right.data()};
    block.process(in, out, 2, 2, 48);
    EXPECT_EQ(left, std::vector<float>(48, 2 * input + 1));
    EXPECT_EQ(right, std::vector<float>(48, 2 * input + 1));
}
