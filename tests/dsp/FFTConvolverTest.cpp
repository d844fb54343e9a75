#include "dsp/FFTConvolver.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/UniformNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

namespace
{

using Convolver = Pyrane::FFTConvolver<float, 1>;

// A cabinet-like response: noise under an exponential decay to -60 dB at its end.
std::vector<float> decayingResponse(std::size_t n, unsigned seed)
{
    auto h = PyraneTest::uniformNoise<float>(n, seed);
    for (std::size_t i = 0; i < n; ++i)
        h[i] *= static_cast<float>(std::pow(1e-3, static_cast<double>(i) / static_cast<double>(n)));
    return h;
}

// Runs the whole input through the convolver in calls of random lengths 1 .. maxCall.
std::vector<float> convolveInRandomCalls(Convolver& convolver, const std::vector<float>& x, int maxCall, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length(1, maxCall);
    std::vector<float> y(x.size());
    for (std::size_t done = 0; done < x.size();)
    {
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(length(random)), x.size() - done);
        convolver.process(x.data() + done, y.data() + done, static_cast<int32_t>(n));
        done += n;
    }
    return y;
}

// Relative RMS error in dB of y against the direct double-precision convolution of x with h,
// over every output sample, or an evenly spread subset where the direct sum would be too slow.
double relativeErrorDb(const std::vector<float>& x, const std::vector<float>& h, const std::vector<float>& y)
{
    const std::size_t budget = 150'000'000;
    const std::size_t step = std::max<std::size_t>(1, x.size() * h.size() / budget);
    double error = 0.0, signal = 0.0;
    for (std::size_t t = 0; t < x.size(); t += step)
    {
        double reference = 0.0;
        const std::size_t taps = std::min(h.size(), t + 1);
        for (std::size_t k = 0; k < taps; ++k)
            reference += static_cast<double>(h[k]) * static_cast<double>(x[t - k]);
        const double e = static_cast<double>(y[t]) - reference;
        error += e * e;
        signal += reference * reference;
    }
    return 10.0 * std::log10(error / signal);
}

struct AccuracyCase
{
    int responseLength;
    int blockSize;
    double limitDb;
};

class FFTConvolverAccuracy : public testing::TestWithParam<AccuracyCase>
{
};

TEST_P(FFTConvolverAccuracy, MatchesDirectDoubleConvolutionWithRandomCallLengths)
{
    const AccuracyCase c = GetParam();
    const auto h = decayingResponse(static_cast<std::size_t>(c.responseLength), 7);
    const auto x = PyraneTest::uniformNoise<float>(static_cast<std::size_t>(c.responseLength) + 3 * 4096, 11);
    Convolver convolver;
    ASSERT_TRUE(convolver.prepare(h.data(), c.responseLength, c.blockSize, 0.0f));
    const auto y = convolveInRandomCalls(convolver, x, 4096, 3);
    const double db = relativeErrorDb(x, h, y);
    std::printf("response %6d, block %5d: relative RMS error %.1f dB\n", c.responseLength, c.blockSize, db);
    EXPECT_LE(db, c.limitDb);
}

// -120 dB or better from 64 to 96000 samples, also at blocks below 64 (the older segments are
// summed in double precision; single-precision sums fall short on long responses).
INSTANTIATE_TEST_SUITE_P(Responses, FFTConvolverAccuracy,
                         testing::Values(AccuracyCase{64, 64, -120.0}, AccuracyCase{64, 1024, -120.0},
                                         AccuracyCase{100, 64, -120.0}, AccuracyCase{1000, 256, -120.0},
                                         AccuracyCase{5000, 64, -120.0}, AccuracyCase{20000, 64, -120.0},
                                         AccuracyCase{20000, 256, -120.0}, AccuracyCase{20000, 1024, -120.0},
                                         AccuracyCase{20000, 4096, -120.0}, AccuracyCase{20000, 16, -120.0},
                                         AccuracyCase{96000, 256, -120.0}, AccuracyCase{96000, 64, -120.0}));

struct DelayCase
{
    int delay;
    int blockSize;
};

class FFTConvolverDelay : public testing::TestWithParam<DelayCase>
{
};

