#include <gtest/gtest.h>

#include "framework/ProgrammableComponent.h"

#include <atomic>
#include <thread>

using Pyrane::ParameterRange;
using Pyrane::ProgrammableComponent;

// Host parameter changes arrive on the audio thread while the editor reads the same values on
// the message thread; neither side takes a lock, and no read may see a torn value.
TEST(ProgrammableComponentConcurrency, ValuesSetOnOneThreadReadWholeOnAnother)
{
    constexpr int numParameters = 8;
    constexpr int rounds = 20000;
    ProgrammableComponent block("Block", numParameters);
    for (int i = 0; i < numParameters; ++i)
        block.addParameter(i, "P", 0.0f, ParameterRange(0.0f, 100.0f, 0));

    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            for (int r = 1; r <= rounds; ++r)
                for (int i = 0; i < numParameters; ++i)
                    block.setParameterValue(i, static_cast<float>(r) / rounds);
            done.store(true);
        });

    int outside = 0;
    float last = 0.0f;
    bool monotonic = true;
    while (!done.load())
    {
        const float value = block.getParameterValue(3);
        outside += (value < 0.0f || value > 1.0f) ? 1 : 0;
        monotonic = monotonic && value >= last;
        last = value;
        (void)block.getParameterRealValue(5);
        (void)block.getCurrentProgram().isModified();
    }
    audio.join();
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(monotonic); // one writer of rising values: a reader never goes back
    EXPECT_EQ(block.getParameterValue(numParameters - 1), 1.0f);
    EXPECT_TRUE(block.getCurrentProgram().isModified());
}
