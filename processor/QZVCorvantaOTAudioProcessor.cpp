#include "processor/QZVCorvantaOTAudioProcessor.h"

#include "dsp/PolyphaseIIRPrototype.h"
#include "framework/MidiLearnHandler.h"
#include "framework/juce_ext/StandaloneBasicAudioPlayHead.h"
#include "processor/BankLoader.h"
#include "processor/FactoryBanks.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProperties.h"
#include "processor/PrototypeProgram.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

using namespace Pyrane;

namespace
{

constexpr float blockRate = 44100.0f;
constexpr int scratchCapacity = 512;
constexpr int serviceIntervalMs = 20;

const juce::AudioChannelSet mono = juce::AudioChannelSet::mono();
const juce::AudioChannelSet stereo = juce::AudioChannelSet::stereo();

// Block-local indices of the configuration done at construction.
enum GateLocal
{
    gateThreshold = 1,
    gateAttack = 2,
    gateDecay = 3
};
enum DelayLocal
{
    delayStatus = 0,
    delayTime = 1,
    delayHPF = 8,
    delayLPF = 9,
    delayModulationType = 13
};
enum ReverbLocal
{
    reverbStatus = 0,
    reverbWetLevel = 2,
    reverbPreDelay = 3,
    reverbEarlyReflections = 4,
    reverbBandwidth = 5,
    reverbDecay = 6,
    reverbDamping = 7,
    reverbDensity = 8,
    reverbModulation = 10,
    reverbHPF = 11,
    reverbLPF = 12
};

// Curve type 1 is the warped curve with skew 9.
const ParameterRange linear(float low, float high)
{
    return ParameterRange(low, high, 0);
}
const ParameterRange warped(float low, float high)
{
    return ParameterRange(low, high, 1);
}

bool isStandaloneProcess()
{
    return juce::JUCEApplicationBase::createInstance != nullptr;
}

template <class Block> std::unique_ptr<BlockPort> portOf(Block& block)
{
    return std::make_unique<ProgrammableBlockPort<Block>>(block);
}

} // namespace

