#include "core/ConcurrentObject.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

using Pyrane::ConcurrentObject;

namespace
{

// A record large enough that a torn hand-over shows: every word derives from the sequence
// number and the writer, so a mix of two publications fails the check.
struct Record
{
    uint32_t writer = 0;
    uint64_t sequence = 0;
    std::array<uint64_t, 6> words{};

    static Record make(uint32_t writer, uint64_t sequence)
    {
        Record r;
        r.writer = writer;
        r.sequence = sequence;
        for (std::size_t i = 0; i < r.words.size(); ++i)
            r.words[i] = (sequence * 0x9E3779B97F4A7C15ull) ^ (uint64_t(writer) << 56) ^ i;
        return r;
    }

    bool isWhole() const { return *this == make(writer, sequence); }
    bool operator==(const Record&) const = default;
};

TEST(ConcurrentObject, StartsWithTheInitialRecordAndNothingPending)
{
    ConcurrentObject<Record> slot(Record::make(0, 7));
    EXPECT_FALSE(slot.take());
    EXPECT_EQ(slot.get(), Record::make(0, 7));
}

TEST(ConcurrentObject, TakeAdoptsOnlyTheLatestPublication)
{
    ConcurrentObject<Record> slot;
    slot.publish(Record::make(1, 1));
    slot.publish(Record::make(1, 2));
    slot.publish(Record::make(1, 3));
    EXPECT_TRUE(slot.take());
    EXPECT_EQ(slot.get(), Record::make(1, 3));
    EXPECT_FALSE(slot.take());
    EXPECT_EQ(slot.get(), Record::make(1, 3)); // kept until something newer arrives
    slot.publish(Record::make(1, 4));
    EXPECT_TRUE(slot.take());
    EXPECT_EQ(slot.get(), Record::make(1, 4));
}

// Publications keep coming while the reader takes: whatever the interleaving, after the last
// publication the reader's next take must deliver it. A two-slot hand-over loses it when the
// writer publishes while the reader is between reading the pointer and marking it taken.
TEST(ConcurrentObject, NeverLosesTheLatestValueUnderContention)
{
    constexpr int rounds = 200;
    constexpr uint64_t perRound = 500;
    for (int round = 0; round < rounds; ++round)
    {
        ConcurrentObject<Record> slot;
        std::atomic<bool> writerDone{false};
        std::thread writer(
            [&]
            {
                for (uint64_t s = 1; s <= perRound; ++s)
                    slot.publish(Record::make(1, s));
                writerDone.store(true, std::memory_order_release);
            });
        uint64_t seen = 0;
        bool torn = false;
        bool backwards = false;
        while (!writerDone.load(std::memory_order_acquire))
        {
            if (slot.take())
            {
                torn |= !slot.get().isWhole();
                backwards |= slot.get().sequence < seen;
                seen = slot.get().sequence;
            }
        }
        writer.join();
        slot.take();
        ASSERT_FALSE(torn) << "round " << round;
        ASSERT_FALSE(backwards) << "round " << round;
        ASSERT_EQ(slot.get().sequence, perRound) << "round " << round;
    }
}

// Several writers at once (the message thread and a host thread both changing a parameter):
// every record the reader gets is whole, each writer's records arrive in the order it published
// them, and the final take delivers the last record some writer published.
TEST(ConcurrentObject, SeveralWritersHandOverWholeRecordsInOrder)
{
    for (int writers : {2, 3, 4})
    {
        constexpr uint64_t perWriter = 20000;
        ConcurrentObject<Record> slot;
        std::atomic<int> running{writers};
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; ++w)
            threads.emplace_back(
                [&, w]
                {
                    for (uint64_t s = 1; s <= perWriter; ++s)
                        slot.publish(Record::make(static_cast<uint32_t>(w + 1), s));
                    running.fetch_sub(1, std::memory_order_release);
                });

        std::vector<uint64_t> lastSeen(static_cast<std::size_t>(writers) + 1, 0);
        bool torn = false;
        bool backwards = false;
        while (running.load(std::memory_order_acquire) > 0)
        {
            if (!slot.take())
                continue;
            const Record& r = slot.get();
            torn |= !r.isWhole() || r.writer == 0 || r.writer > static_cast<uint32_t>(writers);
            if (torn)
                break;
            backwards |= r.sequence < lastSeen[r.writer];
            lastSeen[r.writer] = r.sequence;
        }
        for (auto& t : threads)
            t.join();
        slot.take();
        EXPECT_FALSE(torn) << writers << " writers";
        EXPECT_FALSE(backwards) << writers << " writers";
        EXPECT_TRUE(slot.get().isWhole());
        EXPECT_EQ(slot.get().sequence, perWriter) << "the last publication is some writer's last record";
    }
}

} // namespace
