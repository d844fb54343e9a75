/*
 * Checks the per-sample triode stage solvers against independently computed answers. A
 * finite-difference Newton solve finds each circuit's DC operating point; a stage set to that
 * point must then rest at zero, show the small-signal gain its tube laws predict, and stay finite
 * and within an iteration cap under violent input. Two reference circuits integrate the node
 * equations sample by sample for comparison with the stages' output. Forwarding models send the
 * same laws through virtual calls, and a paired evaluation is compared bit by bit with the scalar
 * one. Wherever samples are processed, setOperatingPoint has to come first.
 */
#include "circuits/TriodeODEStages.h"
#include "circuits/AmplifierDeviceConstants.h"
#include "circuits/InstructionSet.h"
#include "circuits/TriodeODEStagesSolve.h"
#include "tests/circuits/NumericNewton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace PyraneLib;

namespace
{

// A float holds 176400 exactly, so the static_cast<float>(fs) given to the five-node stages runs
// them at the very rate the references use.
constexpr double fs = 176400.0;
const TriodeDescriptor& gainTriode()
{
    return voxAC30Triodes().perSampleStage;
}
const TriodeDescriptor& followerTriode()
{
    return voxAC30Triodes().cathodeFollower;
}

// Vbb, Rs, Rp1, Rk, RL1, -, -, Cc1, -, Ck, Vbb2, Rp2, RL2, Cc2
const std::array<double, 14> sharedCathode{250.0, 68e3, 220e3,  1.5e3, 1e6,   0.0, 0.0,
                                           22e-9, 0.0,  250e-6, 250.0, 220e3, 1e6, 22e-9};
// Vbb, Rs, Rp1, Rk1, C4, Ck1, Vbb2, Rk2, RL, Cc
const std::array<double, 10> gainAndFollower{250.0, 1e3, 220e3, 1.5e3, 1e-12, 250e-6, 250.0, 100e3, 1e6, 22e-9};

// DC operating point of the six-node stage from its node equations (capacitors open, outputs at 0).
TriodeODEStage6::Nodes sixNodeOperatingPoint()
{
    // Entries 7, 9 and 13 are capacitors and carry no current at rest. The loads in entries 4 and
    // 12 drop out with them, since behind a coupling capacitor they sit at 0 V.
    const double vbb = sharedCathode[0], rs = sharedCathode[1], rp1 = sharedCathode[2], rk = sharedCathode[3];
    const double vbb2 = sharedCathode[10], rp2 = sharedCathode[11];
    const TriodeDescriptor& t = gainTriode();
    const auto dc = solveNumerically<4>(
        [&](const std::array<double, 4>& v)
        {
            const auto [vg, vp1, vk, vp2] = v;
            const double ig = t.gridModel.current(vg, vk, vp1), ip = t.plateModel.current(vg, vk, vp1);
            // The second triode's grid is fixed at 0 V, so it adds no unknown. Its current still
            // returns through the shared rk, which is why ip2 appears in the cathode equation and
            // both triodes have to be solved together.
            const double ip2 = t.plateModel.current(0.0, vk, vp2);
            return std::array<double, 4>{-vg / rs - ig, (vbb - vp1) / rp1 - ip, vk / rk - ig - ip - ip2,
                                         (vbb2 - vp2) / rp2 - ip2};
        },
        {0.0, 150.0, 2.0, 150.0});
    // Spreads the four unknowns over the stage's order vg, vp1, vk, vo1, vp2, vo2, with zeros for
    // the two outputs. The second plate moves from index 3 to index 4, a shift to keep in mind
    // wherever a four-element solution is compared with Nodes.
    return {dc[0], dc[1], dc[2], 0.0, dc[3], 0.0};
}

// DC operating point of the gain stage and its follower, again with the capacitors open. The
// follower's grid is wired straight to the first plate, so that plate also supplies ig2 and the
// two tubes cannot be solved one after the other. The follower's plate is the supply vbb2 itself
// and needs no unknown.
TriodeODEStage5::Nodes fiveNodeOperatingPoint()
{
    const double vbb = gainAndFollower[0], rs = gainAndFollower[1], rp1 = gainAndFollower[2];
    const double rk1 = gainAndFollower[3], vbb2 = gainAndFollower[6], rk2 = gainAndFollower[7];
    const TriodeDescriptor& g = gainTriode();
    const TriodeDescriptor& f = followerTriode();
    const auto dc = solveNumerically<4>(
        [&](const std::array<double, 4>& v)
        {
            const auto [vg1, vp1, vk1, vk2] = v;
            const double ig1 = g.gridModel.current(vg1, vk1, vp1), ip1 = g.plateModel.current(vg1, vk1, vp1);
            const double ig2 = f.gridModel.current(vp1, vk2, vbb2), ip2 = f.plateModel.current(vp1, vk2, vbb2);
            return std::array<double, 4>{-vg1 / rs - ig1, (vbb - vp1) / rp1 - ip1 - ig2, vk1 / rk1 - ig1 - ip1,
                                         vk2 / rk2 - ip2 - ig2};
        },
        {0.0, 150.0, 1.5, 152.0});
    return {dc[0], dc[1], dc[2], dc[3], 0.0};
}

// Peak amplitude of the output for a 1 kHz sine of the given amplitude, after the couplings settle.
template <typename Stage> double sineAmplitude(Stage& stage, double amplitude)
{
    // At fs this skips 35280 samples and measures 1764, which is ten whole periods of 1 kHz at
    // 176.4 samples each.
    const int settle = static_cast<int>(0.2 * fs), measure = static_cast<int>(0.01 * fs);
    // Both extremes start at 0, so the result is right only for an output that swings to both
    // sides of zero. Halving the difference gives a magnitude: the phase inversion of a plate
    // output is lost.
    double low = 0.0, high = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const double y = stage.processSample(amplitude * std::sin(2.0 * M_PI * 1000.0 * n / fs));
        if (n >= settle)
        {
            low = std::min(low, y);
            high = std::max(high, y);
        }
    }
    return 0.5 * (high - low);
}

