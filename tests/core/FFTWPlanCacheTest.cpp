#include "core/FFTWPlanCache.h"
#include "core/OouraFFTProcessor.h"
#include "tests/support/UniformNoise.h"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using Pyrane::FFTWPlanCache;
using Pyrane::OouraFFTProcessor;

namespace
{

// A stand-in for one precision's plans that records what the cache asks of the planner.
struct PlannerLog
{
    std::vector<std::size_t> made;
    std::vector<std::size_t> destroyed;
    int cleanups = 0;
    std::size_t refused = 0; // a size the planner cannot plan
};
PlannerLog plannerLog;

struct FakePlans
{
    std::size_t size = 0;

    bool make(std::size_t n)
    {
        if (n == plannerLog.refused)
            return false;
        size = n;
        plannerLog.made.push_back(n);
        return true;
    }
    void destroy() { plannerLog.destroyed.push_back(size); }
    static void cleanup() { ++plannerLog.cleanups; }
};

class FFTWPlanCacheTest : public ::testing::Test
{
protected:
    void SetUp() override { plannerLog = PlannerLog{}; }

    FFTWPlanCache<FakePlans> cache;
};

// Entries FFTW's planner remembers: wisdom lines after its header line. FFTW records even
// estimated plans, and forgets them all in its cleanup.
int plannerEntries()
{
    char* text = fftw_export_wisdom_to_string();
    const std::string wisdom(text);
    fftw_free(text);
    int entries = 0;
    for (std::size_t at = wisdom.find("\n  ("); at != std::string::npos; at = wisdom.find("\n  (", at + 1))
        ++entries;
    return entries;
}

// The packed spectrum of x straight from the DFT's definition, in long double: R[0], R[n/2],
// then R[k], -S[k] for 0 < k < n/2 (the layout's conjugate sign).
std::vector<double> directPacked(const std::vector<double>& x)
{
    const std::size_t n = x.size();
    std::vector<double> packed(n + 2, 0.0);
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        long double re = 0, im = 0;
        for (std::size_t j = 0; j < n; ++j)
        {
            const long double phase = 2.0L * std::numbers::pi_v<long double> * static_cast<long double>((j * k) % n) /
                                      static_cast<long double>(n);
            re += x[j] * std::cos(phase);
            im -= x[j] * std::sin(phase);
        }
        packed[2 * k] = static_cast<double>(re);
        packed[2 * k + 1] = static_cast<double>(-im);
    }
    packed[1] = packed[n + 1] = 0.0;
    return packed;
}

} // namespace

TEST_F(FFTWPlanCacheTest, OneSizeIsPlannedOnceWhileItIsHeld)
{
    const FakePlans* first = cache.acquire(64);
    const FakePlans* second = cache.acquire(64);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->size, 64u);
    EXPECT_EQ(plannerLog.made, (std::vector<std::size_t>{64}));
    EXPECT_EQ(cache.getHolderCount(), 2u);
    cache.release();
    EXPECT_TRUE(plannerLog.destroyed.empty());
    EXPECT_EQ(plannerLog.cleanups, 0);
    cache.release();
    EXPECT_EQ(cache.getHolderCount(), 0u);
}

TEST_F(FFTWPlanCacheTest, LastReleaseDestroysEveryPlanThenCleansUpThePlanner)
{
    cache.acquire(2);
    cache.acquire(1024);
    cache.acquire(std::size_t{1} << 30);
    cache.release();
    cache.release();
    EXPECT_TRUE(plannerLog.destroyed.empty());
    cache.release();
    EXPECT_EQ(plannerLog.destroyed, (std::vector<std::size_t>{2, 1024, std::size_t{1} << 30}));
    EXPECT_EQ(plannerLog.cleanups, 1);
    // A release with nothing held is ignored rather than cleaning up twice.
    cache.release();
    EXPECT_EQ(plannerLog.cleanups, 1);
}

TEST_F(FFTWPlanCacheTest, PlansAreMadeAgainAfterTheCleanup)
{
    cache.acquire(256);
    cache.release();
    const FakePlans* again = cache.acquire(256);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->size, 256u);
    EXPECT_EQ(plannerLog.made, (std::vector<std::size_t>{256, 256}));
    cache.release();
    EXPECT_EQ(plannerLog.cleanups, 2);
}

TEST_F(FFTWPlanCacheTest, ASizeThePlannerRefusesHoldsNothing)
{
    plannerLog.refused = 512;
    cache.acquire(8);
    EXPECT_EQ(cache.acquire(512), nullptr);
    EXPECT_EQ(cache.getHolderCount(), 1u);
    // The refusal cleans up only when nobody holds plans: 8 is still in use here.
    EXPECT_EQ(plannerLog.cleanups, 0);
    cache.release();
    EXPECT_EQ(plannerLog.cleanups, 1);
    EXPECT_EQ(cache.acquire(512), nullptr);
    EXPECT_EQ(cache.getHolderCount(), 0u);
    EXPECT_EQ(plannerLog.cleanups, 2);
}

// Transform objects come and go, as in a host that loads and unloads the plug-in: once the last
// one is gone FFTW remembers nothing, and the next ones plan afresh and still transform right.
TEST(OouraFFTProcessorLifetime, PlannerIsReleasedWithTheLastTransformAndRebuiltForTheNext)
{
    const std::size_t sizes[] = {2, 16, 128, 1024};
    ASSERT_EQ(plannerEntries(), 0) << "another transform of this process still holds plans";
    for (unsigned round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<OouraFFTProcessor>> transforms;
        for (const std::size_t n : sizes)
        {
            transforms.push_back(std::make_unique<OouraFFTProcessor>(n));
            // A second object of the same size shares the plans.
            transforms.push_back(std::make_unique<OouraFFTProcessor>(n));
        }
        EXPECT_GT(plannerEntries(), 0);
        for (std::size_t i = 0; i < transforms.size(); ++i)
        {
            OouraFFTProcessor& fft = *transforms[i];
            const std::size_t n = fft.getSize();
            ASSERT_EQ(n, sizes[i / 2]);
            const std::vector<double> x = PyraneTest::uniformNoise<double>(n, round * 100 + static_cast<unsigned>(i));
            const std::vector<double> expected = directPacked(x);
            std::vector<double> packed(n + 2, 99.0);
            fft.performRealForward(x.data(), packed.data());
            for (std::size_t k = 0; k < n + 2; ++k)
                ASSERT_NEAR(packed[k], expected[k], 1e-9 * static_cast<double>(n)) << "n " << n << " entry " << k;
            fft.performRealInverse(packed.data());
            for (std::size_t j = 0; j < n; ++j)
                ASSERT_NEAR(packed[j], x[j], 1e-12) << "n " << n << " sample " << j;
        }
        // Resizing lets go of the old size's plans and takes the new one's.
        transforms.front()->setSize(128);
        EXPECT_EQ(transforms.front()->getSize(), 128u);
        transforms.front()->setSize(3);
        EXPECT_EQ(transforms.front()->getSize(), 0u);
        transforms.clear();
        EXPECT_EQ(plannerEntries(), 0);
    }
}
