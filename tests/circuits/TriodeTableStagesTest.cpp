/*
 * Checks the triode stages that look their output up in a table. Each stage is built from a
 * component record and solves its operating point, whose residual node currents must vanish. The
 * first processSample after construction or reset is then used as a probe: dividing out the
 * high-pass coefficient and the output scaling gives back the tabulated voltage, which can be
 * compared with the tube law. Behaviour beyond the table, a change of sample rate and a whole
 * chain of preamp stages are covered as well.
 */
#include "circuits/TriodeTableStages.h"
#include "circuits/AmplifierDeviceConstants.h"
#include "circuits/CathodyneStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace PyraneLib;

namespace
{

constexpr double fs = 176400.0;

const TriodeDescriptor& tableTriode()
{
    return peavey5150Triodes().tableStage;
}

// Coefficient of the stages' 10 Hz coupling high-pass at a rate.
double highPassCoefficient(double rate)
{
    // On the first sample after rest such a filter passes this fraction of the jump. At 176400 Hz,
    // k is 2807.5 and the coefficient 0.99964; at 44100 Hz it is 0.99858.
    const double k = rate / (2.0 * M_PI * 10.0);
    return k / (k + 1.0);
}

struct StageCase
{
    const char* name;
    TriodeStageComponents c; // Vbb, Rs, Rp, Rk, RLp, RLk, Cx, Cc, -, Ck or Rfb
};

// Typical preamp stages: a degenerated gain stage, a hotter one with a small cathode resistor, a
// cathode follower fed from a high source resistance, and a low-voltage stage.
const std::vector<StageCase> unbypassedCases{
    {"gain stage", {300.0, 68e3, 100e3, 1.5e3, 1e6, 1e12, 0.0, 22e-9, 0.0, 0.0}},
    {"hot stage", {330.0, 1e3, 220e3, 820.0, 470e3, 1e12, 10e-12, 22e-9, 0.0, 0.0}},
    {"cathode follower", {350.0, 100e3, 1e3, 100e3, 1e6, 220e3, 0.0, 22e-9, 0.0, 0.0}},
    {"low supply", {150.0, 33e3, 100e3, 2.7e3, 1e6, 1e12, 0.0, 22e-9, 0.0, 0.0}},
};

void expectKirchhoff(const std::array<double, 3>& residuals, const TriodeOperatingPoint& a)
{
    // The limit is 1e-7 of the plate current but at least 1e-9 A. The floor decides for currents
    // below 10 mA: at 1 mA the relative part would be only 1e-10 A.
    const double scale = std::max(1e-9, std::abs(a.plateLoadCurrent) * 1e-7);
    for (double r : residuals)
        EXPECT_LT(std::abs(r), scale);
}

} // namespace

TEST(TriodeTableStages, OperatingPointsSatisfyKirchhoffsCurrentLaw)
{
    for (const StageCase& s : unbypassedCases)
    {
        SCOPED_TRACE(s.name);
        const UnbypassedCathodeTriodeStage stage(tableTriode(), s.c, TriodeStageOutput::plate, fs);
        const TriodeOperatingPoint& a = stage.getOperatingPoint();
        expectKirchhoff(stage.dcResiduals(a, 0.0), a);
        EXPECT_GT(a.vp, a.vk);
        EXPECT_LT(a.vp, s.c[0]);
        // At rest the whole current through Rp goes to the tube, because the coupling capacitor
        // blocks DC into the load. Ohm's law on Rp alone therefore has to give the same current.
        EXPECT_NEAR(a.plateLoadCurrent, (s.c[0] - a.vp) / s.c[2], 1e-15);

        const FullyBypassedCathodeTriodeStage bypassed(tableTriode(), s.c, fs);
        expectKirchhoff(bypassed.dcResiduals(bypassed.getOperatingPoint(), 0.0), bypassed.getOperatingPoint());

        TriodeStageComponents withFeedback = s.c;
        // The last slot is the feedback resistor for this class. It is 0 in all the shared cases,
        // so a copy of the record gets a real resistance.
        withFeedback[9] = 1e6;
        const UnbypassedCathodeWithLoadToGridFeedbackTriodeStage feedback(tableTriode(), withFeedback,
                                                                          TriodeStageOutput::plate, fs);
        expectKirchhoff(feedback.dcResiduals(feedback.getOperatingPoint(), 0.0), feedback.getOperatingPoint());
    }
}

