/*
 * Pins down the MIDI learn handler on one thread: how a learned message changes the global and
 * preset tables, how bindings are written and read as JSON, and what removals and range edits
 * touch. A learn goes through startLearning, learnFromMessage and completePendingLearns, and
 * tables, file and listeners change only in the last step. Many cases state their bindings as
 * short text, which helpers turn into JSON to load and build again from the tables to compare. The
 * fixture supplies a home folder, a recording listener and a handler that reads the global file
 * when it is built.
 */
#include <gtest/gtest.h>

#include "core/FileStreams.h"
#include "core/JSON.h"
#include "framework/MidiLearnHandler.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TempHome.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using Pyrane::File;
using Pyrane::MidiBinding;
using Pyrane::MidiBindingChangeListener;
using Pyrane::MidiBindingSet;
using Pyrane::MidiBindingTable;
using Pyrane::MidiLearnEvent;
using Pyrane::MidiLearnHandler;
using Pyrane::ParameterRange;
using Pyrane::Program;
using Pyrane::Result;
using Pyrane::String;
using Pyrane::Variant;

namespace
{

const char* const key = "MIDI Bindings";

// The index of a parameter is also its binding target: 0 is Gain, 1 Bass, 2 Treble, 3 Delay Time.
// The tests pass these numbers, while the JSON and the short form use the ids, so a change here
// shifts the expectations below.
Program makeProgram()
{
    Program program("Lead", 4, "Amp");
    program.addParameter(0, "Gain", 0.5f, ParameterRange());
    program.addParameter(1, "Bass", 0.5f, ParameterRange());
    program.addParameter(2, "Treble", 0.5f, ParameterRange());
    program.addParameter(3, "Delay Time", 0.5f, ParameterRange());
    program.addMetadata(key, Variant());
    return program;
}

// A failed parse marks the test as failed and names the text, but the value is returned all the
// same and the caller goes on with it.
Variant parse(const std::string& text)
{
    Variant value;
    const Result result = Pyrane::JSON::parse(String(text), value);
    EXPECT_TRUE(result.ok) << result.message.toStdString() << " in " << text;
    return value;
}

std::string write(const Variant& value)
{
    return Pyrane::JSON::toString(value).toStdString();
}

// Reads bytes as they are, for exact comparison. A file that does not exist gives an empty string,
// which LearnRules uses to check that a preset learn created no global file.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

MidiLearnEvent event(int kind, int number, float value = 0.0f)
{
    MidiLearnEvent e;
    e.kind = kind;
    e.number = number;
    e.value = value;
    return e;
}

// Bindings in a short form, one per "|": "CC 20 Gain", "PC 5 Preset - User selected @A" (data
// "A"), with an optional " [min max]" range. Turned into the bindings JSON, and back.
std::string bindingsJSON(const std::string& shortForm)
{
    std::string cc;
    std::string pc;
    std::stringstream items(shortForm);
    std::string item;
    while (std::getline(items, item, '|'))
    {
        std::istringstream parts(item);
        std::string kind;
        int number = 0;
        parts >> kind >> number;
        std::string rest;
        // Skipping the blanks first leaves everything after the number as the target, which may
        // hold blanks itself, as in "Delay Time".
        std::getline(parts >> std::ws, rest);
        std::string data = "null";
        std::string range = "\"Min\" : 0, \"Max\" : 1";
        // The range is cut off before the data is looked for, since it stands last. "Gain [0.25
        // 0.75]" leaves "Gain" with Min 0.25 and Max 0.75.
        if (const auto open = rest.find(" ["); open != std::string::npos)
        {
            std::istringstream bounds(rest.substr(open + 2));
            std::string min;
            std::string max;
            bounds >> min >> max;
            // The second bound was read up to the end of the item, so it still carries the closing
            // bracket: "0.75]" becomes "0.75".
            max.pop_back();
            range = "\"Min\" : " + min + ", \"Max\" : " + max;
            rest = rest.substr(0, open);
        }
        if (const auto at = rest.find(" @"); at != std::string::npos)
        {
            // The payload goes between quotes without escaping, so it must not hold a quote or a
            // backslash.
            data = std::string("\"").append(rest, at + 2).append("\"");
            rest = rest.substr(0, at);
        }
        std::string& list = kind == "CC" ? cc : pc;
        // No "Tap" member is written; the handler reads such an element as a binding without tap.
        list += (list.empty() ? "" : ", ") +
                ("{ \"" + std::to_string(number) + "\" : \"" + rest + "\", " + range + ", \"Data\" : " + data + " }");
    }
    std::string json = "{ ";
    // An array appears only for a kind that has items. Empty input thus gives an object without
    // members, which the handler refuses, so callers must not load the JSON of an empty short
    // form.
    if (!cc.empty())
        json += "\"CC\" : [ " + cc + " ]";
    if (!pc.empty())
        json += std::string(cc.empty() ? "" : ", ") + "\"PC\" : [ " + pc + " ]";
    return json + " }";
}

std::string targetName(int target)
{
    const Program program = makeProgram();
    // Features have to be sorted out first: their targets start at 0x10000 and are no parameter
    // indices.
    if (MidiBinding::isFeature(target))
        return MidiBinding::getFeatureName(target).toStdString();
    return program.getParameter(target).getId().toStdString();
}

// The non-empty bindings of one scope in the short form, sorted, so the expectation does not
// depend on the tables' order.
std::string describe(const MidiLearnHandler& handler, int scope)
{
    std::vector<std::string> items;
    for (const int kind : {MidiBinding::CC, MidiBinding::PC})
        for (const auto& entry : handler.getTable(scope, kind))
            for (const MidiBinding& b : entry.value)
            {
                std::string item = std::string(kind == MidiBinding::CC ? "CC " : "PC ") + std::to_string(entry.key) +
                                   " " + targetName(b.target);
                // Only text data is shown. Payloads of another type and the range do not appear,
                // so tests about those look at the binding itself.
                if (b.data.isString())
                    item += " @" + b.data.asString().toStdString();
                // Each binding repeats the number, kind and scope of the place it is stored in.
                // The three must agree, and every call of this helper checks it.
                EXPECT_EQ(b.number, entry.key);
                EXPECT_EQ(b.kind, kind);
                EXPECT_EQ(b.scope, scope);
                items.push_back(item);
            }
    std::sort(items.begin(), items.end());
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : "|") + item;
    return text;
}

// The short form with its items sorted, as describe gives it.
std::string sorted(const std::string& shortForm)
{
    std::vector<std::string> items;
    std::stringstream stream(shortForm);
    std::string item;
    while (std::getline(stream, item, '|'))
        items.push_back(item);
    // This is text order, in which "CC 10" comes before "CC 9". It only matters that describe
    // sorts the same way.
    std::sort(items.begin(), items.end());
    std::string text;
    for (const std::string& i : items)
        text += (text.empty() ? "" : "|") + i;
    return text;
}

// One listener call, copied into plain values so that it can be checked after the binding has
// changed or gone. The flag tells which of the two callbacks was used.
struct Notification
{
    bool global;
    int target;
    int number;
    int change;
};

