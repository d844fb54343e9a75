#include "models/Malvorn.h"

#include "circuits/PedalDeviceConstants.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace
{

using namespace PyraneLib;
constexpr float rate = 88200.0f;
constexpr double pi = 3.14159265358979323846;

std::vector<double> run(Malvorn& m, std::vector<double> x)
{
    m.process(x.data(), x.data(), static_cast<int>(x.size()));
    return x;
}

std::vector<double> sine(int n, double amplitude, double hz)
{
    std::vector<double> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = amplitude * std::sin(2.0 * pi * hz * i / rate);
    return x;
}

// The published device laws, written out independently of the circuit library.
struct Jfet
{
    double vto, beta, lambda, alpha;
    double drain(double vg, double vs, double vd) const
    {
        const double u = vg - vs, vds = vd - vs, v = alpha * vds;
        if (!(u > vto && vds > 0.0))
            return 0.0;
        if (u >= v + vto)
            return beta * v * (1.0 + lambda * v) * (2.0 * (u - vto) - v);
        return beta * (u - vto) * (u - vto) * (1.0 + lambda * v);
    }
};
constexpr std::array<Jfet, 4> jfets{{{-0.88592, 0.007869312, 0.01779712, 0.6076416},
                                     {-0.88592, 0.00771192576, 0.01779712, 0.552557568},
                                     {-0.8947792, 0.0080204027904, 0.0174411776, 0.6076416},
                                     {-0.9036384, 0.0079432835328, 0.0174411776, 0.5249296896}}};
double gateCurrent(double vgs)
{
    return 2.2282239999999998e-08 * (std::exp(17.691988579516337 * vgs) - 1.0) + 1.92e-7 * vgs;
}

} // namespace

TEST(Malvorn, NewModelHasItsRecordsAndIsAlignedForItsVectors)
{
    const auto m = std::make_unique<Malvorn>(rate);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m.get()) % 32, 0u);
    struct Record
    {
        const char* name;
        float value;
    };
    const Record records[] = {{"Power", 1.0f},           {"Trimmer Drain 1", 0.5f}, {"Trimmer Drain 2", 0.5f},
                              {"Trimmer Drain 3", 0.5f}, {"Trimmer Drain 4", 0.5f}, {"Gain", 0.5f},
                              {"Shape", 0.0f},           {"Focus", 0.0f},           {"Bass", 0.5f},
                              {"Lo Mids", 0.5f},         {"Hi Mids", 0.5f},         {"Treble", 0.5f},
                              {"Volume", 0.5f}};
    ASSERT_EQ(m->parameterCount, 13);
    for (int i = 0; i < 13; ++i)
    {
        const auto& p = m->parameters[static_cast<size_t>(i)];
        EXPECT_EQ(p.index, i);
        EXPECT_STREQ(p.name, records[i].name);
        EXPECT_EQ(p.value, records[i].value);
        EXPECT_EQ(p.defaultValue, records[i].value);
    }
    EXPECT_TRUE(m->isActive());
}

// With no input every lane's stored point solves its DC circuit: capacitors open, Vo = 0 and the
// gate at minus the leakage current times the lane's input resistance. That fixes those resistances:
// the table stages' output resistances would move the gates by microvolts.
TEST(Malvorn, LaneOperatingPointsAreTheDcSolutionsOfTheLaneCircuits)
{
    const auto& circuits = Malvorn::stageCircuits();
    const auto& points = Malvorn::laneOperatingPoints();
    const auto m = std::make_unique<Malvorn>(rate);
    for (int k = 0; k < laneCount; ++k)
    {
        SCOPED_TRACE(k);
        const auto& c = circuits[static_cast<size_t>(k)];
        const double vg = points[0][k], vs = points[1][k], vd = points[2][k], vo = points[3][k];
        const double ig = gateCurrent(vg - vs), id = jfets[static_cast<size_t>(k)].drain(vg, vs, vd);
        EXPECT_NEAR((0.0 - vg) / c[1] - ig, 0.0, 1e-13); // gate
        EXPECT_NEAR(vs / c[3] - id - ig, 0.0, 1e-9);     // source
        EXPECT_NEAR((c[0] - vd) / c[2] - id, 0.0, 1e-9); // drain
        EXPECT_NEAR(vo, 0.0, 1e-11);
        if (k > 0)
        {
            EXPECT_GT(std::abs(-ig * m->getTableStageOutputResistance(k - 1) - vg), 1e-7); // not these
        }
    }
}

