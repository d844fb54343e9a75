/*
 * Checks the call queue from a single thread: order, capacity, the lifetime of what a call
 * captures, and posting without heap use. The calls are posted and then run or dropped on the same
 * thread, so every result is exact. Captured shared pointers act as probes, since their use count
 * shows when the queue has destroyed a call.
 */
#include <gtest/gtest.h>

#include "framework/LockFreeCallQueue.h"
#include "tests/support/AllocationCounter.h"

#include <memory>
#include <string>
#include <vector>

using Pyrane::LockFreeCallQueue;

TEST(LockFreeCallQueue, RunsCallsInPostingOrder)
{
    LockFreeCallQueue queue(8);
    std::vector<int> ran;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(queue.post([&ran, i] { ran.push_back(i); }));
    EXPECT_EQ(queue.runPending(3), 3);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(queue.runPending(100), 2);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(queue.runPending(100), 0);
}

TEST(LockFreeCallQueue, AFullQueueRefusesAndRecoversOnceDrained)
{
    LockFreeCallQueue queue(3); // rounded up to 4
    EXPECT_EQ(queue.getCapacity(), 4);
    int count = 0;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(queue.post([&count] { ++count; }));
    EXPECT_FALSE(queue.post([&count] { count += 100; }));
    EXPECT_EQ(queue.runPending(1), 1);
    EXPECT_TRUE(queue.post([&count] { count += 10; }));
    queue.runPending(100);
    // Four calls add 1 and the late one adds 10. The refused call must leave no trace, or its 100
    // would show here.
    EXPECT_EQ(count, 14);
    // Around the ring many times.
    for (int round = 0; round < 50; ++round)
    {
        EXPECT_TRUE(queue.post([&count] { ++count; }));
        EXPECT_TRUE(queue.post([&count] { ++count; }));
        EXPECT_EQ(queue.runPending(100), 2);
    }
    // 14 from before plus 50 rounds of two calls. The 100 posts reuse the four slots again and
    // again.
    EXPECT_EQ(count, 114);
}

TEST(LockFreeCallQueue, CallsNeverRunAreDestroyedByClearAndByTheQueue)
{
    auto token = std::make_shared<int>(0);
    bool ran = false;
    {
        LockFreeCallQueue queue(4);
        queue.post([token, &ran] { ran = true; });
        queue.post([token, &ran] { ran = true; });
        // One owner is the test itself, the other two are the copies inside the queued calls.
        EXPECT_EQ(token.use_count(), 3);
        queue.clear();
        EXPECT_EQ(token.use_count(), 1);
        queue.post([token, &ran] { ran = true; });
        EXPECT_EQ(token.use_count(), 2);
    }
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_FALSE(ran);
}

TEST(LockFreeCallQueue, ACallIsDestroyedAfterItRuns)
{
    auto token = std::make_shared<int>(0);
    LockFreeCallQueue queue(4);
    queue.post([token] { ++*token; });
    queue.runPending(1);
    EXPECT_EQ(*token, 1);
    EXPECT_EQ(token.use_count(), 1);
}

TEST(LockFreeCallQueue, PostingAllocatesNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "sanitizer build";
    LockFreeCallQueue queue(16);
    int sum = 0;
    long allocations = -1;
    {
        AllocationCounter counter;
        // The capture holds a reference, an int and three doubles, so the queue has to store a
        // call of that size without the heap.
        for (int i = 0; i < 16; ++i)
            queue.post([&sum, i, a = 1.0, b = 2.0, c = 3.0] { sum += i + static_cast<int>(a + b + c); });
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0);
    queue.runPending(100);
    // The indices 0 to 15 add up to 120, and a + b + c adds 6 in each of the 16 calls, 216 in all.
    EXPECT_EQ(sum, 120 + 16 * 6);
}
