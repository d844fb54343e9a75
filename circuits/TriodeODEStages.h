#pragma once

#include "circuits/TriodeDescriptor.h"

#include <array>

namespace PyraneLib
{

// Preamp stages whose capacitors must act at audio rate (Miller capacitance, cathode bypass,
// coupling), solved anew every sample: each capacitor is a trapezoidal companion, and a damped
// Newton iteration with restarts solves the node voltages from an extrapolation of the last
// samples' solutions, moved by the input's unforeseen part through the last Jacobian. The records
// refer to their descriptors and never own them.

// A common-cathode stage the amplifiers keep configured for its output resistance; it has no
// per-sample operation. Components as for the table stages: [0] Vbb, [1] Rs, [2] Rp, [3] Rk, [4] RL.
class TriodeODEStage
{
public:
    TriodeODEStage(const TriodeDescriptor& descriptor, const std::array<double, 10>& components, double fs);

    // Node order grid, plate, cathode, output.
    void setOperatingPoint(const std::array<double, 4>& values) noexcept { operatingPoint = values; }
    const std::array<double, 4>& getOperatingPoint() const noexcept { return operatingPoint; }
    void setBypassGain(bool on) noexcept { outputGain = on ? (rl + outputImpedance) / rl : 1.0; }
    double getOutputGain() const noexcept { return outputGain; }
    void setSampleRate(double rate) noexcept { fs = rate; }
    double getSampleRate() const noexcept { return fs; }
    double getOutputImpedance() const noexcept { return outputImpedance; }

private:
    double fs;
    double rl;
    double outputImpedance; // Rp || rp
    double outputGain = 1.0;
    std::array<double, 4> operatingPoint{0.0, 300.0, 2.0, 0.0};
};

// The largest first and second Newton steps (volts) that end a per-sample stage's solve; any later
// step ends it at a microvolt. The reference takes a microvolt throughout. Newton's steps shrink
// quadratically and the node laws are nearly linear over one sample's move, so a first step of
// 0.1 mV (1 mV for the six-node stage, which leaves it as close to a full solve of its equations)
// or a second (chord) step of 10 uV leaves an error far below a microvolt, while the samples that
// need later steps (fast edges, restarts) still solve exactly as the reference does. Each stage has
// its own default.
struct TriodeStepTolerance
{
    double first, second;
    // Whether a sample's first step may be a chord step on an earlier sample's Jacobian.
    bool reuseJacobian = false;
};
inline constexpr TriodeStepTolerance referenceStepTolerance{1e-6, 1e-6};

// What a chord step of the per-sample stages keeps of the last full Newton step: the inverse of the
// reduced 3x3 system, and the row eliminated into it (its diagonal and reciprocal, its entry on the
// 3x3 unknown it couples to over its diagonal, and the entry of the row it was folded into).
struct ReducedTriodeJacobian
{
    std::array<std::array<double, 3>, 3> inverse{};
    double diagonal = 0.0, inverseDiagonal = 0.0, couplingOverDiagonal = 0.0, folded = 0.0;
};

// The first preamp stage of the third amplifier: a triode whose cathode (resistor Rk bypassed by Ck)
// is shared with the second triode of the same tube, whose grid is held at 0 V. Six nodes in the
// order Vg, Vp1, Vk, Vo1, Vp2, Vo2. Components: [0] Vbb, [1] Rs, [2] Rp1, [3] Rk, [4] RL1,
// [7] Cc1, [9] Ck, [10] Vbb2, [11] Rp2, [12] RL2, [13] Cc2 ([5], [6], [8] unread).
class TriodeODEStage6
{
public:
    using Nodes = std::array<double, 6>;
    TriodeODEStage6(const TriodeDescriptor& descriptor, const std::array<double, 14>& components, double fs);

    void setOperatingPoint(const Nodes& values, bool alsoReset) noexcept;
    void reset() noexcept;
    void setBypassGain(bool on) noexcept { outputGain = on ? (rl1 + outputImpedance) / rl1 : 1.0; }
    void setSampleRate(double rate) noexcept
    {
        fs = rate;
        updateConstants();
    }
    double getOutputImpedance() const noexcept { return outputImpedance; }

