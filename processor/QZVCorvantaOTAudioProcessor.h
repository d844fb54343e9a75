#pragma once

#include "core/ConcurrentObject.h"
#include "dsp/EnvelopeDetector.h"
#include "dsp/FilteredLongPlateReverb.h"
#include "dsp/FilteredPingPongDelayEffect.h"
#include "dsp/GuitarTuner.h"
#include "dsp/PolyphaseIIROversamplerWrapper.h"
#include "dsp/TemporaryBufferHolder.h"
#include "framework/TapTempo.h"
#include "framework/juce_ext/AudioApplication.h"
#include "framework/juce_ext/StandaloneBasicAudioPlayHead.h"
#include "online/PluginProcReport.h"
#include "online/ReportHandler.h"
#include "online/VarnettaManager.h"
#include "processor/BlockPort.h"
#include "processor/ChainBlockTypes.h"
#include "processor/EditorFactory.h"
#include "processor/MidiFeatureRelay.h"
#include "processor/ParameterDispatcher.h"
#include "processor/ProcessorFields.h"
#include "processor/ProgramMetadataHooks.h"
#include "processor/ProgramUpgrade.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

// The product's audio processor: one per plug-in instance (one in the standalone program). It
// owns every block of the chain, the prototype program of 157 parameters, the binding tables
// (inside the dispatcher) and the metadata hooks, and hands the framework's hooks to them.
// Members are declared in build order, so they are destroyed in the reverse of it.
class QZVCorvantaOTAudioProcessor : public Pyrane::juce_ext::AudioApplication,
                                    private ParameterDispatcher::Context,
                                    private ProgramMetadataHooks::Context,
                                    private MidiFeatureRelay::Target,
                                    private juce::Timer
{
public:
    using AmpChain = Pyrane::PolyphaseIIROversamplerWrapper<double, 1>;

    // With a factory, its look-and-feel becomes JUCE's default and its editor the processor's.
    explicit QZVCorvantaOTAudioProcessor(EditorFactory* editorFactory = nullptr);
    ~QZVCorvantaOTAudioProcessor() override;

    Pyrane::AudioApplicationDescriptor* getDescriptor() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // Framework hooks.
    void parameterValueChanged(int index, float value) override;
    void parameterChanged(int index, float value) override;
    Pyrane::Result validateProgramMetadata(const Pyrane::String& key, const Pyrane::Variant& value) override;
    void programMetadataChanged(const Pyrane::String& key, const Pyrane::Variant& value) override;
    Pyrane::Result applyProgramMetadata(const Pyrane::String& key, const Pyrane::Variant& value) override;
    // Also the metadata hooks' way in.
    Pyrane::Result setProgramMetadata(const Pyrane::String& key, const Pyrane::Variant& value) override;
    // A value from a saved state or the editor is pinned to its key's range before it is kept.
    Pyrane::Result setSessionMetadata(const Pyrane::String& key, const Pyrane::Variant& value) override;
    void sessionMetadataChanged(const Pyrane::String& key, const Pyrane::Variant& value) override;
    void restoreSessionProgram(const Pyrane::Program& program) override;
    // The saved program comes back as it was saved, its locked cabinets included.
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool executeMidiCommand(const Pyrane::MidiBinding& binding) override;
    void prepareSampleRate(float sampleRate) override;
    void prepareBlockSize(int maximumBlockSize) override;
    void resetAudio() override;
    void processAudio(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // Message thread: what the timer does; tests call it to stand in for the timer.
    void serviceMessageThreadWork();
    // The factor the amplifiers really run at for a host rate: ceil(4 x 44.1 kHz / rate), at most
    // the oversampler's largest factor, lowered to a power of two.
    static int oversamplingFactorFor(double sampleRate, int maximumFactor = 8);

    // Any thread but the audio thread: the e-mail that the next usage records carry. One longer
    // than the record holds is never cut (that would name another account): while it stands,
    // blocks go unreported and are counted.
    void setUserEmail(const Pyrane::String& email);
    std::uint64_t getUsageRecordsWithheld() const { return usageRecordsWithheld.load(); }

    using Meter = Pyrane::PeakDetector<float>;
    // Read by the editor's meters on the message thread; the audio thread feeds them.
    const Meter& getInputMeter(int channel) const { return channel == 0 ? inputMeterL : inputMeterR; }
    const Meter& getOutputMeter(int channel) const { return channel == 0 ? outputMeterL : outputMeterR; }
    // The largest raw input sample of the left channel since the last reset.
    Pyrane::PeakHolder<float>& getInputPeakHold() { return inputPeakHold; }
    // The tuner block, first after the input gain. The editor switches it and reads its results
    // on the message thread; the audio thread never reads its parameters.
    Pyrane::GuitarTuner& guitarTuner() { return tuner; }
    // The tempo the standalone program's play head gives its delays (the preset's or tapped).
    double getStandaloneTempo() const noexcept { return standalonePlayHead.getTempo(); }

    using AudioApplication::getProgramMetadata;

    // Message thread: upgrades a bank's programs to this version and stamps it, as loading does.
    void adaptProgramBank(Pyrane::ProgramBank& bank);

    const Pyrane::Program& getPrototypeProgram() const { return program; }
    const ProcessorFields& getFields() const { return fields; }
    std::uint32_t getInstanceId() const { return instanceId; }
    CabSimulatorBlock& getCabSimulator(int chain) { return chain == 0 ? cabSimulatorA : cabSimulatorB; }
    const ParameterDispatcher& getDispatcher() const { return *dispatcher; }
    // 0 and 1 the pre-amplifier delays (left, right), 2 the post-amplifier one.
    const Pyrane::FilteredPingPongDelayEffect& getDelay(int which) const
    {
        return which == 0 ? preDelayL : which == 1 ? preDelayR : postDelay;
    }
    const AmpChain& getAmpChain(int chain) const { return chain == 0 ? ampChainA : ampChainB; }
    ReportHandler& getReportHandler() { return *varnettaManager->getReportHandler(); }

private:
    // ParameterDispatcher::Context.
    float getProgramValue(int index) const override;
    const Pyrane::Variant& getProgramMetadata(const Pyrane::String& key) const override;
    float getHostValue(int index) const override;
    bool canChangeCabinetsNow() const override;
    bool canChangeProgramNow() const override;
    void storeLockedCabinetNames(int chain, int cabinet) override;
    // ProgramMetadataHooks::Context.
    const Pyrane::Variant& getSessionValue(const Pyrane::String& key) const override;
    void setHostValueNotifyingHost(int index, float value) override;
    void storeProgramMetadata(const Pyrane::String& key, const Pyrane::Variant& value) override;
    void suspendProcessing(bool suspended) override;
    Pyrane::juce_ext::StandaloneBasicAudioPlayHead* getStandalonePlayHead() override;
    // MidiFeatureRelay::Target.
    void toggleTunerPopup() override;
    void setPresetTempo(double bpm) override;

    void timerCallback() override;

    void configureBlocks();
    void loadBanks();

    // Audio thread.
    void reportUsage(int numSamples);
    void dispatchMidi(const juce::MidiBuffer& midi);
    void syncDelayTempo();
    void processChunk(juce::AudioBuffer<float>& buffer, int offset, int n, int outputs);
    void processMonoFront(float* left, int n);
    // The paths' ends clean their output and answer whether it needed cleaning.
    bool processMonoTail(float* left, int n);
    bool processMonoToStereo(float* left, float* right, int n);
    bool processStereo(float* left, float* right, int n);
    // Lo-fi, output gain, output meters and cleaning of both channels.
    bool finishStereo(float* left, float* right, int n);
    // The amplifiers and cabinets of chain A and, with the mixer on, of chain B mixed into it.
    void processChains(float* left, float* right, int n);
    // Non-finite samples become 0, a channel whose sum overflows becomes silence; true when
    // anything was cleaned. right may be null.
    bool cleanOutput(float* left, float* right, int n);

    EditorFactory* const editorFactory;
    Pyrane::GuitarTuner tuner;
    NoiseGateBlock noiseGateL, noiseGateR;
    Pyrane::FilteredPingPongDelayEffect preDelayL, preDelayR, postDelay;
    Pyrane::FilteredLongPlateReverb preReverbL, preReverbR, postReverb;
    LoFiStage lofiL, lofiR;
    AmpChain ampChainA, ampChainB;
    Meter inputMeterL, inputMeterR, outputMeterL, outputMeterR;
    Pyrane::PeakHolder<float> inputPeakHold;
    CabSimulatorBlock cabSimulatorA, cabSimulatorB;
    ProcessorFields fields;
    Pyrane::Program program;
    Pyrane::TemporaryBufferHolder<float, 4> scratchBuffers;
    ProgramUpgrade upgrade; // holds the former impulse-response names
    struct UsageEmail
    {
        PluginProcReport::Email text;
        bool fits = true;
    };
    // Published off the audio thread, taken up by the next usage record; the manager publishes
    // into it, so it outlives the manager.
    Pyrane::ConcurrentObject<UsageEmail> userEmail;
    std::atomic<std::uint64_t> usageRecordsWithheld{0};
    std::unique_ptr<VarnettaManager> varnettaManager;
    // Released before the manager.
    PluginProcessorReporter reporter;
    std::uint32_t instanceId = 0;
    // The host rate of the last prepare, as the usage records give it.
    float hostSampleRate = 44100.0f;
    MidiFeatureRelay midiFeatures;
    // The standalone program's tempo and the tap series of its "Tap Tempo" feature; the
    // processor's own, so that no processor of the process hears another's.
    Pyrane::juce_ext::StandaloneBasicAudioPlayHead standalonePlayHead;
    Pyrane::TapTempo featureTaps = Pyrane::TapTempo::makeDefault();
    std::vector<std::unique_ptr<BlockPort>> blockPorts;
    std::unique_ptr<ParameterDispatcher> dispatcher;
    std::unique_ptr<ProgramMetadataHooks> metadataHooks;
    // A plug-in host may destroy the processor on its own thread while the message thread runs
    // the service: stopTimer does not wait for a callback in progress, so the destructor sets
    // this under the call queue's running lock, which the service holds.
    bool serviceStopped = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QZVCorvantaOTAudioProcessor)
};
