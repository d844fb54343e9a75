#pragma once

#include "core/Event.h"
#include "core/HashMap.h"
#include "core/Result.h"
#include "core/Variant.h"
#include "framework/AbstractUndoRedoHandler.h"
#include "framework/ApplicationDescriptor.h"
#include "framework/MidiLearnHandler.h"
#include "framework/ProgramBankAggregator.h"
#include "framework/TapTempo.h"
#include "framework/juce_ext/MessageThreadCallQueue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace Pyrane::juce_ext
{

// A control's request to arm a MIDI learn (scope 0 preset, 1 global).
struct MidiLearnRequest
{
    int scope = MidiBinding::Preset;
    int target = -1;
    float min = 0.0f;
    float max = 1.0f;
    Variant data;
    bool tap = false;
};

// Told by MIDI-learnable controls that the user asked to learn a binding.
class MidiLearnListener
{
public:
    virtual ~MidiLearnListener() = default;
    virtual void midiLearnRequested(const MidiLearnRequest& request) = 0;
};

// The framework's binding of juce::AudioProcessor to its own model: banks of programs whose
// current program holds every parameter value, three metadata maps (program, session,
// application), a MIDI learn handler, an undo history and the play position. A product derives
// from it, declares its parameters in a Program, calls createHostParameters and receives every
// change through the virtual hooks below, which keep the defaults noted unless overridden.
//
// Threads: processBlock, handleMidiMessage and host automation run on the audio thread;
// selection, metadata, undo and the folder loaders on the message thread; a host may save or
// restore the state on a thread of its own. A host parameter change reaches parameterChanged at
// once on the thread that made it; when that is not the message thread, the value is stored
// into the current program later, on the message thread, so that the audio thread never writes
// into a program that the message thread may replace or free. Calls from the audio thread to
// the message thread go through getCallQueue(), never through an allocating message; the
// destructor drops the calls still waiting. A product that may be destroyed off the message
// thread shuts the queue down first in its own destructor, before its hooks go away.
class AudioApplication : public juce::AudioProcessor,
                         public juce::AudioProcessorParameter::Listener,
                         public MidiLearnListener,
                         public MidiBindingChangeListener
{
public:
    // The undo history of the current program: gestures of host parameters and metadata edits.
    class UndoRedoHandler : public AbstractUndoRedoHandler
    {
    public:
        explicit UndoRedoHandler(AudioApplication& owner) : application(owner) {}

        // A pending "Parameter" action with the host parameter's value now; an index without a
        // host parameter records nothing.
        void beginParameterGesture(int index);
        // Completes and records the pending action of index; nothing when none is pending.
        void endParameterGesture(int index);
        bool hasPendingGesture(int index) const { return pendingGestures.findEntry(index) != nullptr; }

        void undoAction(const Action& action) override { apply(action, action.oldValue); }
        void redoAction(const Action& action) override { apply(action, action.newValue); }

    private:
        void apply(const Action& action, const Variant& value);

        AudioApplication& application;
        HashMap<int, Action> pendingGestures{16, 0.75f};
    };

    // The product name the host shows.
    static constexpr const char* productName = "QZV Corvanta - Orsk Talvo";
    // The session-state member that carries the session metadata.
    static constexpr const char* sessionMetadataMember = "Session Metadata";
    // The bank and program names that replace "Default" when programs leave the framework.
    static const String& getUserBankName();
    static const String& getUserProgramName();

    // Not owned; the descriptor outlives the application. Nothing is loaded here.
    explicit AudioApplication(AudioApplicationDescriptor* descriptor);
    // With the product's own buses (JUCE's default is a stereo pair, switched off).
    AudioApplication(AudioApplicationDescriptor* descriptor, const BusesProperties& buses);
    ~AudioApplication() override;

    // juce::AudioProcessor.
    const juce::String getName() const override { return productName; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override { release(); }
    // Denormals flushed; outputs beyond the inputs cleared; then processAudio.
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    // The host sees one program; banks and programs are reached through the framework.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    // The current program's JSON with the session metadata, as UTF-8 and one zero byte.
    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // juce::AudioProcessorParameter::Listener, called by the host parameters.
    void parameterValueChanged(int index, float value) override;
    void parameterGestureChanged(int index, bool starting) override;

    // MidiLearnListener and MidiBindingChangeListener.
    void midiLearnRequested(const MidiLearnRequest& request) override;
    void midiBindingsChanged(MidiLearnHandler& handler, const MidiBinding& binding, int change) override;
    void globalMidiBindingsChanged(MidiLearnHandler&, const MidiBinding&, int) override {}

    // The application's own operations, in hook order.
    virtual AudioApplicationDescriptor* getDescriptor() = 0;
    virtual void selectProgramByName(const String& name, bool force);
    virtual void selectProgram(int index, bool force);
    virtual void selectBankByName(const String& name, bool apply);
    virtual void selectBank(int index, bool apply);
    virtual const Variant& getProgramMetadata(const String& key);
    // Applied and recorded as an undo step when applyProgramMetadata accepts it.
    virtual Result setProgramMetadata(const String& key, const Variant& value);
    virtual const Variant& getSessionMetadata(const String& key);
    virtual Result setSessionMetadata(const String& key, const Variant& value);
    virtual const Variant& getApplicationMetadata(const String& key);
    virtual Result setApplicationMetadata(const String& key, const Variant& value);
    virtual ProgramBankAggregator& getProgramBankAggregator() { return bankAggregator; }
    virtual Result validateProgram(const Program& program) { return checkProgram(program); }
    virtual Result validateProgramBank(const ProgramBank& bank) { return checkProgramBank(bank); }
    virtual MissingParameterHandler* getMissingParameterHandler() { return nullptr; }
    virtual void resetProcessing() { resetAudio(); }
    // One host parameter per program parameter, in index order; call once.
    virtual void createHostParameters(const Program& program);
    virtual void loadProgramBanks(const File& folder, const String& extension, const String& bankToSelect,
                                  const Program& prototype);
    virtual void loadProgramFolders(const File& root, const String& extension, const String& bankToSelect,
                                    const Program& prototype);
    virtual bool convertBankFilesToProgramFolders(const File& bankFolder, const String& bankExtension,
                                                  const File& targetRoot, const String& programExtension,
                                                  const Program& prototype);
    // Declarations: stored without validation or notification.
    virtual void setSessionMetadataValue(const String& key, const Variant& value);
    virtual void setApplicationMetadataValue(const String& key, const Variant& value);
    // Takes ownership; null changes nothing.
    virtual void setMidiLearnHandler(MidiLearnHandler* handler);
    // Validated, stored into the current program and notified; records no undo step. A key the
    // program does not declare is refused.
    virtual Result applyProgramMetadata(const String& key, const Variant& value);
    virtual void validateAllBanks();
    // Pushes every value of the current program to the host parameters and the hooks, applies
    // its metadata and preset bindings, and clears the undo history.
    virtual void applyCurrentProgram();
    virtual void restoreSessionProgram(const Program& program);
    // From the play head's position; no position (or no play head) keeps the record.
    virtual const juce::AudioPlayHead::CurrentPositionInfo& updatePlayPosition();
    virtual void parameterChanged(int index, float value);
    virtual Result validateProgramMetadata(const String& key, const Variant& value);
    virtual Result validateSessionMetadata(const String& key, const Variant& value);
    virtual Result validateApplicationMetadata(const String& key, const Variant& value);
    virtual void programMetadataChanged(const String& key, const Variant& value);
    virtual void sessionMetadataChanged(const String& key, const Variant& value);
    virtual void applicationMetadataChanged(const String& key, const Variant& value);
    virtual void beforeStateSave(juce::MemoryBlock& destination);
    virtual void afterSelection();
    virtual void resetAudio();
    virtual void prepareSampleRate(float sampleRate);
    virtual void prepareBlockSize(int maximumBlockSize);
    virtual void release();
    virtual void processAudio(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    // Audio thread: a CC or PC message to the bound parameters and features.
    virtual void handleMidiMessage(const juce::MidiMessage& message);
    // Audio thread: posts a feature command to the message thread; false when it could not.
    virtual bool executeMidiCommand(const MidiBinding& binding);
    // Audio thread: time-stamps a tap and posts it to the message thread.
    virtual bool handleTapBinding(const MidiBinding& binding);
    virtual Result checkProgram(const Program& program);
    virtual Result checkProgramBank(const ProgramBank& bank);
    virtual Result handleEvent(const Event& event);

    // Audio thread: the message to an armed learn, which the first CC or PC message disarms, so
    // the messages after it reach their bindings; otherwise to the bindings.
    void dispatchMidiMessage(const juce::MidiMessage& message);
    // MIDI learn: the message as a learn event (CC and PC only), completed on the message thread.
    void forwardMidiToLearnHandler(const juce::MidiMessage& message, bool stopAfter);
    void requestMidiLearn(int scope, int target, float min, float max, const Variant& data, bool tap,
                          const MidiLearnEvent* source);
    void cancelMidiLearn();
    MidiLearnHandler* getMidiLearnHandler() const noexcept { return midiLearnHandler.get(); }

    UndoRedoHandler& getUndoRedoHandler() noexcept { return undoRedoHandler; }
    const juce::AudioPlayHead::CurrentPositionInfo& getPositionInfo() const noexcept { return positionInfo; }
    // Message-thread posts from the audio thread, drained by a timer; shut down first when the
    // application is destroyed, so that no posted call runs on a deleted application.
    MessageThreadCallQueue& getCallQueue() noexcept { return callQueue; }
    // Message thread: stores the host parameter values that arrived on other threads into the
    // current program now (the call queue does it soon after they arrive).
    void storePendingParameterValues();
    // Message thread: drops the current program's changes from the program (what waits from
    // other threads with them); the processor keeps playing until a program is applied.
    void revertCurrentProgram();
    // The host parameter of a framework index, or null.
    juce::AudioProcessorParameter* getHostParameter(int index) const;
    // True on JUCE's message thread. Unlike JUCE's own check it takes no lock, so the audio thread
    // may ask (a parameter change made there asks where to store the value).
    static bool isMessageThread() noexcept;

protected:
    // The current program of the current bank, or null.
    Program* getCurrentProgramObject() const;
    // The features' message-thread side: next, previous and user-selected preset.
    void runMidiCommand(int target, const String& bankName, const String& programName);
    void runTap(int64_t timeMs, float min, float max, int target);
    // Into the current program at once on the message thread, else soon after through the call
    // queue; a product overriding parameterValueChanged stores through it.
    void storeParameterValue(int index, float value);
    // The value a parameter holds once what is waiting is stored: the latest value that arrived
    // off the message thread, else the current program's (0 without either).
    float getStoredParameterValue(int index) const;

private:
    // Values that host parameters received off the message thread, waiting to be stored into
    // the current program; sized once by createHostParameters.
    struct PendingParameterValues
    {
        std::unique_ptr<std::atomic<float>[]> values;
        std::unique_ptr<std::atomic<bool>[]> waiting;
        int count = 0;
        std::atomic<bool> storeRequested{false};
    };

    void handleMidiBinding(const MidiBinding& binding, bool controller, float value);
    Variant makeStateObject();
    static const Variant& valueOf(const HashMap<String, Variant>& map, const String& key);
    void storeAndNotify(HashMap<String, Variant>& map, const String& key, const Variant& value,
                        void (AudioApplication::*changed)(const String&, const Variant&));

    AudioApplicationDescriptor* descriptor;
    juce::AudioPlayHead::CurrentPositionInfo positionInfo;
    ProgramBankAggregator bankAggregator;
    UndoRedoHandler undoRedoHandler;
    std::unique_ptr<MidiLearnHandler> midiLearnHandler;
    HashMap<String, Variant> sessionMetadata{16, 0.75f};
    HashMap<String, Variant> applicationMetadata{16, 0.75f};
    PendingParameterValues pendingValues;
    // The tap series of this instance's MIDI tap bindings; message thread only. Every instance
    // has its own: a host that hands one MIDI message to several instances bound alike must not
    // count each tap once per instance.
    TapTempo midiTaps = TapTempo::makeDefault();
    MessageThreadCallQueue callQueue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioApplication)
};

// The value text of a host parameter without a text function of its own: the number with its
// decimals (an integer, truncated, for none), a blank and the unit label. Where the host limits
// the length, decimals go first; the integer part and the label are never cut.
String formatParameterValueText(float value, int decimals, const String& label, int maximumLength);

} // namespace Pyrane::juce_ext
