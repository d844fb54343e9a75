/*
 * Simulates a high-gain tube amplifier in two halves, a preamp and a power amp, each a chain of
 * block passes over one output buffer. The first four triode stages are solved together as lanes,
 * with the networks between them inside that loop; the later stages and filters follow one after
 * another. The single stage objects also supply the output resistances from which the networks are
 * built, so the constructor has to create each stage before the filter that it drives. Knobs are
 * passed on by setParameter to the filter or stage they belong to.
 */
#include "models/Peavey5150.h"

#include "circuits/AmplifierDeviceConstants.h"
#include "circuits/InstructionSet.h"
#include "circuits/PowerTubeCurves.h"
#include "core/KnobTravel.h"

#include <algorithm>

namespace PyraneLib
{
namespace
{

// A resistance so high that it hardly loads anything: 1 V across it drives only 1 pA.
constexpr double gridLeak = 1e12;
constexpr double coupling = 1e-6;
constexpr double bypassed = 1e-6;
constexpr double guitarSource = 5000.0;

// Supply, source, plate and cathode resistors and load of one preamp stage; the tenth value is the
// cathode bypass, or the feedback resistor of the sixth stage.
TriodeStageComponents stageRecord(double supply, double source, double plate, double cathode, double load,
                                  double last = bypassed)
{
    return {supply, source, plate, cathode, load, gridLeak, 0.0, coupling, 0.0, last};
}

const TriodeStageComponents s1Record = stageRecord(340.0, 95000.0, 110000.0, 1820.0, 500000.0);
const TriodeStageComponents s2Record = stageRecord(340.0, 470000.0, 100000.0, 1820.0, 1470000.0);
const TriodeStageComponents s4Record = stageRecord(380.0, 220000.0, 220000.0, 1820.0, 1100000.0);
const TriodeStageComponents s6Record = stageRecord(380.0, 500000.0, 100000.0, 2200.0, 500000.0, 1000000.0);
const TriodeStageComponents s8Record = stageRecord(380.0, 1000.0, 68000.0, 3300.0, 100000.0);

// The source here is the output resistance of the stage before, known only once that stage exists,
// so this record is a function and not a constant like the others.
TriodeStageComponents s3Record(double source)
{
    return stageRecord(340.0, source, 100000.0, 39000.0, 330000.0);
}
TriodeStageComponents s5Record(double source)
{
    return stageRecord(380.0, source, 220000.0, 2200.0, 2000000.0);
}

// The cathode-output stage: supply, source, grid resistor, plate, upper and lower cathode
// resistors, then the loads of cathode, junction and plate outputs.
const CathodyneStageComponents s7Record{380.0, 10000.0, 1000000.0, 100.0, 1000.0, 100000.0, 50000.0,
                                        1e12,  1e12,    0.0,       0.0,   0.0,    0.0};

// Cathode and plate voltage of each lane at rest. They belong to the stage records: in the first
// lane (340 - 224.84) / 110000 is 1.047 mA, which across 1820 ohms gives the 1.905 V listed. A
// change to a supply or resistor in a record therefore calls for new numbers here.
constexpr std::array<LaneOperatingPoint, laneCount> laneOperatingPoints{{
    {1.9054114818572998f, 224.8377685546875f},
    {1.9626059532165527f, 232.1645050048828f},
    {3.96946120262146f, 329.52838134765625f},
    {1.604504942893982f, 186.04885864257812f},
}};

// The stages s1 to s8 share this one tube description, while the lanes use the separate vectorized
// set.
const TriodeDescriptor& tableTube()
{
    return peavey5150Triodes().tableStage;
}

// Builds a filter with knobs and computes its coefficients before handing over ownership, so that
// the wrapper receives it with coefficients for the given source resistance and rate.
template <typename Filter> std::unique_ptr<Filter> knobFilter(double source, float rate)
{
    auto filter = std::make_unique<Filter>(source, rate);
    filter->computeCoefficients();
    return filter;
}

} // namespace

// Members are initialised in the order of their declaration in the class, not in the order written
// here. Stages must therefore be declared before the networks that ask for their output
// resistance, and s2 before s3 and s4 before s5, whose records need it too. The lanes keep to the
// tube data by address, so that data must outlive this object.
Peavey5150::Peavey5150(float rate)
    : AmpSimulatorProcessor<double>(rate, parameterTotal),
      s1(std::make_unique<FullyBypassedCathodeTriodeStage>(tableTube(), s1Record, rate)),
      s2(std::make_unique<FullyBypassedCathodeTriodeStage>(tableTube(), s2Record, rate)),
      s3(std::make_unique<UnbypassedCathodeTriodeStage>(tableTube(), s3Record(s2->getOutputImpedance()),
                                                        TriodeStageOutput::plate, rate)),
      s4(std::make_unique<FullyBypassedCathodeTriodeStage>(tableTube(), s4Record, rate)),
      s5(std::make_unique<UnbypassedCathodeTriodeStage>(tableTube(), s5Record(s4->getOutputImpedance()),
                                                        TriodeStageOutput::plate, rate)),
      s6(std::make_unique<UnbypassedCathodeWithLoadToGridFeedbackTriodeStage>(tableTube(), s6Record,
                                                                              TriodeStageOutput::plate, rate)),
      s7(std::make_unique<CathodyneStage>(tableTube(), s7Record, CathodyneOutput::cathode, rate)),
      s8(std::make_unique<UnbypassedCathodeTriodeStage>(tableTube(), s8Record, TriodeStageOutput::plate, rate)),
      interstage12(knobFilter<Peavey5150Interstage12Lead>(s1->getOutputImpedance(), rate), 1, 0, 0, 1, 1000.0),
      interstage23(s2->getOutputImpedance(), rate), interstage34(s3->getOutputImpedance(), rate),
      interstage45(s4->getOutputImpedance(), rate), interstage56(s5->getOutputImpedance(), rate),
      fxLoop(s7->getOutputImpedance(), rate), inputFilter(guitarSource, rate),
      toneStack(knobFilter<Peavey5150TonestackLead>(s6->getOutputImpedance(), rate), 1, 0, 0, 1, 1000.0),
      powerFilter(knobFilter<Peavey5150LinearizedPowerAmpLead>(s8->getOutputImpedance(), rate), 1, 0, 0, 1, 1000.0),
      powerStage(pushPullComponents(peavey5150PowerTube), 1, -49.0, -1.06, rate, false, false),
      lanes(&peavey5150Triodes().vectorized)
{
    loadPowerTubeCurves(powerStage, peavey5150PowerTubeCurves());

    fullChainGain = 0.0015;
    preampGain = 9.0;
    powerAmpGain = 0.00015;
    setCircuitMode(fullChainMode);

    // The lanes get the same four records as s1 to s4, with the third built from the same s2
    // resistance. Keep them in step: the networks between the lanes take their source resistances
    // from the s objects, not from the lanes.
    setUpHighGainPreampLanes(lanes, {s1Record, s2Record, s3Record(s2->getOutputImpedance()), s4Record},
                             laneOperatingPoints, rate);

    setRecord(status, "Status", 1.0f);
    setRecord(leadGain, "Lead Gain", 0.5f);
    setRecord(leadBass, "Lead Bass", 0.5f);
    setRecord(leadMids, "Lead Mids", 0.5f);
    setRecord(leadMidShift, "Lead Mid Shift", 0.5f);
    setRecord(leadTreble, "Lead Treble", 0.5f);
    setRecord(leadVolume, "Lead Volume", 0.5f);
    setRecord(leadPresence, "Lead Presence", 0.5f);
    setRecord(leadResonance, "Lead Resonance", 0.5f);
    setRecord(biasMain, "Bias Main", 0.5f);
    setRecord(biasPush, "Bias Push", 0.5f);
    setRecord(biasPull, "Bias Pull", 0.5f);
    setRecord(pentodesType, "Pentodes Type", 0.5f);
    setRecord(circuitModeParameter, "Circuit Mode", 0.5f);
    applyAllParameters();

    // Set once, after the parameters have been applied; neither prepare nor reset in this class
    // makes these calls again.
    powerStage.setStageValues(0, -45.0, -45.0);
    powerStage.setStageValues(1, -45.0, -45.0);
    powerStage.setStageValues(2, -57.0, -57.0);
}

// In chain order, so index 0 is s1 and index 7 is s8. These are the values the constructor gave to
// the networks.
std::array<double, 8> Peavey5150::getStageOutputResistances() const
{
    return {s1->getOutputImpedance(), s2->getOutputImpedance(), s3->getOutputImpedance(), s4->getOutputImpedance(),
            s5->getOutputImpedance(), s6->getOutputImpedance(), s7->getOutputImpedance(), s8->getOutputImpedance()};
}

void Peavey5150::prepare(float rate)
{
    sampleRate = rate;
    inputFilter.setSampleRate(rate);
    interstage23.setSampleRate(rate);
    interstage34.setSampleRate(rate);
    interstage45.setSampleRate(rate);
    interstage56.setSampleRate(rate);
    fxLoop.setSampleRate(rate);
    interstage12.setSampleRate(rate);
    toneStack.setSampleRate(rate);
    powerFilter.setSampleRate(rate);
    // The casts give the list one common element type, without which it could not be deduced from
    // the different stage classes. The stage s7 is missing from the list and gets its own call
    // below.
    for (BaseTriodeStage* stage : {static_cast<BaseTriodeStage*>(s1.get()), static_cast<BaseTriodeStage*>(s2.get()),
                                   static_cast<BaseTriodeStage*>(s3.get()), static_cast<BaseTriodeStage*>(s4.get()),
                                   static_cast<BaseTriodeStage*>(s5.get()), static_cast<BaseTriodeStage*>(s6.get()),
                                   static_cast<BaseTriodeStage*>(s8.get())})
        stage->setSampleRate(rate);
    s7->setSampleRate(rate);
    powerStage.setSampleRate(rate);
    // The lanes have no call of their own here, so their rate is written directly. Without it they
    // would go on solving for the old rate while the networks around them had changed.
    lanes.sampleRate = rate;
}

void Peavey5150::setParameter(int index, float value)
{
    // An index outside the enum is dropped before it can reach the parameter array.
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
    case leadMidShift:
    case leadTreble:
    case leadVolume:
        // The filter numbers its knobs from 0, so leadBass becomes 0 and leadVolume 4. This holds
        // only while the five entries stay consecutive in the enum and in the filter's own order;
        // the presence and bias groups below rely on the same rule.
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

// Clears the signal state of the whole chain, both halves included, whichever circuit mode is set.
// Knob values are left alone. A new filter or stage that keeps state has to be added here as well
// as in prepare.
void Peavey5150::reset()
{
    inputFilter.reset();
    interstage23.reset();
    interstage34.reset();
    interstage45.reset();
    interstage56.reset();
    fxLoop.reset();
    interstage12.reset();
    toneStack.reset();
    powerFilter.reset();
    for (BaseTriodeStage* stage : {static_cast<BaseTriodeStage*>(s1.get()), static_cast<BaseTriodeStage*>(s2.get()),
                                   static_cast<BaseTriodeStage*>(s3.get()), static_cast<BaseTriodeStage*>(s4.get()),
                                   static_cast<BaseTriodeStage*>(s5.get()), static_cast<BaseTriodeStage*>(s6.get()),
                                   static_cast<BaseTriodeStage*>(s8.get())})
        stage->reset();
    s7->reset();
    powerStage.reset();
    lanes.reset();
}

void Peavey5150::processPreamp(const double* in, double* out, int n)
{
    // The kernel is a template argument, so which method runs is fixed at compile time and only
    // the object and the buffers are passed at run time.
    runKernel<&Peavey5150::runPreamp>(*this, in, out, n);
}

void Peavey5150::runPreamp(const double* in, double* out, int n) noexcept
{
    // One pass over the block per stage, out[] carrying the signal between them: as in one fused
    // loop every stage sees the same samples in the same order, but each keeps its state in locals
    // for the whole block; only the lanes run per sample together.
    inputFilter.processBlock(in, out, n);
    // On entry out holds the filtered input and on return the fourth stage's output. The three
    // networks are handed in because each lane's input depends on the lane before it, which rules
    // out a separate pass for each stage. The gain knob acts in here, through interstage12.
    runHighGainPreampLanes(lanes, laneSolveOrder, interstage12, interstage23, interstage34, out, n, iterationHistogram);
    interstage45.processBlock(out, out, n);
    s5->processBlock(out, out, n);
    interstage56.processBlock(out, out, n);
    s6->processBlock(out, out, n);
    toneStack.processBlock(out, out, n);
    // This stage comes after the tone stack, so the tone and volume knobs also set how hard it is
    // driven. Its output ends the preamp half.
    for (int i = 0; i < n; ++i)
        out[i] = s7->processSample(out[i]);
}

void Peavey5150::processPowerAmp(const double* in, double* out, int n)
{
    runKernel<&Peavey5150::runPowerAmp>(*this, in, out, n);
}

void Peavey5150::runPowerAmp(const double* in, double* out, int n) noexcept
{
    // The only read of in; everything after it works in place on out. The network was built with
    // the output resistance of s7, the last preamp stage.
    fxLoop.processBlock(in, out, n);
    // Lowers the level by 20 dB ahead of the power stage, and the factor of 10 at the end restores
    // it: a sample of 5 enters powerFilter as 0.5. The pair does not cancel out, because the tube
    // stage between them is not linear and would distort differently at another level.
    for (int i = 0; i < n; ++i)
        out[i] *= 0.1;
    // The source resistance of this filter is that of s8. No samples pass through s8 itself in
    // either half; it contributes only that resistance.
    powerFilter.processBlock(out, out, n);
    powerStage.processBlock(out, out, n);
    for (int i = 0; i < n; ++i)
        out[i] *= 10.0;
}

} // namespace PyraneLib