TEST(TriodeTableStages, ZeroInputGivesZeroOutputAfterConstructionAndReset)
{
    for (const StageCase& s : unbypassedCases)
        for (TriodeStageOutput out : {TriodeStageOutput::plate, TriodeStageOutput::cathode})
        {
            SCOPED_TRACE(std::string(s.name) + (out == TriodeStageOutput::plate ? " plate" : " cathode"));
            UnbypassedCathodeTriodeStage stage(tableTriode(), s.c, out, fs);
            for (int n = 0; n < 16; ++n)
                EXPECT_NEAR(stage.processSample(0.0), 0.0, 1e-6);
            // A 3 V sine moves the stage's state well away from rest, so that the zero after reset
            // shows the history was cleared and not merely left unused.
            for (int n = 0; n < 1000; ++n)
                stage.processSample(std::sin(n * 0.05) * 3.0);
            stage.reset();
            EXPECT_NEAR(stage.processSample(0.0), 0.0, 1e-6);

            TriodeStageComponents withFeedback = s.c;
            withFeedback[9] = 2.2e6;
            UnbypassedCathodeWithLoadToGridFeedbackTriodeStage feedback(tableTriode(), withFeedback, out, fs);
            EXPECT_NEAR(feedback.processSample(0.0), 0.0, 1e-6);
        }
}

// Below cutoff of the grid current the driven circuit is explicit once Vp is known: Vg = x,
// Ip = (Vbb - Vp)/Rp - (Vp - Vp_A)/RLp and Vk from the cathode node. The tabulated plate voltage
// must make the plate law deliver exactly that Ip.
TEST(TriodeTableStages, TabulatedPlateVoltageSatisfiesTheDrivenCircuit)
{
    const StageCase& s = unbypassedCases[0];
    const auto [vbb, rs, rp, rk, rlp, rlk, cx, cc, c8, c9] = s.c;
    const double a = highPassCoefficient(fs);
    for (double x : {-0.35, -1.0, -2.25})
    {
        SCOPED_TRACE(x);
        // A new stage for each x, since the division by the high-pass coefficient below holds only
        // for the first sample after rest.
        UnbypassedCathodeTriodeStage stage(tableTriode(), s.c, TriodeStageOutput::plate, fs);
        const TriodeOperatingPoint& op = stage.getOperatingPoint();
        const double gain = (stage.getOutputImpedance() + rlp) / rlp;
        // Reverses the output path: the sample is the coefficient times the load scaling times the
        // plate's deviation from rest, so dividing and adding op.vp gives the absolute plate
        // voltage.
        const double vp = stage.processSample(x) / (a * gain) + op.vp;
        const double ip = (vbb - vp) / rp - (vp - op.vp) / rlp;
        // Solves the cathode node ip = vk / rk + (vk - op.vk) / rlk for vk. With rlk at 1e12 ohm
        // this is practically ip times 1500 ohm.
        const double vk = (ip + op.vk / rlk) / (1.0 / rk + 1.0 / rlk);
        // Without grid current nothing drops across rs, and only then may x stand for the grid
        // voltage in the next check.
        EXPECT_LT(x - vk, 0.0); // no grid current
        EXPECT_NEAR(tableTriode().plateModel.current(x, vk, vp), ip, 2e-5 * ip);
    }
}

