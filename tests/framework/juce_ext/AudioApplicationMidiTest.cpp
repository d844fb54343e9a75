/*
 * Checks the path of a MIDI message from the audio thread to a host parameter, a program
 * selection, an averaged tap interval or a learned binding. Bindings come from JSON, either as
 * preset bindings or as global ones imported from a file. Controller and toggle bindings change
 * the host value inside processBlock, while selections, taps and the end of a learn are posted.
 * Those take effect when pumpMessages runs on the test's own thread, which plays the message
 * thread, so several tests compare the state before and after that call.
 */
#include <gtest/gtest.h>

#include "core/FileStreams.h"
#include "core/JSON.h"
#include "tests/framework/juce_ext/TestApplication.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TempHome.h"

#include <atomic>
#include <thread>

using Pyrane::MidiBinding;
using Pyrane::String;
using Pyrane::Variant;
using PyraneTest::pumpMessages;
using PyraneTest::TestApplication;

namespace
{
// A parse error is reported with its text but does not stop the test; the caller goes on with
// whatever value holds.
Variant json(const char* text)
{
    Variant value;
    EXPECT_TRUE(Pyrane::JSON::parse(String(text), value).ok) << text;
    return value;
}

// A test application with a learn handler whose global file lives in a temporary home, and
// access to the message-thread side of taps.
class MidiApplication : public TestApplication
{
public:
    explicit MidiApplication(const std::vector<std::string>& names = {"Alpha", "Bravo", "Charlie"})
        : TestApplication(names)
    {
        // home is a member of this class, so its path can be used here in the constructor body but
        // not yet in the arguments of the base constructor.
        setMidiLearnHandler(new Pyrane::MidiLearnHandler(PyraneTest::makeTestPrototype(),
                                                         Pyrane::File((home.path() / "bindings.json").string().c_str()),
                                                         "MIDI Bindings"));
    }
    void afterSelection() override
    {
        TestApplication::afterSelection();
        // Lets a test prove that a selection asked for on the audio thread was carried out on the
        // message thread.
        selectionThread = juce::Thread::getCurrentThreadId();
    }
    using AudioApplication::runTap;

    // Runs one block with these messages on a thread of its own, as a host's audio thread would.
    void processOnAudioThread(const std::vector<juce::MidiMessage>& messages)
    {
        std::thread audio(
            [this, &messages]
            {
                juce::AudioBuffer<float> buffer(2, 32);
                buffer.clear();
                juce::MidiBuffer midi;
                int position = 0;
                // Each message gets the next sample position, which keeps the order given. The
                // block has 32 samples, so a longer list would run past its end.
                for (const auto& message : messages)
                    midi.addEvent(message, position++);
                processBlock(buffer, midi);
            });
        // Joining before returning keeps the captured reference to messages valid and lets the
        // caller read the results without a race.
        audio.join();
    }

    // Hands the parsed bindings straight to the handler; no file is involved, unlike the global
    // ones below.
    void setPresetBindings(const char* text) { getMidiLearnHandler()->loadPresetBindings(json(text)); }
    // Global bindings stay in force when the program changes (preset ones come with it).
    void setGlobalBindings(const char* text)
    {
        // importBindings reads from a file, so the text is first written into the temporary home.
        const Pyrane::File file((home.path() / "import.json").string().c_str());
        // A failed ASSERT leaves only this helper; the calling test carries on without the
        // bindings.
        ASSERT_TRUE(Pyrane::replaceFileWithBytes(file, String(text)).ok);
        ASSERT_TRUE(getMidiLearnHandler()->importBindings(file).ok);
    }

    TempHome home;
    // Stays null until a selection is made after construction, since calls from the base
    // constructor do not reach the override above.
    juce::Thread::ThreadID selectionThread = nullptr;
};

juce::MidiMessage cc(int number, int value)
{
    return juce::MidiMessage::controllerEvent(1, number, value);
}

juce::MidiMessage pc(int number)
{
    return juce::MidiMessage::programChange(1, number);
}
} // namespace