TEST(Malvorn, SilenceStaysAtTheOperatingPointsInOneIterationPerSample)
{
    const auto m = std::make_unique<Malvorn>(rate);
    for (int pass = 0; pass < 2; ++pass)
    {
        m->clearIterationHistogram();
        const auto y = run(*m, std::vector<double>(256, 0.0));
        EXPECT_EQ(m->getIterationHistogram()[1], 256u);
        // The first lane holds within 1e-11 V; the later ones amplify what settles in front of them.
        EXPECT_NEAR(m->getLaneStage().outputs[3][0], 0.0, 1e-11);
        for (int k = 1; k < laneCount; ++k)
            EXPECT_NEAR(m->getLaneStage().outputs[3][k], 0.0, 1e-6) << k;
        for (double v : y)
            EXPECT_NEAR(v, 0.0, 1e-6); // the follower's table near its resting point
        m->reset();
    }
}

// A NaN reaching the input network used to stay there through every reset; reset now clears all
// signal state, so the model plays exactly as a new one afterwards.
TEST(Malvorn, RecoversFromANonFiniteBlockAfterReset)
{
    const auto fresh = std::make_unique<Malvorn>(rate);
    const auto m = std::make_unique<Malvorn>(rate);
    const auto probe = sine(512, 0.2, 440.0);
    const auto expected = run(*fresh, probe);
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        std::vector<double> x = sine(64, 0.5, 220.0);
        x[10] = bad;
        run(*m, x);
        m->reset();
        m->clearIterationHistogram();
        const auto y = run(*m, probe);
        ASSERT_EQ(y, expected) << bad;
        EXPECT_EQ(m->getIterationHistogram()[Malvorn::maxIterations], 0u);
        m->reset();
    }
}

TEST(Malvorn, FullScaleInputStaysFiniteWithinTheIterationBudget)
{
    struct Case
    {
        const char* what;
        float gain;
        std::vector<double> x;
        float focus = 0.0f;
    };
    std::vector<double> square(20000);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 100) % 2 ? 1.0 : -1.0;
    const Case cases[] = {{"sine, gain 1", 1.0f, sine(20000, 1.0, 110.0)},
                          {"square, gain 1", 1.0f, square},
                          {"square, gain 0", 0.0f, square},
                          {"10 V sine, gain 1", 1.0f, sine(20000, 10.0, 3000.0)},
                          {"square, gain 1, boosted", 1.0f, square, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto m = std::make_unique<Malvorn>(rate);
        m->setParameter(Malvorn::gain, c.gain);
        m->setParameter(Malvorn::focus, c.focus);
        const auto y = run(*m, c.x);
        EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](double v) { return std::isfinite(v) && std::abs(v) < 20.0; }));
        const auto& h = m->getIterationHistogram();
        EXPECT_EQ(h[0], 0u);
        std::uint64_t total = 0;
        for (auto count : h)
            total += count;
        EXPECT_EQ(total, c.x.size()); // every sample counted within 1..260
        EXPECT_GT(*std::max_element(y.begin(), y.end()) - *std::min_element(y.begin(), y.end()), 0.1);
    }
}

TEST(Malvorn, AnImpulseReachesTheOutputThreeSamplesLate)
{
    const auto quiet = std::make_unique<Malvorn>(rate);
    const auto struck = std::make_unique<Malvorn>(rate);
    std::vector<double> impulse(16, 0.0);
    impulse[0] = 0.5;
    const auto a = run(*quiet, std::vector<double>(16, 0.0));
    const auto b = run(*struck, impulse);
    // The lanes are solved together until all of them converge, so a busy first lane refines the
    // others below the tolerance; the impulse itself arrives only at the fourth sample.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[static_cast<size_t>(i)], b[static_cast<size_t>(i)], 1e-11) << i;
    EXPECT_GT(std::abs(a[3] - b[3]), 1e-6);
}