TEST(TriodeTableStages, CathodeOutputTabulatesTheCathodeAndScalesByItsLoad)
{
    const StageCase& s = unbypassedCases[2];
    const auto [vbb, rs, rp, rk, rlp, rlk, cx, cc, c8, c9] = s.c;
    UnbypassedCathodeTriodeStage stage(tableTriode(), s.c, TriodeStageOutput::cathode, fs);
    const double mu = tableTriode().plateModel.getParameters()[0];
    const double rpTube = tableTriode().capacitances.rp;
    // The resistance seen into the cathode is the plate side divided by mu + 1, in parallel with
    // rk.
    const double routK = rk * ((rp + rpTube) / (mu + 1.0)) / (rk + (rp + rpTube) / (mu + 1.0));
    EXPECT_NEAR(stage.getOutputImpedance(), routK, 1e-9 * routK);
    // A follower: a small input step moves the output by nearly the same amount, in phase.
    const double y = stage.processSample(-0.5) / (highPassCoefficient(fs) * (routK + rlk) / rlk);
    // The two bounds ask for a gain between 0.8 and 1 with the sign of the input, as a follower
    // must have.
    EXPECT_LT(y, -0.4);
    EXPECT_GT(y, -0.5);
}

TEST(TriodeTableStages, BeyondTheTableUnbypassedExtrapolatesAndFeedbackHolds)
{
    const StageCase& s = unbypassedCases[0];
    UnbypassedCathodeTriodeStage plain(tableTriode(), s.c, TriodeStageOutput::plate, fs);
    TriodeStageComponents withFeedback = s.c;
    withFeedback[9] = 1e6;
    UnbypassedCathodeWithLoadToGridFeedbackTriodeStage feedback(tableTriode(), withFeedback, TriodeStageOutput::plate,
                                                                fs);
    // Resets before each probe, so the high-pass carries nothing over from the previous one. The
    // generic parameter lets it serve both stage classes.
    const auto firstOutput = [](auto& stage, double x)
    {
        stage.reset();
        return stage.processSample(x);
    };
    const double y1 = firstOutput(plain, 1e4), y2 = firstOutput(plain, 2e4), y3 = firstOutput(plain, 3e4);
    // Guards the linearity check after it: an output that was merely held would also show equal
    // differences, all of them zero.
    EXPECT_NE(y1, y2);
    EXPECT_NEAR(y3 - y2, y2 - y1, 1e-9 * std::abs(y2 - y1));
    // Doubling an input that is already beyond the table must change nothing, on either side.
    EXPECT_EQ(firstOutput(feedback, 1e4), firstOutput(feedback, 2e4));
    EXPECT_EQ(firstOutput(feedback, -1e4), firstOutput(feedback, -2e4));
}

TEST(TriodeTableStages, SampleRateChangesOnlyTheHighPass)
{
    const StageCase& s = unbypassedCases[1];
    UnbypassedCathodeTriodeStage stage(tableTriode(), s.c, TriodeStageOutput::plate, 44100.0);
    const double at44 = stage.processSample(-1.0);
    stage.setSampleRate(88200.0);
    // Without the reset the second reading would include the filter's memory of the first.
    stage.reset();
    const double at88 = stage.processSample(-1.0);
    // With the table unchanged, the outputs differ only by the ratio of the two coefficients,
    // 0.999288 / 0.998577 = 1.000712.
    EXPECT_NEAR(at88 / at44, highPassCoefficient(88200.0) / highPassCoefficient(44100.0), 1e-12);
}

TEST(TriodeTableStages, FullyBypassedStageEstimates)
{
    const StageCase& s = unbypassedCases[0];
    const FullyBypassedCathodeTriodeStage stage(tableTriode(), s.c, fs);
    const double rpTube = tableTriode().capacitances.rp, rp = s.c[2];
    EXPECT_NEAR(stage.getOutputImpedance(), rp * rpTube / (rp + rpTube), 1e-9);
    // With Rp = 100 kohm and rp = 62500 ohm the gain is 57.895. The input capacitance then counts
    // the 2.4 pF 58.895 times and adds 2.3 pF, about 143.6 pF in all.
    const double gain = rp * 94.08 / (rp + rpTube);
    EXPECT_NEAR(stage.getGain(), gain, 1e-12 * gain);
    EXPECT_NEAR(stage.getInputCapacitance(), 2.4e-12 * (gain + 1.0) + 2.3e-12, 1e-24);
}