// Puts the calls of both callbacks into one list in the order they came, so a test can check their
// number and sequence as well as their content. The list is never emptied by itself; tests that
// need a fresh count clear it.
class RecordingListener : public MidiBindingChangeListener
{
public:
    void midiBindingsChanged(MidiLearnHandler&, const MidiBinding& binding, int change) override
    {
        seen.push_back({false, binding.target, binding.number, change});
    }
    void globalMidiBindingsChanged(MidiLearnHandler&, const MidiBinding& binding, int change) override
    {
        seen.push_back({true, binding.target, binding.number, change});
    }

    std::vector<Notification> seen;
};

class MidiLearnHandlerTest : public ::testing::Test
{
protected:
    std::filesystem::path globalPath() const { return home.path() / "GlobalMidiBindings.zvmb"; }
    File globalFile() const { return File(String(globalPath().c_str())); }
    File fileAt(const char* name) const { return File(String((home.path() / name).c_str())); }

    // Has to be called before makeHandler, as the handler reads the file while it is built. The
    // stream is a temporary, so the file is closed when this returns.
    void writeGlobal(const std::string& text) const { std::ofstream(globalPath(), std::ios::binary) << text; }

    // Can be called again within a test: the new handler reads the global file afresh and starts
    // without preset bindings. What the listener has recorded so far stays in its list.
    MidiLearnHandler& makeHandler()
    {
        handler = std::make_unique<MidiLearnHandler>(makeProgram(), globalFile(), String(key));
        handler->addListener(&listener);
        return *handler;
    }

    // A whole learn as the processor and the message thread run it.
    void learn(int scope, int target, int kind, int number, const Variant& data = Variant(),
               const MidiLearnEvent* replaced = nullptr)
    {
        MidiBinding request;
        request.scope = scope;
        request.target = target;
        request.data = data;
        // A handler must have been made first. The request says what to bind, and the message that
        // follows says to which kind and number.
        handler->startLearning(request, replaced);
        // A failed ASSERT in this helper leaves only the helper. The calling test runs on, with
        // the failure recorded.
        ASSERT_TRUE(handler->learnFromMessage(event(kind, number), true));
        ASSERT_EQ(handler->completePendingLearns(), 1);
    }

    TempHome home;
    RecordingListener listener;
    // Declared after the listener and the folder, so it is destroyed before them and never holds a
    // pointer to a listener that is gone.
    std::unique_ptr<MidiLearnHandler> handler;
};