TEST(Malvorn, InertParametersLeaveTheOutputBitIdentical)
{
    const auto reference = std::make_unique<Malvorn>(rate);
    const auto expected = run(*reference, sine(2000, 0.3, 330.0));
    for (const int index : {1, 2, 3, 4, -1, 13, 100})
    {
        const auto m = std::make_unique<Malvorn>(rate);
        m->setParameter(index, 0.93f);
        EXPECT_EQ(run(*m, sine(2000, 0.3, 330.0)), expected) << index;
    }
}

TEST(Malvorn, PowerBypassesWithExactCopies)
{
    const auto m = std::make_unique<Malvorn>(rate);
    const auto x = sine(300, 0.4, 500.0);
    for (const float off : {0.0f, 0.49f})
    {
        m->setParameter(Malvorn::power, off);
        EXPECT_FALSE(m->isActive());
        EXPECT_EQ(run(*m, x), x);
    }
    m->setParameter(Malvorn::power, 0.5f);
    EXPECT_TRUE(m->isActive());
    EXPECT_NE(run(*m, x), x);
}

// The gain knob glides: 1 % of the remaining way every second sample at 88.2 kHz, so a jump from 0 to
// 1 takes hundreds of samples and ends within 0.001 of the target.
TEST(Malvorn, GainGlidesToItsTarget)
{
    const auto m = std::make_unique<Malvorn>(rate);
    m->setParameter(Malvorn::gain, 0.0f);
    run(*m, std::vector<double>(4000, 0.0));
    EXPECT_NEAR(m->getGainNetwork().getFilter().getParameter(0), 0.0f, 0.001f);
    m->setParameter(Malvorn::gain, 1.0f);
    run(*m, std::vector<double>(2, 0.0));
    EXPECT_NEAR(m->getGainNetwork().getFilter().getParameter(0), 0.01f, 0.0011f); // one step
    run(*m, std::vector<double>(4000, 0.0));
    EXPECT_FALSE(m->getGainNetwork().isSmoothing());
    EXPECT_NEAR(m->getGainNetwork().getFilter().getParameter(0), 1.0f, 0.001f);
}

TEST(Malvorn, PrepareKeepsSignalStateAndRetunesTheSmoother)
{
    const auto m = std::make_unique<Malvorn>(44100.0f);
    EXPECT_EQ(m->getGainNetwork().getStepInterval(), 1);
    run(*m, sine(500, 0.3, 200.0));
    const double before = m->getLaneStage().outputs[2][0];
    m->prepare(176400.0f);
    EXPECT_EQ(m->getGainNetwork().getStepInterval(), 4);
    EXPECT_EQ(m->getLaneStage().outputs[2][0], before);
    EXPECT_EQ(m->sampleRate, 44100.0f); // the caller writes it
}

// The model's own first-stage data (circuit and operating point) driven by 0.5 V at 440 Hz, straight
// into the lane: the published output and drain voltages of lane 0.
TEST(Malvorn, FirstStageDataGiveTheWorkedExample)
{
    Malvorn::LaneStage stage(pedalDevices().fourLaneA, rate);
    for (int k = 0; k < laneCount; ++k)
        stage.setLane(k, Malvorn::stageCircuits()[static_cast<size_t>(k)]);
    const auto& points = Malvorn::laneOperatingPoints();
    stage.operatingGate = points[0];
    stage.operatingSource = points[1];
    stage.operatingDrain = points[2];
    stage.operatingOutput = points[3];
    stage.reset();
    struct Point
    {
        int n;
        double output, drain;
    };
    const Point expected[] = {
        {1, -0.046540, 6.154189}, {10, -0.566487, 5.632483}, {20, -1.089380, 5.104334}, {40, -1.772723, 4.402334}};
    size_t next = 0;
    for (int n = 0; n <= 40; ++n)
    {
        stage.processSample(0.5 * std::sin(2.0 * pi * 440.0 * n / rate));
        if (next < std::size(expected) && expected[next].n == n)
        {
            SCOPED_TRACE(n);
            EXPECT_NEAR(stage.outputs[3][0], expected[next].output, 1e-5);
            EXPECT_NEAR(stage.outputs[2][0], expected[next].drain, 1e-5);
            ++next;
        }
    }
    EXPECT_EQ(next, std::size(expected));
}