TEST(AudioApplicationMidi, ControllerMapsLinearlyBetweenMinAndMaxInvertedWhenReversed)
{
    MidiApplication app;
    app.setPresetBindings(R"({ "CC" : [ { "7" : "Gain", "Min" : 0.2, "Max" : 0.8 },
                                        { "8" : "Delay Time", "Min" : 1, "Max" : 0 } ] })");
    struct Case
    {
        int number;
        int value;
        int parameter;
        float expected;
    };
    // The result is Min + (Max - Min) * value / 127, so 0 and 127 reach the two ends exactly. CC 7
    // at 64 gives 0.2 + 0.6 * 64 / 127, about 0.502; CC 8 runs from 1 down to 0, so 32 gives about
    // 0.748.
    const Case cases[] = {
        {7, 0, 0, 0.2f},   {7, 127, 0, 0.8f}, {7, 64, 0, 0.2f + 0.6f * 64.0f / 127.0f},
        {8, 127, 1, 0.0f}, {8, 0, 1, 1.0f},   {8, 32, 1, 1.0f - 32.0f / 127.0f},
    };
    for (const Case& c : cases)
    {
        app.processOnAudioThread({cc(c.number, c.value)});
        EXPECT_NEAR(app.hostValue(c.parameter), c.expected, 1e-5f) << "CC " << c.number << " value " << c.value;
    }
    // The hook saw each change at once; the program got them on the message thread.
    EXPECT_FALSE(app.changes.empty());
    pumpMessages();
    // CC 8 with value 32 was the last case for this parameter, so that is the value the program
    // must end up with, not one of the earlier ones.
    EXPECT_NEAR(app.current().getParameterValue(1), 1.0f - 32.0f / 127.0f, 1e-5f);
}

TEST(AudioApplicationMidi, ProgramChangeTogglesBetweenMinAndMax)
{
    MidiApplication app;
    app.setPresetBindings(R"({ "PC" : [ { "3" : "Gain", "Min" : 0, "Max" : 1 },
                                        { "4" : "Delay Time", "Min" : 0.9, "Max" : 0.1 } ] })");
    // Gain starts at Alpha's 0.1, below the larger end 1, so the first message sends it to 1.
    // Being at that end, the second sends it back to 0.
    app.processOnAudioThread({pc(3)});
    EXPECT_NEAR(app.hostValue(0), 1.0f, 1e-6f);
    app.processOnAudioThread({pc(3)});
    EXPECT_NEAR(app.hostValue(0), 0.0f, 1e-6f);
    // Reversed ends toggle the same way: below the larger end goes to it.
    app.processOnAudioThread({pc(4)});
    // The delay starts at 0.25, below 0.9, and so goes to 0.9 first, although that is written as
    // Min.
    EXPECT_NEAR(app.hostValue(1), 0.9f, 1e-6f);
    app.processOnAudioThread({pc(4)});
    EXPECT_NEAR(app.hostValue(1), 0.1f, 1e-6f);
}

TEST(AudioApplicationMidi, PresetBindingHidesTheGlobalOneOnTheSameNumber)
{
    MidiApplication app;
    app.setGlobalBindings(R"({ "CC" : [ { "9" : "Delay Time", "Min" : 0, "Max" : 1 } ] })");
    app.setPresetBindings(R"({ "CC" : [ { "9" : "Gain", "Min" : 0, "Max" : 1 } ] })");
    const float delayBefore = app.hostValue(1);
    // Both bindings sit on CC 9. Only the preset one may act: Gain goes to 1 and the delay keeps
    // its value.
    app.processOnAudioThread({cc(9, 127)});
    EXPECT_NEAR(app.hostValue(0), 1.0f, 1e-6f);
    EXPECT_NEAR(app.hostValue(1), delayBefore, 1e-6f);

    app.getMidiLearnHandler()->clearPresetBindings();
    // An empty list hides nothing, so the next CC 9 reaches the global binding: the delay drops to
    // 0 while Gain stays where it was.
    app.setPresetBindings(R"({ "CC" : [ ] })");
    app.processOnAudioThread({cc(9, 0)});
    EXPECT_NEAR(app.hostValue(1), 0.0f, 1e-6f);
    EXPECT_NEAR(app.hostValue(0), 1.0f, 1e-6f);
}