// Iteration caps: the attempts' budgets plus one each, until the budget reaches the give-up value.
constexpr int sixNodeCap = 6 + 11 + 21 + 41 + 81 + 1;
// Each term but the last is an attempt's budget plus one, and the budgets double: 7, 14, 28 and on
// to 896. The sum is 1794, against 161 for the six-node stage, whose budgets run from 5 to 80. A
// change to the solver's budgets has to be repeated in these sums.
constexpr int fiveNodeCap = 8 + 15 + 29 + 57 + 113 + 225 + 449 + 897 + 1;

// Named signals as functions of the sample index. The square uses integer division, so it holds
// -25 V for samples 0 to 399, then +25 V for the next 400, and jumps away from the operating point
// on its very first sample. The transient rests for 100 samples before a single step to 150 V.
std::vector<std::pair<std::string, std::function<double(int)>>> hardInputs()
{
    return {{"full-scale sine", [](int n) { return 60.0 * std::sin(2.0 * M_PI * 200.0 * n / fs); }},
            {"square", [](int n) { return (n / 400) % 2 ? 25.0 : -25.0; }},
            {"transient", [](int n) { return n < 100 ? 0.0 : 150.0; }}};
}

} // namespace

TEST(TriodeODEStage6, StaysAtItsOperatingPointWithZeroInput)
{
    TriodeODEStage6 stage(gainTriode(), sharedCathode, fs);
    stage.setOperatingPoint(sixNodeOperatingPoint(), true);
    for (int n = 0; n < 200; ++n)
    {
        EXPECT_NEAR(stage.processSample(0.0), 0.0, 1e-9);
        // One iteration means the solver accepts the given nodes as they are. An operating point
        // that was slightly off could still give a small output, but would need further steps to
        // settle.
        EXPECT_EQ(stage.getLastIterationCount(), 1);
    }
}

// Mid-band, with the cathode bypassed and the couplings passing, the gain is that of the plate law's
// own transconductance into the plate load: -gm / (gp + 1/Rp1 + 1/RL1).
TEST(TriodeODEStage6, MidBandGainMatchesTheSmallSignalModel)
{
    const auto op = sixNodeOperatingPoint();
    const TriodeDescriptor& t = gainTriode();
    double i, gm, dk, gp;
    // The laws take grid, cathode, plate, while Nodes stores grid, plate, cathode; hence op[2]
    // ahead of op[1].
    t.plateModel.evaluate(op[0], op[2], op[1], i, gm, dk, gp);
    // The minus sign of the formula is left out because sineAmplitude returns a magnitude. Rk does
    // not appear: at 1 kHz the 250 uF capacitor across it has a reactance of about 0.64 ohm,
    // against 1500 ohm.
    const double expected = gm / (gp + 1.0 / sharedCathode[2] + 1.0 / sharedCathode[4]);
    TriodeODEStage6 stage(t, sharedCathode, fs);
    stage.setOperatingPoint(op, true);
    // The drive of 0.01 V keeps the tube close to its tangent at the operating point, so that the
    // ratio can be compared with derivatives taken there.
    const double measured = sineAmplitude(stage, 0.01) / 0.01;
    EXPECT_NEAR(measured, expected, 0.01 * expected);
}

TEST(TriodeODEStage6, BypassGainScalesByTheOutputDivider)
{
    TriodeODEStage6 plain(gainTriode(), sharedCathode, fs), scaled(gainTriode(), sharedCathode, fs);
    plain.setOperatingPoint(sixNodeOperatingPoint(), true);
    scaled.setOperatingPoint(sixNodeOperatingPoint(), true);
    scaled.setBypassGain(true);
    // Undoes the divider formed by the output impedance and the first load: the loaded output
    // times (RL1 + Rout) / RL1 is the voltage without that loss.
    const double factor = (sharedCathode[4] + scaled.getOutputImpedance()) / sharedCathode[4];
    for (int n = 0; n < 50; ++n)
    {
        const double x = std::sin(0.1 * n);
        EXPECT_NEAR(scaled.processSample(x), plain.processSample(x) * factor, 1e-12);
    }
    scaled.setBypassGain(false);
    const double x = 0.3;
    // Exact equality is possible only if the scaling never reached the solver's state. Both stages
    // have seen the same 50 inputs, so once the factor is off they must continue with identical
    // numbers.
    EXPECT_EQ(scaled.processSample(x), plain.processSample(x));
}