// "Focus" switches the overdrive in front, set up as a clean boost, at once and without a fade; 0.5
// counts as on.
TEST(Malvorn, FocusSwitchesTheBoostInAtOnce)
{
    const auto m = std::make_unique<Malvorn>(rate);
    const MaxonOD808Lite& boost = m->getBoost();
    EXPECT_FALSE(boost.isActive());
    EXPECT_EQ(boost.parameters[MaxonOD808Lite::overdrive].value, 0.0f);
    EXPECT_EQ(boost.parameters[MaxonOD808Lite::tone].value, 0.5f);
    EXPECT_EQ(boost.parameters[MaxonOD808Lite::balance].value, 1.0f);
    EXPECT_EQ(boost.getToneLevelFilter().getParameter(1), 1.0f);

    const auto plain = std::make_unique<Malvorn>(rate);
    const auto x = sine(4000, 0.1, 330.0);
    const auto a = run(*plain, x);
    for (const float on : {0.5f, 1.0f})
    {
        const auto boosted = std::make_unique<Malvorn>(rate);
        boosted->setParameter(Malvorn::focus, on);
        EXPECT_TRUE(boosted->getBoost().isActive()) << on;
        EXPECT_EQ(boosted->getBoost().parameters[MaxonOD808Lite::status].value, on);
        const auto b = run(*boosted, x);
        // The boost reaches the output in the first samples, as the impulse does.
        EXPECT_GT(std::abs(a[8] - b[8]), 1e-6) << on;
    }
    const auto toggled = std::make_unique<Malvorn>(rate);
    toggled->setParameter(Malvorn::focus, 1.0f);
    toggled->setParameter(Malvorn::focus, 0.49f);
    EXPECT_FALSE(toggled->getBoost().isActive());
    EXPECT_EQ(run(*toggled, x), a);
}

// With the boost in, a NaN also reaches the boost's filters; reset clears them too.
TEST(Malvorn, RecoversFromANonFiniteBlockWithTheBoostOn)
{
    const auto fresh = std::make_unique<Malvorn>(rate);
    const auto m = std::make_unique<Malvorn>(rate);
    fresh->setParameter(Malvorn::focus, 1.0f);
    m->setParameter(Malvorn::focus, 1.0f);
    const auto probe = sine(512, 0.2, 440.0);
    const auto expected = run(*fresh, probe);
    std::vector<double> x = sine(64, 0.5, 220.0);
    x[5] = std::numeric_limits<double>::quiet_NaN();
    run(*m, x);
    EXPECT_NE(run(*m, probe), expected); // the NaN stays in the chain until reset
    m->reset();
    m->clearIterationHistogram();
    EXPECT_EQ(run(*m, probe), expected);
    EXPECT_EQ(m->getIterationHistogram()[Malvorn::maxIterations], 0u);
}

// The tone knobs reach the signal through the tone stack, which the fourth stage's output
// resistance drives; "Shape" has two positions.
TEST(Malvorn, ToneKnobsShapeTheOutput)
{
    const auto reference = std::make_unique<Malvorn>(rate);
    EXPECT_EQ(reference->getToneStack().getFilter().sourceResistance, reference->getToneStackSourceResistance());
    EXPECT_NEAR(reference->getToneStackSourceResistance(), 10000.0, 50.0);
    const auto x = sine(3000, 0.2, 700.0);
    const auto expected = run(*reference, x);
    for (const int index :
         {Malvorn::bass, Malvorn::loMids, Malvorn::hiMids, Malvorn::treble, Malvorn::volume, Malvorn::shape})
    {
        const auto m = std::make_unique<Malvorn>(rate);
        m->setParameter(index, 1.0f);
        EXPECT_NE(run(*m, x), expected) << index;
    }
    const auto same = std::make_unique<Malvorn>(rate);
    same->setParameter(Malvorn::shape, 0.49f);
    EXPECT_FALSE(same->getToneStack().isRebuildPending());
    EXPECT_EQ(run(*same, x), expected);
    EXPECT_EQ(same->getToneStack().getFilter().analogDenominator,
              reference->getToneStack().getFilter().analogDenominator);
}