QZVCorvantaOTAudioProcessor::QZVCorvantaOTAudioProcessor()
    : AudioApplication(PluginProperties::getInstance(),
                       BusesProperties().withInput("Input", stereo, true).withOutput("Output", stereo, true)),
      // Every block at 44.1 kHz until the host's rate arrives.
      tuner("Guitar Tuner", blockRate), noiseGateL("Noise Gate", blockRate), noiseGateR("Noise Gate", blockRate),
      preDelayL("Filtered Ping Pong Delay", 0.01, 1000.0, blockRate),
      preDelayR("Filtered Ping Pong Delay", 0.01, 1000.0, blockRate),
      postDelay("Filtered Ping Pong Delay", 0.01, 1000.0, blockRate), preReverbL("Long Plate Reverb", blockRate),
      preReverbR("Long Plate Reverb", blockRate), postReverb("Long Plate Reverb", blockRate), lofiL(blockRate),
      lofiR(blockRate), ampChainA(Pyrane::builtInPolyphaseIIRPrototypes(), blockRate),
      ampChainB(Pyrane::builtInPolyphaseIIRPrototypes(), blockRate), cabSimulatorA(blockRate), cabSimulatorB(blockRate),
      // The gains, routing and mixer start at the fields' initial values.
      program(createPrototypeProgram()), midiFeatures(isStandaloneProcess())
{
    scratchBuffers.resize(scratchCapacity);

    reporter = varnettaManager.getReportHandler();
    instanceId = reporter->getNextPluginInstanceId();

    // The product look-and-feel stands in as JUCE's own until the editor's exists.
    static juce::LookAndFeel_V4 lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);

    // The standalone program has no host to tell it the tempo.
    if (isStandaloneProcess())
        setPlayHead(&juce_ext::StandaloneBasicAudioPlayHead::getInstance());

    // Nothing here depends on the outcome: missing banks only mean fewer banks below.
    FactoryBanks::writeFactoryBanks(FactoryBankFolder::getInstance());

    // The amplifier oversamplers own their two blocks each (left, right).
    ampChainA.addProcessor(std::make_unique<AmpSimulatorBlock>(blockRate));
    ampChainA.addProcessor(std::make_unique<AmpSimulatorBlock>(blockRate));
    ampChainB.addProcessor(std::make_unique<AmpSimulatorBlock>(blockRate));
    ampChainB.addProcessor(std::make_unique<AmpSimulatorBlock>(blockRate));

    configureBlocks();

    ChainPorts ports;
    auto add = [this](std::unique_ptr<BlockPort> port)
    {
        blockPorts.push_back(std::move(port));
        return blockPorts.back().get();
    };
    ports.tuner = add(portOf(tuner));
    ports.gates = {add(portOf(noiseGateL)), add(portOf(noiseGateR))};
    ports.delays = {add(portOf(preDelayL)), add(portOf(preDelayR)), add(portOf(postDelay))};
    ports.reverbs = {add(portOf(preReverbL)), add(portOf(preReverbR)), add(portOf(postReverb))};
    for (int chain = 0; chain < 2; ++chain)
        for (int side = 0; side < 2; ++side)
        {
            auto& amp = static_cast<AmpSimulatorBlock&>((chain == 0 ? ampChainA : ampChainB).getProcessor(side));
            ports.amps[static_cast<std::size_t>(2 * chain + side)] = add(portOf(amp));
        }
    ports.cabinets = {add(portOf(cabSimulatorA)), add(portOf(cabSimulatorB))};
    ports.lofis = {add(std::make_unique<LiteBlockPort<LoFiStage>>(lofiL)),
                   add(std::make_unique<LiteBlockPort<LoFiStage>>(lofiR))};
    dispatcher =
        std::make_unique<ParameterDispatcher>(ports, fields, static_cast<ParameterDispatcher::Context&>(*this));
    metadataHooks = std::make_unique<ProgramMetadataHooks>(*ports.tuner, ports.cabinets, dispatcher->cabSimABindings,
                                                           dispatcher->cabSimBBindings, fields,
                                                           static_cast<ProgramMetadataHooks::Context&>(*this));

    loadBanks();

    // Host parameters and MIDI learn exist before the program is applied; the session
    // defaults are stored without being applied.
    createHostParameters(program);
    setMidiLearnHandler(new MidiLearnHandler(program, PluginProperties::getGlobalMidiBindingsFile(), "MIDI Bindings"));
    for (const auto& entry : ProductParameters::sessionMetadata)
        setSessionMetadataValue(String(entry.key),
                                metadataDefault(static_cast<int>(entry.kind), entry.text, entry.number));
    applyCurrentProgram();

    // Cabinet changes queued off the audio thread and the MIDI features are served here.
    startTimer(serviceIntervalMs);
}

QZVCorvantaOTAudioProcessor::~QZVCorvantaOTAudioProcessor()
{
    {
        const std::lock_guard<std::mutex> lock(serviceMutex);
        serviceStopped = true;
    }
    stopTimer();
    // No posted call may reach the hooks below once they start going away.
    getCallQueue().shutdown();
}