TEST(AudioApplicationMidi, NextAndPreviousPresetArePostedAndRunOnTheMessageThread)
{
    // "Default" sits in the middle, at index 1, so a step in either direction between A and B has
    // to deal with it.
    MidiApplication app({"A", "Default", "B"});
    app.setGlobalBindings(R"({ "PC" : [ { "1" : "Preset - Next", "Min" : 0, "Max" : 1 },
                                        { "2" : "Preset - Previous", "Min" : 0, "Max" : 1 } ] })");
    auto* bank = app.getProgramBankAggregator().getCurrentBank();
    // An edit of A is reverted when the next program is selected.
    app.getHostParameter(1)->setValueNotifyingHost(0.9f);
    app.processOnAudioThread({pc(1)});
    EXPECT_EQ(bank->getCurrentProgramIndex(), 0); // nothing ran on the audio thread
    pumpMessages();
    EXPECT_EQ(bank->getCurrentProgramIndex(), 2); // "Default" is passed over
    EXPECT_EQ(app.selectionThread, juce::Thread::getCurrentThreadId());
    // The host edit to 0.9 had reached program A; leaving A put back its stored 0.25 and cleared
    // the modified mark.
    EXPECT_FLOAT_EQ(bank->getProgram(0)->getParameterValue(1), 0.25f);
    EXPECT_FALSE(bank->getProgram(0)->isModified());

    app.processOnAudioThread({pc(1)});
    pumpMessages();
    EXPECT_EQ(bank->getCurrentProgramIndex(), 0); // wraps to A

    // Stepping back from index 0 wraps to the last program, index 2.
    app.processOnAudioThread({pc(2)});
    pumpMessages();
    EXPECT_EQ(bank->getCurrentProgramIndex(), 2);
}

TEST(AudioApplicationMidi, NextPresetOnABankOfOneProgramChangesNothing)
{
    // The second bank also has only one program to go to, because "Default" is passed over and the
    // search comes round to "Only" again.
    for (const auto& names : {std::vector<std::string>{"Only"}, std::vector<std::string>{"Only", "Default"}})
    {
        MidiApplication app(names);
        app.setGlobalBindings(R"({ "PC" : [ { "1" : "Preset - Next", "Min" : 0, "Max" : 1 } ] })");
        app.processOnAudioThread({pc(1)});
        pumpMessages();
        EXPECT_EQ(app.getProgramBankAggregator().getCurrentBank()->getCurrentProgramIndex(), 0);
        // The index would also read 0 if the program had been selected a second time, so the
        // recorded calls are checked as well.
        EXPECT_TRUE(app.calls.empty());
    }
}

TEST(AudioApplicationMidi, UserSelectedPresetMapsDefaultToTheUserNames)
{
    MidiApplication app;
    Pyrane::ProgramBank user("User Presets 1", PyraneTest::makeTestPrototype(), PyraneTest::testDescriptor());
    Pyrane::Program first(PyraneTest::makeTestPrototype());
    first.setName("Other");
    user.addProgram(first, false);
    Pyrane::Program wanted(PyraneTest::makeTestPrototype());
    wanted.setName("User Preset 1");
    wanted.setParameterValue(0, 0.77f);
    user.addProgram(wanted, false);
    // Removing index 0 twice works because the second program moves down after the first removal.
    // Only "User Preset 1" is left.
    user.removeProgram(0); // the prototype's copy
    user.removeProgram(0); // "Other"
    // With false the new bank is added without becoming current; "Factory" is still current after
    // the first message below.
    app.getProgramBankAggregator().addBank(user, false);

    // The second entry has a number where the preset name belongs, which makes its data unusable.
    app.setPresetBindings(R"({ "PC" : [ { "5" : "Preset - User selected", "Min" : 0, "Max" : 1,
                                          "Data" : { "Bank" : "Default", "Preset" : "Default" } },
                                        { "6" : "Preset - User selected", "Min" : 0, "Max" : 1,
                                          "Data" : { "Bank" : "Factory", "Preset" : 3 } } ] })");
    // Data without both strings does nothing (the second binding sits on its own number).
    app.processOnAudioThread({pc(6)});
    pumpMessages();
    EXPECT_EQ(app.getProgramBankAggregator().getCurrentBank()->getName().toStdString(), "Factory");

    // The pair "Default" and "Default" stands for "User Presets 1" and "User Preset 1". Selecting
    // that program also sends its 0.77 to the host.
    app.processOnAudioThread({pc(5)});
    pumpMessages();
    EXPECT_EQ(app.getProgramBankAggregator().getCurrentBank()->getName().toStdString(), "User Presets 1");
    EXPECT_EQ(app.current().getName().toStdString(), "User Preset 1");
    EXPECT_NEAR(app.hostValue(0), 0.77f, 1e-5f);
}