// The first amplifier's preamp: its eight table stages, chained through their output resistances as
// its builder chains them, give the output resistances its filters are designed with.
TEST(TriodeTableStages, FirstAmplifierStagesGiveTheirPublishedOutputResistances)
{
    // Fills the slots these stages have in common. The last argument is a capacitance for most of
    // them, but the feedback resistor for s6.
    const auto record = [](double vbb, double rs, double rp, double rk, double rl, double last)
    { return TriodeStageComponents{vbb, rs, rp, rk, rl, 1e12, 0.0, 1e-6, 0.0, last}; };
    const TriodeDescriptor& d = tableTriode();
    const FullyBypassedCathodeTriodeStage s1(d, record(340, 95000, 110000, 1820, 500000, 1e-6), fs);
    const FullyBypassedCathodeTriodeStage s2(d, record(340, 470000, 100000, 1820, 1470000, 1e-6), fs);
    // The source resistance is the output impedance of the stage before, so s2 has to exist before
    // s3, and likewise s4 before s5.
    UnbypassedCathodeTriodeStage s3(d, record(340, s2.getOutputImpedance(), 100000, 39000, 330000, 1e-6),
                                    TriodeStageOutput::plate, fs);
    const FullyBypassedCathodeTriodeStage s4(d, record(380, 220000, 220000, 1820, 1100000, 1e-6), fs);
    UnbypassedCathodeTriodeStage s5(d, record(380, s4.getOutputImpedance(), 220000, 2200, 2000000, 1e-6),
                                    TriodeStageOutput::plate, fs);
    UnbypassedCathodeWithLoadToGridFeedbackTriodeStage s6(d, record(380, 500000, 100000, 2200, 500000, 1e6),
                                                          TriodeStageOutput::plate, fs);
    CathodyneStage s7(d, {380, 10000, 1e6, 100, 1000, 100000, 50000, 1e12, 1e12, 0, 0, 0, 0}, CathodyneOutput::cathode,
                      fs);
    UnbypassedCathodeTriodeStage s8(d, record(380, 1000, 68000, 3300, 100000, 1e-6), TriodeStageOutput::plate, fs);

    // 110000 ohm in parallel with 62500 ohm. The tolerances from here on follow the number of
    // decimals each expected value is given with, down to 1e-2 for s5.
    EXPECT_NEAR(s1.getOutputImpedance(), 39855.072463768, 1e-6);
    EXPECT_NEAR(s2.getOutputImpedance(), 38461.538461538, 1e-6);
    EXPECT_NEAR(s3.getOutputImpedance(), 97416.434577, 1e-5);
    EXPECT_NEAR(s4.getOutputImpedance(), 48672.566371681, 1e-6);
    EXPECT_NEAR(s5.getOutputImpedance(), 121561.19, 1e-2);
    EXPECT_NEAR(s6.getOutputImpedance(), 12975.63457, 1e-5);
    EXPECT_NEAR(s7.getOutputImpedance(), 654.1288352, 1e-6);
    EXPECT_NEAR(s8.getOutputImpedance(), 57591.77426, 1e-5);

    // The stages that process audio rest at 0.
    EXPECT_NEAR(s5.processSample(0.0), 0.0, 1e-6);
    EXPECT_NEAR(s6.processSample(0.0), 0.0, 1e-6);
    EXPECT_NEAR(s7.processSample(0.0), 0.0, 1e-6);
    expectKirchhoff(s5.dcResiduals(s5.getOperatingPoint(), 0.0), s5.getOperatingPoint());
    expectKirchhoff(s6.dcResiduals(s6.getOperatingPoint(), 0.0), s6.getOperatingPoint());
    // The cathodyne's residuals are held directly to 1e-9 A, the same floor that expectKirchhoff
    // uses.
    for (double r : s7.dcResiduals(s7.getOperatingPoint(), 0.0))
        EXPECT_LT(std::abs(r), 1e-9);
}
