#include "models/Malvorn.h"

#include "circuits/PedalDeviceConstants.h"

#include <utility>

namespace PyraneLib
{
namespace
{

// Supply, gate series, drain, source, load, three table-only values, coupling, source bypass.
JFETStageComponents stageRecord(double r1, double drain, double source, double load, double coupling, double bypass)
{
    return {9.0, r1, drain, source, load, 1e12, 0.0, coupling, 0.0, bypass};
}

} // namespace

const std::array<JFETStageComponents, laneCount>& Malvorn::stageCircuits()
{
    // The first stage's source is bypassed by 1 pF only, so it works practically unbypassed.
    static const std::array<JFETStageComponents, laneCount> circuits{
        stageRecord(laneInputResistances[0], 3300.0, 680.0, 180000.0, 1e-7, 1e-12),
        stageRecord(laneInputResistances[1], 8200.0, 680.0, 220000.0, 1e-7, 2.2e-5),
        stageRecord(laneInputResistances[2], 4700.0, 680.0, 690000.0, 1e-7, 2.2e-5),
        stageRecord(laneInputResistances[3], 10000.0, 1500.0, 50000.0, 1e-6, 2.2e-5),
    };
    return circuits;
}

const JFETStageComponents& Malvorn::outputBufferCircuit()
{
    static const JFETStageComponents circuit{9.0, 50000.0, 1.0, 3300.0, 1e12, 100000.0, 0.0, 1e-6, 0.0, 2.2e-5};
    return circuit;
}

const std::array<Malvorn::LaneStage::Vector, 4>& Malvorn::laneOperatingPoints()
{
    static const std::array<LaneStage::Vector, 4> points{{
        {{0.009575729185278823, 0.0004213678912123966, 0.001089329591649587, 0.0006905923788616972}},
        {{0.5767273445913565, 0.5616871382554942, 0.5777481255618467, 0.6710500344769769}},
        {{6.200743246407196, 2.22564755874123, 5.006115797312714, 4.524823192536861}},
        {{-3.0217193516899003e-12, -1.4786760990960179e-12, -7.224239943916352e-12, 3.1211745765157333e-12}},
    }};
    return points;
}

Malvorn::Malvorn(float rate)
    : AudioProcessorLite<double>(rate, parameterTotal),
      gainNetwork(std::make_unique<MalvornInterstage12>(laneInputResistances[1], rate), 0.001f, 0.01f),
      interstage23(laneInputResistances[2], rate), interstage34(laneInputResistances[3], rate), inputFilter(rate),
      lanes(pedalDevices().fourLaneA, rate), boost(rate)
{
    const PedalDevices& devices = pedalDevices();
    for (int k = 0; k < laneCount; ++k)
    {
        const auto lane = static_cast<size_t>(k);
        tableStages[lane] =
            std::make_unique<JFETStageFullyBypassedSource>(devices.stages[lane], stageCircuits()[lane], rate);
        lanes.setLane(k, stageCircuits()[lane]);
    }
    outputBuffer = std::make_unique<JFETStageUnbypassedSource>(devices.output, outputBufferCircuit(),
                                                               JFETStageOutput::source, rate);
    const auto& points = laneOperatingPoints();
    lanes.operatingGate = points[0];
    lanes.operatingSource = points[1];
    lanes.operatingDrain = points[2];
    lanes.operatingOutput = points[3];
    lanes.reset();

    // Built with the default shape, so that a new pedal does not fade in from the other shape.
    auto stack = std::make_unique<MalvornTonestack>(getToneStackSourceResistance(), rate);
    stack->setParameter(MalvornTonestack::shape, 0.0f, true);
    toneStack = std::make_unique<ToneStack>(std::move(stack), 1, 0, 0, 1, 1000.0);

    // The boost is the overdrive with no drive, its tone at mid travel and its level full up.
    const std::pair<int, float> boostSettings[] = {
        {MaxonOD808Lite::overdrive, 0.0f}, {MaxonOD808Lite::tone, 0.5f}, {MaxonOD808Lite::balance, 1.0f}};
    for (const auto& [index, value] : boostSettings)
    {
        boost.parameters[static_cast<size_t>(index)].value = value;
        boost.setParameter(index, value);
    }

    setRecord(power, "Power", 1.0f);
    setRecord(trimmerDrain1, "Trimmer Drain 1", 0.5f);
    setRecord(trimmerDrain2, "Trimmer Drain 2", 0.5f);
    setRecord(trimmerDrain3, "Trimmer Drain 3", 0.5f);
    setRecord(trimmerDrain4, "Trimmer Drain 4", 0.5f);
    setRecord(gain, "Gain", 0.5f);
    setRecord(shape, "Shape", 0.0f);
    setRecord(focus, "Focus", 0.0f);
    setRecord(bass, "Bass", 0.5f);
    setRecord(loMids, "Lo Mids", 0.5f);
    setRecord(hiMids, "Hi Mids", 0.5f);
    setRecord(treble, "Treble", 0.5f);
    setRecord(volume, "Volume", 0.5f);
    applyAllParameters();
}

void Malvorn::prepare(float rate)
{
    gainNetwork.setSampleRate(rate);
    interstage23.setSampleRate(rate);
    interstage34.setSampleRate(rate);
    for (auto& stage : tableStages)
        stage->setSampleRate(rate);
    outputBuffer->setSampleRate(rate);
    inputFilter.setSampleRate(rate);
    toneStack->setSampleRate(rate);
    lanes.sampleRate = rate;
    boost.sampleRate = rate;
    boost.prepare(rate);
}

void Malvorn::setParameter(int index, float value)
{
    if (index < 0 || index >= parameterTotal)
        return;
    parameters[static_cast<size_t>(index)].value = value;
    switch (index)
    {
    case power:
        applyStatus(value);
        break;
    case gain:
        gainNetwork.setTarget(0, value);
        break;
    case shape:
        toneStack->setParameter(MalvornTonestack::shape, value);
        break;
    case bass:
    case loMids:
    case hiMids:
    case treble:
    case volume:
        toneStack->setParameter(index - bass, value);
        break;
    case focus:
        boost.parameters[MaxonOD808Lite::status].value = value;
        boost.setParameter(MaxonOD808Lite::status, value);
        break;
    default:
        break; // the trimmers are inert
    }
}

// Clears all signal state, the input network's included: a non-finite sample kept there would
// survive every reset and keep the whole chain silent.
void Malvorn::reset()
{
    gainNetwork.reset();
    interstage23.reset();
    interstage34.reset();
    toneStack->resetAll();
    for (auto& stage : tableStages)
        stage->reset();
    outputBuffer->reset();
    lanes.reset();
    inputFilter.reset();
    boost.reset();
}

void Malvorn::processActive(const double* in, double* out, int n)
{
    // The boost's own processing when "Focus" is on, a plain copy otherwise; the rest runs in place,
    // one pass over the block per stage: only the lanes and the networks that feed them back form
    // a per-sample loop. Every filter sees the same samples in the same order as in one fused loop.
    boost.process(in, out, n);
    inputFilter.processBlock(out, out, n);
    for (int i = 0; i < n; ++i)
    {
        lanes.processSample(out[i]);
        ++iterationHistogram[static_cast<size_t>(lanes.getLastIterationCount())];
        // Each network feeds the next lane from the following sample on, so all four solve at once.
        const auto& node = lanes.outputs[3];
        lanes.input[1] = gainNetwork.processSample(node[0]);
        lanes.input[2] = interstage23.processSample(node[1]);
        lanes.input[3] = interstage34.processSample(node[2]);
        out[i] = node[3];
    }
    toneStack->processBlock(out, out, n);
    for (int i = 0; i < n; ++i)
        out[i] = outputBuffer->processSample(out[i]);
}

} // namespace PyraneLib