TEST(AudioApplicationMidi, TapsMapTheAverageIntervalBetweenMinAndMaxMilliseconds)
{
    MidiApplication app;
    // Time is passed in, so no test has to wait. The start value is arbitrary, as only the
    // differences between taps count.
    int64_t t = 1000000;
    app.runTap(t, 100.0f, 1100.0f, 1);
    app.runTap(t += 500, 100.0f, 1100.0f, 1);
    app.getHostParameter(1)->setValueNotifyingHost(0.9f);
    app.runTap(t += 500, 100.0f, 1100.0f, 1);
    // Two intervals of 500 ms average 500, and (500 - 100) / (1100 - 100) = 0.4. The 0.9 set after
    // the second tap shows that the third tap wrote this value.
    EXPECT_NEAR(app.hostValue(1), 0.4f, 1e-5f);
    app.runTap(t += 2000, 100.0f, 1100.0f, 1);
    app.runTap(t += 2000, 100.0f, 1100.0f, 1);
    // Held at 1: even with the earlier intervals included the average is (500 + 500 + 2000 + 2000)
    // / 4 = 1250 ms, above the maximum of 1100.
    EXPECT_NEAR(app.hostValue(1), 1.0f, 1e-6f);
    // After a pause longer than 3000 ms, the first two taps set nothing.
    app.getHostParameter(1)->setValueNotifyingHost(0.5f);
    app.runTap(t += 5000, 100.0f, 1100.0f, 1);
    app.runTap(t += 600, 100.0f, 1100.0f, 1);
    // Had the old series gone on, its average would be above the maximum and the value would be 1
    // instead of the 0.5 set by hand.
    EXPECT_NEAR(app.hostValue(1), 0.5f, 1e-6f);
    app.runTap(t += 600, 100.0f, 1100.0f, 1);
    // Two intervals of 600 ms give (600 - 100) / 1000 = 0.5.
    EXPECT_NEAR(app.hostValue(1), 0.5f, 1e-5f);
}

// A host hands one MIDI message to every instance that listens, and global bindings make them
// bound alike: each instance counts each tap once, in a series of its own.
TEST(AudioApplicationMidi, InstancesTappedTogetherEachKeepTheirOwnSeries)
{
    MidiApplication first, second;
    for (MidiApplication* app : {&first, &second})
        app->getHostParameter(1)->setValueNotifyingHost(0.9f);
    // Both instances get each time in turn. In a shared series every second interval would be 0,
    // which would pull the average below 500 ms and the result below 0.4.
    for (const int64_t t : {5000, 5500, 6000})
        for (MidiApplication* app : {&first, &second})
            app->runTap(t, 100.0f, 1100.0f, 1);
    EXPECT_NEAR(first.hostValue(1), 0.4f, 1e-5f);
    EXPECT_NEAR(second.hostValue(1), 0.4f, 1e-5f);
}

TEST(AudioApplicationMidi, BoundTapsArePostedFromTheAudioThread)
{
    MidiApplication app;
    // With "Tap" set, Min and Max are milliseconds and not parameter values between 0 and 1.
    app.setPresetBindings(R"({ "CC" : [ { "11" : "Delay Time", "Min" : 100, "Max" : 1100, "Tap" : true } ] })");
    app.getHostParameter(1)->setValueNotifyingHost(0.5f);
    // Three taps within one block: an interval far below the minimum.
    app.processOnAudioThread({cc(11, 127), cc(11, 127), cc(11, 127)});
    EXPECT_NEAR(app.hostValue(1), 0.5f, 1e-6f);
    pumpMessages();
    // An average under Min is held at the lower end of the parameter, 0.
    EXPECT_NEAR(app.hostValue(1), 0.0f, 1e-6f);
}

