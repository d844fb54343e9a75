#include "cabinet/SpecializedAudioProcessorSplitterMerger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Pyrane;

namespace
{
class Constant : public SpecializedAudioProcessor<float>
{
public:
    explicit Constant(float v) : SpecializedAudioProcessor<float>(1, 1, 48000.0f), value(v) {}
    const float value;

protected:
    void processKernelMono(const float*, float* out, int n) override { std::fill(out, out + n, value); }
};
} // namespace

// The balance moves on a control thread while the audio thread mixes: every block is one whole
// routing, so each sample is g0 * 1 + g1 * 3 for one published pair (g0 + g1 = 1), never a mix
// of two.
TEST(SpecializedAudioProcessorSplitterMergerConcurrency, BalanceMovesWhileMixing)
{
    Constant one(1.0f), three(3.0f);
    SpecializedAudioProcessorSplitterMerger merger(1, 1, 48000.0f);
    merger.setBlockSize(64);
    merger.setProcessor(0, &one);
    merger.setProcessor(1, &three);
    std::atomic<bool> done{false};
    std::thread control(
        [&]
        {
            for (int i = 0; i < 20000; ++i)
            {
                const float g = static_cast<float>(i % 5) * 0.25f;
                merger.gains = {g, 1.0f - g};
                merger.updateKernels();
            }
            done = true;
        });
    std::vector<float> in(64, 0.0f), out(64);
    while (!done)
    {
        merger.processMono(in.data(), out.data(), 64);
        const float first = out[0];
        for (float v : out)
            ASSERT_EQ(v, first);
        ASSERT_GE(first, 1.0f - 1e-6f);
        ASSERT_LE(first, 3.0f + 1e-6f);
    }
    control.join();
}