    // One sample: x is the input voltage, the result the first coupling capacitor's load voltage
    // times the output gain.
    double processSample(double x) noexcept;
    // processSample in the caller's own instruction-set build, for a per-sample loop that includes
    // TriodeODEStagesSolve.h.
    double processSampleInline(double x) noexcept;
    // Newton iterations the last sample took, over all its attempts.
    int getLastIterationCount() const noexcept { return lastIterations; }
    static constexpr TriodeStepTolerance defaultTolerance{1e-3, 1e-5};
    void setStepTolerance(const TriodeStepTolerance& volts) noexcept { tolerance = volts; }

private:
    // The node residuals at v and the Newton step (J d = F); false when the step is not finite. A full
    // step takes J at v and keeps it in jacobian, a chord step solves with the kept one.
    template <bool full, typename Grid, typename Plate>
    bool newtonStep(const Grid& grid, const Plate& plate, const Nodes& v, double x, ReducedTriodeJacobian& jacobian,
                    Nodes& step) const noexcept;
    template <typename Grid, typename Plate>
    double solveSample(const Grid& grid, const Plate& plate, double x) noexcept;
    // solveSample with the inline laws; processSample picks the instruction set.
    double solveWithInlineLaws(double x) noexcept;
    // The extrapolated solutions moved by the input's unforeseen part; takes x into the history.
    Nodes firstGuess(double x) noexcept;
    void acceptSample(const Nodes& v) noexcept;
    void updateConstants() noexcept;

    const TriodeDescriptor& descriptor;
    // The descriptor's laws as their own classes when they are the amplifiers' usual pair, so that
    // the iteration calls them inline; null when it must go through the interfaces.
    const QuadraticToLinearTriodeGridCurrentModel* inlineGrid;
    const PyraneTriodePlateCurrentModel* inlinePlate;
    double fs;
    double vbb, vbb2, rs, rp1, rp2, rk, rl1, rl2, ck, cc1, cc2, cgp;
    // Terms of the Jacobian and residuals that only the components and the rate set, kept out of
    // the iteration.
    double dgp = 0.0, dk = 0.0, dc1 = 0.0, dc2 = 0.0, o1o1 = 0.0, o2o2 = 0.0, gs = 0.0, gp1 = 0.0, gp2 = 0.0, gk = 0.0,
           gl1 = 0.0, gl2 = 0.0, reduced1 = 0.0, reduced2 = 0.0, inverseO1o1 = 0.0, inverseO2o2 = 0.0;
    double outputImpedance;
    double outputGain = 1.0;
    Nodes previous{}, beforePrevious{}, earliest{}; // the last three samples' solutions
    std::array<double, 3> inputs{};                 // and the last three inputs
    ReducedTriodeJacobian jacobian;                 // of the last full Newton step
    int jacobianReusesLeft = 0;                     // samples that may still start on it
    // Companion currents of Cgp (main triode), Ck, Cc1, Cgp (second triode), Cc2.
    std::array<double, 5> companions{};
    Nodes operatingPoint{0.0, 300.0, 2.0, 0.0, 300.0, 0.0};
    int lastIterations = 0;
    TriodeStepTolerance tolerance = defaultTolerance;
};

// The second preamp stage of the third amplifier: a gain triode whose plate drives, directly coupled,
// a cathode follower whose cathode feeds the output through a coupling capacitor. Five nodes in the
// order Vg1, Vp1, Vk1, Vk2, Vo. Components: [0] Vbb, [1] Rs, [2] Rp1, [3] Rk1, [4] C4 (plate to
// ground), [5] Ck1 (cathode bypass), [6] Vbb2 (follower plate, fixed), [7] Rk2, [8] RL, [9] Cc.
class TriodeODEStage5
{
public:
    using Nodes = std::array<double, 5>;
    TriodeODEStage5(const TriodeDescriptor& gainTriode, const TriodeDescriptor& follower,
                    const std::array<double, 10>& components, float fs);

