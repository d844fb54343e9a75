#include "dsp/EnvelopeDetector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

// The meters' audio thread feeds the detectors while the editor's timer reads them, the
// input-level popup restarts the peak measurement and a gate parameter changes a time constant:
// no lock, no data race, and every value read is one the audio thread could have produced.
TEST(DetectorConcurrency, MetersAreReadAndResetWhileTheAudioThreadFeedsThem)
{
    Pyrane::PeakDetector<float> meter(200.0f, 48000.0f);
    Pyrane::PeakHolder<float> holder;
    Pyrane::EnvelopeDetector<double> gate(10.0, 48000.0f);
    std::atomic<bool> stop{false};

    std::thread audio(
        [&]
        {
            std::vector<float> block(64);
            std::vector<double> levels(64);
            for (int b = 0; b < 3000; ++b)
            {
                for (int i = 0; i < 64; ++i)
                {
                    block[static_cast<std::size_t>(i)] =
                        (i % 2 == 0 ? 0.5f : -0.5f) * static_cast<float>((b + i) % 7) / 6.0f;
                    levels[static_cast<std::size_t>(i)] = static_cast<double>(block[static_cast<std::size_t>(i)]);
                }
                meter.feedMagnitudes(block.data(), 64);
                holder.update(block.data(), 64);
                gate.processBlockMagnitude(levels.data(), levels.data(), 64);
            }
            stop.store(true, std::memory_order_release);
        });

    bool outOfRange = false;
    int reads = 0;
    while (!stop.load(std::memory_order_acquire))
    {
        const float level = meter.getState();
        const float peak = holder.getPeak();
        const double envelope = gate.getState();
        outOfRange |= !(level >= 0.0f && level <= 0.5f) || !(peak >= 0.0f && peak <= 0.5f) ||
                      !(envelope >= 0.0 && envelope <= 0.5);
        if (++reads % 16 == 0)
            holder.reset();
        gate.setTime(reads % 2 == 0 ? 10.0 : 100.0);
    }
    audio.join();
    EXPECT_FALSE(outOfRange);
    const float last[] = {0.25f};
    holder.reset();
    holder.update(last, 1);
    EXPECT_EQ(holder.getPeak(), 0.25f);
}

} // namespace