TEST_F(MidiLearnHandlerTest, LearnRules)
{
    const MidiLearnEvent cc8 = event(MidiBinding::CC, 8);
    const MidiLearnEvent pc2 = event(MidiBinding::PC, 2);
    const MidiLearnEvent pc8 = event(MidiBinding::PC, 8);
    // A global parameter learn drops the global features on its number and keeps the parameters. A
    // feature learn clears the global set of its kind and number, whatever its scope, and drops
    // the feature's older bindings in its own scope. In the second case PC 5 loses Gain and Bass,
    // the tuner leaves CC 7 and PC 9, and PC 6 Gain stays, as does Treble on PC 5 in the preset.
    const struct
    {
        const char* name;
        const char* global; // before
        const char* preset;
        int scope;
        int target;
        // For a selected preset the payload is part of what counts as the same. A on PC 1 learned
        // again on PC 2 moves, while B on PC 2 is added beside A.
        const char* data;
        // With a replaced message only the binding on that message gives way. Learning A on PC 3
        // in place of PC 2 removes B from PC 2 and keeps A on PC 1, although the payload is the
        // same.
        const MidiLearnEvent* replaced;
        int kind;
        int number;
        const char* globalAfter;
        const char* presetAfter;
    } cases[] = {
        {"global parameter drops the number's global features only", "CC 20 Bass|CC 20 Preset - Next|CC 21 Tap Tempo",
         "CC 20 Tap Tempo", MidiBinding::Global, 0, nullptr, nullptr, MidiBinding::CC, 20,
         "CC 20 Bass|CC 20 Gain|CC 21 Tap Tempo", "CC 20 Tap Tempo"},
        {"feature clears the global set of its number and moves within the scope",
         "PC 5 Gain|PC 5 Bass|CC 7 Tuner - Show/Hide|PC 9 Tuner - Show/Hide|PC 6 Gain", "PC 5 Treble",
         MidiBinding::Global, MidiBinding::TunerShowHide, nullptr, nullptr, MidiBinding::PC, 5,
         "PC 5 Tuner - Show/Hide|PC 6 Gain", "PC 5 Treble"},
        {"preset feature still clears the global set of its number", "PC 5 Gain|CC 5 Bass", "CC 1 Tuner - Show/Hide",
         MidiBinding::Preset, MidiBinding::TunerShowHide, nullptr, nullptr, MidiBinding::PC, 5, "CC 5 Bass",
         "PC 5 Tuner - Show/Hide"},
        {"preset parameter leaves the global features", "CC 20 Preset - Next", "", MidiBinding::Preset, 0, nullptr,
         nullptr, MidiBinding::CC, 20, "CC 20 Preset - Next", "CC 20 Gain"},
        {"selected preset with the same payload moves", "", "PC 1 Preset - User selected @A", MidiBinding::Preset,
         MidiBinding::PresetUserSelected, "A", nullptr, MidiBinding::PC, 2, "", "PC 2 Preset - User selected @A"},
        {"selected preset with another payload stays", "", "PC 1 Preset - User selected @A", MidiBinding::Preset,
         MidiBinding::PresetUserSelected, "B", nullptr, MidiBinding::PC, 2, "",
         "PC 1 Preset - User selected @A|PC 2 Preset - User selected @B"},
        {"selected preset replacing one removes only the replaced", "",
         "PC 1 Preset - User selected @A|PC 2 Preset - User selected @B", MidiBinding::Preset,
         MidiBinding::PresetUserSelected, "A", &pc2, MidiBinding::PC, 3, "",
         "PC 1 Preset - User selected @A|PC 3 Preset - User selected @A"},
        {"parameter without a replaced binding adds a number", "", "CC 7 Gain", MidiBinding::Preset, 0, nullptr,
         nullptr, MidiBinding::CC, 9, "", "CC 7 Gain|CC 9 Gain"},
        {"parameter replacing one moves it", "", "CC 7 Gain|CC 8 Gain", MidiBinding::Preset, 0, nullptr, &cc8,
         MidiBinding::CC, 9, "", "CC 7 Gain|CC 9 Gain"},
        {"a replaced binding is looked for in its own kind only", "", "CC 8 Gain|PC 8 Gain", MidiBinding::Preset, 0,
         nullptr, &pc8, MidiBinding::CC, 9, "", "CC 8 Gain|CC 9 Gain"},
        {"global parameter replacing one", "CC 8 Gain|CC 8 Bass", "", MidiBinding::Global, 0, nullptr, &cc8,
         MidiBinding::PC, 3, "CC 8 Bass|PC 3 Gain", ""},
        {"a feature learned again moves", "", "CC 1 Preset - Next|PC 4 Preset - Next|CC 1 Gain", MidiBinding::Preset,
         MidiBinding::PresetNext, nullptr, nullptr, MidiBinding::CC, 2, "", "CC 1 Gain|CC 2 Preset - Next"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // No global bindings means no file at all. The one left by the case before has to go, or
        // the new handler would read it.
        if (*c.global != 0)
            writeGlobal(bindingsJSON(c.global));
        else
            std::filesystem::remove(globalPath());
        makeHandler();
        // An empty text must be skipped here, as its JSON would be refused. The new handler has no
        // preset bindings anyway.
        if (*c.preset != 0)
        {
            ASSERT_TRUE(handler->loadPresetBindings(parse(bindingsJSON(c.preset))).ok);
        }
        // The starting tables are checked too, so a mistake in a short form is not taken for a
        // result of the learn.
        ASSERT_EQ(describe(*handler, MidiBinding::Global), sorted(c.global));
        ASSERT_EQ(describe(*handler, MidiBinding::Preset), sorted(c.preset));
        listener.seen.clear();

        learn(c.scope, c.target, c.kind, c.number, c.data != nullptr ? Variant(c.data) : Variant(), c.replaced);

        EXPECT_EQ(describe(*handler, MidiBinding::Global), sorted(c.globalAfter));
        EXPECT_EQ(describe(*handler, MidiBinding::Preset), sorted(c.presetAfter));
        ASSERT_EQ(listener.seen.size(), 1u);
        EXPECT_EQ(listener.seen[0].global, c.scope == MidiBinding::Global);
        EXPECT_EQ(listener.seen[0].target, c.target);
        EXPECT_EQ(listener.seen[0].number, c.number);
        EXPECT_EQ(listener.seen[0].change, MidiBindingChangeListener::Learned);
        EXPECT_FALSE(handler->isLearning());
        // A global learn rewrites the global file with the global tables; a preset learn leaves it.
        const std::string expectedFile = c.scope == MidiBinding::Global
                                             ? write(handler->getBindingsJSON(MidiBinding::Global))
                                             : (*c.global != 0 ? bindingsJSON(c.global) : std::string());
        // After a global learn the file holds the handler's own formatting with "Tap" members.
        // After a preset learn it must still be, byte for byte, what the test wrote, or not exist.
        EXPECT_EQ(readFile(globalPath()), expectedFile);
    }
}

TEST_F(MidiLearnHandlerTest, LearningABoundParameterKeepsTheOldRangeButSavesAndNotifies)
{
    writeGlobal(bindingsJSON("CC 7 Gain [0.25 0.75]"));
    makeHandler();
    // With the file removed, finding it again below proves that the learn saved, even though the
    // binding was there before.
    std::filesystem::remove(globalPath());
    learn(MidiBinding::Global, 0, MidiBinding::CC, 7);
    const MidiBinding* binding = handler->findBinding(MidiBinding::Global, MidiBinding::CC, 0, 7);
    ASSERT_NE(binding, nullptr);
    // A new binding would have the range 0 to 1, so 0.25 to 0.75 shows that the old one was kept.
    EXPECT_EQ(binding->min, 0.25f);
    EXPECT_EQ(binding->max, 0.75f);
    EXPECT_EQ(listener.seen.size(), 1u);
    EXPECT_EQ(readFile(globalPath()),
              "{ \"CC\" : [ { \"7\" : \"Gain\", \"Min\" : 0.250000, \"Max\" : 0.750000, \"Data\" : null, \"Tap\" : "
              "false } ] }");
}

TEST_F(MidiLearnHandlerTest, TapTempoRequestsBecomeTapBindings)
{
    makeHandler();
    learn(MidiBinding::Preset, MidiBinding::TapTempo, MidiBinding::CC, 64);
    const MidiBinding* binding = handler->findBinding(MidiBinding::Preset, MidiBinding::CC, MidiBinding::TapTempo, 64);
    ASSERT_NE(binding, nullptr);
    // The request never sets tap. The handler has to derive it from the target, and the written
    // JSON has to carry it.
    EXPECT_TRUE(binding->tap);
    EXPECT_EQ(
        write(handler->getBindingsJSON(MidiBinding::Preset)),
        "{ \"CC\" : [ { \"64\" : \"Tap Tempo\", \"Min\" : 0.000000, \"Max\" : 1.000000, \"Data\" : null, \"Tap\" : "
        "true } ] }");
}

TEST_F(MidiLearnHandlerTest, ALearnCompletesOnTheMessageThreadOnly)
{
    makeHandler();
    EXPECT_FALSE(handler->learnFromMessage(event(MidiBinding::CC, 3), true)); // nothing armed
    MidiBinding request;
    request.scope = MidiBinding::Global;
    request.target = 1;
    handler->startLearning(request);
    EXPECT_TRUE(handler->isArmed());
    EXPECT_TRUE(handler->isLearning());
    // MIDI numbers end at 127, so 128 is refused, and so is a message without a kind. Neither may
    // use up the learn.
    EXPECT_FALSE(handler->learnFromMessage(event(MidiBinding::CC, 128), true));
    EXPECT_FALSE(handler->learnFromMessage(event(MidiBinding::None, 3), true));
    EXPECT_TRUE(handler->isLearning()); // other messages leave it armed
    EXPECT_TRUE(handler->learnFromMessage(event(MidiBinding::CC, 3, 0.5f), true));
    // Disarmed for the audio thread, but still learning for the GUI until the learn completes.
    EXPECT_FALSE(handler->isArmed());
    EXPECT_TRUE(handler->isLearning());
    // Taking the first message disarmed the handler, so a second one in the same block goes
    // unused.
    EXPECT_FALSE(handler->learnFromMessage(event(MidiBinding::CC, 4), true));
    // Taken, but nothing changed yet: no table, no file, no listener.
    EXPECT_FALSE(handler->hasCCBinding(3));
    EXPECT_FALSE(handler->getAudioBindings().hasCCBinding(3));
    EXPECT_FALSE(std::filesystem::exists(globalPath()));
    EXPECT_TRUE(listener.seen.empty());

    EXPECT_EQ(handler->completePendingLearns(), 1);
    EXPECT_FALSE(handler->isLearning());
    EXPECT_TRUE(handler->hasCCBinding(3));
    EXPECT_TRUE(handler->getAudioBindings().hasCCBinding(3));
    EXPECT_TRUE(std::filesystem::exists(globalPath()));
    EXPECT_EQ(listener.seen.size(), 1u);
    // The queue was emptied by the call before, so there is nothing left to complete and no learn
    // is applied twice.
    EXPECT_EQ(handler->completePendingLearns(), 0);
}

TEST_F(MidiLearnHandlerTest, WithoutStopAfterEveryMessageLearns)
{
    makeHandler();
    MidiBinding request;
    // The scope stays at its default, which is the preset scope, as the tables checked below show.
    request.target = 2;
    handler->startLearning(request);
    EXPECT_TRUE(handler->learnFromMessage(event(MidiBinding::CC, 10), false));
    EXPECT_TRUE(handler->learnFromMessage(event(MidiBinding::PC, 11), false));
    EXPECT_TRUE(handler->isLearning());
    // Both messages were queued for the one request, and a single call works them off.
    EXPECT_EQ(handler->completePendingLearns(), 2);
    // A parameter without a replaced binding gains numbers rather than moving, so Treble ends up
    // on both.
    EXPECT_EQ(describe(*handler, MidiBinding::Preset), "CC 10 Treble|PC 11 Treble");
    EXPECT_TRUE(handler->isArmed());
    EXPECT_TRUE(handler->isLearning());
    // With false passed each time no message ends the learn, so it takes a cancel.
    handler->cancelLearning();
    EXPECT_FALSE(handler->isArmed());
    EXPECT_FALSE(handler->isLearning());
    EXPECT_FALSE(handler->learnFromMessage(event(MidiBinding::CC, 12), false));
}

TEST_F(MidiLearnHandlerTest, AQueuedLearnCompletesWithTheRequestItWasTakenFor)
{
    makeHandler();
    MidiBinding first;
    first.target = 0;
    handler->startLearning(first);
    ASSERT_TRUE(handler->learnFromMessage(event(MidiBinding::CC, 1), true));
    MidiBinding second;
    second.target = 1;
    handler->startLearning(second);     // before the message thread polled
    EXPECT_TRUE(handler->isLearning()); // the first ended as the second began
    ASSERT_TRUE(handler->learnFromMessage(event(MidiBinding::CC, 2), true));
    handler->completePendingLearns();
    // Each queued message has to carry its own request. If the latest request were used on
    // completion, CC 1 would go to Bass as well.
    EXPECT_EQ(describe(*handler, MidiBinding::Preset), "CC 1 Gain|CC 2 Bass");
    EXPECT_FALSE(handler->isLearning());
}

TEST_F(MidiLearnHandlerTest, ALearnArmedByAListenerWhileItIsToldStaysArmed)
{
    makeHandler();
    struct Rearming : MidiBindingChangeListener
    {
        void midiBindingsChanged(MidiLearnHandler& h, const MidiBinding& binding, int) override
        {
            // Only the learn on CC 1 arms another. Without this test the one on CC 5 would arm
            // again and isLearning would stay true at the end.
            if (binding.number != 1)
                return;
            MidiBinding next;
            next.target = 2;
            h.startLearning(next);
        }
        void globalMidiBindingsChanged(MidiLearnHandler&, const MidiBinding&, int) override {}
    } rearming;
    handler->addListener(&rearming);
    MidiBinding request;
    request.target = 0;
    handler->startLearning(request);
    ASSERT_TRUE(handler->learnFromMessage(event(MidiBinding::CC, 1), true));
    EXPECT_EQ(handler->completePendingLearns(), 1);
    // The handler must not reset its learning state after the listeners have been told, or it
    // would wipe out the request armed in the callback.
    EXPECT_TRUE(handler->isArmed());
    EXPECT_TRUE(handler->isLearning());
    ASSERT_TRUE(handler->learnFromMessage(event(MidiBinding::CC, 5), true));
    EXPECT_EQ(handler->completePendingLearns(), 1);
    EXPECT_FALSE(handler->isLearning());
    EXPECT_EQ(describe(*handler, MidiBinding::Preset), "CC 1 Gain|CC 5 Treble");
    // This listener is a local and dies at the end of the test, while the fixture's handler lives
    // longer and would keep a pointer to it.
    handler->removeListener(&rearming);
}

TEST_F(MidiLearnHandlerTest, TheAudioPathAllocatesNothing)
{
    writeGlobal(bindingsJSON("CC 7 Gain|CC 7 Bass|PC 3 Preset - User selected @A"));
    makeHandler();
    MidiBinding request;
    request.target = 3;
    handler->startLearning(request);
    handler->getAudioBindings(); // adopts the published tables

    // Counting starts only now, after the file, the handler and the request have done their
    // allocations.
    AllocationCounter allocations;
    const auto& tables = handler->getAudioBindings();
    int seen = 0;
    for (int number = 0; number < 128; ++number)
    {
        if (tables.hasCCBinding(number))
            for (const MidiBinding& binding : tables.getCCBindings(number))
                seen += binding.target >= 0 ? 1 : 0;
        if (tables.hasPCBinding(number))
            seen += tables.getPCBindings(number).size();
    }
    const bool taken = handler->learnFromMessage(event(MidiBinding::CC, 9), true);
    // The count is taken before the first check, as the test library may allocate in its macros.
    const long count = allocations.count();

    // Two bindings on CC 7 and one on PC 3. This shows the loop really walked the tables it was
    // counting for.
    EXPECT_EQ(seen, 3);
    EXPECT_TRUE(taken);
    if (AllocationCounter::available())
    {
        EXPECT_EQ(count, 0);
    }
}

TEST_F(MidiLearnHandlerTest, TheAudioThreadSeesEachChangeAfterItIsPublished)
{
    makeHandler();
    EXPECT_FALSE(handler->getAudioBindings().hasCCBinding(5));
    ASSERT_TRUE(handler->loadPresetBindings(parse(bindingsJSON("CC 5 Gain"))).ok);
    const auto& tables = handler->getAudioBindings();
    ASSERT_TRUE(tables.hasCCBinding(5));
    EXPECT_EQ(tables.getCCBindings(5)[0].target, 0);
    handler->setPresetBindingMin(0, 0.5f);
    // The range is read through a new call of getAudioBindings, as that call is what takes over
    // the latest published tables. A reader that keeps an earlier result cannot count on seeing a
    // change.
    EXPECT_EQ(handler->getAudioBindings().getCCBindings(5)[0].min, 0.5f);
    handler->clearPresetBindings();
    EXPECT_FALSE(handler->getAudioBindings().hasCCBinding(5));
}

TEST_F(MidiLearnHandlerTest, PresetBindingsHideTheGlobalOnes)
{
    writeGlobal(bindingsJSON("CC 7 Bass|CC 8 Treble"));
    makeHandler();
    ASSERT_TRUE(handler->loadPresetBindings(parse(bindingsJSON("CC 7 Gain"))).ok);
    ASSERT_TRUE(handler->hasCCBinding(7));
    const MidiBindingSet& set = handler->getCCBindings(7);
    // The preset set takes the place of the global one and is not merged with it: Bass, bound
    // globally to CC 7, does not appear beside Gain.
    ASSERT_EQ(set.size(), 1);
    EXPECT_EQ(set[0].target, 0);
    EXPECT_EQ(set[0].scope, MidiBinding::Preset);
    EXPECT_EQ(handler->getCCBindings(8)[0].target, 2);
    EXPECT_FALSE(handler->hasPCBinding(7));
    // A number without bindings gives an empty set, so callers may loop over the result without
    // asking first.
    EXPECT_EQ(handler->getPCBindings(7).size(), 0);
    // An emptied preset set no longer hides the global one.
    handler->removePresetBinding(0, event(MidiBinding::CC, 7));
    EXPECT_EQ(handler->getCCBindings(7)[0].target, 1);
}

TEST_F(MidiLearnHandlerTest, FindBindingChecksScopeAndKind)
{
    writeGlobal(bindingsJSON("CC 7 Bass|PC 7 Gain"));
    makeHandler();
    EXPECT_NE(handler->findBinding(MidiBinding::Global, MidiBinding::CC, 1, 7), nullptr);
    EXPECT_NE(handler->findBinding(MidiBinding::Global, MidiBinding::PC, 0, 7), nullptr);
    // PC 7 holds Gain only. Bass is on CC 7, and a search in one kind must not find it in the
    // other.
    EXPECT_EQ(handler->findBinding(MidiBinding::Global, MidiBinding::PC, 1, 7), nullptr);
    EXPECT_EQ(handler->findBinding(MidiBinding::Global, MidiBinding::CC, 1, 8), nullptr);
    EXPECT_EQ(handler->findBinding(MidiBinding::Preset, MidiBinding::CC, 1, 7), nullptr);
    // A scope of 2, a kind of None and the number 300 lie outside the tables. The search has to
    // answer null and not index with them.
    EXPECT_EQ(handler->findBinding(2, MidiBinding::CC, 1, 7), nullptr);
    EXPECT_EQ(handler->findBinding(MidiBinding::Global, MidiBinding::None, 1, 7), nullptr);
    EXPECT_EQ(handler->findBinding(MidiBinding::Global, MidiBinding::CC, 1, 300), nullptr);
}

// ---- JSON form and files ----

TEST_F(MidiLearnHandlerTest, WritesTheExactBindingsText)
{
    makeHandler();
    learn(MidiBinding::Global, 3, MidiBinding::CC, 20);
    // An object serves as data here, to show that a payload with members is written in full.
    learn(MidiBinding::Global, MidiBinding::PresetUserSelected, MidiBinding::PC, 0,
          parse("{ \"Bank\" : \"Live\", \"Preset\" : \"Clean\" }"));
    handler->setGlobalBindingMin(3, 0.2f);
    // Floats are written with six decimals and CC comes before PC. Files are compared as text in
    // several tests, so a change in spacing or member order breaks them.
    EXPECT_EQ(readFile(globalPath()),
              "{ \"CC\" : [ { \"20\" : \"Delay Time\", \"Min\" : 0.200000, \"Max\" : 1.000000, \"Data\" : null, "
              "\"Tap\" : false } ], \"PC\" : [ { \"0\" : \"Preset - User selected\", \"Min\" : 0.000000, \"Max\" : "
              "1.000000, \"Data\" : { \"Bank\" : \"Live\", \"Preset\" : \"Clean\" }, \"Tap\" : false } ] }");
    // What it wrote reads back to the same tables.
    MidiLearnHandler other(makeProgram(), globalFile(), String(key));
    // Text is compared with text, so the nested data, the range and the tap flag all have to
    // survive the round trip.
    EXPECT_EQ(write(other.getBindingsJSON(MidiBinding::Global)), readFile(globalPath()));
}

TEST_F(MidiLearnHandlerTest, EmptyTablesExportAsAnEmptyCCArrayThatImportsBack)
{
    makeHandler();
    const File exported = fileAt("Exported.zvmb");
    const Result result = handler->exportBindings(exported);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message.toStdString(), "OK");
    // The "CC" array is written although it is empty, because the reader refuses an object that
    // has neither "CC" nor "PC". Without it an export of nothing could not be imported.
    EXPECT_EQ(readFile(home.path() / "Exported.zvmb"), "{ \"CC\" : [  ] }");
    EXPECT_EQ(handler->importBindings(exported).message.toStdString(), "OK");
    EXPECT_EQ(write(handler->getBindingsJSON(MidiBinding::Global)), "{ \"CC\" : [  ] }");
}

