/*
 * Runs triode, cathodyne and JFET stages on a decaying sine and times either one processSample
 * call or one whole construction per iteration. The per-sample benches build the stage first,
 * bring the Newton-solved triode stages near rest with silent samples, and only then enter the
 * timed loop, because a stage carries its state from sample to sample. Newton-solved stages also
 * have their iteration count read after each sample. The four-lane benches feed each lane from the
 * lane before it, so that a single call works on a whole chain of stages.
 */
#include <benchmark/benchmark.h>

#include "circuits/AmplifierDeviceConstants.h"
#include "circuits/CathodyneStage.h"
#include "circuits/JFETTableStages.h"
#include "circuits/PedalDeviceConstants.h"
#include "circuits/TriodeODEStages.h"
#include "circuits/TriodeTableStages.h"
#include "circuits/VectorizedJFETStage.h"
#include "circuits/VectorizedTriodeStage.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Per-sample cost of each stage kind at 176.4 kHz on a driven guitar-like signal, and the
// construction (table sweep) cost of the table stages, which is start-up time for every amplifier.

namespace
{

using namespace PyraneLib;

constexpr double fs = 176400.0;

std::vector<double> drive(double amplitude)
{
    std::vector<double> x(4096);
    for (std::size_t n = 0; n < x.size(); ++n)
        x[n] = amplitude * std::sin(2.0 * M_PI * 220.0 * static_cast<double>(n) / fs) *
               std::exp(-3.0 * static_cast<double>(n % 2048) / 2048.0);
    return x;
}

template <typename Stage> void perSample(benchmark::State& state, Stage& stage, double amplitude)
{
    const std::vector<double> x = drive(amplitude);
    std::size_t n = 0;
    double sink = 0.0;
    for (auto _ : state)
    {
        sink += stage.processSample(x[n]);
        // The mask wraps 4096 to 0 and is tied to the length of drive's buffer; change both
        // together or the index leaves the vector or skips part of it.
        n = (n + 1) & 4095u;
    }
    benchmark::DoNotOptimize(sink);
}

// Values go in by position, in the order spelled out by the record lambda further down: here vbb
// is 300, rs 68e3, rp 100e3, rk 1.5e3 and rl 1e6. Two swapped numbers would still compile.
const TriodeStageComponents gainStage{300.0, 68e3, 100e3, 1.5e3, 1e6, 1e12, 0.0, 22e-9, 0.0, 1e6};
const CathodyneStageComponents splitter{330.0, 10e3, 1e6, 100e3, 1.5e3, 100e3, 470e3, 470e3, 470e3, 0, 0, 0, 0};
const JFETStageComponents jfetStage{9.0, 1e6, 10e3, 1e3, 100e3, 1e12, 0.0, 100e-9, 0.0, 0.0};

void BM_UnbypassedTriodeStageSample(benchmark::State& s)
{
    UnbypassedCathodeTriodeStage stage(peavey5150Triodes().tableStage, gainStage, TriodeStageOutput::plate, fs);
    perSample(s, stage, 5.0);
}
BENCHMARK(BM_UnbypassedTriodeStageSample);

void BM_CathodyneStageSample(benchmark::State& s)
{
    CathodyneStage stage(peavey5150Triodes().tableStage, splitter, CathodyneOutput::cathode, fs);
    perSample(s, stage, 5.0);
}
BENCHMARK(BM_CathodyneStageSample);

void BM_JFETTableStageSample(benchmark::State& s)
{
    JFETStageUnbypassedSource stage(pedalDevices().output, jfetStage, JFETStageOutput::drain, fs);
    perSample(s, stage, 1.0);
}
BENCHMARK(BM_JFETTableStageSample);

// The per-sample stages also report their mean and worst Newton iterations per sample.
template <typename Stage> void perSampleNewton(benchmark::State& state, Stage& stage, double amplitude)
{
    const std::vector<double> x = drive(amplitude);
    std::size_t n = 0;
    double sink = 0.0, iterations = 0.0, samples = 0.0;
    int worst = 0;
    for (auto _ : state)
    {
        sink += stage.processSample(x[n]);
        n = (n + 1) & 4095u;
        // The count describes the latest sample only, so it has to be read before the next
        // processSample. This bookkeeping is inside the timed loop and adds a little to the
        // reported time.
        iterations += stage.getLastIterationCount();
        worst = std::max(worst, stage.getLastIterationCount());
        samples += 1.0;
    }
    benchmark::DoNotOptimize(sink);
    // The floor of 1.0 turns a run without samples into a mean of 0 instead of 0/0.
    state.counters["mean_iterations"] = iterations / std::max(1.0, samples);
    state.counters["worst_iterations"] = worst;
}

void BM_TriodeODEStage6Sample(benchmark::State& s)
{
    const std::array<double, 14> c{250.0, 68e3, 220e3, 1.5e3, 1e6, 0, 0, 22e-9, 0, 250e-6, 250.0, 220e3, 1e6, 22e-9};
    TriodeODEStage6 stage(voxAC30Triodes().perSampleStage, c, fs);
    // These voltages are only a rough starting point. The silent samples after them, 20000 or
    // about 113 ms at fs, run before the timed loop, so the start-up transient's iterations stay
    // out of the mean and worst counts.
    stage.setOperatingPoint({0.0, 150.0, 1.5, 0.0, 150.0, 0.0}, true);
    for (int n = 0; n < 20000; ++n) // settle at the circuit's own operating point
        stage.processSample(0.0);
    perSampleNewton(s, stage, 2.0);
}
BENCHMARK(BM_TriodeODEStage6Sample);

void BM_TriodeODEStage5Sample(benchmark::State& s)
{
    const std::array<double, 10> c{250.0, 1e3, 220e3, 1.5e3, 470e-12, 25e-6, 250.0, 100e3, 1e6, 22e-9};
    // Takes two tube descriptors, one for the gain triode and one for the cathode follower, and
    // the rate as a float, hence the cast.
    TriodeODEStage5 stage(voxAC30Triodes().perSampleStage, voxAC30Triodes().cathodeFollower, c, static_cast<float>(fs));
    stage.setOperatingPoint({0.0, 150.0, 1.5, 152.0, 0.0}, true);
    for (int n = 0; n < 20000; ++n)
        stage.processSample(0.0);
    perSampleNewton(s, stage, 2.0);
}
BENCHMARK(BM_TriodeODEStage5Sample);

// Construction: one DC solve, two range walks and the sweep.
void BM_UnbypassedTriodeStageConstruction(benchmark::State& s)
{
    for (auto _ : s)
    {
        UnbypassedCathodeTriodeStage stage(peavey5150Triodes().tableStage, gainStage, TriodeStageOutput::plate, fs);
        // Passing the address makes the compiler assume the object is looked at, so the
        // construction has to happen. The destructor runs at the end of each iteration and is
        // timed as well.
        benchmark::DoNotOptimize(&stage);
    }
}
BENCHMARK(BM_UnbypassedTriodeStageConstruction)->Unit(benchmark::kMillisecond);

void BM_FeedbackTriodeStageConstruction(benchmark::State& s)
{
    for (auto _ : s)
    {
        // Uses the same components and tube as the unbypassed stage above, so the difference
        // between the two figures comes from the stage class alone.
        UnbypassedCathodeWithLoadToGridFeedbackTriodeStage stage(peavey5150Triodes().tableStage, gainStage,
                                                                 TriodeStageOutput::plate, fs);
        benchmark::DoNotOptimize(&stage);
    }
}
BENCHMARK(BM_FeedbackTriodeStageConstruction)->Unit(benchmark::kMillisecond);

void BM_CathodyneStageConstruction(benchmark::State& s)
{
    for (auto _ : s)
    {
        CathodyneStage stage(peavey5150Triodes().tableStage, splitter, CathodyneOutput::cathode, fs);
        benchmark::DoNotOptimize(&stage);
    }
}
BENCHMARK(BM_CathodyneStageConstruction)->Unit(benchmark::kMillisecond);

void BM_JFETTableStageConstruction(benchmark::State& s)
{
    for (auto _ : s)
    {
        JFETStageUnbypassedSource stage(pedalDevices().output, jfetStage, JFETStageOutput::drain, fs);
        benchmark::DoNotOptimize(&stage);
    }
}
BENCHMARK(BM_JFETTableStageConstruction)->Unit(benchmark::kMillisecond);

} // namespace

