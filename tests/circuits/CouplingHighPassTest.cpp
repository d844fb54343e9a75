/*
 * Checks a one-pole coupling high-pass: its coefficient from cutoff and sample rate, its step
 * response, and how its state is primed, saved, restored and kept across a rate change. The state
 * is x1 and y1; setState with true also makes it the point that restoreState returns to.
 */
#include "circuits/CouplingHighPass.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PyraneLib;

TEST(CouplingHighPass, CoefficientOfTheRcCorner)
{
    CouplingHighPass highPass(10.0, 88200.0);
    const double k = 88200.0 / (2.0 * M_PI * 10.0);
    EXPECT_NEAR(k, 1403.7466, 1e-4);
    EXPECT_NEAR(highPass.a, 0.99928813, 1e-8);
    EXPECT_DOUBLE_EQ(highPass.a, k / (k + 1.0));
}

TEST(CouplingHighPass, StepResponseIsPowersOfTheCoefficient)
{
    CouplingHighPass highPass(1.0, 44100.0);
    highPass.setSampleRate(48000.0);
    highPass.setCutoff(10.0);
    double expected = 1.0;
    for (int n = 1; n <= 2000; ++n)
    {
        // The step starts from a zero state, so the first output is a, the second a squared, and
        // so on.
        expected *= highPass.a;
        ASSERT_NEAR(highPass.processSample(1.0), expected, 1e-12) << n;
    }
}

TEST(CouplingHighPass, PrimedOperatingPointGivesSilenceAfterEveryRestore)
{
    CouplingHighPass highPass(10.0, 96000.0);
    const double vdc = 187.25;
    highPass.setState(vdc, 0.0, true);
    for (int n = 0; n < 100; ++n)
        ASSERT_EQ(highPass.processSample(vdc), 0.0);
    highPass.processSample(vdc + 3.0);
    highPass.restoreState();
    EXPECT_EQ(highPass.processSample(vdc), 0.0);

    // saveState makes the current point the new reference.
    highPass.processSample(vdc + 1.0);
    highPass.saveState();
    const double x1 = highPass.x1, y1 = highPass.y1;
    highPass.processSample(0.0);
    highPass.restoreState();
    EXPECT_EQ(highPass.x1, x1);
    EXPECT_EQ(highPass.y1, y1);
}

TEST(CouplingHighPass, RateChangeKeepsTheState)
{
    CouplingHighPass highPass(10.0, 44100.0);
    highPass.processSample(2.0);
    const double x1 = highPass.x1, y1 = highPass.y1, a = highPass.a;
    highPass.setSampleRate(192000.0);
    EXPECT_EQ(highPass.x1, x1);
    EXPECT_EQ(highPass.y1, y1);
    // k grows with the rate, so k / (k + 1) moves closer to 1.
    EXPECT_GT(highPass.a, a);
}