void QZVCorvantaOTAudioProcessor::configureBlocks()
{
    for (NoiseGateBlock* gate : {&noiseGateL, &noiseGateR})
    {
        gate->setParameterRange(gateThreshold, linear(-90.0f, 0.0f));
        gate->setParameterValue(gateThreshold, 0.0f);
        gate->setParameterRange(gateAttack, linear(0.01f, 50.0f));
        gate->setParameterRealValue(gateAttack, 5.0f);
        gate->setParameterRange(gateDecay, linear(1.0f, 200.0f));
        gate->setParameterRealValue(gateDecay, 10.0f);
        gate->storeCurrentAsDefaults();
    }
    for (FilteredPingPongDelayEffect* delay : {&preDelayL, &preDelayR, &postDelay})
    {
        delay->setParameterRange(delayTime, linear(1.0f, 2000.0f));
        delay->setParameterRange(delayHPF, warped(20.0f, 1000.0f));
        delay->setParameterRange(delayLPF, warped(1000.0f, 22050.0f));
        delay->setParameterDefault(delayStatus, 0.0f);
        delay->setParameterValue(delayModulationType, 0.1f);
        delay->storeCurrentAsDefaults();
    }
    for (FilteredLongPlateReverb* reverb : {&preReverbL, &preReverbR, &postReverb})
    {
        reverb->setParameterRange(reverbHPF, warped(20.0f, 1000.0f));
        reverb->setParameterRange(reverbLPF, warped(1000.0f, 22050.0f));
        reverb->setParameterRange(reverbWetLevel, linear(0.0f, 1.0f));
        const std::pair<int, float> values[] = {
            {reverbStatus, 0.0f},    {reverbPreDelay, 0.0f},     {reverbEarlyReflections, 0.0f},
            {reverbDecay, 0.5f},     {reverbBandwidth, 0.86f},   {reverbDamping, 0.575f},
            {reverbDensity, 0.523f}, {reverbModulation, 0.894f}, {reverbLPF, 1.0f},
            {reverbHPF, 0.0f}};
        for (const auto& [local, value] : values)
            reverb->setParameterValue(local, value);
        reverb->storeCurrentAsDefaults();
    }
}

void QZVCorvantaOTAudioProcessor::loadBanks()
{
    ProgramBankAggregator& banks = getProgramBankAggregator();
    BankLoader::loadBanks(banks, program, PluginProperties::getInstance()->getBanksFolder(),
                          *PluginProperties::getInstance());
    const int versionCode = PluginProperties::getInstance()->getVersionCode();
    for (int i = 0; i < banks.getNumBanks(); ++i)
        BankLoader::adaptProgramBank(
            *banks.getBank(i), [this, versionCode](Program& p) { upgrade.upgradeProgram(p, versionCode); },
            versionCode);
}

AudioApplicationDescriptor* QZVCorvantaOTAudioProcessor::getDescriptor()
{
    return PluginProperties::getInstance();
}

juce::AudioProcessorEditor* QZVCorvantaOTAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
}

bool QZVCorvantaOTAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return (in == mono && out == mono) || (in == mono && out == stereo) || (in == stereo && out == stereo);
}

// --- Parameters -------------------------------------------------------------------------------

void QZVCorvantaOTAudioProcessor::parameterValueChanged(int index, float value)
{
    // The dispatcher compares with the stored value, so it runs before the value is stored.
    if (dispatcher->parameterValueChanged(index, value))
        storeParameterValue(index, value);
}

void QZVCorvantaOTAudioProcessor::parameterChanged(int index, float value)
{
    dispatcher->parameterChanged(index, value);
}

float QZVCorvantaOTAudioProcessor::getProgramValue(int index) const
{
    return getStoredParameterValue(index);
}

const Variant& QZVCorvantaOTAudioProcessor::getProgramMetadata(const String& key) const
{
    const Program* current = getCurrentProgramObject();
    return current != nullptr ? current->getMetadataValue(key) : Variant::nullVariant;
}