namespace
{

// All eight table stages of the first amplifier's preamp with its own values: the start-up cost of
// one amplifier instance's table sweeps (a processor builds twelve amplifier instances).
void BM_FirstAmplifierTableStagesConstruction(benchmark::State& s)
{
    // Fills in the values these stages have in common (1e12, 0.0, 1e-6 and 0.0), so each call
    // lists only the six that vary.
    const auto record = [](double vbb, double rs, double rp, double rk, double rl, double last)
    { return TriodeStageComponents{vbb, rs, rp, rk, rl, 1e12, 0.0, 1e-6, 0.0, last}; };
    const TriodeDescriptor& d = peavey5150Triodes().tableStage;
    for (auto _ : s)
    {
        const FullyBypassedCathodeTriodeStage s1(d, record(340, 95000, 110000, 1820, 500000, 1e-6), fs);
        const FullyBypassedCathodeTriodeStage s2(d, record(340, 470000, 100000, 1820, 1470000, 1e-6), fs);
        // The output impedance of s2 serves as the rs of s3, so s2 must be built first; s5 depends
        // on s4 in the same way. Reordering the declarations would break this chain.
        const UnbypassedCathodeTriodeStage s3(d, record(340, s2.getOutputImpedance(), 100000, 39000, 330000, 1e-6),
                                              TriodeStageOutput::plate, fs);
        const FullyBypassedCathodeTriodeStage s4(d, record(380, 220000, 220000, 1820, 1100000, 1e-6), fs);
        const UnbypassedCathodeTriodeStage s5(d, record(380, s4.getOutputImpedance(), 220000, 2200, 2000000, 1e-6),
                                              TriodeStageOutput::plate, fs);
        // The one record whose last value is 1e6; the other calls pass 1e-6 there.
        const UnbypassedCathodeWithLoadToGridFeedbackTriodeStage s6(d, record(380, 500000, 100000, 2200, 500000, 1e6),
                                                                    TriodeStageOutput::plate, fs);
        const CathodyneStage s7(d, {380, 10000, 1e6, 100, 1000, 100000, 50000, 1e12, 1e12, 0, 0, 0, 0},
                                CathodyneOutput::cathode, fs);
        const UnbypassedCathodeTriodeStage s8(d, record(380, 1000, 68000, 3300, 100000, 1e-6), TriodeStageOutput::plate,
                                              fs);
        // The sum gives the compiler a result it must produce; s2 and s4 enter it through s3 and
        // s5, which were built from their impedances.
        benchmark::DoNotOptimize(s8.getOutputImpedance() + s7.getOutputImpedance() + s6.getOutputImpedance() +
                                 s5.getOutputImpedance() + s3.getOutputImpedance());
    }
}
BENCHMARK(BM_FirstAmplifierTableStagesConstruction)->Unit(benchmark::kMillisecond);

} // namespace