TEST(AudioApplicationMidi, DispatchOnTheAudioThreadAllocatesNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "sanitizer build";
    MidiApplication app;
    app.setPresetBindings(R"({ "CC" : [ { "7" : "Gain", "Min" : 0, "Max" : 1 },
                                        { "12" : "Delay Time", "Min" : 100, "Max" : 1100, "Tap" : true } ],
                              "PC" : [ { "1" : "Preset - Next", "Min" : 0, "Max" : 1 },
                                       { "2" : "Preset - User selected", "Min" : 0, "Max" : 1,
                                         "Data" : { "Bank" : "Factory", "Preset" : "Charlie" } } ] })");
    // Filled before the thread starts, because adding events may allocate and must not be counted.
    juce::MidiBuffer midi;
    midi.addEvent(cc(7, 100), 0);
    midi.addEvent(cc(12, 100), 1);
    midi.addEvent(pc(1), 2);
    midi.addEvent(pc(2), 3);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    // Starts at -1 so that the check fails if the count is never stored.
    long allocations = -1;
    std::thread audio(
        [&]
        {
            // The first call adopts the published bindings; the one measured finds them in place.
            juce::MidiBuffer none;
            app.processBlock(buffer, none);
            // Created between the two blocks, so it counts the second one only.
            AllocationCounter counter;
            app.processBlock(buffer, midi);
            allocations = counter.count();
        });
    audio.join();
    EXPECT_EQ(allocations, 0);
    pumpMessages();
    // Posted commands run in the order of their messages: next program first, then the chosen
    // "Charlie", which therefore ends up current.
    EXPECT_EQ(app.current().getName().toStdString(), "Charlie");
}

TEST(AudioApplicationMidi, LearnFromTheAudioThreadCompletesOnTheMessageThread)
{
    MidiApplication app;
    Pyrane::juce_ext::MidiLearnRequest request;
    request.scope = MidiBinding::Preset;
    request.target = 1;
    request.min = 0.1f;
    request.max = 0.9f;
    app.midiLearnRequested(request);
    EXPECT_TRUE(app.getMidiLearnHandler()->isLearning());
    std::thread audio(
        [&]
        {
            // A note is not something to learn from, so the request stays armed for the controller
            // that follows.
            app.forwardMidiToLearnHandler(juce::MidiMessage::noteOn(1, 60, 0.5f), true); // ignored
            app.forwardMidiToLearnHandler(cc(21, 64), true);
        });
    audio.join();
    // The learn ends in two steps: catching a controller disarms it on the audio thread, but it
    // counts as learning until the message thread has stored the binding.
    EXPECT_FALSE(app.getMidiLearnHandler()->isArmed());
    EXPECT_TRUE(app.getMidiLearnHandler()->isLearning());
    pumpMessages();
    EXPECT_FALSE(app.getMidiLearnHandler()->isLearning());
    EXPECT_TRUE(app.getMidiLearnHandler()->hasCCBinding(21));
    // The learned preset binding travels with the program.
    const Variant& stored = app.getProgramMetadata("MIDI Bindings");
    EXPECT_NE(Pyrane::JSON::toString(stored).toStdString().find("\"21\" : \"Delay Time\""), std::string::npos)
        << Pyrane::JSON::toString(stored);

    app.requestMidiLearn(MidiBinding::Global, 0, 0.0f, 1.0f, Variant(), false, nullptr);
    EXPECT_TRUE(app.getMidiLearnHandler()->isLearning());
    app.cancelMidiLearn();
    EXPECT_FALSE(app.getMidiLearnHandler()->isLearning());
    // A request with this scope is refused and starts no learn.
    request.scope = 7;
    app.midiLearnRequested(request);
    EXPECT_FALSE(app.getMidiLearnHandler()->isLearning());
}

