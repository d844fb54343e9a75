/*
 * Pins down how a knob position is divided into equal steps, both for thirds and for other step
 * counts, including positions outside 0 to 1.
 */
#include "core/KnobTravel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Pyrane::stepOfTravel;
using Pyrane::thirdOfTravel;

TEST(KnobTravel, ThirdsTakeOneInTheLastAndPinWhatLiesOutside)
{
    struct Case
    {
        float value;
        int third;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Each inner edge belongs to the step above it, so the float just below 1/3 still gives 0. NaN
    // has no place in the order and must give 0.
    const Case cases[] = {
        {0.0f, 0},
        {0.3333f, 0},
        {std::nextafter(1.0f / 3.0f, 0.0f), 0},
        {1.0f / 3.0f, 1}, // 3 x 0.33333334f rounds to 1
        {0.6666f, 1},
        {2.0f / 3.0f, 2},
        {0.9999f, 2},
        {1.0f, 2},
        {1.0001f, 2},
        {4.0f / 3.0f, 2},
        {7.0f, 2},
        {inf, 2},
        {-0.0f, 0},
        {-0.1f, 0},
        {-inf, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::denorm_min(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thirdOfTravel(c.value), c.third) << c.value;
}

TEST(KnobTravel, OtherStepCountsSplitTheTravelAlike)
{
    EXPECT_EQ(stepOfTravel(0.7f, 1), 0);
    EXPECT_EQ(stepOfTravel(0.49f, 2), 0);
    EXPECT_EQ(stepOfTravel(0.5f, 2), 1);
    EXPECT_EQ(stepOfTravel(1.0f, 7), 6);
    EXPECT_EQ(stepOfTravel(6.0f / 7.0f, 7), 6);
    // 0.85 x 7 = 5.95, which is cut down to 5, not rounded to 6.
    EXPECT_EQ(stepOfTravel(0.85f, 7), 5);
    static_assert(thirdOfTravel(0.5f) == 1, "usable where a constant is needed");
}
