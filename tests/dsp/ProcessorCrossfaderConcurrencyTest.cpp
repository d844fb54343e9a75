#include "dsp/ProcessorCrossfader.h"

#include "DelayStandIn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{

using DelayFader = Pyrane::ProcessorCrossfader<DelayStandIn, float>;

// A control thread sweeps the faded delay while the audio thread runs blocks: the audio thread
// only ever sees whole changes, and once the sweep stops the copies settle on its last value.
TEST(ProcessorCrossfaderConcurrency, FadedChangesFromAnotherThreadEndOnTheLastValue)
{
    for (int round = 0; round < 20; ++round)
    {
        DelayFader fader(std::make_unique<DelayStandIn>(441, 44100.0f), std::make_unique<DelayStandIn>(441, 44100.0f),
                         2.0f, 0, true);
        fader.addFadedParameter(1);
        constexpr int changes = 2000;
        std::atomic<bool> done{false};
        std::thread control(
            [&]
            {
                for (int i = 1; i <= changes; ++i)
                    fader.setParameter(1, static_cast<float>(100 + i % 700));
                fader.setParameter(1, 1234.0f);
                done.store(true, std::memory_order_release);
            });

        std::vector<float> block(64, 0.25f);
        auto run = [&]
        {
            float* channels[1] = {block.data()};
            fader.takePendingChanges();
            fader.process(channels, 1, 64,
                          [&](DelayStandIn& copy, float* const* out, int32_t from, int32_t count)
                          {
                              for (int32_t i = 0; i < count; ++i)
                                  out[0][i] = copy.processSample(block[static_cast<std::size_t>(from + i)]);
                          });
        };
        while (!done.load(std::memory_order_acquire))
            run();
        control.join();
        // At most one fade to finish and one to run: 2 ms is 89 samples, two blocks each.
        for (int i = 0; i < 8; ++i)
            run();
        ASSERT_FALSE(fader.isFading()) << "round " << round;
        ASSERT_EQ(fader.getActive().getDelaySamples(), 1234) << "round " << round;
        ASSERT_EQ(fader.getIdle().getDelaySamples(), 1234) << "round " << round;
    }
}

} // namespace
