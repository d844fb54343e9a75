#include <gtest/gtest.h>

#include "tests/framework/juce_ext/TestApplication.h"

#include <atomic>
#include <thread>

namespace
{
// Counts hook calls from both threads without a shared container.
class CountingApplication : public PyraneTest::TestApplication
{
public:
    void parameterChanged(int, float) override { ++hookCalls; }
    std::atomic<int> hookCalls{0};
};
} // namespace

// Host automation on the audio thread while the message thread replaces the bank that holds
// the current program (as a bank reload does), selects programs and stores the waiting values:
// the audio thread never writes into a program that may be freed under it.
TEST(AudioApplicationConcurrency, AutomationWhileTheMessageThreadReplacesBanks)
{
    CountingApplication app;
    const Pyrane::ProgramBank original(*app.getProgramBankAggregator().getCurrentBank());
    std::atomic<bool> done{false};
    std::atomic<int> automated{0};
    std::thread audio(
        [&]
        {
            for (int i = 0; !done.load(); ++i)
            {
                app.getHostParameter(i % 3)->setValueNotifyingHost(static_cast<float>(i % 100) / 100.0f);
                ++automated;
            }
        });
    while (automated.load() == 0)
        std::this_thread::yield();
    // Enough rounds to overlap the audio thread for a while, bounded either way.
    for (int round = 0; round < 20000 && (round < 300 || automated.load() < 2000); ++round)
    {
        app.getProgramBankAggregator().addBank(original, true); // frees the bank it replaces
        app.selectProgram(round % 3, true);
        app.storePendingParameterValues();
        app.getCallQueue().runPending();
    }
    done = true;
    audio.join();
    app.storePendingParameterValues();
    EXPECT_GT(automated.load(), 0);
    EXPECT_GE(app.hookCalls.load(), automated.load());
    for (int i = 0; i < 3; ++i)
    {
        const float value = app.current().getParameterValue(i);
        EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << value;
    }
}
