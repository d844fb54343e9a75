#include "dsp/PolyphaseIIR2XResampler.h"
#include "dsp/PolyphaseIIRHalfBandDesign.h"
#include "dsp/PolyphaseIIRPrototype.h"
#include "tests/dsp/EllipticReference.h"
#include "tests/dsp/SineProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <stdexcept>
#include <vector>

using namespace Pyrane;

namespace
{
using Upsampler = PolyphaseIIR2XUpsampler<double, 1>;
using Downsampler = PolyphaseIIR2XDownsampler<double, 1>;

template <typename Resampler> Resampler make(const PolyphaseIIRPrototype<double>& row)
{
    const auto chains = designPolyphaseHalfBand(row);
    return Resampler(chains.chainA, chains.chainB);
}

std::vector<double> upsample(Upsampler& up, const std::vector<double>& x, int channel = 0)
{
    std::vector<double> y(2 * x.size());
    up.process(x.data(), y.data(), static_cast<int>(x.size()), channel);
    return y;
}

std::vector<double> downsample(Downsampler& down, std::vector<double> x, int channel = 0)
{
    std::vector<double> y(x.size() / 2);
    down.process(x.data(), y.data(), static_cast<int>(x.size()), channel);
    return y;
}

std::vector<double> noise(int n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> x(static_cast<std::size_t>(n));
    for (auto& v : x)
        v = uniform(generator);
    return x;
}

struct Row
{
    PolyphaseIIRPrototype<double> prototype;
    double referenceLatency; // published estimate, samples of the higher rate

    friend std::ostream& operator<<(std::ostream& out, const Row& r)
    {
        return out << "transition " << r.prototype.transition << ", " << r.prototype.count << " sections";
    }
};

const Row builtInRows[] = {
    {{0.01, 0, 8}, 5.24},
    {{0.025, 0, 4}, 3.23},
    {{0.05, 0, 2}, 1.98},
};

// Window of the sine measurements in samples of the higher rate; every probe frequency is a bin
// of it, so the two components of an upsampled sine are measured without leakage. The lead-in
// lets the slowest pole (radius below 0.991 per lower-rate sample) decay below 1e-16.
constexpr int window = 8192;
constexpr int leadIn = 4096;
} // namespace

class PolyphaseIIR2XResamplerRows : public ::testing::TestWithParam<Row>
{
protected:
    double transition() const { return GetParam().prototype.transition; }
    int order() const { return 4 * GetParam().prototype.count + 1; }
    int passBandEdgeBin() const { return static_cast<int>(std::floor((0.25 - transition() / 2) * window)); }
    int stepBins() const { return std::max(1, passBandEdgeBin() / 400); }
};

// The upsampler's images and the downsampler's aliases are the stop band of H: both reach, and
// never exceed, the ripple that the elliptic design of this order predicts (the probe grid is fine
// enough to land within 0.1 dB of the equiripple peaks); the pass band is flat
// to the power-complementary ripple 1 - sqrt(1 - stop^2).
TEST_P(PolyphaseIIR2XResamplerRows, RunningFiltersReachThePredictedAttenuation)
{
    const double predictedStop = EllipticReference::stopBandGain(transition(), order());
    const double predictedPassDeviation = 1.0 - std::sqrt(1.0 - predictedStop * predictedStop);

    double worstImage = 0.0, worstAlias = 0.0, worstPass = 0.0;
    for (int bin = 1; bin <= passBandEdgeBin(); bin += stepBins())
    {
        // Upsampler: a lower-rate sine at 2 bin / window; wanted at `bin`, image at window/2 - bin.
        Upsampler up = make<Upsampler>(GetParam().prototype);
        const auto y = upsample(up, SineProbe::sine(2.0 * bin / window, leadIn + window / 2));
        const double wanted = std::abs(SineProbe::component(y, double(bin) / window, 2 * leadIn, window));
        const double image = std::abs(SineProbe::component(y, 0.5 - double(bin) / window, 2 * leadIn, window));
        worstImage = std::max(worstImage, image);
        worstPass = std::max(worstPass, std::abs(wanted - 1.0));
        EXPECT_NEAR(wanted * wanted + image * image, 1.0, 1e-12) << "bin " << bin;

        // Downsampler: a higher-rate sine in the stop band, folded to the lower rate.
        const int stopBin = window / 2 - bin;
        Downsampler down = make<Downsampler>(GetParam().prototype);
        const auto z = downsample(down, SineProbe::sine(double(stopBin) / window, 2 * leadIn + window));
        worstAlias =
            std::max(worstAlias, std::abs(SineProbe::component(z, 1.0 - 2.0 * stopBin / window, leadIn, window / 2)));

        // and in the pass band.
        Downsampler pass = make<Downsampler>(GetParam().prototype);
        const auto p = downsample(pass, SineProbe::sine(double(bin) / window, 2 * leadIn + window));
        worstPass = std::max(worstPass,
                             std::abs(std::abs(SineProbe::component(p, 2.0 * bin / window, leadIn, window / 2)) - 1.0));
    }

    const double predictedDb = 20.0 * std::log10(predictedStop);
    for (const double worst : {worstImage, worstAlias})
    {
        EXPECT_LE(20.0 * std::log10(worst), predictedDb + 0.01);
        EXPECT_GE(20.0 * std::log10(worst), predictedDb - 0.1);
    }
    EXPECT_LE(worstPass, predictedPassDeviation + 1e-12);
}