    // The builder must set an operating point (with reset) before the first sample.
    void setOperatingPoint(const Nodes& values, bool alsoReset) noexcept;
    void reset() noexcept;
    void setBypassGain(bool on) noexcept { outputGain = on ? (rl + outputImpedance) / rl : 1.0; }
    void setSampleRate(double rate) noexcept
    {
        fs = rate;
        updateConstants();
    }
    double getOutputImpedance() const noexcept { return outputImpedance; }

    double processSample(double x) noexcept;
    double processSampleInline(double x) noexcept;
    int getLastIterationCount() const noexcept { return lastIterations; }
    static constexpr TriodeStepTolerance defaultTolerance{1e-4, 1e-5, true};
    void setStepTolerance(const TriodeStepTolerance& volts) noexcept { tolerance = volts; }

private:
    // As in the six-node stage; both triodes' laws are of the types Grid and Plate.
    template <bool full, typename Grid, typename Plate>
    bool newtonStep(const Grid& grid1, const Plate& plate1, const Grid& grid2, const Plate& plate2, const Nodes& v,
                    double x, ReducedTriodeJacobian& jacobian, Nodes& step) const noexcept;
    template <typename Grid, typename Plate>
    double solveSample(const Grid& grid1, const Plate& plate1, const Grid& grid2, const Plate& plate2,
                       double x) noexcept;
    // solveSample with the inline laws; processSample picks the instruction set.
    double solveWithInlineLaws(double x) noexcept;
    Nodes firstGuess(double x) noexcept;
    void acceptSample(const Nodes& v) noexcept;
    void updateConstants() noexcept;

    const TriodeDescriptor& gainTriode;
    const TriodeDescriptor& follower;
    // As in the six-node stage, for both triodes; null unless both have the usual pair.
    std::array<const QuadraticToLinearTriodeGridCurrentModel*, 2> inlineGrids;
    std::array<const PyraneTriodePlateCurrentModel*, 2> inlinePlates;
    double fs;
    double vbb, rs, rp1, rk1, c4, ck1, vbb2, rk2, rl, cc, cgp;
    // Terms of the Jacobian and residuals that only the components and the rate set, kept out of
    // the iteration.
    double dgp = 0.0, d4 = 0.0, dk1 = 0.0, dc = 0.0, oo = 0.0, gs = 0.0, gp1 = 0.0, gk1 = 0.0, gk2 = 0.0, gl = 0.0,
           reduced = 0.0, inverseOo = 0.0;
    double outputImpedance;
    double outputGain = 1.0;
    Nodes previous{}, beforePrevious{}; // the last two samples' solutions
    std::array<double, 2> inputs{};     // and inputs
    ReducedTriodeJacobian jacobian;     // of the last full Newton step
    int jacobianReusesLeft = 0;         // samples that may still start on it
    // Companion currents of Cgp, C4, Ck1, Cc.
    std::array<double, 4> companions{};
    Nodes operatingPoint{};
    int lastIterations = 0;
    TriodeStepTolerance tolerance = defaultTolerance;
};

// A record of the same kind with eight nodes and fifteen components, which the second amplifier keeps
// configured and resets but never processes. Components [0] and [11] are supplies, [4], [10], [13]
// capacitances, the rest resistances.
class EVH5150IIIODEStage
{
public:
    using Nodes = std::array<double, 8>;
    EVH5150IIIODEStage(const TriodeDescriptor& first, const TriodeDescriptor& second,
                       const std::array<double, 15>& components, float fs);

    void setOperatingPoint(const Nodes& values) noexcept { operatingPoint = values; }
    void reset() noexcept;
    void setSampleRate(double rate) noexcept { fs = rate; }
    double getOutputImpedance() const noexcept { return outputImpedance; }

private:
    double fs;
    double outputImpedance;
    Nodes operatingPoint{0.0, 0.0, 150.0, 150.0, 70.0, 2.0, 100.0, 0.0};
    std::array<Nodes, 2> history{};
    std::array<double, 4> companions{};
};

} // namespace PyraneLib
