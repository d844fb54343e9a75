#include "circuits/CathodyneStage.h"
#include "circuits/AmplifierDeviceConstants.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PyraneLib;

namespace
{

constexpr double fs = 176400.0;

// A split-load phase splitter with equal plate and cathode loads and equal output loads.
const CathodyneStageComponents splitter{330.0, 10e3, 1e6, 100e3, 1.5e3, 100e3, 470e3, 470e3, 470e3, 0.0, 0.0, 0.0, 0.0};

const TriodeDescriptor& triode()
{
    return peavey5150Triodes().tableStage;
}

double highPassCoefficient(double rate)
{
    const double k = rate / (2.0 * M_PI * 10.0);
    return k / (k + 1.0);
}

} // namespace

TEST(CathodyneStage, OperatingPointSatisfiesKirchhoffsCurrentLaw)
{
    for (const double rb : {820.0, 1.5e3, 4.7e3})
    {
        SCOPED_TRACE(rb);
        CathodyneStageComponents c = splitter;
        c[4] = rb;
        const CathodyneStage stage(triode(), c, CathodyneOutput::plate, fs);
        const CathodyneOperatingPoint& a = stage.getOperatingPoint();
        for (double r : stage.dcResiduals(a, 0.0))
            EXPECT_LT(std::abs(r), 1e-9);
        // The cathode sits above the junction by the bias drop; with no grid current the grid is on
        // the divider Rs, Rg between the grounded input and the junction.
        EXPECT_GT(a.vk, a.vx);
        EXPECT_NEAR(a.vg, a.vx * c[1] / (c[1] + c[2]), 1e-9);
        EXPECT_LT(a.vp, c[0]);
    }
}

TEST(CathodyneStage, ZeroInputGivesZeroOutputForEveryOutput)
{
    for (CathodyneOutput out : {CathodyneOutput::plate, CathodyneOutput::cathode, CathodyneOutput::junction})
    {
        SCOPED_TRACE(static_cast<int>(out));
        CathodyneStage stage(triode(), splitter, out, fs);
        EXPECT_NEAR(stage.processSample(0.0), 0.0, 1e-6);
        for (int n = 0; n < 500; ++n)
            stage.processSample(4.0 * std::sin(0.03 * n));
        stage.reset();
        EXPECT_NEAR(stage.processSample(0.0), 0.0, 1e-6);
    }
}

// The splitter's two outputs swing in opposite directions by about the same amount.
TEST(CathodyneStage, PlateAndJunctionSwingInAntiphase)
{
    CathodyneStage plate(triode(), splitter, CathodyneOutput::plate, fs);
    CathodyneStage junction(triode(), splitter, CathodyneOutput::junction, fs);
    CathodyneStage cathode(triode(), splitter, CathodyneOutput::cathode, fs);
    const double a = highPassCoefficient(fs);
    const auto unscaled = [&](CathodyneStage& s, double x)
    {
        const double routScale = 1.0 + s.getOutputImpedance() / 470e3;
        return s.processSample(x) / (a * routScale);
    };
    const double dp = unscaled(plate, 0.5), dx = unscaled(junction, 0.5), dk = unscaled(cathode, 0.5);
    EXPECT_LT(dp, 0.0);
    EXPECT_GT(dx, 0.0);
    EXPECT_GT(dk, dx); // the cathode swings by the junction's swing plus the bias resistor's share
    EXPECT_GT(-dp / dx, 0.7);
    EXPECT_LT(-dp / dx, 1.3);
    // The cathode output is primed at the cathode's operating voltage and scaled by its load.
    const double mu = triode().plateModel.getParameters()[0];
    const double seen = (100e3 + triode().capacitances.rp) / (mu + 1.0);
    const double routK = seen * 101.5e3 / (seen + 101.5e3);
    EXPECT_NEAR(cathode.getOutputImpedance(), routK, 1e-9 * routK);
}

TEST(CathodyneStage, SampleRateChangesOnlyTheHighPass)
{
    CathodyneStage stage(triode(), splitter, CathodyneOutput::cathode, 44100.0);
    const double at44 = stage.processSample(-1.0);
    stage.setSampleRate(88200.0);
    stage.reset();
    EXPECT_NEAR(stage.processSample(-1.0) / at44, highPassCoefficient(88200.0) / highPassCoefficient(44100.0), 1e-12);
}
