/*
 * Runs a mono signal through an overdrive, a distortion and one of three amplifier models, each of
 * which chains filters, a circuit, a delay line and more filters. The constructor builds every
 * model, and choosing one swaps an atomic pointer that the processing code loads once per block.
 * Parameter changes arrive in parameterChanged, where binding tables translate this processor's
 * indices into those of the circuits. Rate changes, resets and switches reach unselected models
 * too, so a model is ready when it is chosen. One instance can also take over the pedal output of
 * another instead of computing its own.
 */
#include "models/AmpSimulator.h"

#include "core/KnobTravel.h"
#include "framework/ParameterRange.h"
#include "models/CircuitModelAdapters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Pyrane
{

namespace
{
// Delays handed to the amplifier slots are counted in samples at this rate; delayAt converts them
// to the current one.
constexpr float constructionRate = 44100.0f;

// A unity peak: flat, designed once at 44.1 kHz and re-designed at each rate.
VicanekFilter<double> neutralPeak()
{
    VicanekFilter<double> f;
    f.sampleRate = constructionRate;
    f.frequency = 1000.0f;
    f.Q = 0.70710677f;
    f.gain = 1.0f;
    f.outputGain = 1.0f;
    f.mix = 1.0f;
    f.type = VicanekFilter<double>::peak;
    f.design();
    return f;
}

// An aligning slot's line holds far more than its delay at any rate the processor runs (it grows
// if ever needed) yet stays small enough to live in the first-level cache while it cycles; a
// slot without alignment holds one second.
int32_t lineLengthFor(int delayAtConstruction)
{
    return delayAtConstruction > 0 ? 512 : 44100;
}

bool isOn(float value)
{
    // The halfway value 0.5 itself counts as on.
    return value >= 0.5f;
}
int stateOf(float value)
{
    return isOn(value) ? AudioProcessor::Process : AudioProcessor::Bypass;
}

// The index is what parameterChanged receives; the position in the table decides just the order of
// the addParameter calls, which is why 4 can follow 6 and 34 can precede 33.
struct NamedParameter
{
    int index;
    const char* id;
    float defaultValue;
};

// The declared parameters in their declaration order; the six unnamed indices stay anonymous.
constexpr NamedParameter declared[] = {
    {0, "OD Status", 0.0f},
    {1, "OD Model", 0.0f},
    {2, "Dist Status", 0.0f},
    {3, "Dist Model", 0.0f},
    {5, "Amp Status", 1.0f},
    {6, "Amp Model", 0.0f},
    {4, "Pedals Routing Mode", 0.0f},
    {7, "OD Drive", 0.0f},
    {8, "OD Tone", 0.5f},
    {9, "OD Level", 0.5f},
    {10, "Dist Gain", 0.5f},
    {11, "Dist Focus", 0.0f},
    {12, "Dist Bass", 0.5f},
    {13, "Dist LoMids", 0.5f},
    {14, "Dist HiMids", 0.5f},
    {15, "Dist Treble", 0.5f},
    {16, "Dist Shape", 0.0f},
    {17, "Dist Volume", 0.5f},
    {18, "Amp 1 Status", 1.0f},
    {19, "Amp 1 Gain", 0.5f},
    {20, "Amp 1 Bass", 0.5f},
    {21, "Amp 1 Mids", 0.5f},
    {22, "Amp 1 Treble", 0.5f},
    {24, "Amp 1 Presence", 0.5f},
    {25, "Amp 1 Volume", 0.5f},
    {27, "Amp 2 Status", 1.0f},
    {28, "Amp 2 Gain", 0.5f},
    {29, "Amp 2 Bass", 0.5f},
    {30, "Amp 2 Mids", 0.5f},
    {31, "Amp 2 Treble", 0.5f},
    {32, "Amp 2 Focus", 0.5f},
    {34, "Amp 2 Resonance", 0.5f},
    {33, "Amp 2 Presence", 0.5f},
    {35, "Amp 2 Volume", 0.5f},
    {37, "Amp 3 Status", 1.0f},
    {39, "Amp 3 Gain", 0.5f},
    {40, "Amp 3 Bass", 0.5f},
    {41, "Amp 3 Treble", 0.5f},
    {42, "Amp 3 Tone Cut", 0.5f},
    {43, "Amp 3 Volume", 0.5f},
};

// Here local is this processor's parameter index and model the index inside the circuit or pedal.
// The binder's getLocalIndex goes from the first to the second, so for the first amplifier 25
// becomes 5.
struct Binding
{
    int local, model;
};
// The three amplifier tables also bind 23, 26, 36, 38, 44 and 45, which have no entry in the
// declared table. The circuit indices of the routing mode (12, 13 and 13) are absent from them, so
// no amplifier knob overwrites that mode.
constexpr Binding amplifier0[] = {{18, 0}, {19, 1}, {20, 2}, {21, 3}, {22, 4}, {23, 7}, {24, 6}, {25, 5}, {26, 11}};
constexpr Binding amplifier1[] = {{27, 0}, {28, 1}, {29, 2}, {30, 3}, {31, 5},
                                  {32, 4}, {34, 8}, {33, 7}, {35, 6}, {36, 12}};
constexpr Binding amplifier2[] = {{37, 0}, {38, 1}, {39, 2}, {40, 3}, {41, 4}, {42, 6}, {43, 5}, {44, 11}, {45, 12}};
constexpr Binding overdrive[] = {{7, 1}, {8, 2}, {9, 3}};
constexpr Binding distortion[] = {{10, 5}, {12, 8}, {13, 9}, {14, 10}, {15, 11}, {17, 12}, {16, 6}, {11, 7}};

template <std::size_t N> void bindAll(ParameterBinder& binder, const Binding (&table)[N])
{
    for (const Binding& b : table)
        binder.bind(b.local, b.model);
}
} // namespace

// ---- AmplifierModel ----------------------------------------------------------------------------

AmpSimulator::AmplifierModel::AmplifierModel(std::unique_ptr<AudioProcessorLite<double>> circuit_,
                                             std::vector<VicanekFilter<double>> preFilters_,
                                             std::vector<VicanekFilter<double>> postFilters_, double outputGain_,
                                             float sampleRate, int delayAtConstruction_, int circuitModeIndex_)
    : ProgrammableSpecializedAudioProcessor<double>("", circuit_->parameterCount, 1, 1, sampleRate),
      circuit(std::move(circuit_)), preFilters(std::move(preFilters_)), postFilters(std::move(postFilters_)),
      delayLine(lineLengthFor(delayAtConstruction_), constructionRate), delayAtConstruction(delayAtConstruction_),
      alignedMix(delayAtConstruction_ > 0 ? 1.0 : 0.0), delayMix(alignedMix), outputGain(outputGain_),
      circuitModeIndex(circuitModeIndex_)
{
    // Bases are initialised before members, so circuit_->parameterCount was read before the
    // pointer was moved from. A slot without a construction delay gets its line length from
    // lineLengthFor and its delay from sampleRateChanged.
    if (delayAtConstruction > 0)
    {
        delayLine.reserve(delayAtConstruction);
        delayLine.setDelay(delayAtConstruction);
    }
}

void AmpSimulator::AmplifierModel::setAligned(bool aligned) noexcept
{
    // A model built without a delay has an alignedMix of 0, so it stays on the direct sample
    // whatever is asked. Relaxed order is enough because the mix publishes no other data.
    delayMix.store(aligned ? alignedMix : 0.0, std::memory_order_relaxed);
}

int32_t AmpSimulator::AmplifierModel::delayAt(float rate) const
{
    // A slot without alignment counts as 44100 samples, one second at each rate. For an aligning
    // slot, 4 samples at 96 kHz give 8.71, rounded up to 9, while 3 samples at 88.2 kHz stay
    // exactly 6.
    const int construction = delayAtConstruction > 0 ? delayAtConstruction : 44100;
    // ceil(n * rate / 44100) in exact terms: the rates are whole numbers of hertz here, and a
    // tiny margin keeps an exact multiple from rounding up.
    const double samples = std::ceil(static_cast<double>(construction) * rate / constructionRate - 1e-9);
    // The negated comparison also catches NaN, which fails every ordinary one. Such a result, a
    // negative one or one too large for the cast gives no delay.
    if (!(samples >= 0.0) || samples > std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<int32_t>(samples);
}

void AmpSimulator::AmplifierModel::sampleRateChanged(float newRate)
{
    // The circuit's rate field is set before prepare, and each filter's before design, so that
    // both work from the new rate.
    circuit->sampleRate = newRate;
    circuit->prepare(newRate);
    for (auto* filters : {&preFilters, &postFilters})
        for (VicanekFilter<double>& f : *filters)
        {
            f.sampleRate = newRate;
            f.design();
        }
    const int32_t delay = delayAt(newRate);
    if (delay != delayLine.getDelay())
    {
        // Room comes before the delay: the one-second slot needs 96000 samples at 96 kHz, more
        // than the 44100 it was built with. An unchanged delay leaves the line alone.
        delayLine.reserve(delay);
        delayLine.setDelay(delay);
    }
}

void AmpSimulator::AmplifierModel::resetState()
{
    circuit->reset();
    for (auto* filters : {&preFilters, &postFilters})
        for (VicanekFilter<double>& f : *filters)
            f.reset();
    // Without this, samples from before the reset would still come out of the line after it.
    delayLine.clear();
}

void AmpSimulator::AmplifierModel::processFilters(std::vector<VicanekFilter<double>>& filters, const double* in,
                                                  double* out, int n)
{
    // The models have at most this many filters on either side.
    constexpr std::size_t maximumFilters = 4;
    // The pointer array lives on the stack, so chaining the filters in one call allocates nothing
    // on the audio thread.
    VicanekFilter<double>* series[maximumFilters];
    const std::size_t count = std::min(filters.size(), maximumFilters);
    for (std::size_t k = 0; k < count; ++k)
        series[k] = &filters[k];
    VicanekFilter<double>::processSeries(series, static_cast<int32_t>(count), in, out, n);
    // Filters beyond the array's size would still run, one after another, in place on the output
    // of the series.
    for (std::size_t k = count; k < filters.size(); ++k)
        filters[k].process(out, out, n);
}

void AmpSimulator::AmplifierModel::processKernelMono(const double* in, double* out, int n)
{
    // This first stage reads the input and writes to out; the later stages work in place on out.
    processFilters(preFilters, in, out, n);
    circuit->process(out, out, n);
    // The mix is 1 (aligned) or 0: the delayed or the direct sample. The line runs either way, so
    // a later change of the mix finds it filled.
    if (delayMix.load(std::memory_order_relaxed) != 0.0)
        delayLine.processBlock(out, out, n, [](double, double delayed) { return delayed; });
    else
        delayLine.processBlock(out, out, n, [](double x, double) { return x; });
    processFilters(postFilters, out, out, n);
    if (outputGain != 1.0)
        for (int i = 0; i < n; ++i)
            out[i] *= outputGain;
}

void AmpSimulator::AmplifierModel::parameterChanged(int index, float value)
{
    forward(*circuit, index, value);
}

// ---- AmpSimulator -------------------------------------------------------------------------------

AmpSimulator::AmpSimulator(float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double>("AmpSimulator", parameterTotal, 1, 1, sampleRate)
{
    // The order of the calls fixes the slot numbers that amplifierBinders and parameterChanged
    // rely on. The last two arguments are the alignment delay in samples at 44.1 kHz and the
    // circuit parameter that the pedals routing mode drives.
    auto slot = [&](std::unique_ptr<AudioProcessorLite<double>> adapter, int delay, int modeIndex)
    {
        amplifierModels.push_back(std::make_unique<AmplifierModel>(
            std::move(adapter), std::vector<VicanekFilter<double>>{neutralPeak(), neutralPeak()},
            std::vector<VicanekFilter<double>>{neutralPeak()}, 1.0, sampleRate, delay, modeIndex));
    };
    slot(std::make_unique<Pyrane::EVH5150III>(sampleRate), 4, 12);
    slot(std::make_unique<Pyrane::Peavey5150>(sampleRate), 0, 13);
    slot(std::make_unique<Pyrane::VoxAC30>(sampleRate), 3, 13);

    // "Bias Main" at -45 V on its -60..-30 V travel.
    const float biasMain = ParameterRange(-60.0f, -30.0f, 0).toNormalised(-45.0f, true);
    // Circuit parameters 8 and 9 are missing from the tables of their slots, so no knob handled in
    // parameterChanged replaces this value.
    forward(amplifierModels[0]->getCircuit(), 8, biasMain);
    forward(amplifierModels[1]->getCircuit(), 9, biasMain);

    overdrives.push_back(std::make_unique<Pyrane::MaxonOD808>(sampleRate));
    distortions.push_back(std::make_unique<Pyrane::PyraneMalvorn>(sampleRate));

    bindAll(amplifierBinders[0], amplifier0);
    bindAll(amplifierBinders[1], amplifier1);
    bindAll(amplifierBinders[2], amplifier2);
    bindAll(overdriveBinder, overdrive);
    bindAll(distortionBinder, distortion);

    // The three pointers are set before the parameters are applied. Later choices replace them
    // with other elements of the same vectors, so the processing code can use them without a null
    // check.
    currentOverdrive.store(overdrives[0].get());
    currentDistortion.store(distortions[0].get());
    currentAmplifier.store(amplifierModels[0].get());

    for (const NamedParameter& p : declared)
        addParameter(p.index, p.id, p.defaultValue, ParameterRange(0.0f, 1.0f, 0));
    applyAll();
}

AmpSimulator::~AmpSimulator() = default;

void AmpSimulator::forward(AudioProcessorLite<double>& target, int index, float value)
{
    // An index outside the target's range, negative ones included, is dropped before it can reach
    // the parameter array.
    if (index < 0 || index >= target.parameterCount)
        return;
    // The stored value and the setParameter call go together, so that the target's parameter list
    // agrees with what it was last told.
    target.parameters[static_cast<std::size_t>(index)].value = value;
    target.setParameter(index, value);
}

void AmpSimulator::setStatus(AudioProcessorLite<double>& pedal, int state)
{
    pedal.setStatusState(state);
}

void AmpSimulator::parameterChanged(int index, float value)
{
    const int s = stateOf(value);
    switch (index)
    {
    // The status goes to the whole list rather than the current pedal, so a model picked later
    // already has it.
    case odStatus:
        for (auto& p : overdrives)
            setStatus(*p, s);
        return;
    case distStatus:
        for (auto& p : distortions)
            setStatus(*p, s);
        return;
    case odModel:
    case distModel:
    case ampModel:
    {
        auto pick = [value](std::size_t count)
        { return static_cast<std::size_t>(stepOfTravel(value, static_cast<int>(count))); };
        // The release store pairs with the acquire load in runPedals and processKernelMono. The
        // vectors keep owning the previous model, so a block that still uses it can finish.
        if (index == odModel)
            currentOverdrive.store(overdrives[pick(overdrives.size())].get(), std::memory_order_release);
        else if (index == distModel)
            currentDistortion.store(distortions[pick(distortions.size())].get(), std::memory_order_release);
        else
            currentAmplifier.store(amplifierModels[pick(amplifierModels.size())].get(), std::memory_order_release);
        return;
    }
    case pedalsRoutingMode:
        // The circuits take the mode as exactly 0 or 1, and each slot receives it so that a later
        // change of amplifier keeps the routing. With the mode on, the alignment delay is taken
        // out of the path.
        for (auto& model : amplifierModels)
            forward(model->getCircuit(), model->getCircuitModeIndex(), isOn(value) ? 1.0f : 0.0f);
        for (auto& model : amplifierModels)
            model->setAligned(!isOn(value));
        return;
    case ampStatus:
        for (auto& model : amplifierModels)
            model->setProcessingState(s);
        return;
    default:
        break;
    }
    // Pedal knobs address element 0 directly, since the constructor puts one model in each pedal
    // list.
    if (index >= 7 && index <= 9)
        forward(*overdrives[0], overdriveBinder.getLocalIndex(index), value);
    else if (index >= 10 && index <= 17)
        forward(*distortions[0], distortionBinder.getLocalIndex(index), value);
    else if (index >= amp1Status && index < parameterTotal)
    {
        // Index 41, for example, falls in slot 2, and that slot's table turns it into circuit
        // parameter 4.
        const int slot = index < amp2Status ? 0 : index < amp3Status ? 1 : 2;
        AmplifierModel& model = *amplifierModels[static_cast<std::size_t>(slot)];
        const int local = amplifierBinders[static_cast<std::size_t>(slot)].getLocalIndex(index);
        // The value goes through the model's own parameter, whose parameterChanged forwards it to
        // the circuit. The model is created with the circuit's parameter count, so this one check
        // covers both.
        if (local >= 0 && local < model.getCircuit().parameterCount)
            model.setParameterValue(local, value);
        // A status index has two effects: the circuit gets it as its parameter 0 above, and the
        // model as a whole is enabled or disabled here.
        if (index == amp1Status || index == amp2Status || index == amp3Status)
            model.setEnabledState(s, true);
    }
}

void AmpSimulator::setPedalsProcessingState(bool on)
{
    // Stored first because updateAlignment, called at the end, reads it.
    pedalsOn = on;
    for (auto* list : {&overdrives, &distortions})
        for (auto& p : *list)
            p->setState(on ? AudioProcessor::Process : AudioProcessor::Bypass);
    updateAlignment();
}

void AmpSimulator::updateAlignment()
{
    // The delay is dropped when the pedals run and the routing mode is on; with the pedals off,
    // the models stay aligned even if the mode is on.
    const bool powerAmpOnly = pedalsOn && isOn(getParameterValue(pedalsRoutingMode));
    for (auto& model : amplifierModels)
        model->setAligned(!powerAmpOnly);
}

void AmpSimulator::sampleRateChanged(float newRate)
{
    for (auto& model : amplifierModels)
        model->setSampleRate(newRate);
    for (auto* list : {&overdrives, &distortions})
        for (auto& p : *list)
        {
            p->sampleRate = newRate;
            p->prepare(newRate);
        }
}

void AmpSimulator::resetState()
{
    // A pedal block kept from before the reset must not be handed to another instance afterwards.
    pedalOutputFresh = false;
    for (auto& model : amplifierModels)
        model->reset();
    for (auto* list : {&overdrives, &distortions})
        for (auto& p : *list)
            p->reset();
}

void AmpSimulator::blockSizeChanged(int newSize)
{
    // The buffer grows here and never shrinks. Allocation stays out of runPedals, which compares
    // the block with the buffer's size instead.
    if (newSize > static_cast<int>(pedalOutput.size()))
        pedalOutput.assign(static_cast<std::size_t>(newSize), 0.0);
}

void AmpSimulator::runPedals(const double* in, double* out, int n)
{
    AmpSimulator* source = pedalSource;
    // The source has to process its block before this instance does. If it has no fresh output, or
    // one of a different length, the pedals of this instance do the work.
    if (source != nullptr && source->pedalOutputFresh && source->pedalSamples == n)
    {
        // Clearing the flag lets a block be taken once, so an old one is not repeated if the
        // source skips a turn.
        source->pedalOutputFresh = false;
        std::copy_n(source->pedalOutput.data(), n, out);
        return;
    }
    currentOverdrive.load(std::memory_order_acquire)->process(in, out, n);
    currentDistortion.load(std::memory_order_acquire)->process(out, out, n);
    // A block larger than the buffer is not offered for sharing; the instance reading from this
    // one then finds nothing fresh and computes its own.
    if (feedsAnother && n <= static_cast<int>(pedalOutput.size()))
    {
        std::copy_n(out, n, pedalOutput.data());
        pedalSamples = n;
        pedalOutputFresh = true;
    }
}

void AmpSimulator::processKernelMono(const double* in, double* out, int n)
{
    runPedals(in, out, std::max(n, 0));
    // The pointer is loaded once per call, so a newly chosen amplifier starts with a whole block,
    // never in the middle of one.
    currentAmplifier.load(std::memory_order_acquire)->processMono(out, out, n);
}

} // namespace Pyrane