TEST_F(MidiLearnHandlerTest, ARemovalLeavesAnEmptySetThatIsWrittenAsAnEmptyArray)
{
    writeGlobal(bindingsJSON("PC 5 Gain"));
    makeHandler();
    handler->removeGlobalBinding(0, event(MidiBinding::PC, 5));
    // The emptied set keeps its entry in the table. The writer therefore still puts out "PC" and
    // does not fall back to the empty "CC" array.
    EXPECT_EQ(handler->getTable(MidiBinding::Global, MidiBinding::PC).size(), 1);
    EXPECT_EQ(readFile(globalPath()), "{ \"PC\" : [  ] }");
}

TEST_F(MidiLearnHandlerTest, ReadsTapRangesAndClampsOthers)
{
    makeHandler();
    ASSERT_TRUE(handler
                    ->loadPresetBindings(parse("{ \"CC\" : [ { \"64\" : \"Tap Tempo\", \"Min\" : 40, \"Max\" : 240, "
                                               "\"Tap\" : true }, { \"65\" : \"Tap Tempo\", \"Min\" : 40, \"Max\" : "
                                               "240 }, { \"66\" : \"Gain\", \"Min\" : -0.5, \"Max\" : 0.25, \"Tap\" : "
                                               "1 } ] }"))
                    .ok);
    const MidiBinding* tapped = handler->findBinding(MidiBinding::Preset, MidiBinding::CC, MidiBinding::TapTempo, 64);
    ASSERT_NE(tapped, nullptr);
    EXPECT_TRUE(tapped->tap);
    // A tap binding keeps its range as read, since it is not limited to 0 to 1.
    EXPECT_EQ(tapped->min, 40.0f);
    EXPECT_EQ(tapped->max, 240.0f);
    const MidiBinding* plain = handler->findBinding(MidiBinding::Preset, MidiBinding::CC, MidiBinding::TapTempo, 65);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->tap);
    // Without the tap flag both bounds are clamped to 0 to 1, so 40 and 240 both become 1.
    EXPECT_EQ(plain->min, 1.0f);
    EXPECT_EQ(plain->max, 1.0f);
    const MidiBinding* gain = handler->findBinding(MidiBinding::Preset, MidiBinding::CC, 0, 66);
    ASSERT_NE(gain, nullptr);
    EXPECT_FALSE(gain->tap); // only the boolean true makes a tap binding
    // Clamping works on each bound by itself: -0.5 is raised to 0, while 0.25 lies inside and
    // stays.
    EXPECT_EQ(gain->min, 0.0f);
    EXPECT_EQ(gain->max, 0.25f);
    // A missing "Data" member leaves the data void and is no reason to skip the element.
    EXPECT_TRUE(gain->data.isVoid());
}

