/*
 * Stresses the call queue with three producer threads against the test's own thread as the single
 * consumer. A refused post is tried again until a slot is free, so 60000 calls have to pass
 * through 64 slots.
 */
#include <gtest/gtest.h>

#include "framework/LockFreeCallQueue.h"

#include <atomic>
#include <thread>
#include <vector>

using Pyrane::LockFreeCallQueue;

// Several producers post while one consumer drains: every accepted call runs exactly once, and
// each producer's calls run in the order it posted them.
TEST(LockFreeCallQueueConcurrency, ProducersAndOneConsumerLoseNothing)
{
    constexpr int producers = 3;
    constexpr int perProducer = 20000;
    LockFreeCallQueue queue(64);
    std::vector<int> last(producers, -1);
    std::atomic<int> accepted{0};
    std::atomic<int> ran{0};
    std::atomic<bool> ordered{true};
    std::atomic<int> finished{0};

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back(
            [&, p]
            {
                for (int i = 0; i < perProducer; ++i)
                {
                    const auto call = [&, p, i]
                    {
                        // Only the consumer touches `last`.
                        if (i <= last[static_cast<size_t>(p)])
                            ordered = false;
                        // Each call leaves its index here, so a repeated or late one finds a value
                        // at least as high as its own.
                        last[static_cast<size_t>(p)] = i;
                        ++ran;
                    };
                    while (!queue.post(call))
                        std::this_thread::yield();
                    ++accepted;
                }
                ++finished;
            });
    // The finished count is read first: once all producers are done, accepted no longer grows, and
    // the loop can end when ran has caught up.
    while (finished.load() < producers || ran.load() < accepted.load())
        if (queue.runPending(32) == 0)
            std::this_thread::yield();
    for (auto& t : threads)
        t.join();
    queue.runPending(1000);
    EXPECT_EQ(ran.load(), producers * perProducer);
    EXPECT_TRUE(ordered.load());
}
