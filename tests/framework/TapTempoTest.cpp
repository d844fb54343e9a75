#include <gtest/gtest.h>

#include "core/Time.h"
#include "framework/TapTempo.h"

using Pyrane::TapTempo;

TEST(TapTempo, FirstResultComesWithTheThirdTap)
{
    TapTempo taps = TapTempo::makeDefault();
    EXPECT_EQ(taps.getAverageInterval(), -1.0);
    EXPECT_EQ(taps.getBpm(), 2.0);
    const int64_t t = Pyrane::Time::currentTimeMillis();
    EXPECT_FALSE(taps.tapAt(t));
    EXPECT_FALSE(taps.tapAt(t + 500));
    EXPECT_TRUE(taps.tapAt(t + 1000));
    EXPECT_EQ(taps.getAverageInterval(), 500.0);
    EXPECT_EQ(taps.getBpm(), 120.0);
}

TEST(TapTempo, APauseNeedsThreeNewTaps)
{
    TapTempo taps = TapTempo::makeDefault();
    const int64_t t = 1'700'000'000'000;
    for (int i = 0; i < 3; ++i)
        taps.tapAt(t + 500 * i);
    const int64_t later = t + 1000 + 3001;
    EXPECT_FALSE(taps.tapAt(later));
    EXPECT_FALSE(taps.tapAt(later + 250));
    EXPECT_EQ(taps.getAverageInterval(), 500.0); // kept while the series breaks
    EXPECT_TRUE(taps.tapAt(later + 500));
    EXPECT_EQ(taps.getBpm(), 240.0);
}

TEST(TapTempo, AveragesAndClamps)
{
    const struct
    {
        int64_t first;
        int64_t second;
        double average;
        double bpm;
    } cases[] = {
        {400, 600, 500.0, 120.0},
        {40, 40, 40.0, 960.0},      // 1500 BPM is clamped
        {3000, 3000, 3000.0, 20.0}, // exactly the longest interval is accepted
        {0, 0, 0.0, 960.0},         // three taps in one millisecond
    };
    for (const auto& c : cases)
    {
        TapTempo taps = TapTempo::makeDefault();
        const int64_t t = 1'700'000'000'000;
        taps.tapAt(t);
        taps.tapAt(t + c.first);
        EXPECT_TRUE(taps.tapAt(t + c.first + c.second));
        EXPECT_EQ(taps.getAverageInterval(), c.average);
        EXPECT_EQ(taps.getBpm(), c.bpm);
    }
}

TEST(TapTempo, SlowTapsClampToTheMinimumTempo)
{
    // The shared settings never accept an interval slow enough to reach 2 BPM; a longer
    // accepted interval does.
    TapTempo taps(3, 60'000, 2.0, 960.0);
    const int64_t t = 1'700'000'000'000;
    taps.tapAt(t);
    taps.tapAt(t + 40'000);
    EXPECT_TRUE(taps.tapAt(t + 80'000));
    EXPECT_EQ(taps.getAverageInterval(), 40'000.0);
    EXPECT_EQ(taps.getBpm(), 2.0); // 1.5 BPM is clamped
}

TEST(TapTempo, EveryTapAfterAPauseSlidesTheSeries)
{
    // 500 ms taps, a pause, then 500 ms taps again: only the third tap after the pause, and
    // each one after it, gives a result.
    TapTempo taps = TapTempo::makeDefault();
    const int64_t t = 1'700'000'000'000;
    const struct
    {
        int64_t at;
        bool result;
        double bpm;
    } sequence[] = {
        {0, false, 2.0},      {500, false, 2.0},
        {1000, true, 120.0},  {1500, true, 120.0},
        {4501, false, 120.0}, {5001, false, 120.0},
        {5501, true, 120.0},  {5801, true, 150.0},
        {6101, true, 200.0},  {9101, true, 60000.0 / 1650.0},
        {12101, true, 20.0},  {15102, false, 20.0},
    };
    for (const auto& s : sequence)
    {
        SCOPED_TRACE(s.at);
        EXPECT_EQ(taps.tapAt(t + s.at), s.result);
        EXPECT_EQ(taps.getBpm(), s.bpm);
    }
}

TEST(TapTempo, AHistoryKeepsAtLeastTwoTaps)
{
    TapTempo taps(1, 3000, 2.0, 960.0);
    EXPECT_FALSE(taps.tapAt(1'700'000'000'000));
    EXPECT_TRUE(taps.tapAt(1'700'000'000'250));
    EXPECT_EQ(taps.getBpm(), 240.0);
}
