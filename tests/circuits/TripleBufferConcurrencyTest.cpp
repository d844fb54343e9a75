#include "circuits/TripleBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

using PyraneLib::TripleBuffer;

namespace
{

// Large enough that a torn copy would show as fields of two different records.
struct Record
{
    long serial = 0;
    std::array<long, 15> copies{};
};

} // namespace

// One thread publishes 200000 numbered records while another adopts whatever is newest: every
// record it sees is whole, the serials it sees never go back, and the last one always arrives.
TEST(TripleBufferConcurrency, TheConsumerSeesWholeRecordsInOrderAndTheLastOne)
{
    constexpr long records = 200000;
    TripleBuffer<Record> buffer;
    std::atomic<bool> done{false};
    std::thread producer(
        [&]
        {
            for (long n = 1; n <= records; ++n)
            {
                Record& slot = buffer.writeSlot();
                slot.serial = n;
                slot.copies.fill(n);
                buffer.publish();
            }
            done.store(true, std::memory_order_release);
        });

    long torn = 0, backwards = 0, adopted = 0, last = 0;
    const auto check = [&]
    {
        if (!buffer.acquire())
            return;
        const Record& seen = buffer.readSlot();
        for (const long copy : seen.copies)
            torn += copy != seen.serial ? 1 : 0;
        backwards += seen.serial < last ? 1 : 0;
        last = seen.serial;
        ++adopted;
    };
    while (!done.load(std::memory_order_acquire))
        check();
    producer.join();
    check();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_GT(adopted, 0);
    EXPECT_EQ(last, records);
    EXPECT_FALSE(buffer.hasPending());
}