// What a GUI polling the learn flag relies on: when it sees the learn end, the binding is in the
// tables and the file; the messages of the block after the learned one play their bindings.
TEST(AudioApplicationMidi, ABurstOfControllersInOneBlockLearnsOnceAndTheFlagDropsAfterTheCompletion)
{
    struct Counting : Pyrane::MidiBindingChangeListener
    {
        void midiBindingsChanged(Pyrane::MidiLearnHandler&, const MidiBinding&, int) override {}
        void globalMidiBindingsChanged(Pyrane::MidiLearnHandler& h, const MidiBinding& b, int change) override
        {
            // Stores the number together with the learning flag as it is during the callback. The
            // pair (20, false) expected below means the flag has dropped by the time listeners are
            // told.
            if (change == Learned)
                learned.push_back({b.number, h.isLearning()});
        }
        std::vector<std::pair<int, bool>> learned;
    } listener;
    MidiApplication app;
    // Gives CC 21 a binding beforehand, to show that messages behind the learned one in the same
    // block still play.
    app.setPresetBindings(R"({ "CC" : [ { "21" : "Gain", "Min" : 0, "Max" : 1 } ] })");
    Pyrane::MidiLearnHandler& handler = *app.getMidiLearnHandler();
    handler.addListener(&listener);
    app.requestMidiLearn(MidiBinding::Global, 1, 0.0f, 1.0f, Variant(), false, nullptr);
    EXPECT_TRUE(handler.isArmed());
    EXPECT_TRUE(handler.isLearning());

    // The first CC 20 is caught. The second finds no binding yet, CC 21 plays Gain, and CC 22 must
    // neither be learned nor do anything.
    app.processOnAudioThread({cc(20, 64), cc(20, 100), cc(21, 127), cc(22, 5)});
    EXPECT_FALSE(handler.isArmed());
    EXPECT_TRUE(handler.isLearning());
    EXPECT_FALSE(handler.hasCCBinding(20));
    EXPECT_FLOAT_EQ(app.hostValue(0), 1.0f); // CC 21 reached its binding in the same block
    // Read after the block but before the binding is stored, to show that completing the learn
    // does not move the parameter.
    const float delayBefore = app.hostValue(1);

    pumpMessages();
    EXPECT_FALSE(handler.isLearning());
    ASSERT_EQ(listener.learned.size(), 1u);
    EXPECT_EQ(listener.learned[0], std::make_pair(20, false));
    EXPECT_NE(handler.findBinding(MidiBinding::Global, MidiBinding::CC, 1, 20), nullptr);
    EXPECT_FALSE(handler.hasCCBinding(22));
    EXPECT_NE(Pyrane::FileInputStream(handler.getGlobalBindingsFile())
                  .readEntireStreamAsString()
                  .toStdString()
                  .find("\"20\" : \"Delay Time\""),
              std::string::npos);
    EXPECT_FLOAT_EQ(app.hostValue(1), delayBefore);

    // Only now does CC 20 act: value 0 maps to the learned minimum of 0.
    app.processOnAudioThread({cc(20, 0)});
    EXPECT_FLOAT_EQ(app.hostValue(1), 0.0f);
    handler.removeListener(&listener);
}

TEST(AudioApplicationMidi, APostedCommandNeverRunsOnADeletedApplication)
{
    // Static because a local struct cannot use the test's ordinary locals, and because it must
    // outlive the application.
    static std::atomic<int> selections{0};
    struct Counting : MidiApplication
    {
        void afterSelection() override { ++selections; }
    };
    {
        Counting app;
        app.setPresetBindings(R"({ "PC" : [ { "1" : "Preset - Next", "Min" : 0, "Max" : 1 } ] })");
        // Leaves two commands waiting, neither of which may run once app is gone.
        app.processOnAudioThread({pc(1), pc(1)});
    } // a host closes the project before the message thread gets to the calls
    pumpMessages();
    EXPECT_EQ(selections.load(), 0);
}

TEST(AudioApplicationMidi, WithoutAHandlerMidiDoesNothing)
{
    TestApplication app;
    juce::MidiBuffer midi;
    midi.addEvent(cc(7, 127), 0);
    juce::AudioBuffer<float> buffer(2, 16);
    buffer.clear();
    // No handler was set, so this call and the three after it must each return without effect.
    app.processBlock(buffer, midi);
    app.forwardMidiToLearnHandler(cc(7, 1), true);
    app.requestMidiLearn(0, 0, 0.0f, 1.0f, Variant(), false, nullptr);
    app.cancelMidiLearn();
    EXPECT_TRUE(app.changes.empty());
}
