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

// Two control threads at once (the message thread and, under host automation, the audio thread)
// set the same filter and flip the phase, without a lock between them. Once both stop, the chain
// plays the last settings exactly as a chain that was given them alone, and the phase flag and
// the sign of the input gain agree.
TEST(IRCabinetProcessorConcurrency, TwoControlThreadsLeaveTheLastSettingsInForce)
{
    constexpr int block = 256;
    Chain raced(48000.0f);
    Chain alone(48000.0f);
    for (Chain* chain : {&raced, &alone})
    {
        chain->setBlockSize(block);
        chain->setLowPassMix(0.0f);
    }
    auto setter = [&](int seed)
    {
        return std::thread(
            [&raced, seed]
            {
                for (int k = 0; k < 2000; ++k)
                {
                    // Both end on the same values, whichever finishes last.
                    const float hz = k == 1999 ? 400.0f : 50.0f + static_cast<float>((k * 37 + seed) % 900);
                    raced.setHighPassFrequency(hz, 1.0f);
                    raced.setHighPassMix(k == 1999 ? 1.0f : 0.5f);
                    raced.setPhaseInverted(((k + seed) & 1) != 0);
                }
            });
    };
    std::thread first = setter(0);
    std::thread second = setter(1);
    std::vector<float> x(block, 0.5f);
    for (int k = 0; k < 200; ++k)
        raced.processMono(x.data(), x.data(), block); // the audio side adopts designs meanwhile
    first.join();
    second.join();
    EXPECT_EQ(raced.isPhaseInverted(), raced.getInputGain() < 0.0f);

    alone.setHighPassFrequency(400.0f, 1.0f);
    alone.setPhaseInverted(raced.isPhaseInverted());
    raced.reset();
    alone.reset();
    std::vector<float> a(block, 0.0f), b(block, 0.0f);
    a[0] = b[0] = 1.0f;
    raced.processMono(a.data(), a.data(), block);
    alone.processMono(b.data(), b.data(), block);
    for (int i = 0; i < block; ++i)
        ASSERT_EQ(a[static_cast<std::size_t>(i)], b[static_cast<std::size_t>(i)]) << i;
}

} // namespace
