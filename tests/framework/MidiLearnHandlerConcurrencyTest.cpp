/*
 * Runs an audio-like thread against the MIDI learn handler while the test's own thread, as the
 * message thread, edits the bindings. The audio side fetches the published tables or polls the
 * armed flag and offers messages; the message side arms learns, completes them and hears the
 * listener calls. The first test throws random operations at the handler and compares counts and
 * tables once the audio thread has joined. The second follows one learn at a time from arming to
 * its end.
 */
#include <gtest/gtest.h>

#include "framework/MidiLearnHandler.h"
#include "tests/support/TempHome.h"

#include <atomic>
#include <random>
#include <set>
#include <string>
#include <thread>

using Pyrane::File;
using Pyrane::MidiBinding;
using Pyrane::MidiBindingChangeListener;
using Pyrane::MidiBindingTables;
using Pyrane::MidiLearnEvent;
using Pyrane::MidiLearnHandler;
using Pyrane::ParameterRange;
using Pyrane::Program;
using Pyrane::String;
using Pyrane::Variant;

namespace
{

constexpr int parameterCount = 6;

// Targets 0 to 5 are the parameters P0 to P5. The metadata entry has to be declared here, because
// storing preset bindings fails for a program that lacks it.
Program makeProgram()
{
    Program program("Lead", parameterCount, "Amp");
    for (int i = 0; i < parameterCount; ++i)
        program.addParameter(i, String("P") + i, 0.5f, ParameterRange());
    program.addMetadata("MIDI Bindings", Variant());
    return program;
}

// Counts the learns it is told about and checks that every call comes on the message thread.
class CountingListener : public MidiBindingChangeListener
{
public:
    explicit CountingListener(std::thread::id thread) : messageThread(thread) {}

    void midiBindingsChanged(MidiLearnHandler& handler, const MidiBinding& binding, int change) override
    {
        record(handler, binding, change);
    }
    void globalMidiBindingsChanged(MidiLearnHandler& handler, const MidiBinding& binding, int change) override
    {
        record(handler, binding, change);
    }

    int learned = 0;
    int otherThreadCalls = 0;

private:
    // Both callbacks end here. It calls back into the handler from inside the handler's own
    // notification, so the handler must be ready to be read at that point.
    void record(MidiLearnHandler& handler, const MidiBinding&, int change)
    {
        if (std::this_thread::get_id() != messageThread)
            ++otherThreadCalls;
        if (change == Learned)
            ++learned;
        // What the application does on a preset change: write the bindings into its program.
        Program program = makeProgram();
        handler.storePresetBindings(program);
    }