// A NaN that arrives while the tone stack fades between two settings sits in both of its cascades;
// reset clears them and ends the fade.
TEST(Malvorn, RecoversFromANonFiniteBlockDuringAToneCrossfade)
{
    const auto settled = std::make_unique<Malvorn>(rate);
    settled->setParameter(Malvorn::bass, 1.0f);
    settled->setParameter(Malvorn::hiMids, 0.0f);
    run(*settled, std::vector<double>(4000, 0.0));
    settled->reset();
    const auto probe = sine(1024, 0.2, 440.0);
    const auto expected = run(*settled, probe);

    const auto m = std::make_unique<Malvorn>(rate);
    run(*m, sine(256, 0.2, 440.0));
    m->setParameter(Malvorn::bass, 1.0f);
    m->setParameter(Malvorn::hiMids, 0.0f);
    std::vector<double> x = sine(64, 0.2, 440.0);
    x[20] = std::numeric_limits<double>::quiet_NaN();
    run(*m, x);
    ASSERT_TRUE(m->getToneStack().isCrossfading());
    m->reset();
    EXPECT_FALSE(m->getToneStack().isCrossfading());
    const auto y = run(*m, probe);
    EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](double v) { return std::isfinite(v); }));
    EXPECT_EQ(y, expected);
}

TEST(Malvorn, AudioPathDoesNotAllocate)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "sanitizer builds keep their own allocator";
    const auto m = std::make_unique<Malvorn>(rate);
    std::vector<double> x = sine(4096, 0.5, 110.0);
    const AllocationCounter counter;
    for (int block = 0; block < 8; ++block)
    {
        const float v = 0.125f * static_cast<float>(block);
        m->setParameter(Malvorn::gain, v);
        m->setParameter(Malvorn::focus, block % 2 ? 1.0f : 0.0f);
        m->setParameter(Malvorn::bass, 1.0f - v);
        m->setParameter(Malvorn::hiMids, v);
        m->setParameter(Malvorn::shape, block % 3 ? 0.0f : 1.0f);
        m->process(x.data(), x.data(), 512);
    }
    m->prepare(176400.0f);
    m->reset();
    m->process(x.data(), x.data(), 512);
    EXPECT_EQ(counter.count(), 0);
}

// At full gain the fourth stage's drain is pulled to just above its source, where the drain law
// cuts off with zero slope; a plucked riff must not leave Newton circling there to the end of its
// budget (each such sample would also keep a point of the circle, a click).
TEST(Malvorn, AFullGainRiffNeverExhaustsTheIterationBudget)
{
    for (const float modelRate : {96000.0f, 192000.0f})
    {
        const auto m = std::make_unique<Malvorn>(modelRate);
        m->setParameter(Malvorn::gain, 1.0f);
        m->setParameter(Malvorn::focus, 1.0f);
        std::vector<double> x(static_cast<size_t>(2.0f * modelRate));
        const double notes[] = {82.41, 98.0, 110.0, 123.47};
        for (size_t n = 0; n < x.size(); ++n)
        {
            const double t = static_cast<double>(n) / modelRate, local = std::fmod(t, 0.25);
            const double f = notes[static_cast<size_t>(t / 0.25) % 4];
            double v = 0.0;
            for (int h = 1; h <= 6; ++h)
                v += std::sin(2.0 * pi * f * h * t) * std::exp(-local * (4.0 + 3.0 * h)) / h;
            x[n] = 0.5 * v;
        }
        run(*m, x);
        EXPECT_EQ(m->getIterationHistogram()[Malvorn::maxIterations], 0u) << modelRate;
    }
}
