#include "circuits/JFETTableStages.h"
#include "circuits/PedalDeviceConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace PyraneLib;

namespace
{

constexpr double fs = 88200.0;

double highPassCoefficient(double rate)
{
    const double k = rate / (2.0 * M_PI * 10.0);
    return k / (k + 1.0);
}

struct StageCase
{
    const char* name;
    JFETStageComponents c; // Vdd, Rg, RL, Rs, R4, R5, C6, C7, -, C9
};

const std::vector<StageCase> cases{
    {"degenerated gain stage", {9.0, 1e6, 10e3, 1e3, 100e3, 1e12, 0.0, 100e-9, 0.0, 0.0}},
    {"bypassed source branch", {9.0, 470e3, 6.8e3, 2.2e3, 470e3, 470.0, 20e-12, 47e-9, 0.0, 0.0}},
    {"follower-like", {18.0, 1e6, 1e3, 10e3, 1e6, 100e3, 0.0, 100e-9, 0.0, 0.0}},
};

} // namespace

TEST(JFETTableStages, OperatingPointsSatisfyKirchhoffsCurrentLaw)
{
    const PedalDevices& p = pedalDevices();
    for (const StageCase& s : cases)
        for (const JFETDescriptor* d : {&p.output, &p.stages[0], &p.stages[3]})
        {
            SCOPED_TRACE(s.name);
            const JFETStageUnbypassedSource stage(*d, s.c, JFETStageOutput::drain, fs);
            const JFETNodeState& a = stage.getOperatingPoint();
            for (double r : stage.dcResiduals(a, 0.0))
                EXPECT_LT(std::abs(r), 1e-9);
            EXPECT_GT(a.vd, a.vs);
            EXPECT_LT(a.vd, s.c[0]);
            const JFETStageFullyBypassedSource bypassed(*d, s.c, fs);
            for (double r : bypassed.dcResiduals(bypassed.getOperatingPoint(), 0.0))
                EXPECT_LT(std::abs(r), 1e-9);
        }
}

TEST(JFETTableStages, RestingInputGivesZeroForEitherOutput)
{
    for (const StageCase& s : cases)
        for (JFETStageOutput out : {JFETStageOutput::drain, JFETStageOutput::source})
        {
            SCOPED_TRACE(s.name);
            JFETStageUnbypassedSource stage(pedalDevices().output, s.c, out, fs);
            EXPECT_NEAR(stage.processSample(0.0), 0.0, 1e-9);
            for (int n = 0; n < 400; ++n)
                stage.processSample(2.0 * std::sin(0.02 * n));
            stage.reset();
            EXPECT_NEAR(stage.processSample(0.0), 0.0, 1e-9);
            EXPECT_EQ(stage.getState().vd, stage.getOperatingPoint().vd);
        }
}

// With the gate junction off the driven circuit is explicit once Vd is known: Id from the drain node,
// Vs from the source node, Vg = x. At the table's grid points (0.1 V apart, from a whole volt) the
// tabulated drain voltage must make the drain law deliver that Id.
TEST(JFETTableStages, TabulatedDrainVoltageSatisfiesTheDrivenCircuit)
{
    const StageCase& s = cases[0];
    const auto [vdd, rg, rl, rs, r4, r5, c6, c7, c8, c9] = s.c;
    for (const double x : {-0.2, -0.4, -0.6, 0.3, 0.5}) // above 0 the drain is driven down near the source
    {
        SCOPED_TRACE(x);
        JFETStageUnbypassedSource stage(pedalDevices().output, s.c, JFETStageOutput::drain, fs);
        const JFETNodeState& a = stage.getOperatingPoint();
        const double vd = stage.processSample(x) / (highPassCoefficient(fs) * stage.getLoadingFactor()) + a.vd;
        const double id = (vdd - vd) / rl - (vd - a.vd) / r4;
        const double vs = (id + a.vs / r5) / (1.0 / rs + 1.0 / r5);
        ASSERT_LT(x - vs, 0.0);
        EXPECT_NEAR(pedalDevices().output.drainModel.current(x, vs, vd), id, 1e-4 * id);
    }
}

TEST(JFETTableStages, ResponseStaysBoundedFarBeyondTheTable)
{
    for (const StageCase& s : cases)
        for (JFETStageOutput out : {JFETStageOutput::drain, JFETStageOutput::source})
        {
            SCOPED_TRACE(s.name);
            JFETStageUnbypassedSource stage(pedalDevices().output, s.c, out, fs);
            const auto first = [&](double x)
            {
                stage.reset();
                return stage.processSample(x);
            };
            // Cut-off holds the drain at its supply-side level: the response is flat there, and never
            // swings beyond the supply.
            EXPECT_NEAR(first(-40.0), first(-2.0 * s.c[0] - 1.0), 1e-9);
            for (double x : {-100.0, -10.0, 10.0, 100.0})
                EXPECT_LT(std::abs(first(x)), 2.0 * s.c[0]);
        }
}

TEST(JFETTableStages, EstimatesOfADrainOutput)
{
    const StageCase& s = cases[0];
    JFETStageUnbypassedSource stage(pedalDevices().stages[1], s.c, JFETStageOutput::drain, fs);
    // In saturation the channel is a near-ideal current source: the drain sees its load resistor.
    EXPECT_NEAR(stage.getOutputImpedance(), s.c[2], 0.01 * s.c[2]);
    EXPECT_NEAR(stage.getLoadingFactor(), (stage.getOutputImpedance() + s.c[4]) / s.c[4], 1e-12);
    EXPECT_NEAR(stage.getInputCapacitance(), 2.0 * 4e-12 + 9.56e-12, 1e-24);
    const JFETStageFullyBypassedSource bypassed(pedalDevices().stages[1], s.c, fs);
    EXPECT_NEAR(bypassed.getOutputImpedance(), s.c[2], 0.01 * s.c[2]);
    EXPECT_EQ(bypassed.getInputCapacitance(), 1e-18);

    const double at88 = stage.processSample(-0.3);
    stage.setSampleRate(44100.0);
    stage.reset();
    EXPECT_NEAR(stage.processSample(-0.3) / at88, highPassCoefficient(44100.0) / highPassCoefficient(88200.0), 1e-12);
}
