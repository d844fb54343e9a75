/*
 * Drives a headless TestApplication through the calls a host makes and checks what arrives in
 * three places: the host parameters, the current program and the recorded hook calls. A value set
 * on the message thread reaches all three within the call. One set on another thread reaches the
 * program only after pumpMessages or a program change, and several tests look at the state in
 * between. The tests that need an application build their own, so programs, undo history and
 * records start fresh each time.
 */
#include <gtest/gtest.h>

#include "core/JSON.h"
#include "tests/framework/juce_ext/TestApplication.h"

#include <cmath>
#include <thread>

using Pyrane::String;
using Pyrane::Variant;
using Pyrane::juce_ext::formatParameterValueText;
using PyraneTest::pumpMessages;
using PyraneTest::TestApplication;

namespace
{
// A play head that reports what the test gives it.
class FixedPlayHead : public juce::AudioPlayHead
{
public:
    // Hands out a copy of the field, so a test decides what the next updatePlayPosition sees by
    // assigning position. Left alone it is an empty Optional, which stands for a play head that
    // has no position to give.
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::Optional<PositionInfo> position;
};
} // namespace

TEST(AudioApplication, HostParametersFollowTheProgramInIndexOrder)
{
    TestApplication app;
    const auto& parameters = app.getParameters();
    // Stops the test on a wrong count, because the code below indexes parameters 0 to 2 without
    // checking.
    ASSERT_EQ(parameters.size(), 3);

    const char* ids[] = {"Gain", "Delay Time", "Mode"};
    // The 2 is the version makeTestPrototype gives the delay time; the other two set none there
    // and are expected to report 1.
    const int versions[] = {1, 2, 1};
    for (int i = 0; i < 3; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameters[i]);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->getParameterID(), juce::String(ids[i]));
        EXPECT_EQ(withId->getVersionHint(), versions[i]);
        EXPECT_EQ(parameters[i]->getParameterIndex(), i);
    }
    EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(parameters[0]), nullptr);
    EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(parameters[1]), nullptr);
    auto* mode = dynamic_cast<juce::AudioParameterChoice*>(parameters[2]);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->choices.size(), 3);
    EXPECT_EQ(mode->choices[1], "Crunch");

    // The host values are those of the current program (Alpha: gain 0.1).
    EXPECT_NEAR(app.hostValue(0), 0.1f, 1e-6f);
    // Hosts see values scaled to 0..1, so 250 ms in a range of 0 to 1000 ms is 0.25 here, while
    // get() below returns the value in milliseconds.
    EXPECT_NEAR(app.hostValue(1), 0.25f, 1e-6f);
    auto* delay = dynamic_cast<juce::AudioParameterFloat*>(parameters[1]);
    EXPECT_NEAR(delay->get(), 250.0f, 1e-3f);
    EXPECT_EQ(parameters[1]->getText(0.25f, 0), "250.00 ms");
    EXPECT_EQ(parameters[1]->getText(0.25f, 6), "250 ms");
    // Gain has an empty unit, yet the separating space stays, so the expected text ends in a
    // blank.
    EXPECT_EQ(parameters[0]->getText(0.5f, 0), "0.50 ");
    // Three choices span the indices 0 to 2, so 0.5 gives index 0.5 * 2 = 1.
    EXPECT_EQ(parameters[2]->getText(0.5f, 0), "Crunch");
}

