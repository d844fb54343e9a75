#include "dsp/ConvolverExchange.h"

#include "tests/support/HeldOnAnotherThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace Pyrane;
using Handover = ConvolverExchange::Handover;
using ControlHeld = PyraneTest::HeldOnAnotherThread<ConvolverExchange::ControlHold, ConvolverExchange>;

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

// While a control call holds the exchange, the audio side's hand-over comes back at once as
// busy and leaves everything as it was; once the control side lets go it goes through.
TEST(ConvolverExchangeConcurrency, TryPrepareNextReportsBusyInsteadOfWaiting)
{
    ConvolverExchange exchange;
    ASSERT_TRUE(exchange.reserve(1000, 64));
    const auto first = response(300, 1.0f);
    ASSERT_TRUE(exchange.prepareNext(first.data(), 300, 64, 0.0f));
    exchange.takeNext();

    const auto moved = response(400, -3.0f);
    Handover result = Handover::published;
    {
        ControlHeld hold(exchange);
        EXPECT_TRUE(
            PyraneTest::returnsWhileHeld(hold, [&] { result = exchange.tryPrepareNext(moved.data(), 400, 0.0f); }));
    }
    EXPECT_EQ(result, Handover::busy);
    EXPECT_EQ(exchange.takeNext().getResponse()[0], 1.0f);

    EXPECT_EQ(exchange.tryPrepareNext(moved.data(), 400, 0.0f), Handover::published);
    EXPECT_EQ(exchange.takeNext().getResponse()[0], -3.0f);
}

// The audio side hands responses over and takes them while the control side reserves,
// repartitions and prepares: TSan sees no race, no convolver the audio side runs is touched, and
// the last response handed over is the one played.
TEST(ConvolverExchangeConcurrency, HandOversFromTheAudioSideRaceControlCalls)
{
    ConvolverExchange exchange;
    ASSERT_TRUE(exchange.reserve(800, 64));
    std::atomic<bool> stop{false};
    std::thread control(
        [&]
        {
            const auto h = response(600, 0.5f);
            for (int round = 0; !stop.load(); ++round)
            {
                const int blockSize = round % 2 == 0 ? 64 : 128;
                exchange.repartitionNext(blockSize, 0.0f);
                exchange.reserve(800, blockSize);
                exchange.prepareNext(h.data(), 600, 0.0f);
            }
        });

    std::vector<float> in(64, 0.0f), out(64);
    in[0] = 1.0f;
    for (int i = 0; i < 2000; ++i)
    {
        const auto h = response(200 + i % 500, 1.0f + static_cast<float>(i % 7));
        const Handover result = exchange.tryPrepareNext(h.data(), static_cast<int32_t>(h.size()), 0.0f);
        ASSERT_NE(result, Handover::refused) << i;
        ConvolverExchange::Convolver& active = exchange.takeNext();
        active.process(in.data(), out.data(), 64);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v));
    }
    stop.store(true);
    control.join();

    // Room at the block size the control side left.
    ASSERT_TRUE(exchange.reserve(800, 0));
    const auto last = response(500, -4.0f);
    ASSERT_EQ(exchange.tryPrepareNext(last.data(), 500, 0.0f), Handover::published);
    ConvolverExchange::Convolver& active = exchange.takeNext();
    EXPECT_EQ(active.getResponse()[0], -4.0f);
    EXPECT_EQ(active.getResponseLength(), 500);
}