namespace
{

// The four-lane triode stage with the first amplifier's first four stages, lanes chained by a crude
// owner; one call covers all four lanes.
void BM_VectorizedTriodeStageSample(benchmark::State& state)
{
    using Stage = VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>;
    Stage stage(&peavey5150Triodes().vectorized);
    const std::array<TriodeStageComponents, laneCount> lanes{{
        {340, 95000, 110000, 1820, 500000, 1e12, 0, 1e-6, 0, 1e-6},
        {340, 38461.538461538, 100000, 1820, 1470000, 1e12, 0, 1e-6, 0, 1e-6},
        {340, 38461.538461538, 100000, 39000, 330000, 1e12, 0, 1e-6, 0, 1e-12},
        {380, 220000, 220000, 1820, 1100000, 1e12, 0, 1e-6, 0, 1e-6},
    }};
    // Rest voltages that belong to the lane values above. In lane 0 the plate resistor carries
    // (340 - 224.838) / 110000 = 1.047 mA, and the cathode resistor the same 1.9054 / 1820 = 1.047
    // mA. Changing a lane's resistors therefore calls for new voltages here.
    const float cathodes[] = {1.9054115f, 1.962606f, 3.9694612f, 1.604505f};
    const float plates[] = {224.83777f, 232.1645f, 329.52838f, 186.04886f};
    for (int lane = 0; lane < laneCount; ++lane)
    {
        stage.setLaneCircuit(lane, lanes[static_cast<std::size_t>(lane)]);
        stage.operatingCathode[lane] = cathodes[lane];
        stage.operatingPlate[lane] = plates[lane];
    }
    stage.sampleRate = static_cast<float>(fs);
    // Comes after the circuits, operating points and rate have been set; keep any further setting
    // above it.
    stage.reset();
    // About 283 ms of silence, outside the timed loop, takes up what the rounded rest voltages
    // leave over.
    for (int n = 0; n < 50000; ++n)
        stage.processSample(0.0f);
    const std::vector<double> x = drive(1.0);
    std::size_t n = 0;
    double iterations = 0.0, samples = 0.0;
    int worst = 0;
    for (auto _ : state)
    {
        // The outputs are read before processSample, so they date from the previous sample: the
        // lanes are solved together and cannot see each other's new values. A change in lane 0
        // thus reaches lane 3 three samples later. The factor 0.05 stands in for the attenuation
        // between stages, so 2 V out of one lane drives the next with 0.1 V.
        stage.input[1] = 0.05f * stage.laneOutput(0);
        stage.input[2] = 0.05f * stage.laneOutput(1);
        stage.input[3] = 0.05f * stage.laneOutput(2);
        stage.processSample(static_cast<float>(x[n]));
        n = (n + 1) & 4095u;
        // One count per call, whatever the number of lanes; divide the time, not the iterations,
        // by four when comparing with a scalar stage.
        iterations += stage.getLastIterationCount();
        worst = std::max(worst, stage.getLastIterationCount());
        samples += 1.0;
    }
    benchmark::DoNotOptimize(stage.outputOutput);
    state.counters["mean_iterations"] = iterations / std::max(1.0, samples);
    state.counters["worst_iterations"] = worst;
}
BENCHMARK(BM_VectorizedTriodeStageSample);

} // namespace