    std::thread::id messageThread;
};

// Walks the snapshot as MIDI dispatch does; false when a binding is not where it belongs.
bool walk(const MidiBindingTables& tables, long& checksum)
{
    bool consistent = true;
    for (int number = 0; number < 128; ++number)
    {
        if (tables.hasCCBinding(number))
            for (const MidiBinding& binding : tables.getCCBindings(number))
            {
                consistent = consistent && binding.number == number && binding.kind == MidiBinding::CC;
                // Adding the fields up makes the walk really read every binding, so a table
                // changed under the audio thread has a chance to show.
                checksum += binding.target + static_cast<long>(binding.min * 100.0f);
            }
        if (tables.hasPCBinding(number))
            for (const MidiBinding& binding : tables.getPCBindings(number))
            {
                consistent = consistent && binding.number == number && binding.kind == MidiBinding::PC;
                checksum += binding.target;
            }
    }
    return consistent;
}

// The global bindings as sorted text, independent of the tables' order.
std::string describe(const MidiLearnHandler& handler)
{
    // The set puts the lines in order and merges equal ones. The data of a binding is not part of
    // its line.
    std::set<std::string> items;
    for (const int kind : {MidiBinding::CC, MidiBinding::PC})
        for (const auto& entry : handler.getTable(MidiBinding::Global, kind))
            for (const MidiBinding& b : entry.value)
                items.insert(std::to_string(kind) + " " + std::to_string(entry.key) + " " + std::to_string(b.target) +
                             " " + std::to_string(b.min) + " " + std::to_string(b.max));
    std::string text;
    for (const std::string& item : items)
        text += item + "\n";
    return text;
}

TEST(MidiLearnHandlerConcurrency, LearnsOnTheAudioThreadWhileTheMessageThreadEditsTheTables)
{
    TempHome home;
    const File globalFile(String((home.path() / "Global.zvmb").c_str()));
    const File exchangeFile(String((home.path() / "Exchange.zvmb").c_str()));
    MidiLearnHandler handler(makeProgram(), globalFile, "MIDI Bindings");
    CountingListener listener(std::this_thread::get_id());
    handler.addListener(&listener);

    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    std::atomic<bool> consistent{true};
    std::thread audio(
        [&]
        {
            // Fixed seeds give each side the same sequence of choices in every run; only the way
            // the two threads interleave differs.
            std::minstd_rand random(7);
            long checksum = 0;
            // Relaxed order is enough, as the flag carries no data with it. What the test reads
            // after the loop is ordered by the join.
            while (!stop.load(std::memory_order_relaxed))
            {
                // One processing call: adopt the latest tables, dispatch against them, learn.
                if (!walk(handler.getAudioBindings(), checksum))
                    consistent.store(false);
                MidiLearnEvent message;
                message.kind = static_cast<int>(random() % 2);
                // Both threads draw from only 24 numbers, so learns, removals and replacements
                // often meet on the same bindings.
                message.number = static_cast<int>(random() % 24);
                message.value = 0.5f;
                // One message in four is passed with false, which keeps the learn armed, so a
                // single request can yield several learns. Only messages the handler took are
                // counted.
                if (handler.learnFromMessage(message, random() % 4 != 0))
                    taken.fetch_add(1);
                std::this_thread::yield();
            }
            // The targets and minimums used here are never negative, so neither is the sum.
            EXPECT_GE(checksum, 0);
        });

    std::minstd_rand random(11);
    const int targets[] = {0,
                           1,
                           2,
                           3,
                           4,
                           5,
                           MidiBinding::PresetNext,
                           MidiBinding::PresetUserSelected,
                           MidiBinding::TunerShowHide,
                           MidiBinding::TapTempo};
    for (int step = 0; step < 500; ++step)
    {
        MidiBinding request;
        request.scope = static_cast<int>(random() % 2);
        request.target = targets[random() % std::size(targets)];
        // Three payloads over many steps give both cases: the same selected preset learned again,
        // and another one beside it.
        if (request.target == MidiBinding::PresetUserSelected)
            request.data = Variant(static_cast<int32_t>(random() % 3));
        MidiLearnEvent replaced;
        replaced.kind = static_cast<int>(random() % 2);
        replaced.number = static_cast<int>(random() % 24);
        // About a third of the requests name a message whose binding is to be replaced. It may
        // well have no binding, which the handler must accept.
        handler.startLearning(request, random() % 3 == 0 ? &replaced : nullptr);
        std::this_thread::yield();
        handler.completePendingLearns();

        MidiLearnEvent at;
        at.kind = static_cast<int>(random() % 2);
        at.number = static_cast<int>(random() % 24);
        const int target = targets[random() % std::size(targets)];
        switch (random() % 8)
        {
        case 0:
            handler.removeGlobalBinding(target, at);
            break;
        case 1:
            handler.removePresetBinding(target, at);
            break;
        case 2:
            handler.setGlobalBindingMin(target, 0.25f);
            break;
        case 3:
            handler.setPresetBindingMax(target, 0.75f);
            break;
        case 4:
            handler.exportBindings(exchangeFile);
            // The import swaps the whole global tables at once, while the audio thread may be
            // walking the ones published before.
            handler.importBindings(exchangeFile);
            break;
        case 5:
            handler.loadPresetBindings(handler.getBindingsJSON(MidiBinding::Global));
            break;
        case 6:
            handler.clearPresetBindings();
            break;
        default:
            if (handler.hasCCBinding(at.number))
            {
                // hasCCBinding must not report an emptied set, so a number it accepts has at least
                // one binding.
                EXPECT_GE(handler.getCCBindings(at.number).size(), 1);
            }
            break;
        }
        // Cancelling on every seventh step makes a cancel race with a message being taken.
        if (step % 7 == 0)
            handler.cancelLearning();
    }
    stop.store(true);
    // The order matters: after the join no message can be taken any more, and completing then
    // works off what is still queued. Comparing the counts earlier would miss those learns.
    audio.join();
    handler.cancelLearning();
    handler.completePendingLearns();

    // Every message the audio thread took became exactly one learn, on the message thread.
    EXPECT_EQ(listener.learned, taken.load());
    EXPECT_GT(taken.load(), 0);
    EXPECT_EQ(listener.otherThreadCalls, 0);
    EXPECT_TRUE(consistent.load());

    // The audio thread's copy ends equal to the tables, and the global file holds them.
    const MidiBindingTables& published = handler.getAudioBindings();
    // The audio thread is gone, so this thread may fetch the audio tables in its place.
    for (int number = 0; number < 128; ++number)
    {
        EXPECT_EQ(published.hasCCBinding(number), handler.hasCCBinding(number)) << number;
        EXPECT_EQ(published.hasPCBinding(number), handler.hasPCBinding(number)) << number;
        EXPECT_EQ(published.getCCBindings(number).size(), handler.getCCBindings(number).size()) << number;
    }
    // An import leaves the global file as it was, so the tables are saved here before a second
    // handler reads them.
    handler.saveGlobalBindings();
    MidiLearnHandler reloaded(makeProgram(), globalFile, "MIDI Bindings");
    EXPECT_EQ(describe(reloaded), describe(handler));
}

// What the editor's learn window relies on: whenever it sees a learn end, the learned binding is
// in the tables, however the audio thread's messages fall around the flags.
TEST(MidiLearnHandlerConcurrency, ALearnSeenToEndHasItsBindingInTheTables)
{
    TempHome home;
    MidiLearnHandler handler(makeProgram(), File(String((home.path() / "Global.zvmb").c_str())), "MIDI Bindings");
    std::atomic<bool> stop{false};
    std::atomic<int> number{0};
    std::thread audio(
        [&]
        {
            while (!stop.load(std::memory_order_relaxed))
            {
                // A burst of one block: the first message learns, the rest would go to bindings.
                for (int i = 0; i < 4 && handler.isArmed(); ++i)
                {
                    // Read after the flag, so it is the number of the learn that armed it.
                    MidiLearnEvent message;
                    message.number = number.load(std::memory_order_relaxed);
                    handler.learnFromMessage(message, true);
                }
                std::this_thread::yield();
            }
        });
    int ended = 0;
    for (int round = 0; round < 300; ++round)
    {
        // Target and number run at different lengths: round 150 learns P0 on CC 50, round 299
        // learns P5 on CC 99.
        const int target = round % parameterCount;
        // Must come before startLearning. Stored after it, the audio thread could see the learn
        // armed and still send the number of the round before.
        number.store(round % 100, std::memory_order_relaxed);
        MidiBinding request;
        request.scope = MidiBinding::Global;
        request.target = target;
        handler.startLearning(request);
        // isLearning stays true after the message is taken, until completePendingLearns has
        // changed the tables. This thread has to keep polling, or the learn would never end.
        while (handler.isLearning())
        {
            handler.completePendingLearns();
            std::this_thread::yield();
        }
        ++ended;
        EXPECT_NE(handler.findBinding(MidiBinding::Global, MidiBinding::CC, target, round % 100), nullptr) << round;
        // The message was passed with true, so taking it also disarmed the handler.
        EXPECT_FALSE(handler.isArmed()) << round;
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(ended, 300);
}

} // namespace
