#include <gtest/gtest.h>

#include "processor/CabinetChangeQueue.h"

#include <atomic>
#include <thread>

namespace
{

// Keeps the last values it was given; read after the threads have joined.
class LastValuePort : public BlockPort
{
public:
    void setParameterValue(int local, float value) override
    {
        if (local == 1)
            model = value;
        else if (local == 11)
            model2 = value;
    }
    float getParameterValue(int) const override { return 0.0f; }
    void setParameterRealValue(int, float) override {}
    int getNumParameters() const override { return 22; }
    void setEnabledState(int, bool) override {}
    void setProcessingState(int) override {}
    void requestReset() override {}
    Pyrane::Result setMetadataValue(const Pyrane::String& key, const Pyrane::Variant& value) override
    {
        if (key.equals("InternalCabinet"))
            cabinet = value.getString().toStdString();
        return Pyrane::Result::success();
    }

    float model = -1.0f;
    float model2 = -1.0f;
    std::string cabinet;
};

} // namespace

TEST(CabinetChangeQueueConcurrency, TheServiceEndsWithTheLastRequestOfEveryKind)
{
    CabinetChangeQueue queue;
    LastValuePort a;
    LastValuePort b;
    const std::array<BlockPort*, 2> cabinets = {&a, &b};
    constexpr int requests = 20000;
    std::atomic<bool> done{false};

    std::thread audio(
        [&]
        {
            for (int i = 1; i <= requests; ++i)
            {
                queue.requestModel(0, 0, static_cast<float>(i) / requests);
                queue.requestModel(1, 1, static_cast<float>(i) / requests);
                if (i % 1000 == 0)
                {
                    queue.requestCabinet(1, 1 + (i / 1000) % 3);
                    queue.requestProgramCabinet(1, 1 + (i / 1000) % 3);
                }
            }
            queue.requestCabinet(0, 2);
            queue.requestProgramCabinet(0, 2);
            queue.requestModel(0, 1, 0.25f);
            done.store(true);
        });
    std::thread service(
        [&]
        {
            float previous = -1.0f;
            while (!done.load())
            {
                queue.applyPending(cabinets);
                // Requested values only move forward: an old request never comes back after a newer
                // one. (0 is the lock at the end, which may arrive before its cabinet name.)
                if (a.model != 0.0f)
                {
                    EXPECT_GE(a.model, previous);
                    previous = a.model;
                }
            }
        });
    audio.join();
    service.join();
    queue.applyPending(cabinets);
    // The programs are owed the last cabinet of each chain, once.
    EXPECT_EQ(queue.takeProgramCabinet(0), 2);
    EXPECT_EQ(queue.takeProgramCabinet(1), 3);
    EXPECT_EQ(queue.takeProgramCabinet(1), 0);
    EXPECT_FALSE(queue.hasPending());
    EXPECT_EQ(a.cabinet, "Cab 2");
    EXPECT_FLOAT_EQ(a.model, 0.0f); // the lock came after the last model request
    EXPECT_FLOAT_EQ(a.model2, 0.25f);
    EXPECT_EQ(b.cabinet, "Cab 3");   // 20000 / 1000 = 20: 1 + 20 % 3
    EXPECT_FLOAT_EQ(b.model2, 0.0f); // the last cabinet request of chain B came after its last model
    EXPECT_FLOAT_EQ(b.model, 0.0f);
}