// A unit response delayed by d samples is that delay, exact to rounding, from the first sample.
TEST_P(FFTConvolverDelay, ShiftedUnitResponseIsAPureDelay)
{
    const DelayCase c = GetParam();
    std::vector<float> h(static_cast<std::size_t>(c.delay) + 1, 0.0f);
    h.back() = 1.0f;
    Convolver convolver(h.data(), static_cast<int32_t>(h.size()), c.blockSize, 0.0f);
    const auto x = PyraneTest::uniformNoise<float>(static_cast<std::size_t>(c.delay) + 5000, 5);
    const auto y = convolveInRandomCalls(convolver, x, 700, 9);
    for (std::size_t t = 0; t < x.size(); ++t)
    {
        const float expected = t >= static_cast<std::size_t>(c.delay) ? x[t - static_cast<std::size_t>(c.delay)] : 0.0f;
        ASSERT_NEAR(y[t], expected, 2e-6f) << "sample " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, FFTConvolverDelay,
                         testing::Values(DelayCase{0, 64}, DelayCase{1, 64}, DelayCase{63, 64}, DelayCase{64, 64},
                                         DelayCase{65, 64}, DelayCase{511, 256}, DelayCase{512, 256},
                                         DelayCase{4000, 256}, DelayCase{3, 1}));

// Both kernel sets against the complex products written out, on spectra whose bin 0 holds the
// two real bins (DC, Nyquist) that multiply part by part.
TEST(SpectrumKernels, BaselineAndBestComputeTheComplexProducts)
{
    constexpr std::size_t n = 37, stride = 48;
    const auto a = PyraneTest::uniformNoise<float>(2 * stride, 1), b = PyraneTest::uniformNoise<float>(2 * stride, 2),
               c = PyraneTest::uniformNoise<float>(2 * stride, 3), d = PyraneTest::uniformNoise<float>(2 * stride, 4);
    for (const auto* kernels : {&Pyrane::SpectrumKernels::baseline(), &Pyrane::SpectrumKernels::best()})
    {
        std::vector<double> acc(2 * stride, 0.5), single(2 * stride, 0.5);
        std::vector<float> sum(2 * stride, 0.0f);
        kernels->pair(acc.data(), a.data(), b.data(), c.data(), d.data(), n, stride);
        kernels->single(single.data(), a.data(), b.data(), n, stride);
        kernels->add(sum.data(), single.data(), c.data(), d.data(), n, stride);
        auto product = [&](const std::vector<float>& x, const std::vector<float>& y, std::size_t k, bool imaginary)
        {
            const double xr = x[k], xi = x[k + stride], yr = y[k], yi = y[k + stride];
            if (k == 0)
                return imaginary ? xi * yi : xr * yr;
            return imaginary ? xr * yi + xi * yr : xr * yr - xi * yi;
        };
        for (std::size_t k = 0; k < n; ++k)
            for (bool imaginary : {false, true})
            {
                const std::size_t at = k + (imaginary ? stride : 0);
                const double expected = 0.5 + product(a, b, k, imaginary) + product(c, d, k, imaginary);
                EXPECT_NEAR(acc[at], expected, 1e-12) << "pair, bin " << k;
                EXPECT_NEAR(single[at], 0.5 + product(a, b, k, imaginary), 1e-12) << "single, bin " << k;
                EXPECT_NEAR(sum[at], static_cast<float>(expected), 1e-6) << "add, bin " << k;
            }
    }
}

TEST(FFTConvolver, DefaultConvolverPassesTheSignalForAnySplit)
{
    Convolver convolver;
    EXPECT_EQ(convolver.getBlockSize(), 64);
    EXPECT_EQ(convolver.getResponseLength(), 64);
    const auto x = PyraneTest::uniformNoise<float>(3000, 1);
    const auto y = convolveInRandomCalls(convolver, x, 150, 2);
    for (std::size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR(y[t], x[t], 1e-6f) << "sample " << t;
}

TEST(FFTConvolver, OneCallOrSampleBySampleGiveTheSameOutput)
{
    const auto h = decayingResponse(1500, 4);
    const auto x = PyraneTest::uniformNoise<float>(2048, 8);
    Convolver whole(h.data(), 1500, 512, 0.0f), single(h.data(), 1500, 512, 0.0f);
    std::vector<float> a(x.size()), b(x.size());
    whole.process(x.data(), a.data(), static_cast<int32_t>(x.size()));
    for (std::size_t t = 0; t < x.size(); ++t)
        single.process(&x[t], &b[t], 1);
    for (std::size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR(a[t], b[t], 1e-5f) << "sample " << t;
}

struct TrimCase
{
    int length;
    int lastLoud; // index of the last sample at or above the threshold; -1 for none
    float threshold;
    int keptLength;
};

class FFTConvolverTrim : public testing::TestWithParam<TrimCase>
{
};

TEST_P(FFTConvolverTrim, KeepsTheLastLoudSampleButNeverFewerThan64)
{
    const TrimCase c = GetParam();
    std::vector<float> h(static_cast<std::size_t>(c.length), 1e-9f);
    for (int i = 0; i <= c.lastLoud; ++i)
        h[static_cast<std::size_t>(i)] = i % 2 == 0 ? 0.5f : -0.5f;
    Convolver convolver(h.data(), c.length, 64, c.threshold);
    EXPECT_EQ(convolver.getResponseLength(), c.keptLength);
}

INSTANTIATE_TEST_SUITE_P(Cases, FFTConvolverTrim,
                         testing::Values(TrimCase{100, 49, 1e-6f, 64}, TrimCase{40, 9, 1e-6f, 40},
                                         TrimCase{1000, 699, 1e-6f, 700}, TrimCase{1000, 699, -1e-6f, 700},
                                         TrimCase{1000, 699, 0.0f, 1000}, TrimCase{1000, -1, 1e-6f, 64},
                                         TrimCase{65, 64, 0.5f, 65}));

TEST(FFTConvolver, BlockSizeRoundsUpToAPowerOfTwo)
{
    const auto h = decayingResponse(20000, 3);
    for (auto [requested, used] : {std::pair{500, 512}, {512, 512}, {1, 1}, {3, 4}, {1025, 2048}})
    {
        Convolver convolver(h.data(), 20000, requested, 0.0f);
        EXPECT_EQ(convolver.getBlockSize(), used);
        EXPECT_EQ(convolver.getSegmentCount(), (20000 + used - 1) / used);
    }
}

// Nothing usable (no samples, no block size) is refused and leaves the convolver as it was.
TEST(FFTConvolver, DegenerateRequestsAreRefusedAndChangeNothing)
{
    const auto h = decayingResponse(300, 2);
    Convolver convolver(h.data(), 300, 128, 0.0f);
    EXPECT_FALSE(convolver.prepare(h.data(), 0, 128, 0.0f));
    EXPECT_FALSE(convolver.prepare(nullptr, 300, 128, 0.0f));
    EXPECT_FALSE(convolver.prepare(h.data(), 300, 0, 0.0f));
    EXPECT_FALSE(convolver.prepare(h.data(), 300, -64, 0.0f));
    EXPECT_FALSE(convolver.prepare(h.data(), 300, Convolver::maximumBlockSize + 1, 0.0f));
    EXPECT_FALSE(convolver.setImpulseResponse(h.data(), 0, 0.0f, true));
    EXPECT_EQ(convolver.getResponseLength(), 300);
    EXPECT_EQ(convolver.getBlockSize(), 128);

    Convolver fresh(h.data(), 0, 128, 0.0f);
    std::vector<float> x = PyraneTest::uniformNoise<float>(500, 6), y(500);
    fresh.process(x.data(), y.data(), 500);
    for (std::size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR(y[t], x[t], 1e-6f) << "a refused construction keeps the unit impulse";
}

// An all-zero response is kept as it is, trimmed to 64 samples, and convolves to silence.
TEST(FFTConvolver, AllZeroResponseGivesSilence)
{
    const std::vector<float> h(20000, 0.0f);
    Convolver convolver(h.data(), 20000, 64, 1e-6f);
    EXPECT_EQ(convolver.getResponseLength(), 64);
    auto x = PyraneTest::uniformNoise<float>(1000, 3);
    convolver.process(x.data(), x.data(), 1000);
    for (float v : x)
        ASSERT_EQ(v, 0.0f);
}

TEST(FFTConvolver, ImpulseResponseWaitsForTheNextPartitionUnlessRepartitioned)
{
    const std::vector<float> twice = {2.0f};
    Convolver convolver;
    ASSERT_TRUE(convolver.setImpulseResponse(twice.data(), 1, 0.0f, false));
    float x = 1.0f, y = 0.0f;
    convolver.process(&x, &y, 1);
    EXPECT_NEAR(y, 1.0f, 1e-6f);
    convolver.partition();
    convolver.process(&x, &y, 1);
    EXPECT_NEAR(y, 2.0f, 1e-6f);
}

// NaNs reach the input spectra of the delay line; after a reset none of them is heard again, so
// the next blocks are the response applied to the new input alone, as a fresh convolver gives
// them. The reset comes inside a block, on a block boundary, and with the whole history (all 20
// segments) full of what came before; the new input arrives in calls of random lengths.
TEST(FFTConvolver, ResetClearsNaNWithinOneBlock)
{
    const auto h = decayingResponse(5000, 12);
    for (const std::size_t before : {700u, 768u, 9000u})
    {
        SCOPED_TRACE(before);
        Convolver convolver(h.data(), 5000, 256, 0.0f), fresh(h.data(), 5000, 256, 0.0f);
        auto x = PyraneTest::uniformNoise<float>(before, 13);
        for (std::size_t t = 100; t < before; t += 1000)
            x[t] = std::numeric_limits<float>::quiet_NaN();
        std::vector<float> y(before);
        convolver.process(x.data(), y.data(), static_cast<int32_t>(before));
        convolver.reset();
        const auto next = PyraneTest::uniformNoise<float>(6000, 14);
        const std::vector<float> a = convolveInRandomCalls(convolver, next, 300, 15);
        const std::vector<float> b = convolveInRandomCalls(fresh, next, 300, 15);
        for (std::size_t t = 0; t < a.size(); ++t)
            ASSERT_EQ(a[t], b[t]) << "sample " << t;
    }
}

TEST(FFTConvolver, ProcessingAndResetAllocateNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "sanitizer builds keep their own operator new";
    const auto h = decayingResponse(20000, 1);
    Convolver convolver(h.data(), 20000, 256, 0.0f), other;
    auto x = PyraneTest::uniformNoise<float>(5000, 2);
    const AllocationCounter counter;
    convolver.process(x.data(), x.data(), 5000);
    convolver.process(x.data(), x.data(), 77);
    convolver.reset();
    convolver.takeOverlapFrom(other);
    convolver.process(x.data(), x.data(), 256);
    EXPECT_EQ(counter.count(), 0);
}

} // namespace

// With room reserved, a new response at the same block size reuses the buffers: same output as
// a freshly built convolver, the same response storage, and the state starts from silence.
TEST(FFTConvolver, ReservedRoomPreparesInPlaceLikeAFreshConvolver)
{
    Convolver reused;
    ASSERT_TRUE(reused.reserve(3000, 128));
    EXPECT_TRUE(reused.fitsInPlace(3000, 128));
    EXPECT_FALSE(reused.fitsInPlace(3001 + 128, 128));
    EXPECT_FALSE(reused.fitsInPlace(1000, 256));
    const float* storage = reused.getResponse();
    const auto x = PyraneTest::uniformNoise<float>(4000, 3);
    for (std::size_t length : {2900u, 700u, 64u, 3000u})
    {
        const auto h = decayingResponse(length, static_cast<unsigned>(length));
        // Leave some input history behind: the preparation must clear it.
        std::vector<float> junk(300, 0.7f);
        reused.process(junk.data(), junk.data(), 300);
        ASSERT_TRUE(reused.prepare(h.data(), static_cast<int32_t>(length), 128, 0.0f));
        EXPECT_EQ(reused.getResponse(), storage);
        EXPECT_EQ(reused.getResponseLength(), static_cast<int32_t>(length));
        Convolver fresh(h.data(), static_cast<int32_t>(length), 128, 0.0f);
        const auto a = convolveInRandomCalls(reused, x, 300, 9);
        const auto b = convolveInRandomCalls(fresh, x, 300, 9);
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(a[i], b[i]) << length << " " << i;
    }
}

TEST(FFTConvolver, InPlacePreparationAllocatesNothing)
{
    Convolver convolver;
    ASSERT_TRUE(convolver.reserve(2048, 64));
    const auto h = decayingResponse(2048, 5);
    AllocationCounter counter;
    ASSERT_TRUE(convolver.prepare(h.data(), 2048, 64, 1e-6f));
    if (AllocationCounter::available())
    {
        EXPECT_EQ(counter.count(), 0);
    }
}

TEST(FFTConvolver, ResponsesBeyondTheRoomStillPrepare)
{
    Convolver convolver;
    ASSERT_TRUE(convolver.reserve(256, 64));
    const auto h = decayingResponse(1000, 6);
    ASSERT_TRUE(convolver.prepare(h.data(), 1000, 64, 0.0f));
    EXPECT_EQ(convolver.getResponseLength(), 1000);
    const auto x = PyraneTest::uniformNoise<float>(3000, 4);
    EXPECT_LT(relativeErrorDb(x, h, convolveInRandomCalls(convolver, x, 100, 2)), -120.0);
}
