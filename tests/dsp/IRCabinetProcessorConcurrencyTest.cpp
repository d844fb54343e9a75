#include "dsp/IRCabinetProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{

using Chain = Pyrane::IRCabinetProcessor<float, 1>;

// A control thread hands over response after response (gains 1, 2, 3, ... at tap 0, with a
// tail that dies below the trim) and moves every other control, while the audio thread runs
// whole blocks of ones. Each block must show exactly one of the responses, whole, in the order
// given: a torn or rewritten convolver would show anything else. Once the control thread stops,
// the last response is the one heard.
TEST(IRCabinetProcessorConcurrency, SwapsFromAnotherThreadAreTakenWholeAndInOrder)
{
    constexpr int block = 64;
    constexpr int responses = 300;
    Chain chain(48000.0f);
    chain.setBlockSize(block);
    chain.setHighPassMix(0.0f);
    chain.setLowPassMix(0.0f);
    std::atomic<bool> done{false};
    std::thread control(
        [&]
        {
            std::vector<float> h(700, 0.0f);
            for (int k = 1; k <= responses; ++k)
            {
                h[0] = static_cast<float>(k);
                chain.setImpulseResponse(h.data(), static_cast<int32_t>(h.size()));
                // New designs, bypassed in the same hand-over: a block never runs them engaged.
                chain.setHighPassFrequency(20.0f + static_cast<float>(k % 50), 0.0f);
                chain.setLowPassFrequency(15000.0f + static_cast<float>(k % 50), 0.0f);
                chain.setPhaseInverted(false);
                chain.setOutputGain(1.0f);
                chain.setResonanceMix(0.0f);
                chain.setDelay(0.0f);
                std::this_thread::yield();
            }
            done.store(true, std::memory_order_release);
        });

    float lastGain = 1.0f;
    int badBlocks = 0;
    std::vector<float> x(block);
    auto runBlock = [&]
    {
        std::fill(x.begin(), x.end(), 1.0f);
        chain.processMono(x.data(), x.data(), block);
    };
    while (!done.load(std::memory_order_acquire))
    {
        runBlock();
        // The ones before a swap leave nothing behind (tap 0 only), so a block is one gain, to
        // the transforms' rounding.
        const float gain = std::round(x[0]);
        bool whole = gain >= lastGain;
        for (float v : x)
            whole = whole && std::fabs(v - gain) <= 1e-5f * gain;
        badBlocks += whole ? 0 : 1;
        lastGain = gain;
    }
    control.join();
    EXPECT_EQ(badBlocks, 0);
    runBlock();
    EXPECT_NEAR(x[block - 1], static_cast<float>(responses), 1e-3f);
}

} // namespace