float QZVCorvantaOTAudioProcessor::getHostValue(int index) const
{
    const juce::AudioProcessorParameter* parameter = getHostParameter(index);
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

bool QZVCorvantaOTAudioProcessor::canChangeCabinetsNow() const
{
    return isNonRealtime() || juce::MessageManager::existsAndIsCurrentThread();
}

void QZVCorvantaOTAudioProcessor::setHostValueNotifyingHost(int index, float value)
{
    if (juce::AudioProcessorParameter* parameter = getHostParameter(index))
        parameter->setValueNotifyingHost(value);
}

// --- Metadata ---------------------------------------------------------------------------------

Result QZVCorvantaOTAudioProcessor::validateProgramMetadata(const String& key, const Variant& value)
{
    return metadataHooks->validateProgramMetadata(key, value);
}

void QZVCorvantaOTAudioProcessor::programMetadataChanged(const String& key, const Variant& value)
{
    // A restored state holds the cabinets its lock chose, or the ones picked after it was
    // switched on: switching it on again would replace them.
    if (dispatcher->isRestoringState() && (key.equals("AmpCabinetALocked") || key.equals("AmpCabinetBLocked")))
        return;
    metadataHooks->programMetadataChanged(key, value);
}

Result QZVCorvantaOTAudioProcessor::applyProgramMetadata(const String& key, const Variant& value)
{
    Program* current = getCurrentProgramObject();
    if (current == nullptr || !current->hasMetadata(key))
        return Result::failure(String("Undeclared metadata key: ") + key);
    // The hooks run while the program still holds the old value, then store the new one.
    return metadataHooks->applyProgramMetadata(key, value, *current);
}

Result QZVCorvantaOTAudioProcessor::setProgramMetadata(const String& key, const Variant& value)
{
    return AudioApplication::setProgramMetadata(key, value);
}

Result QZVCorvantaOTAudioProcessor::setSessionMetadata(const String& key, const Variant& value)
{
    return AudioApplication::setSessionMetadata(key, ProgramMetadataHooks::clampSessionValue(key, value));
}

void QZVCorvantaOTAudioProcessor::sessionMetadataChanged(const String& key, const Variant& value)
{
    metadataHooks->sessionMetadataChanged(key, value);
}

const Variant& QZVCorvantaOTAudioProcessor::getSessionValue(const String& key) const
{
    return const_cast<QZVCorvantaOTAudioProcessor*>(this)->getSessionMetadata(key);
}

void QZVCorvantaOTAudioProcessor::suspendProcessing(bool suspended)
{
    juce::AudioProcessor::suspendProcessing(suspended);
}

juce_ext::StandaloneBasicAudioPlayHead* QZVCorvantaOTAudioProcessor::getStandalonePlayHead()
{
    if (!isStandaloneProcess())
        return nullptr;
    auto& playHead = juce_ext::StandaloneBasicAudioPlayHead::getInstance();
    return getPlayHead() == &playHead ? &playHead : nullptr;
}

void QZVCorvantaOTAudioProcessor::restoreSessionProgram(const Program& restored)
{
    // The product keeps "Default" names as they are.
    BankLoader::restoreSessionProgram(getProgramBankAggregator(), restored);
}

void QZVCorvantaOTAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Choosing a program still locks its cabinets; restoring a saved state does not.
    struct Restoring
    {
        ParameterDispatcher& dispatcher;
        ~Restoring() { dispatcher.setRestoringState(false); }
    } restoring{*dispatcher};
    dispatcher->setRestoringState(true);
    AudioApplication::setStateInformation(data, sizeInBytes);
}

// --- MIDI features and message-thread work ----------------------------------------------------

bool QZVCorvantaOTAudioProcessor::executeMidiCommand(const MidiBinding& binding)
{
    const bool framework = AudioApplication::executeMidiCommand(binding);
    if (binding.target == MidiFeatureRelay::tunerToggleFeature || binding.target == MidiFeatureRelay::tapTempoFeature)
        return midiFeatures.post(binding.target, juce::Time::currentTimeMillis());
    return framework;
}

void QZVCorvantaOTAudioProcessor::timerCallback()
{
    const std::lock_guard<std::mutex> lock(serviceMutex);
    if (!serviceStopped)
        serviceMessageThreadWork();
}

void QZVCorvantaOTAudioProcessor::serviceMessageThreadWork()
{
    dispatcher->serviceCabinetChanges();
    midiFeatures.drain(*this, MidiFeatureRelay::sharedTapTempo());
}

void QZVCorvantaOTAudioProcessor::toggleTunerPopup()
{
    // The generic editor has no tuner popup; the product editor will take this.
}

