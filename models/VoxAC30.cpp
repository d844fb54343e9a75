/*
 * Runs a valve amplifier sample by sample in two parts. The preamp sends the input through a
 * filter, a two-triode stage, the smoothed gain network, a gain triode with its cathode follower,
 * the tone stack and the tremolo; the power amp applies a linear filter and then a push-pull
 * pentode stage. setParameter records each value and routes it to the part that owns it, except
 * the input choice, which waits in an atomic until the next preamp block adopts it. The
 * constructor builds the triode stages before the networks that take their output impedances.
 */
#include "models/VoxAC30.h"

#include "circuits/AmplifierDeviceConstants.h"
#include "circuits/InstructionSet.h"
#include "circuits/PowerTubeCurves.h"
#include "circuits/TriodeODEStagesSolve.h"

#include <algorithm>

namespace PyraneLib
{
namespace
{

// The first triode (68 k grid stopper, 220 k plate, 1.5 k / 25 uF cathode, 500 k load, coupling for
// 10 Hz into it) and the second triode of the tube on the shared cathode (100 k plate, 830 k load).
constexpr std::array<double, 14> firstStageComponents{
    324.0, 68000.0, 220000.0, 1500.0,   500000.0, 1e12,  0.0, 3.183098861837907e-8,
    0.0,   2.5e-5,  324.0,    100000.0, 830000.0, 4.7e-8};
// These values belong to the components above and must be recomputed with them. The plate currents
// are (324 - 207.642) / 220000 = 0.5289 mA and (324 - 234.934) / 100000 = 0.8907 mA; their sum
// through the shared 1500 ohms gives the 2.1293 V cathode.
constexpr TriodeODEStage6::Nodes firstStageOperatingPoint{0.0, 207.64207369363504, 2.129336287198202,
                                                          0.0, 234.9342140230131,  0.0};

// The gain triode (100 k plate, 1.5 k / 25 uF cathode) and its cathode follower (56 k) into 110 k.
constexpr std::array<double, 10> secondStageComponents{282.0,  1000.0, 100000.0, 1500.0,   0.0,
                                                       2.5e-5, 282.0,  56000.0,  110000.0, 2.2e-7};
// The cathode follower sits at 177.96 V, just below the 178.50 V plate that drives it, and the
// last node rests at 0 V. A change to the second stage's components needs new values here.
constexpr TriodeODEStage5::Nodes secondStageOperatingPoint{0.0, 178.50492734992494, 1.4566343017146839,
                                                           177.96019579556622, 0.0};

// Main bias -45 V at mid travel, cancelled by this grid offset: both tubes idle at a 0 V input.
constexpr double gridOffset = 45.0;

// Takes ownership of the filter and reads the wrapper's order from its type, so the tone stack and
// the power filter share one set of wrapper settings.
template <typename Filter> auto wrapped(std::unique_ptr<Filter> f)
{
    return std::make_unique<FilterFactorizerWrapper<double, Filter, Filter::order>>(std::move(f), 1, 0, 0, 1, 1000.0);
}

} // namespace

void VoxAC30::IterationStatistics::add(int iterations)
{
    // Counts beyond the last bin are gathered in it, while maximum keeps the unclamped count.
    ++histogram[static_cast<size_t>(std::clamp(iterations, 0, histogramBins - 1))];
    maximum = std::max(maximum, iterations);
}

VoxAC30::VoxAC30(float rate) : AmpSimulatorProcessor<double>(rate, parameterTotal), tremolo(rate)
{
    fullChainGain = -0.002;
    preampGain = -0.0315;
    powerAmpGain = -0.0125;
    setCircuitMode(fullChainMode);

    const VoxAC30Triodes& tubes = voxAC30Triodes();
    firstStage = std::make_unique<TriodeODEStage6>(tubes.perSampleStage, firstStageComponents, rate);
    firstStage->setBypassGain(true);
    secondStage =
        std::make_unique<TriodeODEStage5>(tubes.perSampleStage, tubes.cathodeFollower, secondStageComponents, rate);
    secondStage->setBypassGain(true);

    powerStage = std::make_unique<ParametricPushPullPentodeCoupledStages>(
        pushPullComponents(voxAC30PowerTube), pentodeType, -45.0, -1.06, rate, false, false);
    powerStage->setSupply(gridOffset);
    loadPowerTubeCurves(*powerStage, voxAC30PowerTubeCurves());

    inputFilter = std::make_unique<VoxAC30InputFilterTopBoost>(rate);
    // The first stage must exist by now, because its output impedance becomes the source
    // resistance of this network. The tone stack below depends on the second stage in the same
    // way.
    interstage = std::make_unique<FilterParameterChangeSmoother<double, VoxAC30Interstage12TopBoost>>(
        std::make_unique<VoxAC30Interstage12TopBoost>(firstStage->getOutputImpedance(), rate), 0.001f, 0.01f);
    powerFilter = wrapped(std::make_unique<VoxAC30LinearizedPowerAmp>(rate));
    toneStack = wrapped(std::make_unique<VoxAC30TonestackTopBoost>(secondStage->getOutputImpedance(), rate));

    setRecord(status, "Status", 1.0f);
    setRecord(mode, "Mode", 1.0f);
    setRecord(gain, "Gain", 0.5f);
    setRecord(bass, "Bass", 0.5f);
    setRecord(treble, "Treble", 0.5f);
    setRecord(volume, "Volume", 0.5f);
    setRecord(toneCut, "Tone Cut", 0.5f);
    setRecord(biasMain, "Bias Main", 0.5f);
    setRecord(biasPush, "Bias Push", 0.5f);
    setRecord(biasPull, "Bias Pull", 0.5f);
    setRecord(pentodesType, "Pentodes Type", 0.5f);
    setRecord(tremoloRate, "Tremolo Rate", 0.5f);
    setRecord(tremoloDepth, "Tremolo Depth", 0.0f);
    // Unnamed, like the adapters' circuit-mode records.
    parameters[circuitModeParameter] = AudioProcessorLite<double>::Parameter{-1, nullptr, 0.5f, 0.5f};
    // The records hold their defaults and the parts that setParameter dereferences are built
    // before the values are applied.
    applyAllParameters();
    // Brings the input filter in line with the stored choice now, without waiting for the first
    // block.
    adoptInputChoice();

    // Hands both triode stages their precomputed idle voltages, after the parameters are in place.
    firstStage->setOperatingPoint(firstStageOperatingPoint, true);
    secondStage->setOperatingPoint(secondStageOperatingPoint, true);
    powerStage->setStageValues(pentodeType, 0.0, 0.0);
}

VoxAC30::~VoxAC30() = default;

// Passes the new rate to each part that runs per sample. The tremolo's oscillator recomputes its
// increment and keeps its phase.
void VoxAC30::prepare(float rate)
{
    sampleRate = rate;
    firstStage->setSampleRate(rate);
    secondStage->setSampleRate(rate);
    inputFilter->setSampleRate(rate);
    interstage->setSampleRate(rate);
    powerStage->setSampleRate(rate);
    toneStack->setSampleRate(rate);
    powerFilter->setSampleRate(rate);
    tremolo.lfo.setSampleRate(rate);
}

void VoxAC30::setParameter(int index, float value)
{
    if (index < 0 || index >= parameterTotal)
        return;
    // Recorded before the switch, so a value that is not routed further, such as the pentode type,
    // is still kept. No range check is made on it here.
    parameters[static_cast<size_t>(index)].value = value;
    switch (index)
    {
    case status:
        applyStatus(value);
        break;
    case mode:
        // The input filter is not touched here: this release store pairs with the acquire load in
        // adoptInputChoice, which applies the value from the processing side.
        inputChoice.store(value, std::memory_order_release);
        break;
    case gain:
        interstage->setTarget(0, value);
        break;
    case bass:
    case treble:
        // The offset from bass is the filter's knob number, so the enumerators must stay adjacent
        // and in knob order. The volume and bias groups below follow the same rule.
        toneStack->setParameter(index - bass, value);
        break;
    case volume:
    case toneCut:
        powerFilter->setParameter(index - volume, value);
        break;
    case biasMain:
    case biasPush:
    case biasPull:
        powerStage->setParameter(index - biasMain, value);
        break;
    case pentodesType:
        break; // the power stage keeps the one type it has curves for
    case tremoloRate:
        // Maps 0..1 to 1..10 Hz; the default 0.5 gives 5.5 Hz.
        tremolo.lfo.setFrequency(static_cast<double>(9.0f * value + 1.0f));
        break;
    case tremoloDepth:
        tremolo.depth.store(value, std::memory_order_relaxed);
        break;
    case circuitModeParameter:
        setCircuitMode(circuitModeOf(value));
        break;
    default:
        break;
    }
}

// Clears signal state but leaves the iteration statistics, which have their own clear. The
// oscillator returns to its trough, where its value is 0 and the tremolo gain is 1 at any depth.
void VoxAC30::reset()
{
    firstStage->reset();
    secondStage->reset();
    inputFilter->reset();
    interstage->reset();
    powerStage->reset();
    toneStack->reset();
    powerFilter->reset();
    tremolo.lfo.reset();
}

void VoxAC30::clearIterationStatistics()
{
    firstStageIterations = {};
    secondStageIterations = {};
}

void VoxAC30::setStepTolerance(const TriodeStepTolerance& volts) noexcept
{
    firstStage->setStepTolerance(volts);
    secondStage->setStepTolerance(volts);
}

void VoxAC30::adoptInputChoice() noexcept
{
    const float x = inputChoice.load(std::memory_order_acquire);
    // An unchanged choice costs one load and one comparison per block, with no filter update.
    if (!(x == inputFilter->getParameter(0)))
        inputFilter->setParameter(0, x, true);
}

void VoxAC30::processPreamp(const double* in, double* out, int n)
{
    // Done once before the loop, so the input choice is constant within a block.
    adoptInputChoice();
    runKernel<&VoxAC30::runPreamp>(*this, in, out, n);
}

// One loop, with both stages' solves inline in its instruction-set build: the first stage's next
// sample does not wait for the second stage's, so the processor overlaps the two (a pass over the
// block per part ran slower).
void VoxAC30::runPreamp(const double* in, double* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        double y = firstStage->processSampleInline(inputFilter->processSample(in[i]));
        // The count describes the latest solve, so it has to be read before this stage processes
        // its next sample.
        firstStageIterations.add(firstStage->getLastIterationCount());
        y = secondStage->processSampleInline(interstage->processSample(y));
        secondStageIterations.add(secondStage->getLastIterationCount());
        // The input sample has been read by now, so in and out may be the same buffer.
        out[i] = tremolo.processSample(toneStack->processSample(y));
    }
}

void VoxAC30::processPowerAmp(const double* in, double* out, int n)
{
    runKernel<&VoxAC30::runPowerAmp>(*this, in, out, n);
}

void VoxAC30::runPowerAmp(const double* in, double* out, int n) noexcept
{
    // The linear response is written to out, and the push-pull stage then works on out in place,
    // so these two calls cannot be swapped.
    powerFilter->processBlock(in, out, n);
    powerStage->processBlock(out, out, n);
}

} // namespace PyraneLib