TEST(AudioApplication, ValueTextDropsDecimalsFirstAndNeverCutsTheIntegerPart)
{
    struct Case
    {
        float value;
        int decimals;
        const char* label;
        // Zero means no limit. Otherwise the number gets what is left after the label and one
        // space, and surplus decimals are cut, not rounded: with length 9 and "Hz", 9 - 2 - 1 = 6
        // characters turn 1234.568 into 1234.5.
        int maximumLength;
        const char* expected;
    };
    const Case cases[] = {
        {250.0f, 2, "ms", 0, "250.00 ms"},
        {250.0f, 2, "ms", 6, "250 ms"},   // 6 - 2 - 1 = 3 characters for the number
        {250.0f, 2, "ms", 8, "250.0 ms"}, // one decimal fits
        {250.0f, 2, "ms", 7, "250 ms"},   // "250." would end in the point
        {250.0f, 2, "ms", 4, "250 ms"},   // too short even for the integer part: kept whole
        {250.0f, 2, "ms", 1, "250 ms"},   // a negative budget cuts nothing
        {-12.5f, 2, "dB", 5, "-12 dB"},   // the sign belongs to the integer part
        {7.9f, 0, "x", 0, "7 x"},         // no decimals: truncated toward zero
        {-7.9f, 0, "", 0, "-7 "},
        {0.5f, 2, "", 0, "0.50 "},
        {0.5f, 2, "", 3, "0 "},
        {1234.5678f, 3, "Hz", 12, "1234.568 Hz"},
        {1234.5678f, 3, "Hz", 9, "1234.5 Hz"},
        {1.0f, 2, "a very long unit", 5, "1 a very long unit"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatParameterValueText(c.value, c.decimals, c.label, c.maximumLength).toStdString(),
                  std::string(c.expected))
            << c.value << " with " << c.decimals << " decimals, length " << c.maximumLength;
}

TEST(AudioApplication, FixedAnswersToTheHost)
{
    TestApplication app;
    EXPECT_EQ(app.getName(), "QZV Corvanta - Orsk Talvo");
    // The host is shown a single fixed program, and even an index beyond it is answered with
    // "Default". The three programs of the bank are not reported through this interface.
    EXPECT_EQ(app.getNumPrograms(), 1);
    EXPECT_EQ(app.getCurrentProgram(), 0);
    EXPECT_EQ(app.getProgramName(5), "Default");
    EXPECT_TRUE(app.acceptsMidi());
    EXPECT_FALSE(app.producesMidi());
    EXPECT_EQ(app.getTailLengthSeconds(), 0.0);
    // An event the application does not know comes back as a failed result whose message names it.
    EXPECT_FALSE(app.handleEvent(Pyrane::Event(nullptr, " reload")).ok);
    EXPECT_EQ(app.handleEvent(Pyrane::Event(nullptr, " reload")).message.toStdString(), "Unsupported event reload");
}

TEST(AudioApplication, PrepareAndReleaseReachTheHooksInOrder)
{
    TestApplication app;
    app.prepareToPlay(48000.0, 512);
    app.releaseResources();
    app.resetProcessing();
    // std::to_string writes a float with six decimals, hence 48000.000000. The rate is announced
    // before the block size, and resetAudio appears once, so preparing and releasing do not
    // trigger it themselves.
    const std::vector<std::string> expected = {"prepareSampleRate 48000.000000", "prepareBlockSize 512", "release",
                                               "resetAudio"};
    EXPECT_EQ(app.calls, expected);
}

TEST(AudioApplication, ProcessBlockClearsOutputsBeyondTheInputsWithDenormalsFlushed)
{
    // With one input and two outputs, channel 1 has no input behind it and its old 0.5 must be
    // gone before processAudio runs. With two inputs the same channel carries input and must
    // arrive untouched.
    for (const int inputs : {1, 2})
    {
        TestApplication app;
        app.setPlayConfigDetails(inputs, 2, 48000.0, 64);
        juce::AudioBuffer<float> buffer(2, 64);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                buffer.setSample(ch, i, 0.5f);
        // Both start values match neither expected outcome, so the test also fails if the callback
        // never runs.
        bool flushed = false;
        float channel1 = -1.0f;
        app.onProcess = [&](juce::AudioBuffer<float>& b, juce::MidiBuffer&)
        {
            channel1 = b.getSample(1, 10);
            // A denormal product becomes zero while the guard is on.
            volatile float tiny = 1.0e-30f;
            // The product is 1e-40, below the smallest normal float of about 1.2e-38, so without
            // flushing it would be a tiny non-zero number. The volatile variables keep the
            // compiler from working it out in advance, outside the guard.
            volatile float product = tiny * 1.0e-10f;
            flushed = product == 0.0f;
        };
        juce::MidiBuffer midi;
        app.processBlock(buffer, midi);
        EXPECT_TRUE(flushed);
        EXPECT_EQ(channel1, inputs == 1 ? 0.0f : 0.5f) << inputs << " inputs";
        EXPECT_EQ(buffer.getSample(0, 10), 0.5f);
    }
}

TEST(AudioApplication, PlayPositionFromThePlayHead)
{
    TestApplication app;
    // Zeroed at construction, and kept without a play head or without a position.
    EXPECT_EQ(app.updatePlayPosition().bpm, 0.0);
    EXPECT_EQ(app.getPositionInfo().timeSigNumerator, 0);
    FixedPlayHead head;
    app.setPlayHead(&head);
    EXPECT_EQ(app.updatePlayPosition().bpm, 0.0);

    // This position carries neither tempo nor time signature. It still counts as a position, so
    // the update fills in 120 bpm and 4/4 instead of keeping the zeroes seen above.
    juce::AudioPlayHead::PositionInfo position;
    position.setTimeInSamples(48000);
    position.setIsPlaying(true);
    head.position = position;
    const auto& info = app.updatePlayPosition();
    EXPECT_EQ(info.bpm, 120.0); // no tempo from the host
    EXPECT_EQ(info.timeSigNumerator, 4);
    EXPECT_EQ(info.timeSigDenominator, 4);
    EXPECT_EQ(info.timeInSamples, 48000);
    EXPECT_TRUE(info.isPlaying);

    position.setBpm(96.0);
    position.setTimeSignature(juce::AudioPlayHead::TimeSignature{7, 8});
    position.setPpqPosition(3.5);
    position.setLoopPoints(juce::AudioPlayHead::LoopPoints{1.0, 5.0});
    position.setIsLooping(true);
    // The head holds its own copy, so edits to the local position reach it only when it is
    // assigned again.
    head.position = position;
    app.updatePlayPosition();
    EXPECT_EQ(app.getPositionInfo().bpm, 96.0);
    EXPECT_EQ(app.getPositionInfo().timeSigNumerator, 7);
    EXPECT_EQ(app.getPositionInfo().timeSigDenominator, 8);
    EXPECT_EQ(app.getPositionInfo().ppqPosition, 3.5);
    EXPECT_EQ(app.getPositionInfo().ppqLoopEnd, 5.0);
    EXPECT_TRUE(app.getPositionInfo().isLooping);

    // The head stays attached but has no position again, so the last tempo of 96 must survive
    // rather than fall back to 120 or 0.
    head.position = {};
    EXPECT_EQ(app.updatePlayPosition().bpm, 96.0);
    // The head was declared after the application and is destroyed first, so it is detached here
    // to leave no pointer to a dead object.
    app.setPlayHead(nullptr);
}

TEST(AudioApplication, MessageThreadChangeStoresIntoTheProgramAndCallsTheHook)
{
    TestApplication app;
    app.getHostParameter(0)->setValueNotifyingHost(0.75f);
    // No pumpMessages is needed, because the change was made on the message thread and the program
    // is written within the call.
    EXPECT_FLOAT_EQ(app.current().getParameterValue(0), 0.75f);
    EXPECT_TRUE(app.current().isModified());
    ASSERT_EQ(app.changes.size(), 1u);
    EXPECT_EQ(app.changes[0], std::make_pair(0, 0.75f));
}

TEST(AudioApplication, AudioThreadChangeReachesTheHookAtOnceAndTheProgramOnTheMessageThread)
{
    TestApplication app;
    juce::Thread::ThreadID audioThread = nullptr;
    std::thread audio(
        [&]
        {
            audioThread = juce::Thread::getCurrentThreadId();
            app.getHostParameter(1)->setValueNotifyingHost(0.6f);
        });
    // The hook writes plain vectors on the other thread; joining first makes it correct to read
    // them here without a lock.
    audio.join();
    // The hook ran on the audio thread, during the call.
    ASSERT_EQ(app.changes.size(), 1u);
    EXPECT_EQ(app.changes[0], std::make_pair(1, 0.6f));
    EXPECT_EQ(app.changeThreads[0], audioThread);
    // The program is written on the message thread only.
    EXPECT_FLOAT_EQ(app.current().getParameterValue(1), 0.25f);
    // A state saved meanwhile already holds the new value.
    juce::MemoryBlock state;
    app.getStateInformation(state);
    Variant root;
    // The state is JSON text that ends in a zero, so its bytes can be read as a C string. Its
    // "Parameters" array is in index order, and each entry uses the parameter's name as the key.
    ASSERT_TRUE(Pyrane::JSON::parse(String(static_cast<const char*>(state.getData())), root).ok);
    const Variant& saved = root.getProperty("Parameters").asArray()[1];
    EXPECT_NEAR(saved.getProperty("Delay Time").getDouble(), 0.6, 1e-6);
    pumpMessages();
    EXPECT_FLOAT_EQ(app.current().getParameterValue(1), 0.6f);
}

TEST(AudioApplication, AudioThreadValueWaitingWhenTheProgramChangesStaysWithTheOldProgram)
{
    TestApplication app;
    std::thread audio([&] { app.getHostParameter(0)->setValueNotifyingHost(0.9f); });
    audio.join();
    // Nothing has pumped messages yet, so 0.9 is still waiting when the selection happens. It must
    // be written to program 0, for which it was meant, before program 1 becomes current.
    app.selectProgram(1, false);
    auto* bank = app.getProgramBankAggregator().getCurrentBank();
    EXPECT_FLOAT_EQ(bank->getProgram(0)->getParameterValue(0), 0.9f);
    EXPECT_NEAR(bank->getProgram(1)->getParameterValue(0), 0.2f, 1e-6f);
    // Pumping now would expose a leftover write: a value still queued would overwrite the 0.2 of
    // the new program.
    pumpMessages();
    EXPECT_NEAR(bank->getProgram(1)->getParameterValue(0), 0.2f, 1e-6f);
    EXPECT_NEAR(app.hostValue(0), 0.2f, 1e-6f);
}

TEST(AudioApplication, SelectionAppliesTheProgramAndCallsTheHooks)
{
    TestApplication app;
    // Program 0 is already current, so with false the call does nothing at all; with true, below,
    // it is applied again.
    app.selectProgram(0, false);
    EXPECT_TRUE(app.calls.empty());
    EXPECT_TRUE(app.changes.empty());

    app.selectProgram(0, true);
    EXPECT_EQ(app.calls.back(), "afterSelection");
    // Each parameter reaches the hook through its listener and once more directly.
    EXPECT_EQ(app.changes.size(), 6u);

    app.calls.clear();
    // Names are matched without regard to case, so this finds "Charlie" at index 2 with its gain
    // of 0.3.
    app.selectProgramByName("charlie", false);
    EXPECT_EQ(app.getProgramBankAggregator().getCurrentBank()->getCurrentProgramIndex(), 2);
    EXPECT_NEAR(app.hostValue(0), 0.3f, 1e-6f);
    const std::vector<std::string> expected = {"programMetadataChanged IRPath", "programMetadataChanged MIDI Bindings",
                                               "afterSelection"};
    auto sorted = app.calls;
    // The order of the two metadata calls is left open, so they are sorted before comparing. The
    // last entry stays out of the sort, because afterSelection has to come after them.
    std::sort(sorted.begin(), sorted.end() - 1);
    EXPECT_EQ(sorted, expected);

    // An unknown name and the bank that is already current are both ignored, even with true.
    // Unlike selectProgram, selectBank does not repeat a selection on request.
    app.calls.clear();
    app.selectProgramByName("Nothing", true);
    app.selectBank(0, true);
    EXPECT_TRUE(app.calls.empty());
}

TEST(AudioApplication, BankSelectionAppliesOnlyWhenAsked)
{
    TestApplication app;
    Pyrane::ProgramBank other("Other", PyraneTest::makeTestPrototype(), PyraneTest::testDescriptor());
    Pyrane::Program program(PyraneTest::makeTestPrototype());
    program.setName("Zulu");
    program.setParameterValue(0, 0.9f);
    // The new bank already holds a copy of the prototype with gain 0.5, so Zulu is its second
    // program. The 0.9 expected at the end depends on true making Zulu current.
    other.addProgram(program, true);
    app.getProgramBankAggregator().addBank(other, false);

    // With false the current bank moves and afterSelection runs, but the host parameters keep
    // Alpha's 0.1.
    app.selectBankByName("other", false);
    EXPECT_EQ(app.getProgramBankAggregator().getCurrentBankIndex(), 1);
    EXPECT_NEAR(app.hostValue(0), 0.1f, 1e-6f);
    EXPECT_EQ(app.calls, std::vector<std::string>{"afterSelection"});
    // Going back to bank 0 first matters, because selecting the bank that is already current would
    // do nothing.
    app.selectBank(0, false);
    app.selectBank(1, true);
    EXPECT_NEAR(app.hostValue(0), 0.9f, 1e-6f);
}

TEST(AudioApplication, MetadataMapsValidateStoreAndNotify)
{
    TestApplication app;
    EXPECT_EQ(app.getProgramMetadata("IRPath").getString().toStdString(), "cab-a.wav");

    // Validation comes before storing, so a refused value leaves no undo step behind.
    const Pyrane::Result refused = app.setProgramMetadata("IRPath", Variant(3));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message.toStdString(), "IRPath must be text");
    EXPECT_FALSE(app.getUndoRedoHandler().canUndo());
    // The test's validator only looks at IRPath, so this refusal comes from the program, which
    // takes no key it has not declared.
    EXPECT_FALSE(app.setProgramMetadata("Undeclared", Variant(1)).ok);
    EXPECT_FALSE(app.getUndoRedoHandler().canUndo());

    EXPECT_TRUE(app.setProgramMetadata("IRPath", Variant("cab-b.wav")).ok);
    EXPECT_EQ(app.getProgramMetadata("IRPath").getString().toStdString(), "cab-b.wav");
    EXPECT_EQ(app.calls.back(), "programMetadataChanged IRPath");
    EXPECT_TRUE(app.getUndoRedoHandler().undo());
    EXPECT_EQ(app.getProgramMetadata("IRPath").getString().toStdString(), "cab-a.wav");
    EXPECT_TRUE(app.getUndoRedoHandler().redo());
    EXPECT_EQ(app.getProgramMetadata("IRPath").getString().toStdString(), "cab-b.wav");
    EXPECT_EQ(app.getUndoRedoHandler().getNumActions(), 1);

    EXPECT_TRUE(app.getSessionMetadata("Input Level").isVoid());
    app.setSessionMetadataValue("Input Level", Variant(0.5));
    EXPECT_EQ(app.getSessionMetadata("Input Level").getDouble(), 0.5);
    EXPECT_FALSE(app.setSessionMetadata("Input Level", Variant("loud")).ok);
    EXPECT_EQ(app.getSessionMetadata("Input Level").getDouble(), 0.5);
    EXPECT_TRUE(app.setSessionMetadata("Input Level", Variant(0.7)).ok);
    EXPECT_EQ(app.calls.back(), "sessionMetadataChanged Input Level");

    app.setApplicationMetadataValue("Theme", Variant("dark"));
    // Zoom was never set before and is accepted, so unlike a program's metadata the application
    // map takes new keys.
    EXPECT_TRUE(app.setApplicationMetadata("Zoom", Variant(2)).ok);
    EXPECT_EQ(app.getApplicationMetadata("Zoom").getInt(), 2);
    EXPECT_EQ(app.getApplicationMetadata("Theme").getString().toStdString(), "dark");
    EXPECT_TRUE(app.getApplicationMetadata("Missing").isVoid());
}