TEST_F(MidiLearnHandlerTest, SkipsElementsItCannotRead)
{
    makeHandler();
    // The number is the name of the first member. A fraction is cut off, so 12.7 gives 12, and a
    // leading blank is accepted, but a trailing blank or letter is not. The target must be a known
    // name, and both "Min" and "Max" must be present as numbers.
    const struct
    {
        const char* element;
        int number; // -1: skipped
    } cases[] = {
        {"{ \"12\" : \"Gain\", \"Min\" : 0, \"Max\" : 1 }", 12},
        {"{ \"12.7\" : \"Gain\", \"Min\" : 0, \"Max\" : 1 }", 12},
        {"{ \" 5\" : \"Gain\", \"Min\" : 0, \"Max\" : 1 }", 5},
        {"{ \"127\" : \"Preset - Next\", \"Min\" : 0, \"Max\" : 1 }", 127},
        {"{ \"0\" : \"Bass\", \"Min\" : 0.5, \"Max\" : 0.5 }", 0},
        {"{ \"128\" : \"Gain\", \"Min\" : 0, \"Max\" : 1 }", -1},
        {"{ \"-1\" : \"Gain\", \"Min\" : 0, \"Max\" : 1 }", -1},
        {"{ \"7a\" : \"Gain\", \"Min\" : 0, \"Max\" : 1 }", -1},
        {"{ \"7 \" : \"Gain\", \"Min\" : 0, \"Max\" : 1 }", -1},
        {"{ \"12\" : 3, \"Min\" : 0, \"Max\" : 1 }", -1},
        {"{ \"12\" : \"Volume\", \"Min\" : 0, \"Max\" : 1 }", -1},
        {"{ \"12\" : \"Gain\", \"Max\" : 1 }", -1},
        {"{ \"12\" : \"Gain\", \"Min\" : \"0\", \"Max\" : 1 }", -1},
        {"{ \"12\" : \"Gain\", \"Min\" : 0, \"Max\" : null }", -1},
        {"[ 12 ]", -1},
        {"\"12\"", -1},
        {"{  }", -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        // The element sits between two readable ones, which are always kept.
        const std::string json = std::string("{ \"PC\" : [ { \"1\" : \"Gain\", \"Min\" : 0, \"Max\" : 1 }, ") +
                                 c.element + ", { \"2\" : \"Gain\", \"Min\" : 0, \"Max\" : 1 } ] }";
        // Loading replaces both preset tables, so nothing is carried over from one case to the
        // next. A skipped element still counts as success.
        const Result result = handler->loadPresetBindings(parse(json));
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.message.toStdString(), "OK");
        const MidiBindingTable& pc = handler->getTable(MidiBinding::Preset, MidiBinding::PC);
        // PC 1 and PC 2 are there in any case. A readable element adds a third entry unless it
        // uses one of those numbers, where it would join an existing set.
        EXPECT_EQ(pc.size(), c.number < 0 || c.number == 1 || c.number == 2 ? 2 : 3);
        if (c.number >= 0)
        {
            EXPECT_TRUE(handler->hasPCBinding(c.number));
        }
    }
}