void QZVCorvantaOTAudioProcessor::setPresetTempo(double bpm)
{
    setProgramMetadata("Preset BPM", Variant(bpm));
}

// --- Audio ------------------------------------------------------------------------------------

void QZVCorvantaOTAudioProcessor::prepareSampleRate(float sampleRate)
{
    AudioApplication::prepareSampleRate(sampleRate);
    forEachBlock([sampleRate](Pyrane::AudioProcessor& block) { block.setSampleRate(sampleRate); });
    for (LoFiStage* lofi : {&lofiL, &lofiR})
        lofi->prepare(sampleRate);
    const int factor = oversamplingFactorFor(sampleRate);
    ampChainA.setOversamplingFactor(factor);
    ampChainB.setOversamplingFactor(factor);
}

void QZVCorvantaOTAudioProcessor::prepareBlockSize(int maximumBlockSize)
{
    AudioApplication::prepareBlockSize(maximumBlockSize);
    const int n = std::max(maximumBlockSize, 1);
    forEachBlock([n](Pyrane::AudioProcessor& block) { block.setBlockSize(n); });
    for (LoFiStage* lofi : {&lofiL, &lofiR})
        lofi->setMaximumBlockSize(n);
    scratchBuffers.resize(std::max(n, scratchCapacity));
}

int QZVCorvantaOTAudioProcessor::oversamplingFactorFor(double sampleRate)
{
    // Four times at 44.1 and 48 kHz, twice at 88.2 and 96 kHz, once from 176.4 kHz: the
    // amplifiers run at no more than 192 kHz, and other rates take the power of two that keeps them there.
    int factor = 1;
    while (factor < 4 && sampleRate * factor * 2 <= 192000.5)
        factor *= 2;
    return factor;
}

template <class Visit> void QZVCorvantaOTAudioProcessor::forEachBlock(Visit&& visit)
{
    for (Pyrane::AudioProcessor* block : std::initializer_list<Pyrane::AudioProcessor*>{
             &tuner, &noiseGateL, &noiseGateR, &preDelayL, &preDelayR, &postDelay, &preReverbL, &preReverbR,
             &postReverb, &ampChainA, &ampChainB, &cabSimulatorA, &cabSimulatorB})
        visit(*block);
}

void QZVCorvantaOTAudioProcessor::resetAudio()
{
    AudioApplication::resetAudio();
    forEachBlock([](Pyrane::AudioProcessor& block) { block.requestReset(); });
    for (LoFiStage* lofi : {&lofiL, &lofiR})
        lofi->reset();
}

void QZVCorvantaOTAudioProcessor::processAudio(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    for (const auto metadata : midi)
        handleMidiMessage(metadata.getMessage());
    const int n = buffer.getNumSamples();
    const int outputs = std::min(getTotalNumOutputChannels(), buffer.getNumChannels());
    if (n <= 0 || outputs <= 0)
        return;

    // One mono chain (chain A) until the routing modes and the mixer take part: the first
    // input through the gate, the amplifier, the cabinet and the lo-fi stage, to every output.
    float* left = buffer.getWritePointer(0);
    juce::FloatVectorOperations::multiply(left, fields.inputGain.load(std::memory_order_relaxed), n);
    tuner.processMono(left, left, n);
    noiseGateL.processMono(left, left, n);
    ampChainA.processMono(left, left, n);
    cabSimulatorA.processMono(left, left, n);
    lofiL.process(left, left, n);
    juce::FloatVectorOperations::multiply(left, fields.outputGain.load(std::memory_order_relaxed), n);

    // A fault inside a block (a NaN, a blown-up filter) costs one silent block, not the session.
    bool finite = true;
    for (int i = 0; i < n && finite; ++i)
        finite = std::isfinite(left[i]);
    if (!finite)
    {
        buffer.clear();
        resetAudio();
        return;
    }
    for (int channel = 1; channel < outputs; ++channel)
        buffer.copyFrom(channel, 0, left, n);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new (std::nothrow) QZVCorvantaOTAudioProcessor();
}