TEST(AudioApplication, GesturesBecomeUndoSteps)
{
    TestApplication app;
    auto* gain = app.getHostParameter(0);
    // A change outside a gesture records no step; it only sets the value the undo below must
    // return to. The gesture then counts as one step from 0.2 to 0.7, and the 0.5 in between is
    // not kept.
    gain->setValueNotifyingHost(0.2f);
    gain->beginChangeGesture();
    gain->setValueNotifyingHost(0.5f);
    gain->setValueNotifyingHost(0.7f);
    gain->endChangeGesture();
    auto& undo = app.getUndoRedoHandler();
    ASSERT_EQ(undo.getNumActions(), 1);
    EXPECT_TRUE(undo.undo());
    EXPECT_NEAR(app.hostValue(0), 0.2f, 1e-6f);
    EXPECT_NEAR(app.current().getParameterValue(0), 0.2f, 1e-6f);
    EXPECT_TRUE(undo.canRedo());
    EXPECT_TRUE(undo.redo());
    EXPECT_NEAR(app.hostValue(0), 0.7f, 1e-6f);
    EXPECT_EQ(undo.getNumActions(), 1); // undo and redo record nothing

    // A second gesture, two undos, then a third: only the third is left.
    gain->beginChangeGesture();
    gain->setValueNotifyingHost(0.4f);
    gain->endChangeGesture();
    // The first undo takes gain from 0.4 back to 0.7 and the second to 0.2. Both steps could be
    // redone until the delay gesture replaces them.
    undo.undo();
    undo.undo();
    auto* delay = app.getHostParameter(1);
    delay->beginChangeGesture();
    delay->setValueNotifyingHost(0.9f);
    delay->endChangeGesture();
    EXPECT_EQ(undo.getNumActions(), 1);
    EXPECT_FALSE(undo.canRedo());

    // An end without a begin records nothing; selecting a program empties the history.
    app.parameterGestureChanged(2, false);
    EXPECT_EQ(undo.getNumActions(), 1);
    // There are only parameters 0 to 2, so a begin for 99 must not be remembered as a pending
    // gesture.
    app.parameterGestureChanged(99, true);
    EXPECT_FALSE(undo.hasPendingGesture(99));
    app.selectProgram(1, false);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
}

