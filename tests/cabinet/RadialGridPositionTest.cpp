/*
 * Pins down how a microphone position becomes a weighted mix of stored responses. update() turns x
 * and y into a radius and an angle in turns, finds the neighbouring grid steps on all four axes
 * and fills sixteen corner weights; blend() then sums the slots at those corners. The tests cover
 * the centre, the wrap of the angle and the clamped upper ends, and finish with a small set whose
 * mix can be worked out by hand.
 */
#include "cabinet/RadialGridPosition.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace Pyrane;

namespace
{
// The built-in grid's shape: 7 radius steps, 2 angles, 3 distances, 3 fourth-axis steps.
RadialIRSet builtInShape()
{
    return RadialIRSet(7, 2, 3, 3, 2048, 44100.0f);
}

// The bits of k choose the corner: bit 0 the higher radius, bit 1 the higher angle, bit 2 the
// higher distance, bit 3 the higher fourth step. So k = 5 means rHigh, aLow, zHigh, wLow.
float weightOf(const RadialGridPosition& p, int k)
{
    return p.weights[static_cast<std::size_t>(k)];
}
} // namespace

TEST(RadialGridPosition, WeightsAlwaysSumToOne)
{
    const RadialIRSet set = builtInShape();
    RadialGridPosition p;
    for (float x : {-1.0f, -0.4f, 0.0f, 0.33f, 1.0f})
        for (float y : {-1.0f, 0.0f, 0.7f})
            for (float z : {0.0f, 0.3f, 1.0f})
            {
                // The fourth coordinate runs against z, so the two axes take different fractions.
                // Corners such as (1, 1) lie outside the unit circle and must still sum to one.
                p.update(set, x, y, z, 1.0f - z);
                EXPECT_NEAR(std::accumulate(p.weights.begin(), p.weights.end(), 0.0f), 1.0f, 1e-5f);
            }
}

TEST(RadialGridPosition, CentreUsesOnlyTheInnermostRing)
{
    const RadialIRSet set = builtInShape();
    RadialGridPosition p;
    p.update(set, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(p.radius, 0.0f);
    // The direction has no meaning at radius 0, so the angle is expected to settle at 0.
    EXPECT_EQ(p.angle, 0.0f);
    EXPECT_EQ(p.rLow, 0);
    EXPECT_EQ(p.aLow, 0);
    EXPECT_FLOAT_EQ(weightOf(p, 0), 1.0f);
    for (int k = 1; k < 16; ++k)
        EXPECT_EQ(weightOf(p, k), 0.0f) << k;
}

TEST(RadialGridPosition, ReferencePositionBlendsRadiusTwoAndThreeOnTheLeft)
{
    const RadialIRSet set = builtInShape();
    RadialGridPosition p;
    p.update(set, -0.4f, 0.0f, 0.0f, 0.0f);
    // Left is half a turn, and 0.5 * 2 angles = 1.0, exactly on angle 1. Radius 0.4 * 6 steps =
    // 2.4, hence rings 2 and 3 with weights 0.6 and 0.4.
    EXPECT_FLOAT_EQ(p.angle, 0.5f);
    EXPECT_EQ(p.aLow, 1);
    EXPECT_EQ(p.aHigh, 0);
    EXPECT_EQ(p.rLow, 2);
    EXPECT_EQ(p.rHigh, 3);
    EXPECT_NEAR(weightOf(p, 0), 0.6f, 1e-5f); // radius 2, angle 1
    EXPECT_NEAR(weightOf(p, 1), 0.4f, 1e-5f); // radius 3, angle 1
    for (int k = 2; k < 16; ++k)
        EXPECT_NEAR(weightOf(p, k), 0.0f, 1e-6f) << k;
}

TEST(RadialGridPosition, AnglesWrapAroundTheTurn)
{
    const RadialIRSet set = builtInShape();
    RadialGridPosition p;
    p.update(set, 0.0f, 1.0f, 0.0f, 0.0f); // a quarter turn: half way between angle 0 and 1
    EXPECT_FLOAT_EQ(p.angle, 0.25f);
    EXPECT_EQ(p.aLow, 0);
    EXPECT_EQ(p.aHigh, 1);
    // Adding both radius corners leaves the share of the lower angle alone, however the radius is
    // split.
    EXPECT_NEAR(weightOf(p, 0) + weightOf(p, 1), 0.5f, 1e-5f);
    p.update(set, 0.0f, -1.0f, 0.0f, 0.0f); // three quarters: from angle 1 back to angle 0
    EXPECT_FLOAT_EQ(p.angle, 0.75f);
    EXPECT_EQ(p.aLow, 1);
    // 0.75 * 2 = 1.5 lies past the last angle, so the upper neighbour wraps to 0 instead of 2.
    EXPECT_EQ(p.aHigh, 0);
    EXPECT_NEAR(weightOf(p, 2) + weightOf(p, 3), 0.5f, 1e-5f);
}

TEST(RadialGridPosition, TopEndsUseTheLastCell)
{
    const RadialIRSet set = builtInShape();
    RadialGridPosition p;
    p.update(set, 1.0f, 1.0f, 1.0f, 1.0f); // beyond radius 1
    EXPECT_EQ(p.radius, 1.0f);
    // Radius 1 maps to step 6, the last one. The low index stops at 5 with a fraction of 1, which
    // keeps rHigh inside the grid.
    EXPECT_EQ(p.rLow, 5);
    EXPECT_EQ(p.rHigh, 6);
    EXPECT_EQ(p.zLow, 1);
    EXPECT_EQ(p.zHigh, 2);
    EXPECT_EQ(p.wLow, 1);
    EXPECT_EQ(p.wHigh, 2);
    // Only corners at the outermost ring, the last distance and the last fourth step carry weight.
    for (int k = 0; k < 16; ++k)
        if ((k & 1) == 0 || (k & 4) == 0 || (k & 8) == 0)
        {
            // Bit 1 is left out because an eighth of a turn falls between the angles: corners 13
            // and 15 share the weight, 0.75 and 0.25.
            EXPECT_NEAR(weightOf(p, k), 0.0f, 1e-6f) << k;
        }
}

TEST(RadialGridPosition, BlendSumsTheWeightedCorners)
{
    RadialIRSet set(2, 1, 2, 2, 4, 44100.0f);
    std::vector<std::vector<float>> responses;
    // Each slot is a constant, its index plus one, so picking a wrong slot shifts the sum.
    for (int s = 0; s < set.slotCount(); ++s)
        responses.push_back(std::vector<float>(4, static_cast<float>(s + 1)));
    // The set points into these vectors, so they must stay alive and unresized until blend() has
    // run.
    for (int s = 0; s < set.slotCount(); ++s)
        set.slot(s) = responses[static_cast<std::size_t>(s)].data();
    RadialGridPosition p;
    p.update(set, 0.25f, 0.0f, 0.5f, 0.0f);
    std::vector<float> mix(4);
    p.blend(set, mix.data());
    // Radius 0.25 between slots of radius 0 and 1; Z half way.
    const float expected =
        0.75f * 0.5f * (set.slotIndex(0, 0, 0, 0) + 1) + 0.25f * 0.5f * (set.slotIndex(1, 0, 0, 0) + 1) +
        0.75f * 0.5f * (set.slotIndex(0, 0, 1, 0) + 1) + 0.25f * 0.5f * (set.slotIndex(1, 0, 1, 0) + 1);
    for (float v : mix)
        EXPECT_NEAR(v, expected, 1e-5f);
}
