#include "core/Curve.h"

#include <gtest/gtest.h>

#include <cmath>

using Pyrane::Curve;

namespace
{

struct CurvePoint
{
    int type;
    float skew;
    float knee;
    float x;
    float expected;
};

class CurveValues : public testing::TestWithParam<CurvePoint>
{
};

TEST_P(CurveValues, MatchTheClosedForms)
{
    const CurvePoint p = GetParam();
    EXPECT_NEAR(Curve::apply(p.x, p.type, p.skew, p.knee), p.expected, 1e-6f);
    EXPECT_NEAR(Curve::apply(double(p.x), p.type, double(p.skew), double(p.knee)), p.expected, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Curve, CurveValues,
                         testing::Values(
                             // Linear, and every unknown type.
                             CurvePoint{0, 9.0f, 0.0f, 0.3f, 0.3f}, CurvePoint{8, 9.0f, 0.0f, 0.3f, 0.3f},
                             CurvePoint{-1, 9.0f, 0.0f, 0.3f, 0.3f},
                             // Slow and fast start put the middle of the control at a tenth and nine tenths.
                             CurvePoint{1, 9.0f, 0.0f, 0.5f, 0.1f}, CurvePoint{2, 9.0f, 0.0f, 0.5f, 0.9f},
                             CurvePoint{1, 9.0f, 0.0f, 0.0f, 0.0f}, CurvePoint{1, 9.0f, 0.0f, 1.0f, 1.0f},
                             CurvePoint{1, 1.0f, 0.0f, 0.3f, 0.3f}, CurvePoint{2, 1.0f, 0.0f, 0.3f, 0.3f},
                             // The S-curves pass the middle, with each half a squeezed slow or fast start.
                             CurvePoint{3, 9.0f, 0.0f, 0.5f, 0.5f}, CurvePoint{4, 9.0f, 0.0f, 0.5f, 0.5f},
                             CurvePoint{3, 9.0f, 0.0f, 0.25f, 0.05f}, CurvePoint{4, 9.0f, 0.0f, 0.25f, 0.45f},
                             CurvePoint{3, 9.0f, 0.0f, 0.75f, 0.95f}, CurvePoint{4, 9.0f, 0.0f, 0.75f, 0.55f},
                             // Two slopes meeting at (0.5, 0.1); a skew of 1 or more puts the knee at 0.5.
                             CurvePoint{5, 0.5f, 0.1f, 0.25f, 0.05f}, CurvePoint{5, 0.5f, 0.1f, 0.5f, 0.1f},
                             CurvePoint{5, 0.5f, 0.1f, 0.75f, 0.55f}, CurvePoint{5, 9.0f, 0.1f, 0.75f, 0.55f},
                             CurvePoint{5, 0.2f, 0.6f, 0.1f, 0.3f}, CurvePoint{6, 0.5f, 0.1f, 0.05f, 0.25f},
                             CurvePoint{6, 0.5f, 0.1f, 0.55f, 0.75f},
                             // A knee of 0 or 1, or a knee position of 0, leaves x alone.
                             CurvePoint{5, 0.5f, 0.0f, 0.3f, 0.3f}, CurvePoint{5, 0.5f, 1.0f, 0.3f, 0.3f},
                             CurvePoint{6, 0.0f, 0.1f, 0.3f, 0.3f},
                             // Nine steps return the centre of the step x falls in; x = 1 is in the last one.
                             CurvePoint{7, 9.0f, 0.0f, 0.0f, 1.0f / 18.0f},
                             CurvePoint{7, 9.0f, 0.0f, 0.5f, 9.0f / 18.0f},
                             CurvePoint{7, 9.0f, 0.0f, 1.0f, 17.0f / 18.0f},
                             CurvePoint{7, 9.0f, 0.0f, 0.12f, 3.0f / 18.0f},
                             // The step count rounds ties to even: 2.5 gives two steps, 3.5 four.
                             CurvePoint{7, 2.5f, 0.0f, 0.3f, 0.25f}, CurvePoint{7, 3.5f, 0.0f, 0.3f, 0.375f},
                             // Without a whole step there is no staircase: the value stays linear.
                             CurvePoint{7, 0.0f, 0.0f, 0.3f, 0.3f}, CurvePoint{7, -4.0f, 0.0f, 0.3f, 0.3f}));

TEST(Curve, TwoSlopeHelpersLeaveXAloneAtDegenerateKnees)
{
    for (float knee : {0.0f, 1.0f})
    {
        EXPECT_FLOAT_EQ(Curve::twoSlope(0.3f, 0.5f, knee), 0.3f);
        EXPECT_FLOAT_EQ(Curve::twoSlopeInverse(0.3f, 0.5f, knee), 0.3f);
        EXPECT_FLOAT_EQ(Curve::twoSlope(0.3f, knee, 0.2f), 0.3f);
    }
}

struct InversePair
{
    int type;
    float skew;
    float knee;
};

class CurveInverses : public testing::TestWithParam<InversePair>
{
};

// The parameter ranges turn a real value back into a normalised one through the inverse: the
// round trip must land where it started, in both directions and both precisions.
TEST_P(CurveInverses, RoundTripReturnsTheInput)
{
    const InversePair p = GetParam();
    for (int i = 0; i <= 200; ++i)
    {
        const float x = static_cast<float>(i) / 200.0f;
        EXPECT_NEAR(Curve::applyInverse(Curve::apply(x, p.type, p.skew, p.knee), p.type, p.skew, p.knee), x, 2e-6f)
            << "x = " << x;
        EXPECT_NEAR(Curve::apply(Curve::applyInverse(x, p.type, p.skew, p.knee), p.type, p.skew, p.knee), x, 2e-6f)
            << "x = " << x;
        const double xd = static_cast<double>(i) / 200.0;
        EXPECT_NEAR(Curve::applyInverse(Curve::apply(xd, p.type, double(p.skew), double(p.knee)), p.type,
                                        double(p.skew), double(p.knee)),
                    xd, 1e-12);
    }
}

// Forward shapes are monotonic and keep both ends of the range.
TEST_P(CurveInverses, ShapesAreMonotonicAndKeepTheEnds)
{
    const InversePair p = GetParam();
    EXPECT_NEAR(Curve::apply(0.0f, p.type, p.skew, p.knee), 0.0f, 1e-7f);
    EXPECT_NEAR(Curve::apply(1.0f, p.type, p.skew, p.knee), 1.0f, 1e-6f);
    float previous = -1.0f;
    for (int i = 0; i <= 100; ++i)
    {
        const float y = Curve::apply(static_cast<float>(i) / 100.0f, p.type, p.skew, p.knee);
        EXPECT_GE(y, previous);
        previous = y;
    }
}

INSTANTIATE_TEST_SUITE_P(Curve, CurveInverses,
                         testing::Values(InversePair{1, 9.0f, 0.0f}, InversePair{2, 9.0f, 0.0f},
                                         InversePair{1, 3.0f, 0.0f}, InversePair{2, 0.25f, 0.0f},
                                         InversePair{3, 9.0f, 0.0f}, InversePair{4, 9.0f, 0.0f},
                                         InversePair{3, 2.0f, 0.0f}, InversePair{5, 0.5f, 0.1f},
                                         InversePair{6, 0.5f, 0.1f}, InversePair{5, 0.3f, 0.8f},
                                         InversePair{6, 9.0f, 0.2f}, InversePair{0, 0.0f, 0.0f}));

// Steps have no inverse: their normalised value is the plain position.
TEST(Curve, StepsMapBackLinearly)
{
    EXPECT_FLOAT_EQ(Curve::applyInverse(0.37f, Curve::steps, 9.0f, 0.0f), 0.37f);
}

} // namespace