namespace
{

// The distortion pedal's four gain stages as the four lanes, lanes chained by a crude owner.
void BM_VectorizedJFETStageSample(benchmark::State& state)
{
    using Stage = VectorizedHDFullyBypassedSourceJFETStage<double, 2>;
    Stage stage(pedalDevices().fourLaneA, static_cast<float>(fs));
    const std::array<JFETStageComponents, laneCount> lanes{{
        {9.0, 73000, 3300, 680, 180000, 1e12, 0, 1e-7, 0, 1e-12},
        {9.0, 3240.19, 8200, 680, 220000, 1e12, 0, 1e-7, 0, 2.2e-5},
        {9.0, 8190.45, 4700, 680, 690000, 1e12, 0, 1e-7, 0, 2.2e-5},
        {9.0, 4573.73, 10000, 1500, 50000, 1e12, 0, 1e-6, 0, 2.2e-5},
    }};
    for (int lane = 0; lane < laneCount; ++lane)
        stage.setLane(lane, lanes[static_cast<std::size_t>(lane)]);
    // These points are used as they stand, with no silent samples before the timed loop, so they
    // must fit the lanes. Lane 0 agrees: (9 - 6.2007) / 3300 and 0.57673 / 680 both give 0.848 mA.
    stage.operatingGate = {{0.0095757, 0.00042137, 0.0010893, 0.00069059}};
    stage.operatingSource = {{0.57672734, 0.56168714, 0.57774813, 0.67105003}};
    stage.operatingDrain = {{6.2007432, 2.2256476, 5.0061158, 4.5248232}};
    stage.operatingOutput = {};
    stage.reset();
    const std::vector<double> x = drive(1.0);
    std::size_t n = 0;
    double iterations = 0.0, samples = 0.0;
    int worst = 0;
    for (auto _ : state)
    {
        // Same one-sample delay between lanes as in the triode bench, but with a milder
        // attenuation: 1 V out of a lane becomes 0.2 V into the next.
        stage.input[1] = 0.2 * stage.laneOutput(0);
        stage.input[2] = 0.2 * stage.laneOutput(1);
        stage.input[3] = 0.2 * stage.laneOutput(2);
        stage.processSample(x[n]);
        n = (n + 1) & 4095u;
        iterations += stage.getLastIterationCount();
        worst = std::max(worst, stage.getLastIterationCount());
        samples += 1.0;
    }
    benchmark::DoNotOptimize(stage.outputs);
    state.counters["mean_iterations"] = iterations / std::max(1.0, samples);
    state.counters["worst_iterations"] = worst;
}
BENCHMARK(BM_VectorizedJFETStageSample);

} // namespace