TEST_F(MidiLearnHandlerTest, SkipsAnElementWithAnEmptyNumber)
{
    // The JSON reader refuses an empty member name, so this element can only be built.
    makeHandler();
    Variant element(Variant::TypeObject);
    element.setProperty(String(""), Variant("Gain"));
    element.setProperty("Min", Variant(0.0));
    element.setProperty("Max", Variant(1.0));
    Variant json = parse("{ \"CC\" : [ { \"3\" : \"Gain\", \"Min\" : 0, \"Max\" : 1 } ] }");
    // The first member of the object is "CC" and its value the array, so the new element follows
    // the readable one.
    json.asObject()[0].value.asArray().add(element);
    ASSERT_TRUE(handler->loadPresetBindings(json).ok);
    EXPECT_EQ(describe(*handler, MidiBinding::Preset), "CC 3 Gain");
}

TEST_F(MidiLearnHandlerTest, ParseFailuresLeaveTheTablesAsTheyWere)
{
    makeHandler();
    const std::string before = bindingsJSON("CC 1 Gain|PC 2 Bass");
    const struct
    {
        const char* json;
        const char* message;
    } cases[] = {
        {"[ ]", "JSON root is not an Object."},
        {"{ }", "JSON does not contain any CC or PC binding"},
        {"{ \"cc\" : [ ] }", "JSON does not contain any CC or PC binding"},
        {"{ \"CC\" : { } }", "CC array not valid."},
        {"{ \"CC\" : null, \"PC\" : [ ] }", "CC array not valid."},
        {"{ \"CC\" : [ ], \"PC\" : 5 }", "PC array not valid."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.json);
        // Filled tables are loaded again for every case, so that a failure which empties them
        // would be noticed.
        ASSERT_TRUE(handler->loadPresetBindings(parse(before)).ok);
        const std::string tables = describe(*handler, MidiBinding::Preset);
        const Result result = handler->loadPresetBindings(parse(c.json));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message.toStdString(), c.message);
        // The load is all or nothing. In the last case the "CC" array is valid and empty, yet CC 1
        // Gain must survive, as the "PC" value is refused.
        EXPECT_EQ(describe(*handler, MidiBinding::Preset), tables);
    }
    EXPECT_FALSE(handler->loadPresetBindings(Variant(3)).ok);
    // A lone empty "CC" array is valid and empties both tables.
    EXPECT_TRUE(handler->loadPresetBindings(parse("{ \"CC\" : [ ] }")).ok);
    EXPECT_EQ(describe(*handler, MidiBinding::Preset), "");
    // Loading preset bindings tells no listener, whether it succeeds or fails.
    EXPECT_TRUE(listener.seen.empty());
}

TEST_F(MidiLearnHandlerTest, ImportReplacesTheGlobalBindingsWithoutRewritingTheFile)
{
    writeGlobal(bindingsJSON("CC 1 Gain"));
    makeHandler();
    std::ofstream(home.path() / "Other.zvmb", std::ios::binary) << bindingsJSON("PC 9 Tuner - Show/Hide");
    const Result result = handler->importBindings(fileAt("Other.zvmb"));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message.toStdString(), "OK");
    EXPECT_EQ(describe(*handler, MidiBinding::Global), "PC 9 Tuner - Show/Hide");
    // The text without "Tap" members is the one the test wrote. Had the import saved the tables,
    // the file would now hold other bindings in the handler's own formatting.
    EXPECT_EQ(readFile(globalPath()), bindingsJSON("CC 1 Gain"));
    EXPECT_TRUE(listener.seen.empty());
    // The next change of a global binding writes the imported ones.
    learn(MidiBinding::Global, 1, MidiBinding::CC, 2);
    MidiLearnHandler reloaded(makeProgram(), globalFile(), String(key));
    // The learn saved the whole global tables, so the imported PC 9 reached the file with it and
    // the old CC 1 is gone.
    EXPECT_EQ(describe(reloaded, MidiBinding::Global), "CC 2 Bass|PC 9 Tuner - Show/Hide");
}

TEST_F(MidiLearnHandlerTest, ImportFailures)
{
    writeGlobal(bindingsJSON("CC 1 Gain"));
    makeHandler();
    const File missing = fileAt("Missing.zvmb");
    // Only a file that does not exist is named in its message. The failures below, from an empty
    // file to a wrong root, share one text.
    EXPECT_EQ(handler->importBindings(missing).message.toStdString(),
              "File does not exist: " + missing.getPath().toStdString());
    const char* const invalid = "The selected file doesn't contain valid MIDI bindings data";
    for (const char* text : {"", "not json", "{ }", "{ \"CC\" : 3 }", "[ 1, 2 ]"})
    {
        SCOPED_TRACE(text);
        std::ofstream(home.path() / "Bad.zvmb", std::ios::binary) << text;
        const Result result = handler->importBindings(fileAt("Bad.zvmb"));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message.toStdString(), invalid);
        // The old bindings have to stay until the new data has proved valid.
        EXPECT_EQ(describe(*handler, MidiBinding::Global), "CC 1 Gain");
    }
    std::filesystem::create_directory(home.path() / "Folder.zvmb");
    // A folder does exist, so it gets past the first check and fails as unreadable data.
    EXPECT_EQ(handler->importBindings(fileAt("Folder.zvmb")).message.toStdString(), invalid);
}

