#include "dsp/ConvolverExchange.h"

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