namespace
{
// Reaches the stored-value query a product uses to compare a change with what it replaces.
struct StoredValueProbe : PyraneTest::TestApplication
{
    using AudioApplication::getStoredParameterValue;
};
} // namespace

TEST(AudioApplication, StoredValueIsTheLatestFromAnyThreadBeforeTheProgramHasIt)
{
    StoredValueProbe app;
    EXPECT_NEAR(app.getStoredParameterValue(0), 0.1f, 1e-6f);
    std::thread audio([&] { app.getHostParameter(0)->setValueNotifyingHost(0.7f); });
    audio.join();
    // Between the join and the pump the two sources differ: the program still has 0.1 while the
    // stored value is already 0.7.
    EXPECT_NEAR(app.current().getParameterValue(0), 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ(app.getStoredParameterValue(0), 0.7f);
    PyraneTest::pumpMessages();
    EXPECT_FLOAT_EQ(app.current().getParameterValue(0), 0.7f);
    EXPECT_FLOAT_EQ(app.getStoredParameterValue(0), 0.7f);
    // Indices just outside 0..2 on either side answer 0 instead of reading past the parameters.
    EXPECT_EQ(app.getStoredParameterValue(-1), 0.0f);
    EXPECT_EQ(app.getStoredParameterValue(3), 0.0f);
}

TEST(AudioApplication, DefaultBusesAreJuceStereoPairSwitchedOff)
{
    PyraneTest::TestApplication app;
    ASSERT_EQ(app.getBusCount(true), 1);
    ASSERT_EQ(app.getBusCount(false), 1);
    // A disabled bus has an empty current layout, so the stereo pair can only be seen in the last
    // enabled one.
    EXPECT_EQ(app.getBus(true, 0)->getLastEnabledLayout(), juce::AudioChannelSet::stereo());
    EXPECT_FALSE(app.getBus(true, 0)->isEnabledByDefault());
    EXPECT_FALSE(app.getBus(false, 0)->isEnabledByDefault());
}
