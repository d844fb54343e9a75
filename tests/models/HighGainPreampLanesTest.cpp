// The second and third interstage networks of the high-gain preamps run side by side in one SSE2
// pair: every output and every delay must be bit for bit what each filter gives on its own.
#include "models/HighGainPreampLanes.h"
#include "models/EVH5150IIIFilters.h"
#include "models/Peavey5150Filters.h"
#include "tests/support/UniformNoise.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace
{

using namespace PyraneLib;

// Zeros of random sign (the padded fourth delay must not flip a zero's sign), loud noise, a run of
// -0.0 and tiny noise.
std::vector<float> laneSignal(unsigned seed)
{
    const std::vector<float> noise = PyraneTest::uniformNoise<float>(4000, seed);
    std::vector<float> x;
    for (int i = 0; i < 400; ++i)
        x.push_back(noise[static_cast<std::size_t>(3999 - i)] < 0.0f ? -0.0f : 0.0f);
    for (int i = 0; i < 1500; ++i)
        x.push_back(200.0f * noise[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 300; ++i)
        x.push_back(-0.0f);
    for (int i = 1500; i < 4000; ++i)
        x.push_back(1e-30f * noise[static_cast<std::size_t>(i)]);
    return x;
}

template <typename Second, typename Third>
void expectPairMatchesBothFilters(Second& second, Third& third, Second& secondAlone, Third& thirdAlone)
{
    const std::vector<float> a = laneSignal(3u), b = laneSignal(5u);
    const std::size_t half = a.size() / 2;
    // Two blocks, so the delays go back to the filters and come out again in between.
    for (const auto& [begin, end] : {std::pair<std::size_t, std::size_t>{0, half}, {half, a.size()}})
    {
        HighGainInterstagePair pair(second, third);
        for (std::size_t i = begin; i < end; ++i)
        {
            // Lanes 1 and 2 carry the two networks' inputs; 0 and 3 must play no part.
            alignas(16) float y[4];
            _mm_store_ps(y, pair.process(_mm_setr_ps(1e30f, a[i], b[i], -7.0f)));
            const float y2 = static_cast<float>(secondAlone.processSample(a[i]));
            const float y3 = static_cast<float>(thirdAlone.processSample(b[i]));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(y[0]), std::bit_cast<std::uint32_t>(y2)) << "sample " << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(y[1]), std::bit_cast<std::uint32_t>(y3)) << "sample " << i;
        }
    }
    const auto bitsOf = [](const auto& state)
    {
        std::vector<std::uint64_t> bits;
        for (const double v : state)
            bits.push_back(std::bit_cast<std::uint64_t>(v));
        return bits;
    };
    EXPECT_EQ(bitsOf(second.getRealisation().getState()), bitsOf(secondAlone.getRealisation().getState()));
    EXPECT_EQ(bitsOf(third.getRealisation().getState()), bitsOf(thirdAlone.getRealisation().getState()));
}

TEST(HighGainInterstagePair, EVHNetworksBitForBit)
{
    constexpr float rate = 192000.0f;
    EVH5150IIIInterstage23Lead second(40000.0, rate), secondAlone(40000.0, rate);
    EVH5150IIIInterstage34Lead third(60000.0, rate), thirdAlone(60000.0, rate);
    expectPairMatchesBothFilters(second, third, secondAlone, thirdAlone);
}

TEST(HighGainInterstagePair, PeaveyNetworksBitForBit)
{
    constexpr float rate = 96000.0f;
    Peavey5150Interstage23Lead second(45000.0, rate), secondAlone(45000.0, rate);
    Peavey5150Interstage34Lead third(70000.0, rate), thirdAlone(70000.0, rate);
    expectPairMatchesBothFilters(second, third, secondAlone, thirdAlone);
}

} // namespace

// Positive feedback coefficients keep a product of zeros positive where the input's is negative,
// the case in which a +0.0 in the padded delay would turn a -0.0 delay into +0.0.
TEST(HighGainInterstagePair, SignedZerosSurviveThePaddedDelay)
{
    using Second = HighGainInterstagePair::Second;
    using Third = HighGainInterstagePair::Third;
    Second second(48000.0f), secondAlone(48000.0f);
    Third third(48000.0f), thirdAlone(48000.0f);
    for (Second* f : {&second, &secondAlone})
    {
        f->digitalNumerator = {0.5, 0.25, -0.125, 0.0625};
        f->digitalDenominator = {1.0, 0.1, 0.05, 0.02};
    }
    for (Third* f : {&third, &thirdAlone})
    {
        f->digitalNumerator = {0.5, -0.25, 0.125, 0.0625, -0.03};
        f->digitalDenominator = {1.0, -0.1, 0.05, 0.02, 0.01};
    }
    expectPairMatchesBothFilters(second, third, secondAlone, thirdAlone);
}