TEST_F(MidiLearnHandlerTest, WriteFailuresCarryThePath)
{
    // A regular file where a folder should be makes every write below it fail, also as root.
    std::ofstream(home.path() / "blocker") << "x";
    // Built directly, as makeHandler would use the normal path. The recording listener is
    // therefore not attached in this test.
    handler = std::make_unique<MidiLearnHandler>(makeProgram(), fileAt("blocker/Global.zvmb"), String(key));
    const Result saved = handler->saveGlobalBindings();
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.message.toStdString(), "Error writing file: " + (home.path() / "blocker/Global.zvmb").string());
    const Result exported = handler->exportBindings(fileAt("blocker/Export.zvmb"));
    EXPECT_FALSE(exported.ok);
    // An export goes to a folder the user chose, so its message adds a hint that the message for
    // the global file does not have.
    EXPECT_EQ(exported.message.toStdString(),
              "Error writing file: " + (home.path() / "blocker/Export.zvmb").string() +
                  "\nCheck your user permission for the selected folder and the available drive space.");
    // A learn whose file cannot be written still changes the tables.
    learn(MidiBinding::Global, 0, MidiBinding::CC, 1);
    // The tables are what counts while the program runs, so a failed save must not undo the learn.
    EXPECT_TRUE(handler->hasCCBinding(1));
}

TEST_F(MidiLearnHandlerTest, AMissingOrBrokenGlobalFileLeavesTheGlobalTablesEmpty)
{
    makeHandler();
    EXPECT_EQ(describe(*handler, MidiBinding::Global), "");
    // The text stops in the middle of an element. The handler is built all the same and just has
    // no global bindings.
    writeGlobal("{ \"CC\" : [ { \"1\" : \"Gain\" ");
    makeHandler();
    EXPECT_EQ(describe(*handler, MidiBinding::Global), "");
    EXPECT_FALSE(handler->isLearning());
}

TEST_F(MidiLearnHandlerTest, PresetBindingsGoIntoTheProgramsMetadata)
{
    makeHandler();
    Program program = makeProgram();
    Program undeclared("Other", 1, "Amp");
    // The key has to be declared in the program already. Storing reports false and does not add
    // it.
    EXPECT_FALSE(handler->storePresetBindings(undeclared));
    EXPECT_FALSE(undeclared.hasMetadata(key));

    learn(MidiBinding::Preset, 2, MidiBinding::PC, 4);
    program.setModified(false);
    EXPECT_TRUE(handler->storePresetBindings(program));
    // The flag was reset just before, so the store itself must have set it.
    EXPECT_TRUE(program.isModified());
    EXPECT_EQ(
        write(program.getMetadataValue(key)),
        "{ \"PC\" : [ { \"4\" : \"Treble\", \"Min\" : 0.000000, \"Max\" : 1.000000, \"Data\" : null, \"Tap\" : false "
        "} ] }");
    // Storing the same bindings again is no change.
    program.setModified(false);
    EXPECT_TRUE(handler->storePresetBindings(program));
    // The handler has to compare with the value already there. Setting the flag each time would
    // mark a program as changed when nothing in it is different.
    EXPECT_FALSE(program.isModified());

    handler->clearPresetBindings();
    EXPECT_TRUE(handler->storePresetBindings(program));
    // Cleared bindings are stored as an empty "CC" array and not as void, so that loading them
    // succeeds and empties the tables.
    EXPECT_EQ(write(program.getMetadataValue(key)), "{ \"CC\" : [  ] }");
    EXPECT_TRUE(handler->loadPresetBindings(program.getMetadataValue(key)).ok);
    EXPECT_EQ(describe(*handler, MidiBinding::Preset), "");
}

// ---- removal and range ----

TEST_F(MidiLearnHandlerTest, RemovalRules)
{
    writeGlobal(bindingsJSON("CC 7 Gain|CC 7 Bass|PC 7 Gain"));
    makeHandler();
    ASSERT_TRUE(handler->loadPresetBindings(parse(bindingsJSON("CC 7 Gain|CC 8 Gain"))).ok);

    // Gain is bound to both CC 7 and PC 7, so the kind decides which one goes. The removed binding
    // is returned by value for the caller to look at.
    const MidiBinding removed = handler->removeGlobalBinding(0, event(MidiBinding::PC, 7));
    EXPECT_EQ(removed.target, 0);
    EXPECT_EQ(removed.kind, MidiBinding::PC);
    EXPECT_EQ(removed.number, 7);
    EXPECT_EQ(describe(*handler, MidiBinding::Global), "CC 7 Bass|CC 7 Gain");
    EXPECT_EQ(readFile(globalPath()), write(handler->getBindingsJSON(MidiBinding::Global)));
    // One call only: the load of the preset bindings before it told nobody.
    ASSERT_EQ(listener.seen.size(), 1u);
    EXPECT_TRUE(listener.seen[0].global);
    EXPECT_EQ(listener.seen[0].change, MidiBindingChangeListener::Removed);

    // Nothing of that target on that number: an empty binding, no file, nobody told.
    std::filesystem::remove(globalPath());
    // Treble is not on CC 7, and CC 9 has no bindings at all. Both give a binding whose target is
    // -1, which callers can test for.
    EXPECT_EQ(handler->removeGlobalBinding(2, event(MidiBinding::CC, 7)).target, -1);
    EXPECT_EQ(handler->removeGlobalBinding(0, event(MidiBinding::CC, 9)).target, -1);
    EXPECT_FALSE(std::filesystem::exists(globalPath()));
    EXPECT_EQ(listener.seen.size(), 1u);

    EXPECT_EQ(handler->removePresetBinding(0, event(MidiBinding::CC, 8)).number, 8);
    EXPECT_EQ(describe(*handler, MidiBinding::Preset), "CC 7 Gain");
    EXPECT_FALSE(std::filesystem::exists(globalPath())); // preset removals write no file
    ASSERT_EQ(listener.seen.size(), 2u);
    EXPECT_FALSE(listener.seen[1].global);
    EXPECT_EQ(listener.seen[1].target, 0);
    EXPECT_EQ(listener.seen[1].change, MidiBindingChangeListener::Removed);
}

TEST_F(MidiLearnHandlerTest, RangeChangesTouchTheFirstBindingOfTheTargetOnly)
{
    writeGlobal(bindingsJSON("PC 0 Gain|CC 9 Gain|CC 10 Gain"));
    makeHandler();
    handler->setGlobalBindingMin(0, -2.5f); // not clamped
    handler->setGlobalBindingMax(0, 3.0f);
    // CC before PC; within a table, iteration order (CC 9 before CC 10).
    const MidiBinding* first = handler->findBinding(MidiBinding::Global, MidiBinding::CC, 0, 9);
    // Both bounds are stored as given, even outside 0 to 1 and in two separate steps, one
    // notification each.
    EXPECT_EQ(first->min, -2.5f);
    EXPECT_EQ(first->max, 3.0f);
    // Gain on CC 10 and on PC 0 keeps its loaded range. Without a message as third argument the
    // search ends at the first hit.
    EXPECT_EQ(handler->findBinding(MidiBinding::Global, MidiBinding::CC, 0, 10)->min, 0.0f);
    EXPECT_EQ(handler->findBinding(MidiBinding::Global, MidiBinding::PC, 0, 0)->max, 1.0f);
    ASSERT_EQ(listener.seen.size(), 2u);
    EXPECT_EQ(listener.seen[0].change, MidiBindingChangeListener::MinimumChanged);
    EXPECT_EQ(listener.seen[1].change, MidiBindingChangeListener::MaximumChanged);
    EXPECT_TRUE(listener.seen[1].global);
    EXPECT_EQ(listener.seen[1].number, 9);
    EXPECT_EQ(readFile(globalPath()), write(handler->getBindingsJSON(MidiBinding::Global)));
    EXPECT_NE(readFile(globalPath()).find("\"Min\" : -2.500000, \"Max\" : 3.000000"), std::string::npos);

    // A target bound only on PC is found there; a target without a binding changes nothing.
    ASSERT_TRUE(handler->loadPresetBindings(parse(bindingsJSON("PC 3 Bass"))).ok);
    std::filesystem::remove(globalPath());
    handler->setPresetBindingMax(1, 0.5f);
    handler->setPresetBindingMin(2, 0.5f);
    EXPECT_EQ(handler->findBinding(MidiBinding::Preset, MidiBinding::PC, 1, 3)->max, 0.5f);
    // Two global changes and one for Bass. The call for Treble, which has no preset binding, added
    // nothing.
    ASSERT_EQ(listener.seen.size(), 3u);
    EXPECT_FALSE(listener.seen[2].global);
    EXPECT_FALSE(std::filesystem::exists(globalPath()));
}

