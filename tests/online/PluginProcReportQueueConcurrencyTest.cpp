/*
 * Runs four producer threads against one consumer, the test thread, on a queue of 64 cells, so
 * pushes meet a full queue while pops are under way. Each record carries its producer in the
 * instance id and its position in the sample count, from which the consumer checks wholeness and
 * order.
 */
#include <gtest/gtest.h>

#include "online/PluginProcReport.h"

#include <atomic>
#include <thread>
#include <vector>

// Several processors' audio threads hand records over while the store takes them: every record
// accepted arrives once, whole, and each producer's records arrive in the order given.
TEST(PluginProcReportQueueConcurrency, EveryAcceptedRecordArrivesOnceWholeAndInOrder)
{
    constexpr int producers = 4;
    constexpr int perProducer = 20000;
    PluginProcReportQueue queue(64);
    std::atomic<int> running{producers};
    std::vector<std::thread> threads;
    std::vector<int> accepted(producers, 0);
    for (int p = 0; p < producers; ++p)
        threads.emplace_back(
            [&, p]
            {
                PluginProcReport record;
                record.mPluginInstanceId = p;
                for (int i = 0; i < perProducer; ++i)
                {
                    record.mTotalNumSamples = i;
                    // Ties the stamp to the other two fields: producer 2 at i = 5 gives 2000005,
                    // so a record mixed from two writes shows.
                    record.mTstamp = static_cast<std::int64_t>(p) * 1000000 + i;
                    if (queue.push(record))
                        ++accepted[static_cast<std::size_t>(p)];
                }
                running.fetch_sub(1);
            });

    std::vector<int> last(producers, -1);
    std::vector<int> received(producers, 0);
    int torn = 0;
    int outOfOrder = 0;
    PluginProcReport record;
    for (;;)
    {
        // Must be read before draining: once it is zero all pushes are done, so an empty drain
        // proves that nothing is left.
        const bool producing = running.load() > 0;
        bool any = false;
        while (queue.pop(record))
        {
            any = true;
            const auto p = static_cast<std::size_t>(record.mPluginInstanceId);
            if (record.mTstamp != static_cast<std::int64_t>(p) * 1000000 + record.mTotalNumSamples)
                ++torn;
            // Gaps are fine, as refused records are not retried; an equal or lower number means a
            // duplicate or a swap.
            if (record.mTotalNumSamples <= last[p])
                ++outOfOrder;
            last[p] = record.mTotalNumSamples;
            ++received[p];
        }
        if (!producing && !any)
            break;
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(received, accepted);
}
