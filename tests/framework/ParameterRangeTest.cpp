/*
 * Checks how ParameterRange maps a normalised 0 to 1 position onto a value range and back under
 * numbered curve types. The constructor derives skew and knee from the type, and some tests then
 * overwrite these public fields to reach a particular shape. Curves 1 to 6 must round trip, while
 * curve 7 quantises one way only.
 */
#include <gtest/gtest.h>

#include "framework/ParameterRange.h"

#include <cmath>

using Pyrane::ParameterRange;

TEST(ParameterRange, ConstructorChoosesSkewAndKneeByCurve)
{
    const struct
    {
        int type;
        float skew;
        float knee;
    } cases[] = {{0, 0.0f, 0.0f}, {1, 9.0f, 0.0f}, {4, 9.0f, 0.0f}, {5, 0.5f, 0.1f}, {6, 0.5f, 0.1f}, {7, 0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        const ParameterRange range(0.0f, 1.0f, c.type);
        EXPECT_EQ(range.skew, c.skew) << c.type;
        EXPECT_EQ(range.knee, c.knee) << c.type;
    }
}

TEST(ParameterRange, SlowStartPutsTheMiddleAtATenth)
{
    const ParameterRange range(20.0f, 20000.0f, 1);
    // A tenth of the span above the start: 20 + 0.1 * 19980 = 2018.
    EXPECT_NEAR(range.fromNormalised(0.5f), 2018.0f, 0.01f);
}

TEST(ParameterRange, EveryCurveRoundTripsAndItsInverseIsThePartnerCurve)
{
    // Indexed by curve type; 1 and 2, 3 and 4, 5 and 6 are partners. Entry 0 only pads the table.
    const int partner[] = {0, 2, 1, 4, 3, 6, 5};
    for (int type = 1; type <= 6; ++type)
    {
        const ParameterRange range(-10.0f, 30.0f, type);
        ParameterRange partnerRange = range;
        // Only the type changes; skew and knee keep the values chosen for the original curve.
        partnerRange.curveType = partner[type];
        // 1/64 is exact in binary, so x reaches exactly 1.0 and the end point is tested too.
        for (float x = 0.0f; x <= 1.0f; x += 1.0f / 64.0f)
        {
            EXPECT_NEAR(range.toNormalised(range.fromNormalised(x), false), x, 2e-6f) << "type " << type << " x " << x;
            EXPECT_NEAR(range.fromNormalisedInverseCurve(x), partnerRange.fromNormalised(x), 2e-5f) << type;
        }
    }
}

TEST(ParameterRange, ClippingPinsTheEnds)
{
    const ParameterRange range(1.0f, 2000.0f, 1);
    EXPECT_EQ(range.toNormalised(2500.0f, true), 1.0f);
    EXPECT_EQ(range.toNormalised(2000.0f, true), 1.0f);
    EXPECT_EQ(range.toNormalised(-4.0f, true), 0.0f);
    EXPECT_GT(range.toNormalised(2500.0f, false), 1.0f);
}

TEST(ParameterRange, TwoSlopesWithKneeZeroIsLinear)
{
    ParameterRange range(0.0f, 10.0f, 5);
    // The constructor set 0.1 for this type; skew stays at 0.5 and must have no effect.
    range.knee = 0.0f;
    for (float x : {0.0f, 0.25f, 0.5f, 0.9f})
        EXPECT_FLOAT_EQ(range.fromNormalised(x), 10.0f * x);
}

TEST(ParameterRange, StepsMapBackLinearly)
{
    ParameterRange range(0.0f, 1.0f, 7);
    range.skew = 4.0f;
    EXPECT_FLOAT_EQ(range.fromNormalised(0.3f), 0.375f); // step 1 of 4, at its middle
    EXPECT_FLOAT_EQ(range.toNormalised(0.3f, false), 0.3f);
}

TEST(ParameterRange, ContainsHonoursItsEndFlags)
{
    const ParameterRange open(0.0f, 1.0f, 0, false, false);
    EXPECT_FALSE(open.contains(0.0f));
    EXPECT_FALSE(open.contains(1.0f));
    EXPECT_TRUE(open.contains(0.5f));
    const ParameterRange closed(0.0f, 1.0f, 0);
    EXPECT_TRUE(closed.contains(0.0f));
    EXPECT_TRUE(closed.contains(1.0f));
    // NaN lies in no range, even with both ends included.
    EXPECT_FALSE(closed.contains(std::nanf("")));
}