// A table row of a parameter bound to two messages edits its own binding.
TEST_F(MidiLearnHandlerTest, ARangeChangeOnANamedMessageTouchesThatBindingOnly)
{
    writeGlobal(bindingsJSON("PC 0 Gain|CC 9 Gain|CC 10 Gain"));
    makeHandler();
    // Each case sets one bound of Gain on one message, so that the other bound and the other two
    // rows can be checked for staying as they were.
    struct Case
    {
        int kind;
        int number;
        bool minimum;
        float value;
    };
    for (const Case c : {Case{MidiBinding::CC, 10, true, 0.3f}, Case{MidiBinding::PC, 0, false, 0.6f},
                         Case{MidiBinding::CC, 9, false, 0.7f}})
    {
        MidiLearnEvent message;
        message.kind = c.kind;
        message.number = c.number;
        if (c.minimum)
            handler->setGlobalBindingMin(0, c.value, &message);
        else
            handler->setGlobalBindingMax(0, c.value, &message);
        // The binding is looked up again after each change, by the same kind and number that were
        // passed in.
        const MidiBinding* binding = handler->findBinding(MidiBinding::Global, c.kind, 0, c.number);
        ASSERT_NE(binding, nullptr);
        EXPECT_EQ(c.minimum ? binding->min : binding->max, c.value) << c.number;
    }
    // Each change stayed on its own row.
    const auto range = [this](int kind, int number)
    {
        // The result is used without a null check, so this may only be asked for messages Gain is
        // bound to.
        const MidiBinding* b = handler->findBinding(MidiBinding::Global, kind, 0, number);
        return std::make_pair(b->min, b->max);
    };
    // The rows were loaded with 0 and 1, so every other number here comes from the case that named
    // this message.
    EXPECT_EQ(range(MidiBinding::CC, 9), std::make_pair(0.0f, 0.7f));
    EXPECT_EQ(range(MidiBinding::CC, 10), std::make_pair(0.3f, 1.0f));
    EXPECT_EQ(range(MidiBinding::PC, 0), std::make_pair(0.0f, 0.6f));
    // A message the target is not bound to changes nothing and tells nobody.
    listener.seen.clear();
    MidiLearnEvent unbound;
    // The kind stays at its default, CC. Gain is on CC 9 and CC 10 but not on CC 11, and there is
    // no falling back to the first binding.
    unbound.number = 11;
    handler->setGlobalBindingMin(0, 0.9f, &unbound);
    EXPECT_TRUE(listener.seen.empty());
    ASSERT_TRUE(handler->loadPresetBindings(parse(bindingsJSON("CC 4 Bass|CC 5 Bass"))).ok);
    MidiLearnEvent second;
    second.number = 5;
    // CC 4 would be the first hit for Bass. Naming CC 5 has to pass it by, for the preset scope
    // just as for the global one.
    handler->setPresetBindingMax(1, 0.4f, &second);
    EXPECT_EQ(handler->findBinding(MidiBinding::Preset, MidiBinding::CC, 1, 4)->max, 1.0f);
    EXPECT_EQ(handler->findBinding(MidiBinding::Preset, MidiBinding::CC, 1, 5)->max, 0.4f);
}

TEST_F(MidiLearnHandlerTest, ListenersAreAddedOnceAndCanBeRemoved)
{
    makeHandler();
    // makeHandler has added this listener already. Adding it again must not lead to two calls for
    // one learn, and a null pointer is ignored.
    handler->addListener(&listener);
    handler->addListener(nullptr);
    learn(MidiBinding::Preset, 0, MidiBinding::CC, 1);
    EXPECT_EQ(listener.seen.size(), 1u);
    handler->removeListener(&listener);
    learn(MidiBinding::Preset, 0, MidiBinding::CC, 2);
    // The second learn still changes the tables, but the count stays at 1 because the listener was
    // removed.
    EXPECT_EQ(listener.seen.size(), 1u);
}

TEST(MidiBinding, FeatureNamesAndEquality)
{
    // Features have targets from 0x10000 up, far above the parameter indices, so the target alone
    // tells the two apart. The names are also what the JSON stores, so renaming one would make
    // existing files lose those bindings.
    const struct
    {
        int target;
        const char* name;
    } features[] = {
        {0x10000, "Preset - Next"},     {0x10001, "Preset - Previous"}, {0x10002, "Preset - User selected"},
        {0x10003, "Tuner - Show/Hide"}, {0x10004, "Tap Tempo"},
    };
    for (const auto& f : features)
    {
        EXPECT_EQ(MidiBinding::getFeatureName(f.target).toStdString(), f.name);
        EXPECT_EQ(MidiBinding::findFeature(String(f.name)), f.target);
        EXPECT_TRUE(MidiBinding::isFeature(f.target));
    }
    // 0x10005 is one past the last feature and 3 is a parameter index. Both give a null name.
    EXPECT_TRUE(MidiBinding::getFeatureName(0x10005).isNull());
    EXPECT_TRUE(MidiBinding::getFeatureName(3).isNull());
    // Names are matched with their exact case, and an unknown one gives -1, the same value an
    // empty binding has as its target.
    EXPECT_EQ(MidiBinding::findFeature(String("tap tempo")), -1);

    // These defaults mean "no binding": target and number are -1 and the kind is 3, while the
    // range is already the full 0 to 1. A test elsewhere that leaves fields of a request unset
    // relies on them.
    const MidiBinding empty;
    EXPECT_EQ(empty.scope, 0);
    EXPECT_EQ(empty.target, -1);
    EXPECT_EQ(empty.kind, 3);
    EXPECT_EQ(empty.number, -1);
    EXPECT_EQ(empty.min, 0.0f);
    EXPECT_EQ(empty.max, 1.0f);
    EXPECT_TRUE(empty.data.isVoid());
    EXPECT_FALSE(empty.tap);
    MidiBinding a;
    a.target = 4;
    a.number = 1;
    MidiBinding b;
    b.target = 4;
    b.number = 2;
    b.min = 0.5f;
    EXPECT_EQ(a, b); // only the target counts
    // With the target changed the two differ. Code that needs one certain binding of a target has
    // to compare kind and number as well, since equality ignores them.
    b.target = 5;
    EXPECT_NE(a, b);
}

} // namespace
