/*
 * Stresses a convolver block with one thread that loads responses and moves controls while the
 * test's own thread keeps processing. During the race only finite output is demanded. The control
 * thread ends on a known file and neutral controls, so afterwards the block can be played and
 * compared with the response it reports.
 */
#include "tests/cabinet/ResponseFiles.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using namespace ResponseFiles;
namespace fs = std::filesystem;

// The message thread chooses response after response (two files at other rates and the empty
// path) and moves the controls, while the audio thread plays. Every block stays finite, and
// once the changes stop the last response chosen is the one heard.
TEST(TesmorConcurrency, ResponseChangesDuringProcessingAreTakenWhole)
{
    TempHome home;
    const fs::path a = write(home.path(), "a", "wav", 44100, {response(6000, 1)});
    const fs::path b = write(home.path(), "b", "aiff", 96000, {response(9000, 2)});
    Block block("Convolver1L", 48000.0f);
    neutral(block);
    block.setBlockSize(128);

    std::atomic<bool> done{false};
    std::thread control(
        [&]
        {
            for (int k = 0; k < 60; ++k)
            {
                const fs::path& next = k % 3 == 0 ? a : b;
                // The remainder of k by 3 picks file a, file b or the empty path in turn. The loop
                // ends with k = 59, on the empty path, so the response heard at the end must come
                // from the load below.
                EXPECT_TRUE(setPath(block, k % 3 == 2 ? fs::path() : next).ok);
                block.setParameterValue(Block::delayTime, static_cast<float>(k % 5) * 0.2f);
                block.setParameterValue(Block::highPassFrequency, static_cast<float>(k % 4) * 0.25f);
                block.setParameterValue(Block::inputLevel, 0.4f + 0.01f * static_cast<float>(k % 10));
                block.setParameterValue(Block::phase, static_cast<float>(k % 2));
            }
            block.setParameterValue(Block::delayTime, 0.0f);
            block.setParameterValue(Block::highPassFrequency, 0.0f);
            block.setParameterValue(Block::inputLevel, 0.5f);
            block.setParameterValue(Block::phase, 0.0f);
            EXPECT_TRUE(setPath(block, a).ok);
            // The release pairs with the acquire in the loop condition: once the loop sees true,
            // the control thread's changes are complete and visible.
            done.store(true, std::memory_order_release);
        });

    std::vector<float> x(128);
    int nonFinite = 0;
    float phase = 0.0f;
    while (!done.load(std::memory_order_acquire))
    {
        for (auto& v : x)
        {
            v = 0.5f * std::sin(phase);
            phase += 0.05f;
        }
        block.processMono(x.data(), x.data(), 128);
        // Counted and checked after the join, because leaving the test from inside this loop would
        // destroy a running thread object and end the program.
        for (float v : x)
            nonFinite += std::isfinite(v) ? 0 : 1;
    }
    control.join();
    EXPECT_EQ(nonFinite, 0);

    const auto h = block.getImpulseResponse();
    // 6000 x 48000 / 44100 is 6530 in whole numbers, plus one gives 6531 samples.
    ASSERT_EQ(h.size(), 6000u * 48000u / 44100u + 1u);
    const auto y = heard(block, h.size());
    for (std::size_t i = 0; i < h.size(); ++i)
        ASSERT_NEAR(y[i], h[i], 1e-6f) << i;
}
} // namespace
