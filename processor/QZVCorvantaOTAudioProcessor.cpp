#include "processor/QZVCorvantaOTAudioProcessor.h"

#include "core/JuceStringConversions.h"
#include "dsp/PolyphaseIIRPrototype.h"
#include "dsp/RealTimeScope.h"
#include "framework/MidiLearnHandler.h"
#include "framework/juce_ext/StandaloneBasicAudioPlayHead.h"
#include "processor/BankLoader.h"
#include "processor/FactoryBanks.h"
#include "processor/HostParameter.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProperties.h"
#include "processor/PrototypeProgram.h"
#include "processor/TunerPopupToggle.h"
#include "processor/UserManual.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <mutex>
#include <new>
#include <string_view>

using namespace Pyrane;

namespace
{

constexpr float blockRate = 44100.0f;
constexpr int scratchCapacity = 512;
constexpr int serviceIntervalMs = 20;
// The meters fall by this time constant.
constexpr float meterTimeMs = 200.0f;
constexpr const char* packName = "Orsk Talvo";
// Values of the routing field.
constexpr int routingMono = 0;
constexpr int routingMonoToStereo = 1;
constexpr int routingStereo = 2;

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

QZVCorvantaOTAudioProcessor::QZVCorvantaOTAudioProcessor(EditorFactory* factory)
    : AudioApplication(PluginProperties::getInstance(),
                       BusesProperties().withInput("Input", stereo, true).withOutput("Output", stereo, true)),
      editorFactory(factory),
      // Every block at 44.1 kHz until the host's rate arrives.
      tuner("Guitar Tuner", blockRate), noiseGateL("Noise Gate", blockRate), noiseGateR("Noise Gate", blockRate),
      preDelayL("Filtered Ping Pong Delay", 0.01, 1000.0, blockRate),
      preDelayR("Filtered Ping Pong Delay", 0.01, 1000.0, blockRate),
      postDelay("Filtered Ping Pong Delay", 0.01, 1000.0, blockRate), preReverbL("Long Plate Reverb", blockRate),
      preReverbR("Long Plate Reverb", blockRate), postReverb("Long Plate Reverb", blockRate), lofiL(blockRate),
      lofiR(blockRate), ampChainA(Pyrane::builtInPolyphaseIIRPrototypes(), blockRate),
      ampChainB(Pyrane::builtInPolyphaseIIRPrototypes(), blockRate), inputMeterL(meterTimeMs, blockRate),
      inputMeterR(meterTimeMs, blockRate), outputMeterL(meterTimeMs, blockRate), outputMeterR(meterTimeMs, blockRate),
      cabSimulatorA(blockRate), cabSimulatorB(blockRate),
      // The gains, routing and mixer start at the fields' initial values.
      program(createPrototypeProgram()), midiFeatures(isStandaloneProcess())
{
    scratchBuffers.resize(scratchCapacity);

    // The first processor of the process may sign in here, on this thread.
    varnettaManager =
        std::make_unique<VarnettaManager>(std::make_unique<VarnettaPluginImpl>(this), [this](const juce::String& email)
                                          { setUserEmail(String::fromJuceString(email)); });
    reporter = PluginProcessorReporter(varnettaManager->getReportHandler());
    instanceId = reporter.get()->getNextPluginInstanceId();

    // Every component of the process draws with the product's look, editor or not.
    if (editorFactory != nullptr)
        juce::LookAndFeel::setDefaultLookAndFeel(&editorFactory->getLookAndFeel());

    // The standalone program has no host to tell it the tempo.
    if (isStandaloneProcess())
        setPlayHead(&standalonePlayHead);

    // Nothing here depends on the outcome: missing banks only mean fewer banks below.
    FactoryBanks::writeFactoryBanks(FactoryBankFolder::product());
    // Likewise, without the manual only the editor's manual button has nothing to open.
    UserManual::writeIfMissing(PluginProperties::getUserManualFile());

    // The amplifier oversamplers own their two blocks each (left, right).
    ampChainA.addProcessor(std::make_unique<AmpSimulatorBlock>(blockRate));
    ampChainA.addProcessor(std::make_unique<AmpSimulatorBlock>(blockRate));
    ampChainB.addProcessor(std::make_unique<AmpSimulatorBlock>(blockRate));
    ampChainB.addProcessor(std::make_unique<AmpSimulatorBlock>(blockRate));
    // One pedal board before both chains: chain B hears chain A's pedals rather than running the
    // same pedals on the same input again.
    for (int side = 0; side < 2; ++side)
        static_cast<AmpSimulatorBlock&>(ampChainB.getProcessor(side))
            .takePedalsFrom(static_cast<AmpSimulatorBlock&>(ampChainA.getProcessor(side)));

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
        const std::lock_guard<std::recursive_mutex> turn(getCallQueue().getRunningLock());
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
        gate->setParameterRange(
            gateThreshold, linear(ParameterDispatcher::gateThresholdLowDb, ParameterDispatcher::gateThresholdHighDb));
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
    for (int i = 0; i < banks.getNumBanks(); ++i)
        adaptProgramBank(*banks.getBank(i));
}

void QZVCorvantaOTAudioProcessor::adaptProgramBank(ProgramBank& bank)
{
    const int versionCode = PluginProperties::getInstance()->getVersionCode();
    BankLoader::adaptProgramBank(
        bank, [this, versionCode](Program& p) { upgrade.upgradeProgram(p, versionCode); }, versionCode);
}

AudioApplicationDescriptor* QZVCorvantaOTAudioProcessor::getDescriptor()
{
    return PluginProperties::getInstance();
}

juce::AudioProcessorEditor* QZVCorvantaOTAudioProcessor::createEditor()
{
    if (editorFactory != nullptr)
        return editorFactory->createEditor(*this);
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
    return isNonRealtime() || isMessageThread();
}

bool QZVCorvantaOTAudioProcessor::canChangeProgramNow() const
{
    return isMessageThread();
}

void QZVCorvantaOTAudioProcessor::storeLockedCabinetNames(int chain, int cabinet)
{
    metadataHooks->storeLockedCabinetNames(chain, cabinet);
}

void QZVCorvantaOTAudioProcessor::storeProgramMetadata(const String& key, const Variant& value)
{
    if (Program* current = getCurrentProgramObject())
        current->setMetadataValue(key, value);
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
    return getPlayHead() == &standalonePlayHead ? &standalonePlayHead : nullptr;
}

void QZVCorvantaOTAudioProcessor::restoreSessionProgram(const Program& restored)
{
    // Values still waiting from other threads belong to the program being left, not to the one
    // restored (a host that makes an instance and restores it at once leaves the whole first
    // program waiting when the message thread is JUCE's own).
    storePendingParameterValues();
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
    serviceMessageThreadWork();
}

void QZVCorvantaOTAudioProcessor::serviceMessageThreadWork()
{
    // The service stores in the program: it takes its turn with the state saves and restores of
    // the host's thread, and with the destructor.
    const std::lock_guard<std::recursive_mutex> turn(getCallQueue().getRunningLock());
    if (serviceStopped)
        return;
    dispatcher->serviceCabinetChanges();
    cabSimulatorA.renderPending();
    cabSimulatorB.renderPending();
    midiFeatures.drain(*this, featureTaps);
}

void QZVCorvantaOTAudioProcessor::toggleTunerPopup()
{
    if (auto* editor = dynamic_cast<TunerPopupToggle*>(getActiveEditor()))
        editor->toggleTunerPopup();
}

void QZVCorvantaOTAudioProcessor::setPresetTempo(double bpm)
{
    setProgramMetadata("Preset BPM", Variant(bpm));
}

// --- Audio ------------------------------------------------------------------------------------

void QZVCorvantaOTAudioProcessor::prepareSampleRate(float rate)
{
    AudioApplication::prepareSampleRate(rate);
    hostSampleRate = rate;
    for (Pyrane::AudioProcessor* block :
         std::initializer_list<Pyrane::AudioProcessor*>{&tuner, &noiseGateL, &noiseGateR, &preDelayL, &preDelayR,
                                                        &postDelay, &preReverbL, &preReverbR, &postReverb})
        block->setSampleRate(rate);
    for (LoFiStage* lofi : {&lofiL, &lofiR})
    {
        lofi->sampleRate = rate;
        lofi->prepare(rate);
    }
    for (AmpChain* chain : {&ampChainA, &ampChainB})
    {
        chain->setOversamplingFactor(oversamplingFactorFor(rate, chain->getMaximumFactor()));
        chain->setSampleRate(rate);
    }
    cabSimulatorA.setSampleRate(rate);
    cabSimulatorB.setSampleRate(rate);
    // The meters keep the coefficient they were built with.
}

void QZVCorvantaOTAudioProcessor::prepareBlockSize(int maximumBlockSize)
{
    AudioApplication::prepareBlockSize(maximumBlockSize);
    const int n = std::max(maximumBlockSize, 1);
    for (Pyrane::AudioProcessor* block :
         std::initializer_list<Pyrane::AudioProcessor*>{&tuner, &noiseGateL, &noiseGateR, &preDelayL, &preDelayR,
                                                        &postDelay, &preReverbL, &preReverbR, &postReverb})
        block->setBlockSize(n);
    for (LoFiStage* lofi : {&lofiL, &lofiR})
    {
        lofi->maximumBlockSize = n;
        lofi->setMaximumBlockSize(n);
    }
    for (Pyrane::AudioProcessor* block :
         std::initializer_list<Pyrane::AudioProcessor*>{&ampChainA, &ampChainB, &cabSimulatorA, &cabSimulatorB})
        block->setBlockSize(n);
    // The scratch buffers only grow. When they cannot, the blocks keep coming in pieces of the
    // size they last took, which they still hold.
    try
    {
        scratchBuffers.resize(n);
    }
    catch (const std::bad_alloc&)
    {
    }
}

int QZVCorvantaOTAudioProcessor::oversamplingFactorFor(double sampleRate, int maximumFactor)
{
    if (!(sampleRate > 0.0))
        return std::max(maximumFactor, 1);
    const double rule = std::ceil(44100.0 / sampleRate * 4.0);
    const int factor = rule >= static_cast<double>(maximumFactor) ? maximumFactor : std::max(static_cast<int>(rule), 1);
    // The cascade doubles the rate per stage, so 6 (32 kHz) runs as 4 and 3 (64 kHz) as 2.
    return static_cast<int>(std::bit_floor(static_cast<unsigned>(factor)));
}

void QZVCorvantaOTAudioProcessor::resetAudio()
{
    AudioApplication::resetAudio();
    inputPeakHold.reset();
    for (Pyrane::AudioProcessor* block :
         std::initializer_list<Pyrane::AudioProcessor*>{&tuner, &noiseGateL, &noiseGateR, &preDelayL, &preDelayR,
                                                        &postDelay, &preReverbL, &preReverbR, &postReverb})
        block->reset();
    lofiL.reset();
    lofiR.reset();
    for (Pyrane::AudioProcessor* block :
         std::initializer_list<Pyrane::AudioProcessor*>{&ampChainA, &ampChainB, &cabSimulatorA, &cabSimulatorB})
        block->reset();
    for (Meter* meter : {&inputMeterL, &inputMeterR, &outputMeterL, &outputMeterR})
        meter->reset();
}

void QZVCorvantaOTAudioProcessor::setUserEmail(const String& email)
{
    const char* bytes = email.toUTF8();
    const std::string_view text = bytes != nullptr
                                      ? std::string_view(bytes, static_cast<std::size_t>(email.getNumBytes(false)))
                                      : std::string_view();
    UsageEmail published;
    published.fits = PluginProcReport::Email::fits(text);
    if (published.fits)
        published.text.assign(text);
    userEmail.publish(published);
}

void QZVCorvantaOTAudioProcessor::processAudio(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    // Playing in real time, the cabinets' renders go to the timer; offline they run here.
    const Pyrane::RealTimeScope realTime(!isNonRealtime());
    const int n = buffer.getNumSamples();
    // Once per host block, however the block is cut below.
    reportUsage(n);
    dispatchMidi(midi);
    syncDelayTempo();

    const int outputs = std::min(getTotalNumOutputChannels(), buffer.getNumChannels());
    if (n <= 0 || outputs <= 0)
        return;
    // A host block longer than it announced runs in pieces of the announced size, which the
    // scratch buffers hold.
    const int chunk = std::max(scratchBuffers.getSize(), 1);
    for (int offset = 0; offset < n; offset += chunk)
        processChunk(buffer, offset, std::min(chunk, n - offset), outputs);
}

void QZVCorvantaOTAudioProcessor::reportUsage(int numSamples)
{
    userEmail.take();
    if (!userEmail.get().fits)
    {
        usageRecordsWithheld.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    PluginProcReport record;
    record.mUserEmail = userEmail.get().text;
    record.mPackName.assign(packName);
    record.mSamplerate = PluginProcReport::sampleRateField(hostSampleRate);
    record.mTotalNumSamples = numSamples;
    record.mPluginInstanceId = static_cast<std::int32_t>(instanceId);
    record.mTstamp = juce::Time::currentTimeMillis();
    // A full queue loses (and counts) the record; nothing else is to be done about it here.
    reporter.report(record);
}

void QZVCorvantaOTAudioProcessor::dispatchMidi(const juce::MidiBuffer& midi)
{
    for (const auto event : midi)
        dispatchMidiMessage(event.getMessage());
}

void QZVCorvantaOTAudioProcessor::syncDelayTempo()
{
    if (getPlayHead() == nullptr || getHostValue(HostParameter::delayBpmSync) < 0.5f)
        return;
    const double before = getPositionInfo().bpm;
    const double bpm = updatePlayPosition().bpm;
    // The record starts at 0, so the first synced block always passes the tempo on.
    if (bpm == before)
        return;
    for (Pyrane::AudioProcessor* delay : {&preDelayL, &preDelayR, &postDelay})
        delay->setTempo(static_cast<float>(bpm));
}

void QZVCorvantaOTAudioProcessor::processChunk(juce::AudioBuffer<float>& buffer, int offset, int n, int outputs)
{
    float* left = buffer.getWritePointer(0, offset);
    float* right = outputs > 1 ? buffer.getWritePointer(1, offset) : nullptr;
    const int routing = right == nullptr ? routingMono : fields.routingMode.load(std::memory_order_relaxed);
    // Blocks may swallow a NaN from the input into their state (the input meter would hold it
    // for good) while the output stays finite, so a non-finite input counts as a fault too. Its
    // bad samples become 0 before anything reads them.
    bool faulty = BufferMath::sanitizeNonFinite(left, n);
    if (routing == routingStereo)
        faulty = BufferMath::sanitizeNonFinite(right, n) || faulty;
    switch (routing)
    {
    case routingMonoToStereo:
        processMonoFront(left, n);
        faulty = processMonoToStereo(left, right, n) || faulty;
        break;
    case routingStereo:
        faulty = processStereo(left, right, n) || faulty;
        break;
    default:
        processMonoFront(left, n);
        faulty = processMonoTail(left, n) || faulty;
        // After the guard, so both channels carry the same cleaned signal.
        if (right != nullptr)
            std::copy_n(left, n, right);
        break;
    }
    // A fault inside a block (a NaN, a blown-up filter) costs that block, not the session.
    if (faulty)
        resetProcessing();
}

void QZVCorvantaOTAudioProcessor::processMonoFront(float* left, int n)
{
    // The held peak is of the raw input, before the input gain.
    inputPeakHold.update(left, n);
    BufferMath::scaleFloat(fields.inputGain.load(std::memory_order_relaxed), left, n);
    inputMeterL.feedMagnitudes(left, n);
    inputMeterR.reset();
    tuner.processMono(left, left, n);
    noiseGateL.processMono(left, left, n);
    preDelayL.processMono(left, left, n);
    preReverbL.processMono(left, left, n);
    processChains(left, nullptr, n);
}

bool QZVCorvantaOTAudioProcessor::processMonoTail(float* left, int n)
{
    postDelay.processMono(left, left, n);
    postReverb.processMono(left, left, n);
    lofiL.process(left, left, n);
    BufferMath::scaleFloat(fields.outputGain.load(std::memory_order_relaxed), left, n);
    outputMeterL.feedMagnitudes(left, n);
    outputMeterR.setState(outputMeterL.getState());
    return cleanOutput(left, nullptr, n);
}

bool QZVCorvantaOTAudioProcessor::processMonoToStereo(float* left, float* right, int n)
{
    // The post delay spreads the mono signal when it runs; otherwise the post reverb does.
    if (postDelay.getProcessingState() == Pyrane::AudioProcessor::Process)
    {
        postDelay.processMonoToStereo(left, left, right, n);
        postReverb.processStereo(left, right, left, right, n);
    }
    else
        postReverb.processMonoToStereo(left, left, right, n);
    return finishStereo(left, right, n);
}

bool QZVCorvantaOTAudioProcessor::processStereo(float* left, float* right, int n)
{
    inputPeakHold.update(left, n);
    const float inputGain = fields.inputGain.load(std::memory_order_relaxed);
    BufferMath::scaleFloat(inputGain, left, n);
    BufferMath::scaleFloat(inputGain, right, n);
    inputMeterL.feedMagnitudes(left, n);
    inputMeterR.feedMagnitudes(right, n);
    // The tuner hears the left channel only.
    tuner.processMono(left, left, n);
    noiseGateL.processMono(left, left, n);
    noiseGateR.processMono(right, right, n);
    preDelayL.processMono(left, left, n);
    preDelayR.processMono(right, right, n);
    preReverbL.processMono(left, left, n);
    preReverbR.processMono(right, right, n);
    processChains(left, right, n);
    postDelay.processStereo(left, right, left, right, n);
    postReverb.processStereo(left, right, left, right, n);
    return finishStereo(left, right, n);
}

bool QZVCorvantaOTAudioProcessor::finishStereo(float* left, float* right, int n)
{
    lofiL.process(left, left, n);
    lofiR.process(right, right, n);
    const float gain = fields.outputGain.load(std::memory_order_relaxed);
    BufferMath::scaleFloat(gain, left, n);
    BufferMath::scaleFloat(gain, right, n);
    outputMeterL.feedMagnitudes(left, n);
    outputMeterR.feedMagnitudes(right, n);
    return cleanOutput(left, right, n);
}

void QZVCorvantaOTAudioProcessor::processChains(float* left, float* right, int n)
{
    const bool stereo = right != nullptr;
    if (!fields.mixerEnabled.load(std::memory_order_relaxed))
    {
        // Chain B stands still while the mixer is off.
        if (stereo)
        {
            ampChainA.processStereo(left, right, left, right, n);
            cabSimulatorA.processStereo(left, right, left, right, n);
        }
        else
        {
            ampChainA.processMono(left, left, n);
            cabSimulatorA.processMono(left, left, n);
        }
        return;
    }
    float* a0 = scratchBuffers.getBuffer(0);
    float* b0 = scratchBuffers.getBuffer(1);
    float* a1 = scratchBuffers.getBuffer(2);
    float* b1 = scratchBuffers.getBuffer(3);
    // Both chains hear the same input; chain A's result comes back into the block.
    if (stereo)
    {
        ampChainA.processStereo(left, right, a0, a1, n);
        ampChainB.processStereo(left, right, b0, b1, n);
        cabSimulatorA.processStereo(a0, a1, left, right, n);
        cabSimulatorB.processStereo(b0, b1, b0, b1, n);
    }
    else
    {
        ampChainA.processMono(left, a0, n);
        ampChainB.processMono(left, b0, n);
        cabSimulatorA.processMono(a0, left, n);
        cabSimulatorB.processMono(b0, b0, n);
    }
    const float mixerLevel = fields.mixerLevel.load(std::memory_order_relaxed);
    const float gainA = (1.0f - fields.chainBSolo.load(std::memory_order_relaxed)) *
                        fields.chainALevel.load(std::memory_order_relaxed) * mixerLevel;
    const float gainB = (1.0f - fields.chainASolo.load(std::memory_order_relaxed)) *
                        fields.chainBLevel.load(std::memory_order_relaxed) * (1.0f - mixerLevel);
    BufferMath::scaleFloat(gainA, left, n);
    BufferMath::scaleFloat(gainB, b0, n);
    BufferMath::addFloat(left, left, b0, n);
    if (stereo)
    {
        BufferMath::scaleFloat(gainA, right, n);
        BufferMath::scaleFloat(gainB, b1, n);
        BufferMath::addFloat(right, right, b1, n);
    }
}

bool QZVCorvantaOTAudioProcessor::cleanOutput(float* left, float* right, int n)
{
    // Both channels are cleaned even when the first already failed.
    bool faulty = BufferMath::sanitizeNonFinite(left, n);
    if (right != nullptr)
        faulty = BufferMath::sanitizeNonFinite(right, n) || faulty;
    return faulty;
}
