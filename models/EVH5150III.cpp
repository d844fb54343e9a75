/*
 * Models a guitar amplifier as two halves, which the base class chains or runs alone and then
 * scales by the circuit mode's gain. The preamp sends a block through an input filter, four triode
 * stages solved together as lanes, a fifth stage, a clipper and a tone stack; the power amp is one
 * filter and a push-pull stage. Construction builds stages and lanes from the same component
 * records, some of which depend on the output impedance of an earlier stage.
 */
#include "models/EVH5150III.h"

#include "circuits/AmplifierDeviceConstants.h"
#include "circuits/InstructionSet.h"
#include "circuits/PowerTubeCurves.h"
#include "core/KnobTravel.h"

#include <cmath>

namespace PyraneLib
{
namespace
{

constexpr double gridLeak = 1e12;
constexpr double bypassed = 1e-6;

// Supply, source, plate and cathode resistors, load and coupling capacitor of one preamp stage.
TriodeStageComponents stageRecord(double supply, double source, double plate, double cathode, double load,
                                  double coupling)
{
    return {supply, source, plate, cathode, load, gridLeak, 0.0, coupling, 0.0, bypassed};
}

const TriodeStageComponents s1Record = stageRecord(297.0, 83000.0, 220000.0, 1800.0, 500000.0, 3.183098861837907e-8);
const TriodeStageComponents s2Record = stageRecord(297.0, 480000.0, 100000.0, 1800.0, 1290000.0, 1.2337592487743824e-8);
const TriodeStageComponents s4Record = stageRecord(341.0, 220000.0, 220000.0, 1800.0, 1100000.0, 1.4468631190172304e-8);

// A function because the source resistance is the output impedance of s2, known only once that
// stage exists; s5Record takes that of s4 in the same way.
TriodeStageComponents s3Record(double source)
{
    return stageRecord(297.0, source, 100000.0, 18000.0, 330000.0, 4.8228770633907686e-8);
}
TriodeStageComponents s5Record(double source)
{
    return stageRecord(341.0, source, 220000.0, 2200.0, 1500000.0, 1.061032953945969e-8);
}
const TriodeStageComponents s6Record = stageRecord(341.0, 10000.0, 68000.0, 3300.0, 2000000.0, 7.957747154594767e-9);

// Constants handed to the lanes beside the records of s1 to s4, so editing a component value above
// leaves them unchanged.
constexpr std::array<LaneOperatingPoint, laneCount> laneOperatingPoints{{
    {1.2655677795410156f, 142.31967163085938f},
    {1.7186434268951416f, 201.5198211669922f},
    {3.285371780395508f, 278.74090576171875f},
    {1.439016580581665f, 165.1356658935547f},
}};

template <typename Filter> std::unique_ptr<Filter> parametric(float rate)
{
    return std::make_unique<Filter>(rate);
}

const TriodeDescriptor& tableTube()
{
    return evh5150IIITriodes().tableStage;
}

} // namespace

// Members are initialised in the order the class declares them, not the order written here. So s2
// must be declared before s3 and interstage23, s3 before interstage34, and s4 before s5 and
// interstage45: each reads the earlier stage's output impedance through its pointer.
EVH5150III::EVH5150III(float rate)
    : AmpSimulatorProcessor<double>(rate, parameterTotal),
      interstage12(parametric<EVH5150IIIInterstage12Lead>(rate), 1, 0, 0, 1, 1000.0),
      s1(std::make_unique<FullyBypassedCathodeTriodeStage>(tableTube(), s1Record, rate)),
      s2(std::make_unique<FullyBypassedCathodeTriodeStage>(tableTube(), s2Record, rate)),
      s3(std::make_unique<UnbypassedCathodeTriodeStage>(tableTube(), s3Record(s2->getOutputImpedance()),
                                                        TriodeStageOutput::plate, rate)),
      s4(std::make_unique<FullyBypassedCathodeTriodeStage>(tableTube(), s4Record, rate)),
      s5(std::make_unique<UnbypassedCathodeTriodeStage>(tableTube(), s5Record(s4->getOutputImpedance()),
                                                        TriodeStageOutput::plate, rate)),
      s6(std::make_unique<UnbypassedCathodeTriodeStage>(tableTube(), s6Record, TriodeStageOutput::plate, rate)),
      inputFilter(5000.0, rate), interstage23(s2->getOutputImpedance(), rate),
      interstage34(s3->getOutputImpedance(), rate), interstage45(s4->getOutputImpedance(), rate),
      toneStack(parametric<EVH5150IIITonestackLead>(rate), 1, 0, 0, 1, 1000.0),
      powerFilter(parametric<EVH5150IIILinearizedPowerAmp>(rate), 1, 0, 0, 1, 1000.0),
      powerStage(pushPullComponents(evh5150IIIPowerTube), 1, -49.0, -1.06, rate, false, false),
      lanes(&evh5150IIITriodes().vectorized)
{
    loadPowerTubeCurves(powerStage, evh5150IIIPowerTubeCurves());

    // The negative gains invert the signal as well as scale it: a power amp sample of 400 leaves
    // processActive as -1. Preamp mode keeps the base's gain of 1.
    fullChainGain = -0.0025;
    powerAmpGain = -0.0025;
    setCircuitMode(fullChainMode);

    setUpHighGainPreampLanes(lanes, {s1Record, s2Record, s3Record(s2->getOutputImpedance()), s4Record},
                             laneOperatingPoints, rate);

    setRecord(status, "Status", 1.0f);
    setRecord(leadGain, "Lead Gain", 0.5f);
    setRecord(leadBass, "Lead Bass", 0.5f);
    setRecord(leadMids, "Lead Mids", 0.5f);
    setRecord(leadTreble, "Lead Treble", 0.5f);
    setRecord(leadVolume, "Lead Volume", 0.5f);
    setRecord(leadPresence, "Lead Presence", 0.5f);
    setRecord(leadResonance, "Lead Resonance", 0.5f);
    setRecord(biasMain, "Bias Main", 0.5f);
    setRecord(biasPush, "Bias Push", 0.5f);
    setRecord(biasPull, "Bias Pull", 0.5f);
    setRecord(pentodesType, "Pentodes Type", 0.5f);
    // The default 0.5 lies in the middle third of the travel, so applying the records replaces the
    // full-chain mode set above with preamp mode. An owner that wants another mode has to set it
    // after construction.
    setRecord(circuitModeParameter, "Circuit Mode", 0.5f);
    // setRecord only stores values; this call sends them to the circuit. It runs this class's
    // setParameter, so the filters and the power stage must already be built.
    applyAllParameters();

    powerStage.setStageValues(0, -45.0, -45.0);
    powerStage.setStageValues(1, -45.0, -45.0);
    powerStage.setStageValues(2, -57.0, -57.0);
}

void EVH5150III::prepare(float rate)
{
    sampleRate = rate;
    inputFilter.setSampleRate(rate);
    interstage23.setSampleRate(rate);
    interstage34.setSampleRate(rate);
    interstage45.setSampleRate(rate);
    interstage12.setSampleRate(rate);
    toneStack.setSampleRate(rate);
    powerFilter.setSampleRate(rate);
    // The braced list needs one element type, so s5 and s6, held by their derived type, are cast
    // to the base pointer that s1 to s4 already have.
    for (BaseTriodeStage* stage : {s1.get(), s2.get(), s3.get(), s4.get(), static_cast<BaseTriodeStage*>(s5.get()),
                                   static_cast<BaseTriodeStage*>(s6.get())})
        stage->setSampleRate(rate);
    powerStage.setSampleRate(rate);
    lanes.sampleRate = rate;
}

void EVH5150III::setParameter(int index, float value)
{
    if (index < 0 || index >= parameterTotal)
        return;
    parameters[static_cast<size_t>(index)].value = value;
    switch (index)
    {
    case status:
        applyStatus(value);
        break;
    case leadGain:
        interstage12.setParameter(0, value);
        break;
    case leadBass:
    case leadMids:
    case leadTreble:
    case leadVolume:
        // Relies on the four enumerators being consecutive in this order: leadBass becomes tone
        // stack parameter 0 and leadVolume 3. The presence and bias cases below use the same
        // subtraction.
        toneStack.setParameter(index - leadBass, value);
        break;
    case leadPresence:
    case leadResonance:
        powerFilter.setParameter(index - leadPresence, value);
        break;
    case biasMain:
    case biasPush:
    case biasPull:
        powerStage.setParameter(index - biasMain, value);
        break;
    case pentodesType:
        powerStage.setPentodeType(Pyrane::thirdOfTravel(value));
        break;
    case circuitModeParameter:
        setCircuitMode(circuitModeOf(value));
        break;
    default:
        break;
    }
}

void EVH5150III::reset()
{
    inputFilter.reset();
    interstage23.reset();
    interstage34.reset();
    interstage45.reset();
    interstage12.reset();
    toneStack.reset();
    powerFilter.reset();
    for (BaseTriodeStage* stage : {s1.get(), s2.get(), s3.get(), s4.get(), static_cast<BaseTriodeStage*>(s5.get()),
                                   static_cast<BaseTriodeStage*>(s6.get())})
        stage->reset();
    powerStage.reset();
    // The lanes carry the state of the first four stages during processing, so resetting s1 to s4
    // alone would leave the old signal in the preamp.
    lanes.reset();
}

void EVH5150III::processPreamp(const double* in, double* out, int n)
{
    runKernel<&EVH5150III::runPreamp>(*this, in, out, n);
}

void EVH5150III::runPreamp(const double* in, double* out, int n) noexcept
{
    // One pass over the block per stage, out[] carrying the signal between them: only the lanes and
    // the networks that feed them back form a per-sample loop; the filters before and after it run
    // on their own, free of the solver's branches and with their states in locals. Every filter
    // sees the same samples in the same order as in one fused loop.
    inputFilter.processBlock(in, out, n);
    runHighGainPreampLanes(lanes, laneSolveOrder, interstage12, interstage23, interstage34, out, n, iterationHistogram);
    // The lanes end with the fourth stage, so the network built on s4's output impedance comes
    // next and feeds s5.
    interstage45.processBlock(out, out, n);
    s5->processBlock(out, out, n);
    clipper.processBlock(out, n);
    toneStack.processBlock(out, out, n);
}

void EVH5150III::processPowerAmp(const double* in, double* out, int n)
{
    runKernel<&EVH5150III::runPowerAmp>(*this, in, out, n);
}

void EVH5150III::runPowerAmp(const double* in, double* out, int n) noexcept
{
    // In full-chain mode the base passes one buffer as both in and out, so this filter has to work
    // in place.
    powerFilter.processBlock(in, out, n);
    powerStage.processBlock(out, out, n);
}

} // namespace PyraneLib