TEST_P(PolyphaseIIR2XResamplerRows, LatencyIsThePhaseDelayNearDC)
{
    const Upsampler up = make<Upsampler>(GetParam().prototype);
    const Downsampler down = make<Downsampler>(GetParam().prototype);
    EXPECT_NEAR(up.getLatency(), GetParam().referenceLatency, 0.01);
    EXPECT_EQ(up.getLatency(), down.getLatency());
    EXPECT_EQ(up.getCount(), GetParam().prototype.count);

    // At DC each lower-rate section (c + z^-1)/(1 + c z^-1) delays by (1 - c)/(1 + c); H averages
    // chain A and the one-sample-delayed chain B at the higher rate.
    double delayA = 0.0, delayB = 0.0;
    for (int i = 0; i < GetParam().prototype.count; ++i)
    {
        const double a = EllipticReference::allpassCoefficient(2 * i, transition(), order());
        const double b = EllipticReference::allpassCoefficient(2 * i + 1, transition(), order());
        delayA += 2.0 * (1.0 - a) / (1.0 + a);
        delayB += 2.0 * (1.0 - b) / (1.0 + b);
    }
    EXPECT_NEAR(up.getLatency(), 0.5 * (delayA + 1.0 + delayB), 1e-4);
}

// Up then down reproduces a low sine with unit gain, delayed by the mean of the two latencies in
// samples of the lower rate.
TEST_P(PolyphaseIIR2XResamplerRows, RoundTripKeepsALowSineDelayedByTheLatency)
{
    Upsampler up = make<Upsampler>(GetParam().prototype);
    Downsampler down = make<Downsampler>(GetParam().prototype);
    const int length = 4096;
    const double f = 1.0 / length;
    const auto x = SineProbe::sine(f, leadIn + length);
    const auto y = downsample(down, upsample(up, x));
    const auto in = SineProbe::component(x, f, leadIn, length);
    const auto out = SineProbe::component(y, f, leadIn, length);
    EXPECT_NEAR(std::abs(out), 1.0, 1e-9);
    EXPECT_NEAR(SineProbe::delayOf(out, in, f), (up.getLatency() + down.getLatency()) / 2.0, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(BuiltInRows, PolyphaseIIR2XResamplerRows, ::testing::ValuesIn(builtInRows),
                         [](const auto& info) { return "Row" + std::to_string(info.index); });

TEST(PolyphaseIIR2XResampler, ConstantInputSettlesToOne)
{
    for (const auto& row : builtInPolyphaseIIRPrototypes())
    {
        Upsampler up = make<Upsampler>(row);
        const auto y = upsample(up, std::vector<double>(leadIn, 1.0));
        EXPECT_NEAR(y[y.size() - 2], 1.0, 1e-12);
        EXPECT_NEAR(y[y.size() - 1], 1.0, 1e-12);

        Downsampler down = make<Downsampler>(row);
        const auto z = downsample(down, std::vector<double>(2 * leadIn, 1.0));
        EXPECT_NEAR(z.back(), 1.0, 1e-12);
    }
}

// The downsampler's lane B lags by one output: a block boundary must carry it, and reset must
// clear it, so any split of a stream gives the same output as one block.
TEST(PolyphaseIIR2XResampler, BlockSplitsAndResetDoNotChangeTheStream)
{
    const auto row = builtInPolyphaseIIRPrototypes()[0];
    const auto x = noise(2000, 7);
    const int splits[] = {1, 2, 3, 17, 64, 255, 500, 1158};

    Upsampler wholeUp = make<Upsampler>(row);
    Downsampler wholeDown = make<Downsampler>(row);
    const auto upWhole = upsample(wholeUp, x);
    const auto downWhole = downsample(wholeDown, x);

    Upsampler up = make<Upsampler>(row);
    Downsampler down = make<Downsampler>(row);
    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<double> upPieces, downPieces;
        std::size_t at = 0;
        for (std::size_t i = 0; at < x.size(); ++i)
        {
            const std::size_t n = std::min<std::size_t>(2 * static_cast<std::size_t>(splits[i % 8]), x.size() - at);
            const std::vector<double> piece(x.begin() + static_cast<long>(at), x.begin() + static_cast<long>(at + n));
            const auto u = upsample(up, piece);
            const auto d = downsample(down, piece);
            upPieces.insert(upPieces.end(), u.begin(), u.end());
            downPieces.insert(downPieces.end(), d.begin(), d.end());
            at += n;
        }
        EXPECT_EQ(upPieces, upWhole) << "pass " << pass;
        EXPECT_EQ(downPieces, downWhole) << "pass " << pass;
        up.reset();
        down.reset();
    }
}

TEST(PolyphaseIIR2XResampler, ChannelsKeepSeparateState)
{
    const auto row = builtInPolyphaseIIRPrototypes()[1];
    const auto left = noise(512, 1);
    const auto right = noise(512, 2);

    Upsampler aloneUp = make<Upsampler>(row);
    Downsampler aloneDown = make<Downsampler>(row);
    const auto upAlone = upsample(aloneUp, left);
    const auto downAlone = downsample(aloneDown, left);

    Upsampler up = make<Upsampler>(row);
    Downsampler down = make<Downsampler>(row);
    const std::vector<double> firstHalf(left.begin(), left.begin() + 256), secondHalf(left.begin() + 256, left.end());
    auto upMixed = upsample(up, firstHalf, 0);
    auto downMixed = downsample(down, firstHalf, 0);
    upsample(up, right, 1);
    downsample(down, right, 1);
    const auto upRest = upsample(up, secondHalf, 0);
    const auto downRest = downsample(down, secondHalf, 0);
    upMixed.insert(upMixed.end(), upRest.begin(), upRest.end());
    downMixed.insert(downMixed.end(), downRest.begin(), downRest.end());
    EXPECT_EQ(upMixed, upAlone);
    EXPECT_EQ(downMixed, downAlone);
}

TEST(PolyphaseIIR2XResampler, DownsamplerMayWriteOverItsInput)
{
    const auto row = builtInPolyphaseIIRPrototypes()[2];
    const auto x = noise(300, 3);
    Downsampler separate = make<Downsampler>(row);
    const auto expected = downsample(separate, x);
    Downsampler inPlace = make<Downsampler>(row);
    auto buffer = x;
    inPlace.process(buffer.data(), buffer.data(), static_cast<int>(buffer.size()), 0);
    EXPECT_EQ(std::vector<double>(buffer.begin(), buffer.begin() + 150), expected);
}

TEST(PolyphaseIIR2XResampler, ChainsOfDifferentLengthAreRefused)
{
    const std::vector<double> a{0.1, 0.5}, b{0.3}, none;
    EXPECT_THROW(Upsampler(a, b), std::invalid_argument);
    EXPECT_THROW(Downsampler(none, none), std::invalid_argument);
}

// Every section count, the ones with a loop of their own and the others, runs the allpass
// recursion y = c (x - y1) + x1 of each chain exactly: the stages equal a plain scalar model of
// the two chains, sample for sample and across block splits.
TEST(PolyphaseIIR2XResampler, EverySectionCountRunsTheAllpassChainsExactly)
{
    for (std::size_t count = 1; count <= 9; ++count)
    {
        std::vector<double> chainA(count), chainB(count);
        for (std::size_t i = 0; i < count; ++i)
        {
            chainA[i] = 0.05 + 0.1 * static_cast<double>(i);
            chainB[i] = 0.1 + 0.1 * static_cast<double>(i);
        }
        const auto x = noise(600, static_cast<unsigned>(count));

        // The model: lane A runs chain A, lane B chain B, both fed the same value per pair.
        std::vector<double> x1A(count, 0.0), y1A(count, 0.0), x1B(count, 0.0), y1B(count, 0.0);
        auto chain = [](const std::vector<double>& c, std::vector<double>& x1, std::vector<double>& y1, double v)
        {
            for (std::size_t i = 0; i < c.size(); ++i)
            {
                const double y = c[i] * (v - y1[i]) + x1[i];
                x1[i] = v;
                y1[i] = y;
                v = y;
            }
            return v;
        };
        std::vector<double> expectedUp;
        for (const double v : x)
        {
            expectedUp.push_back(chain(chainA, x1A, y1A, v));
            expectedUp.push_back(chain(chainB, x1B, y1B, v));
        }
        std::fill(x1A.begin(), x1A.end(), 0.0);
        std::fill(y1A.begin(), y1A.end(), 0.0);
        std::fill(x1B.begin(), x1B.end(), 0.0);
        std::fill(y1B.begin(), y1B.end(), 0.0);
        std::vector<double> expectedDown;
        double previousB = 0.0;
        for (std::size_t k = 0; k + 1 < x.size(); k += 2)
        {
            const double a = chain(chainA, x1A, y1A, x[k]);
            const double b = chain(chainB, x1B, y1B, x[k + 1]);
            expectedDown.push_back(0.5 * (a + previousB));
            previousB = b;
        }

        Upsampler up(chainA, chainB);
        Downsampler down(chainA, chainB);
        std::vector<double> upPieces, downPieces;
        const std::size_t splits[] = {2, 6, 64, 0, 250, 278};
        std::size_t at = 0;
        for (const std::size_t n : splits)
        {
            const std::vector<double> piece(x.begin() + static_cast<long>(at), x.begin() + static_cast<long>(at + n));
            const auto u = upsample(up, piece);
            const auto d = downsample(down, piece);
            upPieces.insert(upPieces.end(), u.begin(), u.end());
            downPieces.insert(downPieces.end(), d.begin(), d.end());
            at += n;
        }
        ASSERT_EQ(at, x.size());
        EXPECT_EQ(upPieces, expectedUp) << count << " sections";
        EXPECT_EQ(downPieces, expectedDown) << count << " sections";
    }
}
