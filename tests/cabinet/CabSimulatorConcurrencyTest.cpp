#include "cabinet/CabSimulator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace Pyrane;

// Both cabinets on their unit-response convolvers, cabinet 2 inverted, a constant input: the
// ends of the balance play +g and -g. A wrong gain pair in between, (0, 0) or (1, 1), plays
// silence, which the audio thread would see in some block while another thread moves the
// balance between the ends.
TEST(CabSimulatorConcurrency, BalanceMovesNeverPlayAWrongGainPair)
{
    constexpr int n = 64;
    CabSimulator block(48000.0f);
    block.setBlockSize(n);
    block.setParameterValue(CabSimulator::CabModel, 1.0f);
    block.setParameterValue(CabSimulator::Cab2Model, 1.0f);
    block.setParameterValue(CabSimulator::Cab2Phase, 1.0f);
    std::vector<float> x(n);
    for (int i = 0; i < 8; ++i)
    {
        std::fill(x.begin(), x.end(), 1.0f);
        block.processMono(x.data(), x.data(), n);
    }
    const float g = x[n - 1];
    ASSERT_GT(std::fabs(g), 0.1f);

    std::atomic<bool> done{false};
    std::thread mover(
        [&]
        {
            for (int i = 0; i < 4000; ++i)
                block.setParameterValue(CabSimulator::Balance, static_cast<float>(i % 2));
            done.store(true);
        });
    int blocks = 0, wrong = 0;
    while (!done.load() || blocks < 100)
    {
        std::fill(x.begin(), x.end(), 1.0f);
        block.processMono(x.data(), x.data(), n);
        ++blocks;
        for (float v : x)
            if (std::fabs(std::fabs(v) - std::fabs(g)) > 1e-3f * std::fabs(g))
                ++wrong;
    }
    mover.join();
    EXPECT_EQ(wrong, 0);
}