TEST(TriodeODEStage6, IterationsStayWithinTheCapAndNonFiniteInputRecovers)
{
    for (const auto& [name, input] : hardInputs())
    {
        SCOPED_TRACE(name);
        TriodeODEStage6 stage(gainTriode(), sharedCathode, fs);
        stage.setOperatingPoint(sixNodeOperatingPoint(), true);
        int worst = 0;
        for (int n = 0; n < 4000; ++n)
        {
            // The fatal form ends the test at the first non-finite sample instead of repeating the
            // failure for the rest of the 4000, while the iteration count is gathered and judged
            // once per signal.
            ASSERT_TRUE(std::isfinite(stage.processSample(input(n))));
            worst = std::max(worst, stage.getLastIterationCount());
        }
        EXPECT_LE(worst, sixNodeCap);
    }
    TriodeODEStage6 stage(gainTriode(), sharedCathode, fs);
    stage.setOperatingPoint(sixNodeOperatingPoint(), true);
    // The sample that receives the NaN must itself come out finite, and so must the following
    // infinity. No reset is made between them, so the second also starts from whatever state the
    // first one left.
    EXPECT_TRUE(std::isfinite(stage.processSample(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isfinite(stage.processSample(std::numeric_limits<double>::infinity())));
    stage.reset();
    // After reset the stage must be back at the operating point it was given earlier, without a
    // second call to setOperatingPoint.
    EXPECT_NEAR(stage.processSample(0.0), 0.0, 1e-9);
}

TEST(TriodeODEStage5, StaysAtItsOperatingPointWithZeroInput)
{
    TriodeODEStage5 stage(gainTriode(), followerTriode(), gainAndFollower, static_cast<float>(fs));
    stage.setOperatingPoint(fiveNodeOperatingPoint(), true);
    for (int n = 0; n < 200; ++n)
    {
        EXPECT_NEAR(stage.processSample(0.0), 0.0, 1e-9);
        EXPECT_EQ(stage.getLastIterationCount(), 1);
    }
}

// Gain stage into a follower: -gm1/(gp1 + 1/Rp1) times gm2/(1/Rk2 + 1/RL - dIp2/dVk2).
TEST(TriodeODEStage5, MidBandGainMatchesTheSmallSignalModel)
{
    const auto op = fiveNodeOperatingPoint();
    const auto [vbb, rs, rp1, rk1, c4, ck1, vbb2, rk2, rl, cc] = gainAndFollower;
    double i, gm1, dk1, gp1, gm2, dk2, gp2;
    gainTriode().plateModel.evaluate(op[0], op[2], op[1], i, gm1, dk1, gp1);
    // Seen from the follower, the grid is the first plate op[1], the cathode is op[3] and the
    // plate is the supply. The current i is overwritten here, as only the derivatives are used.
    followerTriode().plateModel.evaluate(op[1], op[3], vbb2, i, gm2, dk2, gp2);
    // The follower's current falls as its cathode rises, so dk2 is negative and subtracting it
    // adds to the conductance at the cathode. The second factor is therefore a little below one,
    // and nearly all the gain comes from the first.
    const double expected = gm1 / (gp1 + 1.0 / rp1) * gm2 / (1.0 / rk2 + 1.0 / rl - dk2);
    TriodeODEStage5 stage(gainTriode(), followerTriode(), gainAndFollower, static_cast<float>(fs));
    stage.setOperatingPoint(op, true);
    const double measured = sineAmplitude(stage, 0.01) / 0.01;
    EXPECT_NEAR(measured, expected, 0.01 * expected);
    const double mu = gainTriode().plateModel.getParameters()[0], rp = gainTriode().capacitances.rp;
    // The expected impedance is built from the gain triode's mu and rp together with the first
    // plate resistor, and is then put in parallel with Rk2.
    const double seen = (rp1 + rp) / (mu + 1.0);
    EXPECT_NEAR(stage.getOutputImpedance(), rk2 * seen / (rk2 + seen), 1e-9);
}

TEST(TriodeODEStage5, IterationsStayWithinTheCapAndNonFiniteInputRecovers)
{
    for (const auto& [name, input] : hardInputs())
    {
        SCOPED_TRACE(name);
        TriodeODEStage5 stage(gainTriode(), followerTriode(), gainAndFollower, static_cast<float>(fs));
        stage.setOperatingPoint(fiveNodeOperatingPoint(), true);
        int worst = 0;
        for (int n = 0; n < 4000; ++n)
        {
            ASSERT_TRUE(std::isfinite(stage.processSample(input(n))));
            worst = std::max(worst, stage.getLastIterationCount());
        }
        EXPECT_LE(worst, fiveNodeCap);
    }
    TriodeODEStage5 stage(gainTriode(), followerTriode(), gainAndFollower, static_cast<float>(fs));
    stage.setOperatingPoint(fiveNodeOperatingPoint(), true);
    EXPECT_TRUE(std::isfinite(stage.processSample(std::numeric_limits<double>::quiet_NaN())));
    stage.reset();
    EXPECT_NEAR(stage.processSample(0.0), 0.0, 1e-9);
}

TEST(TriodeODEStage, RecordsKeepTheirOutputResistance)
{
    const std::array<double, 10> c{300.0, 68e3, 100e3, 1.5e3, 1e6, 1e12, 0.0, 22e-9, 0.0, 25e-6};
    TriodeODEStage stage(peavey5150Triodes().perSampleStage, c, fs);
    // The plate resistor in parallel with the tube's 62500 ohm gives 38461.5 ohm. With the 1 Mohm
    // load the bypass gain below is then 1.0384615, and exactly 1 when the bypass is off.
    EXPECT_NEAR(stage.getOutputImpedance(), 100e3 * 62500.0 / 162500.0, 1e-9);
    EXPECT_EQ(stage.getOutputGain(), 1.0);
    stage.setBypassGain(true);
    EXPECT_NEAR(stage.getOutputGain(), (1e6 + stage.getOutputImpedance()) / 1e6, 1e-15);
    stage.setBypassGain(false);
    EXPECT_EQ(stage.getOutputGain(), 1.0);

    const std::array<double, 15> r{300.0, 1e6, 1e3,  100e3, 1e-9,  1.5e3, 1e6, 1e3,
                                   470e3, 1e6, 1e-8, 300.0, 100e3, 1e-8,  1e6};
    const EVH5150IIIODEStage evh(evh5150IIITriodes().perSampleStage, evh5150IIITriodes().perSampleStage, r, 96000.0f);
    // Here the cathode-side resistance is 64000 / 90.5544 = 706.76 ohm, and 100 kohm in parallel
    // lowers it to about 701.80 ohm.
    const double seen = (1.5e3 + 62500.0) / (89.5544 + 1.0);
    EXPECT_NEAR(evh.getOutputImpedance(), 100e3 * seen / (100e3 + seen), 1e-9);
}

// The third amplifier's own two stages and the operating points its builder hands them: those are
// DC solutions of the circuits with the shared tube laws, which an independent solver reproduces,
// and the stages hold them with a silent input.
TEST(TriodeODEStages, AmplifierThreeStagesHoldTheirPublishedOperatingPoints)
{
    const TriodeDescriptor& g = gainTriode();
    const std::array<double, 14> first{324.0, 68000.0, 220000.0, 1500.0,   500000.0, 1e12,  0.0, 3.183098861837907e-8,
                                       0.0,   2.5e-5,  324.0,    100000.0, 830000.0, 4.7e-8};
    // The numbers can be checked by hand: (324 - 207.642) / 220000 is 0.5289 mA and (324 -
    // 234.934) / 100000 is 0.8907 mA. Their sum of 1.4196 mA through the shared 1500 ohm gives the
    // cathode's 2.1293 V.
    const TriodeODEStage6::Nodes firstPoint{0.0, 207.64207369363504, 2.129336287198202, 0.0, 234.9342140230131, 0.0};
    const auto dc6 = solveNumerically<4>(
        [&](const std::array<double, 4>& v)
        {
            const double ig = g.gridModel.current(v[0], v[2], v[1]), ip = g.plateModel.current(v[0], v[2], v[1]);
            const double ip2 = g.plateModel.current(0.0, v[2], v[3]);
            return std::array<double, 4>{-v[0] / first[1] - ig, (first[0] - v[1]) / first[2] - ip,
                                         v[2] / first[3] - ig - ip - ip2, (first[10] - v[3]) / first[11] - ip2};
        },
        {0.0, 150.0, 2.0, 150.0});
    EXPECT_NEAR(dc6[1], firstPoint[1], 1e-6);
    EXPECT_NEAR(dc6[2], firstPoint[2], 1e-8);
    // The solver's fourth unknown is the second plate, which Nodes keeps at index 4 behind the
    // first output.
    EXPECT_NEAR(dc6[3], firstPoint[4], 1e-6);
    TriodeODEStage6 stage6(g, first, 88200.0);
    stage6.setOperatingPoint(firstPoint, true);
    stage6.setBypassGain(true);
    for (int n = 0; n < 100; ++n)
        EXPECT_NEAR(stage6.processSample(0.0), 0.0, 1e-9);
    // 220000 ohm in parallel with the tube's 62500 ohm.
    EXPECT_NEAR(stage6.getOutputImpedance(), 48672.566371681, 1e-6);

    const TriodeDescriptor& f = followerTriode();
    const std::array<double, 10> second{282.0, 1000.0, 100000.0, 1500.0, 0.0, 2.5e-5, 282.0, 56000.0, 110000.0, 2.2e-7};
    // The first plate rests 0.54 V above the follower's cathode, so grid current flows: 1.0350 mA
    // comes through the 100 kohm plate resistor but only 0.9711 mA leaves through the first
    // cathode resistor. The missing 0.064 mA is ig2, and leaving it out of the plate equation
    // would shift the point.
    const TriodeODEStage5::Nodes secondPoint{0.0, 178.50492734992494, 1.4566343017146839, 177.96019579556622, 0.0};
    const auto dc5 = solveNumerically<4>(
        [&](const std::array<double, 4>& v)
        {
            const double ig1 = g.gridModel.current(v[0], v[2], v[1]), ip1 = g.plateModel.current(v[0], v[2], v[1]);
            const double ig2 = f.gridModel.current(v[1], v[3], second[6]);
            const double ip2 = f.plateModel.current(v[1], v[3], second[6]);
            return std::array<double, 4>{-v[0] / second[1] - ig1, (second[0] - v[1]) / second[2] - ip1 - ig2,
                                         v[2] / second[3] - ig1 - ip1, v[3] / second[7] - ip2 - ig2};
        },
        {0.0, 150.0, 1.5, 150.0});
    EXPECT_NEAR(dc5[1], secondPoint[1], 1e-6);
    EXPECT_NEAR(dc5[2], secondPoint[2], 1e-8);
    EXPECT_NEAR(dc5[3], secondPoint[3], 1e-6);
    TriodeODEStage5 stage5(g, f, second, 88200.0f);
    stage5.setOperatingPoint(secondPoint, true);
    stage5.setBypassGain(true);
    for (int n = 0; n < 100; ++n)
        EXPECT_NEAR(stage5.processSample(0.0), 0.0, 1e-9);
    // (100000 + 62500) / 90.5544 is 1794.50 ohm, and 56000 ohm in parallel brings it to 1738.78.
    EXPECT_NEAR(stage5.getOutputImpedance(), 1738.783, 1e-3);

    // Driven hard, both stay finite and within their iteration caps.
    for (const auto& [name, input] : hardInputs())
    {
        SCOPED_TRACE(name);
        stage6.reset();
        stage5.reset();
        for (int n = 0; n < 4000; ++n)
        {
            // The follower pair is driven by the first stage's amplified output, not by the test
            // signal itself. The signals count time in samples at fs, so at these stages' 88200 Hz
            // the 200 Hz sine amounts to 100 Hz.
            const double y = stage5.processSample(stage6.processSample(input(n)));
            ASSERT_TRUE(std::isfinite(y));
            ASSERT_LE(stage6.getLastIterationCount(), sixNodeCap);
            ASSERT_LE(stage5.getLastIterationCount(), fiveNodeCap);
        }
    }
}

namespace
{

// The same laws behind classes the stages do not know, so that they take the path through the
// model interfaces instead of calling the laws inline.
template <typename Base> class Forwarding : public Base
{
public:
    // Only a reference is kept, so the wrapped law has to outlive the forwarder. In the
    // initialiser the outer name is the member and the inner one the parameter.
    explicit Forwarding(const Base& wrapped) : wrapped(wrapped) {}
    const double* getParameters() const noexcept override { return wrapped.getParameters(); }
    double current(double vg, double vk, double vp) const noexcept override { return wrapped.current(vg, vk, vp); }
    double derivativeByPlate(double vg, double vk, double vp) const noexcept override
    {
        return wrapped.derivativeByPlate(vg, vk, vp);
    }
    double derivativeByGrid(double vg, double vk, double vp) const noexcept override
    {
        return wrapped.derivativeByGrid(vg, vk, vp);
    }
    double derivativeByCathode(double vg, double vk, double vp) const noexcept override
    {
        return wrapped.derivativeByCathode(vg, vk, vp);
    }
    void evaluate(double vg, double vk, double vp, double& i, double& dg, double& dk,
                  double& dp) const noexcept override
    {
        wrapped.evaluate(vg, vk, vp, i, dg, dk, dp);
    }

protected:
    const Base& wrapped;
};

// The grid interface has one more virtual than the template covers. The voltage v is passed on by
// reference, so that a change made by the wrapped law reaches the caller.
struct ForwardingGrid final : Forwarding<TriodeGridCurrentModel>
{
    using Forwarding::Forwarding;
    double integrateCapacitor(double& v, double r, double tau, double rho) const noexcept override
    {
        return wrapped.integrateCapacitor(v, r, tau, rho);
    }
};

struct ForwardedTriode
{
    // Members are initialised in the order of their declaration, so grid and plate must stay
    // declared ahead of the descriptor that is built from them.
    explicit ForwardedTriode(const TriodeDescriptor& d)
        : grid(d.gridModel), plate(d.plateModel), descriptor{grid, plate, d.capacitances}
    {
    }
    ForwardingGrid grid;
    struct : Forwarding<TriodePlateCurrentModel>
    {
        using Forwarding::Forwarding;
    } plate;
    TriodeDescriptor descriptor;
};

// A trapezoidal capacitor as the reference keeps it: i[n] = 2 C fs (u[n] - u[n-1]) - i[n-1].
struct Companion
{
    double d, u = 0.0, i = 0.0;
    // Leaves the history untouched, so the Newton solve may call it with as many trial voltages as
    // it likes within one sample.
    double at(double now) const { return d * (now - u) - i; }
    void accept(double now)
    {
        // The current must be taken before u is overwritten, because at() needs the previous
        // voltage. With 22 nF at fs, d is 0.0077616: a 1 V step from rest gives 7.76 mA, and
        // holding that voltage gives -7.76 mA on the next sample, the alternation typical of the
        // trapezoidal rule.
        i = at(now);
        u = now;
    }
};

// Every node equation of the six-node stage solved at once, each sample from the last solution, by
// the finite-difference Newton of the tests to 1e-12 V; the output is the first load's voltage.
struct SixNodeReference
{
    explicit SixNodeReference(const TriodeDescriptor& t) : t(t), v(sixNodeOperatingPoint())
    {
        const double cgp = t.capacitances.cgp;
        // Each companion starts with its capacitor's DC voltage and, through the default i = 0,
        // with no current. Starting from u = 0 would make the first sample charge the capacitors
        // from empty.
        gp1 = {2.0 * cgp * fs, v[0] - v[1]};
        k = {2.0 * sharedCathode[9] * fs, v[2]};
        c1 = {2.0 * sharedCathode[7] * fs, v[1] - v[3]};
        gp2 = {2.0 * cgp * fs, -v[4]};
        c2 = {2.0 * sharedCathode[13] * fs, v[4] - v[5]};
    }

    double process(double x)
    {
        // Plain names, not a structured binding: clang 14 cannot capture bindings in a lambda.
        const double vbb = sharedCathode[0], rs = sharedCathode[1], rp1 = sharedCathode[2], rk = sharedCathode[3],
                     rl1 = sharedCathode[4];
        const double vbb2 = sharedCathode[10], rp2 = sharedCathode[11], rl2 = sharedCathode[12];
        // The previous solution is the starting guess, which keeps the solver near the branch the
        // circuit was on. Throughout the solve the companions still hold the last sample's
        // history.
        v = solveNumerically<6>(
            [&](const std::array<double, 6>& n)
            {
                const auto [vg, vp1, vk, vo1, vp2, vo2] = n;
                const double ig = t.gridModel.current(vg, vk, vp1), ip = t.plateModel.current(vg, vk, vp1);
                const double ip2 = t.plateModel.current(0.0, vk, vp2);
                const double iGp1 = gp1.at(vg - vp1), iC1 = c1.at(vp1 - vo1), iGp2 = gp2.at(-vp2),
                             iC2 = c2.at(vp2 - vo2);
                // The input reaches the grid through rs, and the current iGp1 that leaves the grid
                // node enters the first plate's equation with the opposite sign.
                return std::array<double, 6>{(x - vg) / rs - ig - iGp1,
                                             (vbb - vp1) / rp1 - ip - iC1 + iGp1,
                                             k.at(vk) + vk / rk - ig - ip - ip2,
                                             iC1 - vo1 / rl1,
                                             (vbb2 - vp2) / rp2 - ip2 - iC2 - iGp2,
                                             iC2 - vo2 / rl2};
            },
            v);
        // History advances once per sample, from the converged nodes and with the same voltage
        // differences as in the equations. Accepting a trial value inside the lambda would corrupt
        // the equations for the next iteration.
        gp1.accept(v[0] - v[1]);
        k.accept(v[2]);
        c1.accept(v[1] - v[3]);
        gp2.accept(-v[4]);
        c2.accept(v[4] - v[5]);
        // The second output is not returned, yet it has to be solved: it loads the second plate,
        // whose current acts back on the first triode through the shared cathode.
        return v[3];
    }

    const TriodeDescriptor& t;
    std::array<double, 6> v;
    Companion gp1{}, k{}, c1{}, gp2{}, c2{};
};

// The same for the gain triode and its follower; the output is the load's voltage.
struct FiveNodeReference
{
    FiveNodeReference(const TriodeDescriptor& g, const TriodeDescriptor& f) : g(g), f(f), v(fiveNodeOperatingPoint())
    {
        // Only the gain triode's grid-to-plate capacitance is modelled. C4 runs from the first
        // plate to ground, so its voltage is the plate voltage itself, while the coupling
        // capacitor sits between the follower's cathode and the load.
        gp = {2.0 * g.capacitances.cgp * fs, v[0] - v[1]};
        c4 = {2.0 * gainAndFollower[4] * fs, v[1]};
        k1 = {2.0 * gainAndFollower[5] * fs, v[2]};
        c = {2.0 * gainAndFollower[9] * fs, v[3] - v[4]};
    }

    double process(double x)
    {
        const double vbb = gainAndFollower[0], rs = gainAndFollower[1], rp1 = gainAndFollower[2],
                     rk1 = gainAndFollower[3], vbb2 = gainAndFollower[6], rk2 = gainAndFollower[7],
                     rl = gainAndFollower[8];
        v = solveNumerically<5>(
            [&](const std::array<double, 5>& n)
            {
                const auto [vg1, vp1, vk1, vk2, vo] = n;
                const double ig1 = g.gridModel.current(vg1, vk1, vp1), ip1 = g.plateModel.current(vg1, vk1, vp1);
                const double ig2 = f.gridModel.current(vp1, vk2, vbb2), ip2 = f.plateModel.current(vp1, vk2, vbb2);
                const double iGp = gp.at(vg1 - vp1), iC = c.at(vk2 - vo);
                return std::array<double, 5>{
                    (x - vg1) / rs - ig1 - iGp, (vbb - vp1) / rp1 - ip1 - ig2 + iGp - c4.at(vp1),
                    k1.at(vk1) + vk1 / rk1 - ig1 - ip1, vk2 / rk2 + iC - ip2 - ig2, iC - vo / rl};
            },
            v);
        gp.accept(v[0] - v[1]);
        c4.accept(v[1]);
        k1.accept(v[2]);
        c.accept(v[3] - v[4]);
        return v[4];
    }

    const TriodeDescriptor& g;
    const TriodeDescriptor& f;
    std::array<double, 5> v;
    Companion gp{}, c4{}, k1{}, c{};
};

// Signals under which each sample's node equations have one solution near the last one. (A jump of
// tens of volts can leave several, and the stages' damped restarts need not pick the one a plain
// Newton step finds.)
std::vector<std::pair<std::string, std::function<double(int)>>> referenceInputs()
{
    // No signal here moves far in one sample: the steepest step is about 0.43 V for the 60 V sine,
    // 0.28 V for the 8 V one and 0.02 V for the smallest.
    return {{"full-scale sine", [](int n) { return 60.0 * std::sin(2.0 * M_PI * 200.0 * n / fs); }},
            {"driven sine", [](int n) { return 8.0 * std::sin(2.0 * M_PI * 1000.0 * n / fs); }},
            {"small sine", [](int n) { return 0.5 * std::sin(2.0 * M_PI * 1000.0 * n / fs); }}};
}

// Largest difference from the reference over 3000 samples, as a fraction of the reference's peak.
template <typename Stage, typename Reference>
double relativeDeviation(Stage& stage, Reference& reference, const std::function<double(int)>& input)
{
    double worst = 0.0, peak = 0.0;
    for (int n = 0; n < 3000; ++n)
    {
        // The input function is called twice for each index, so it must depend on n alone; a
        // generator with its own state would feed the two circuits different samples.
        const double expected = reference.process(input(n));
        worst = std::max(worst, std::abs(stage.processSample(input(n)) - expected));
        peak = std::max(peak, std::abs(expected));
    }
    // Dividing by the overall peak instead of each sample's value keeps zero crossings from
    // inflating the error. The reference must produce some output, as silence would give 0 / 0.
    return worst / peak;
}

} // namespace

// The stages' own eliminations and inline laws against an independent solve of the full node
// equations: both agree to far below single-precision resolution, driven hard or not.
TEST(TriodeODEStages, SolutionsMatchAFullSolveOfTheNodeEquations)
{
    for (const auto& [name, input] : referenceInputs())
    {
        SCOPED_TRACE(name);
        TriodeODEStage6 six(gainTriode(), sharedCathode, fs);
        six.setOperatingPoint(sixNodeOperatingPoint(), true);
        SixNodeReference sixReference(gainTriode());
        // For comparison, half a unit in the last place of a float is about 6e-8 of the value.
        // Stage and reference are built anew for each signal, so both start from the same
        // operating point.
        EXPECT_LT(relativeDeviation(six, sixReference, input), 1e-8);

        TriodeODEStage5 five(gainTriode(), followerTriode(), gainAndFollower, static_cast<float>(fs));
        five.setOperatingPoint(fiveNodeOperatingPoint(), true);
        FiveNodeReference fiveReference(gainTriode(), followerTriode());
        EXPECT_LT(relativeDeviation(five, fiveReference, input), 1e-8);
    }
}

// Laws the stages cannot call inline go through the model interfaces to the very same numbers (in
// the builds that round as the interfaces' code does: the fused build rounds its own way).
TEST(TriodeODEStages, LawsThroughTheInterfacesGiveTheInlineResults)
{
    // Holds the switch off for the whole test. Being declared first, it covers the construction of
    // the stages as well as their processing, and its destructor also runs when a failed ASSERT
    // returns early from the test.
    struct FusedBuildAllowedAfterwards
    {
        FusedBuildAllowedAfterwards() { PyraneLib::allowFma(false); }
        ~FusedBuildAllowedAfterwards() { PyraneLib::allowFma(true); }
    } plainRounding;
    // These own the forwarding models behind the descriptors, so they are declared outside the
    // loop and outlive the stages built from them.
    const ForwardedTriode gain(gainTriode()), follower(followerTriode());
    auto inputs = hardInputs();
    for (auto& named : referenceInputs())
        inputs.push_back(std::move(named));
    for (const auto& [name, input] : inputs)
    {
        SCOPED_TRACE(name);
        TriodeODEStage6 inlined(gainTriode(), sharedCathode, fs), forwarded(gain.descriptor, sharedCathode, fs);
        TriodeODEStage5 inlined5(gainTriode(), followerTriode(), gainAndFollower, static_cast<float>(fs));
        TriodeODEStage5 forwarded5(gain.descriptor, follower.descriptor, gainAndFollower, static_cast<float>(fs));
        inlined.setOperatingPoint(sixNodeOperatingPoint(), true);
        forwarded.setOperatingPoint(sixNodeOperatingPoint(), true);
        inlined5.setOperatingPoint(fiveNodeOperatingPoint(), true);
        forwarded5.setOperatingPoint(fiveNodeOperatingPoint(), true);
        for (int n = 0; n < 3000; ++n)
        {
            // Exact comparison, with no tolerance: both paths must do the same arithmetic in the
            // same order. The iteration count is compared too, since it would reveal a different
            // route to the same output.
            ASSERT_EQ(forwarded.processSample(input(n)), inlined.processSample(input(n))) << n;
            ASSERT_EQ(forwarded.getLastIterationCount(), inlined.getLastIterationCount()) << n;
            ASSERT_EQ(forwarded5.processSample(input(n)), inlined5.processSample(input(n))) << n;
        }
    }
}

// The paired plate law gives each lane the scalar law's numbers to the bit, in every region of the
// law: conducting, cut off (D <= 0), the plate at or below the cathode, and with the lanes swapped.
TEST(TriodeODEStages, PairedPlateLawsGiveTheScalarLawsNumbers)
{
    // The paired evaluation needs the concrete class. A cast to a reference throws std::bad_cast
    // if a descriptor ever carries another law, so the test fails instead of comparing the wrong
    // thing.
    const auto& gain = dynamic_cast<const PyraneTriodePlateCurrentModel&>(gainTriode().plateModel);
    const auto& follower = dynamic_cast<const PyraneTriodePlateCurrentModel&>(followerTriode().plateModel);
    struct Point
    {
        double vg, vk, vp;
    };
    // Grid, cathode, plate. {0, 1.5, 1.5} puts the plate exactly at the cathode and {0, 2, 1} puts
    // it below; {150, 140, 250} has the high common voltage of a follower, with its grid 10 V
    // above the cathode.
    const std::vector<Point> points{{0.0, 1.5, 160.0},     {-1.0, 1.2, 250.0},  {-40.0, 1.0, 200.0},
                                    {2.0, 1.0, 30.0},      {0.0, 1.5, 1.5},     {0.0, 2.0, 1.0},
                                    {150.0, 140.0, 250.0}, {-300.0, 2.0, 10.0}, {0.5, -3.0, -2.0}};
    // Comparing bit patterns is stricter than ==, which treats +0 and -0 as equal, and it also
    // lets two identical NaNs match. The memcpy reads the representation without breaking the
    // aliasing rules.
    const auto bits = [](double x)
    {
        std::uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    for (const Point& a : points)
        for (const Point& b : points)
        {
            // All 81 ordered pairs of the nine points are tried, so one lane may be cut off while
            // the other conducts. A selection that leaked from one lane into the other would show
            // up here.
            const auto both = TriodeODESolve::evaluatePlatePair(gain, follower, a.vg, a.vk, a.vp, b.vg, b.vk, b.vp);
            const std::array<std::pair<const PyraneTriodePlateCurrentModel*, Point>, 2> lanes{
                {{&gain, a}, {&follower, b}}};
            for (std::size_t lane = 0; lane < 2; ++lane)
            {
                const auto& [law, p] = lanes[lane];
                TriodeODESolve::PlateCurrent scalar{};
                law->evaluate(p.vg, p.vk, p.vp, scalar.current, scalar.byGrid, scalar.byCathode, scalar.byPlate);
                SCOPED_TRACE(testing::Message() << "lane " << lane << " at " << p.vg << ", " << p.vk << ", " << p.vp);
                EXPECT_EQ(bits(scalar.current), bits(both[lane].current));
                EXPECT_EQ(bits(scalar.byGrid), bits(both[lane].byGrid));
                EXPECT_EQ(bits(scalar.byCathode), bits(both[lane].byCathode));
                EXPECT_EQ(bits(scalar.byPlate), bits(both[lane].byPlate));
            }
        }
}
