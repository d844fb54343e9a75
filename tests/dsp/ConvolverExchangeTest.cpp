#include "dsp/ConvolverExchange.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using namespace Pyrane;

namespace
{
std::vector<float> response(int length, float scale)
{
    std::vector<float> h(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        h[static_cast<std::size_t>(i)] = scale * std::exp(-0.01f * static_cast<float>(i));
    return h;
}
} // namespace

// After reserve every taken response lives in one of a fixed set of spares: nothing is built or
// freed again, whether the audio side takes each response or a later one replaces it first.
TEST(ConvolverExchange, ReservedSparesAreReused)
{
    ConvolverExchange exchange;
    ASSERT_TRUE(exchange.prepareNext(response(100, 1.0f).data(), 100, 64, 0.0f));
    exchange.takeNext();
    ASSERT_TRUE(exchange.reserve(2000, 64));
    std::set<const float*> seen;
    for (int round = 0; round < 40; ++round)
    {
        const auto h = response(500 + 30 * round, 1.0f + static_cast<float>(round));
        ASSERT_TRUE(exchange.prepareNext(h.data(), static_cast<int32_t>(h.size()), 0.0f));
        if (round % 3 != 0) // sometimes a second response replaces one never taken
            exchange.takeNext();
        if (round > 0) // before, the convolver made ahead of reserve plays
            seen.insert(exchange.getActive().getResponse());
        EXPECT_EQ(exchange.getActive().getBlockSize(), 64);
    }
    EXPECT_LE(seen.size(), 3u);
    // The newest response given is the one played.
    const auto last = response(700, -2.0f);
    ASSERT_TRUE(exchange.prepareNext(last.data(), 700, 0.0f));
    ConvolverExchange::Convolver& active = exchange.takeNext();
    EXPECT_EQ(active.getResponseLength(), 700);
    EXPECT_EQ(active.getResponse()[0], -2.0f);
}

TEST(ConvolverExchange, ReserveAtAnotherBlockSizeMakesRoomThere)
{
    ConvolverExchange exchange;
    ASSERT_TRUE(exchange.reserve(1000, 64));
    ASSERT_TRUE(exchange.repartitionNext(256, 0.0f));
    exchange.takeNext();
    ASSERT_TRUE(exchange.reserve(1000, 256));
    const auto h = response(900, 1.0f);
    ASSERT_TRUE(exchange.prepareNext(h.data(), 900, 0.0f));
    EXPECT_EQ(exchange.takeNext().getBlockSize(), 256);
    EXPECT_FALSE(exchange.reserve(0, 64));
}

// The audio side's hand-over works only in reserved spares: without room, or for a response
// longer than the room, nothing is published; within it, nothing is allocated or freed and the
// last response handed over wins.
TEST(ConvolverExchange, TryPrepareNextUsesOnlyReservedSpares)
{
    ConvolverExchange exchange;
    const auto h = response(400, 2.0f);
    EXPECT_EQ(exchange.tryPrepareNext(h.data(), 400, 0.0f), ConvolverExchange::Handover::noRoom);
    EXPECT_EQ(exchange.takeNext().getResponseLength(), 64);

    ASSERT_TRUE(exchange.reserve(500, 64));
    const auto tooLong = response(501, 1.0f);
    EXPECT_EQ(exchange.tryPrepareNext(tooLong.data(), 501, 0.0f), ConvolverExchange::Handover::noRoom);
    EXPECT_EQ(exchange.tryPrepareNext(nullptr, 0, 0.0f), ConvolverExchange::Handover::noRoom);
    EXPECT_EQ(exchange.takeNext().getResponseLength(), 64);

    const auto second = response(300, -1.0f);
    // The spares a run of single and replaced hand-overs goes round.
    std::set<const float*> spares;
    for (int i = 0; i < 12; ++i)
    {
        ASSERT_EQ(exchange.tryPrepareNext(h.data(), 400, 0.0f), ConvolverExchange::Handover::published);
        if (i % 3 == 0)
        {
            ASSERT_EQ(exchange.tryPrepareNext(second.data(), 300, 0.0f), ConvolverExchange::Handover::published);
        }
        spares.insert(exchange.takeNext().getResponse());
    }
    EXPECT_LE(spares.size(), 3u);
    AllocationCounter counter;
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(exchange.tryPrepareNext(h.data(), 400, 0.0f), ConvolverExchange::Handover::published);
        if (i % 3 == 0)
        {
            EXPECT_EQ(exchange.tryPrepareNext(second.data(), 300, 0.0f), ConvolverExchange::Handover::published);
        }
        ConvolverExchange::Convolver& active = exchange.takeNext();
        EXPECT_EQ(spares.count(active.getResponse()), 1u) << i;
        EXPECT_EQ(active.getResponse()[0], i % 3 == 0 ? -1.0f : 2.0f) << i;
    }
    if (AllocationCounter::available())
    {
        EXPECT_EQ(counter.count(), 0);
    }
}
