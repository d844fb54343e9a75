/*
 * Checks the hooks that turn program and session metadata into routing, cabinet, tempo, gain and
 * tuner changes, with recording doubles around them. A test changes a value through the hooks and
 * reads one of two logs: the ports' log shows what reached a cabinet or the tuner, the context's
 * log what was asked of the host and the program. Shared fields and the play head are read
 * directly. The context records a program write without calling the hooks back, so the entries are
 * the hooks' own requests, in the order made.
 */
#include <gtest/gtest.h>

#include "framework/juce_ext/StandaloneBasicAudioPlayHead.h"
#include "processor/ChainBlockTypes.h"
#include "processor/ParameterBindings.h"
#include "processor/ProgramMetadataHooks.h"
#include "processor/PrototypeProgram.h"
#include "tests/processor/DispatcherTestSupport.h"

#include <cmath>
#include <map>
#include <optional>

using namespace Pyrane;
using Log = std::vector<std::string>;
using Pyrane::juce_ext::StandaloneBasicAudioPlayHead;

namespace
{

// Plays the processor's part for the hooks. A test can set up host and session values, while
// program writes are logged and answered with success without being kept, so a test sees the
// request and nothing that would follow from it.
struct HookContext : ProgramMetadataHooks::Context
{
    const Variant& getSessionValue(const String& key) const override
    {
        // The result is a reference, so a missing key must yield the shared null variant; a local
        // one would be gone when the caller reads it. A test can thus lift a lock by erasing its
        // key.
        const auto found = session.find(key.toStdString());
        return found != session.end() ? found->second : Variant::nullVariant;
    }
    float getHostValue(int index) const override { return host[static_cast<std::size_t>(index)]; }
    void setHostValueNotifyingHost(int index, float value) override
    {
        // The value is kept as well as logged, so a later getHostValue sees it. The index is not
        // checked and must stay below the array's 157.
        host[static_cast<std::size_t>(index)] = value;
        log.push_back("host(" + std::to_string(index) + "," + RecordingPort::number(value) + ")");
    }
    Result setProgramMetadata(const String& key, const Variant& value) override
    {
        log.push_back("program(" + key.toStdString() + "=" + JSON::toString(value).toStdString() + ")");
        return Result::success();
    }
    void storeProgramMetadata(const String& key, const Variant& value) override
    {
        // Logged under another word than setProgramMetadata, so that a test can tell a plain store
        // from a full metadata change.
        log.push_back("stored(" + key.toStdString() + "=" + JSON::toString(value).toStdString() + ")");
    }
    void suspendProcessing(bool suspended) override { log.push_back(suspended ? "suspend" : "resume"); }
    StandaloneBasicAudioPlayHead* getStandalonePlayHead() override { return playHead; }

    std::map<std::string, Variant> session;
    std::array<float, 157> host{};
    Log log;
    StandaloneBasicAudioPlayHead* playHead = nullptr;
};

// The hooks over the product's cabinet blocks (their own refusals) or recording ports.
struct Hooks
{
    explicit Hooks(bool recordingCabinets = false)
    {
        // The cabinet pair is exchanged here, before the first get(), so the hooks are built on
        // the ports the test asked for.
        if (recordingCabinets)
            cabinets = {&recordedA, &recordedB};
    }

    // Declared ahead of the recording ports, which receive it in their constructors: members are
    // built in declaration order. The ports share it, so calls to the tuner and to both cabinets
    // stand in one sequence.
    Log log;
    RecordingPort tuner{"tuner", log, 4};
    RecordingPort recordedA{"cabA", log, 22}, recordedB{"cabB", log, 22};
    CabSimulatorBlock cabA{44100.0f}, cabB{44100.0f};
    ProgrammableBlockPort<CabSimulatorBlock> portA{cabA}, portB{cabB};
    // Points into this same object, so a copied Hooks would still drive the original's ports.
    std::array<BlockPort*, 2> cabinets{&portA, &portB};
    CabSimAParameterBindings bindingsA;
    CabSimBParameterBindings bindingsB;
    ProcessorFields fields;
    HookContext context;
    std::optional<ProgramMetadataHooks> hooks;

    ProgramMetadataHooks& get()
    {
        // Built at the first call and kept, so later calls in a test see the state that earlier
        // ones left.
        if (!hooks)
            hooks.emplace(tuner, cabinets, bindingsA, bindingsB, fields, context);
        return *hooks;
    }
};

struct Refusal
{
    const char* key;
    Variant value;
    const char* message; // null when accepted
};

} // namespace

TEST(ProgramMetadataHooks, ValidatorRefusalTexts)
{
    // Cabinet names are matched exactly: "Cab 20" is accepted, "Cab 21" does not exist, and "cab
    // 3" fails on its small c. Link flags must be real booleans, so 1 and 0.0 are refused, while
    // the tempo takes an integer or a fraction but no boolean. Real cabinet blocks are used here
    // because the null rows expect the block's own words.
    const std::vector<Refusal> table = {
        {"InternalCabinetA", Variant(3), "CabA1Model metadata value must be a string or null"},
        {"InternalCabinetA2", Variant(true), "CabA2Model metadata value must be a string or null"},
        {"InternalCabinetB", Variant(1.5), "CabB1Model metadata value must be a string or null"},
        {"InternalCabinetB2", Variant(0), "CabB2Model metadata value must be a string or null"},
        {"InternalCabinetA", Variant("Cab 21"), "Cabinet named 'Cab 21' does not exist"},
        {"InternalCabinetB2", Variant("cab 3"), "Cabinet named 'cab 3' does not exist"},
        {"InternalCabinetA", Variant("Cab 20"), nullptr},
        // A null passes the processor's own check and is refused by the block.
        {"InternalCabinetA", Variant(), "InternalCabinet metadata value must be a string value"},
        {"InternalCabinetA2", Variant(), "InternalCabinet2 metadata value must be a string value"},
        {"InternalCabinetB", Variant(), "InternalCabinet metadata value must be a string value"},
        {"InternalCabinetB2", Variant(), "InternalCabinet2 metadata value must be a string value"},
        {"InternalCabinetB2", Variant("Cab 1"), nullptr},
        {"CabsALinkDistance", Variant(1), "CabsALinkDistance metadata value must be a boolean value"},
        {"CabsALinkHPF", Variant(1), "CabsALinkHPF metadata value must be a boolean value"},
        {"CabsALinkLPF", Variant("true"), "CabsALinkLPF metadata value must be a boolean value"},
        {"CabsBLinkDistance", Variant(0.0), "CabsBLinkDistance metadata value must be a boolean value"},
        {"CabsBLinkHPF", Variant(), "CabsBLinkHPF metadata value must be a boolean value"},
        {"CabsBLinkLPF", Variant(2), "CabsBLinkLPF metadata value must be a boolean value"},
        {"CabsBLinkLPF", Variant(false), nullptr},
        {"Preset BPM", Variant("120"), "PresetBPM metadata value must be a numeric value"},
        {"Preset BPM", Variant(true), "PresetBPM metadata value must be a numeric value"},
        {"Preset BPM", Variant(90), nullptr},
        {"Preset BPM", Variant(90.5), nullptr},
        {"Routing", Variant("Stereo"), nullptr},
        {"IRPathA", Variant(""), nullptr},
        {"IRPathB2", Variant("/no/such/folder/some.wav"), "File: /no/such/folder/some.wav does not exist"},
        {"AmpCabinetALocked", Variant(7), nullptr},
        {"MIDI Bindings", Variant("anything"), nullptr},
        {"Unknown Key", Variant(1), nullptr},
    };
    Hooks hooks;
    for (const Refusal& row : table)
    {
        SCOPED_TRACE(row.key);
        const Result result = hooks.get().validateProgramMetadata(row.key, row.value);
        EXPECT_EQ(result.ok, row.message == nullptr);
        if (row.message != nullptr)
        {
            EXPECT_EQ(result.message.toStdString(), row.message);
            EXPECT_EQ(result.code, 0);
        }
    }
}

TEST(ProgramMetadataHooks, RoutingIsRefusedWhileTheSessionLocksIt)
{
    Hooks hooks;
    // The lock is given in two steps: the context answers a lookup of the session value, and the
    // call after it tells the hooks of the change. The lock's own value sets the mode, "Stereo"
    // giving 2.
    hooks.context.session["RoutingLocked"] = Variant("Stereo");
    hooks.get().sessionMetadataChanged("RoutingLocked", Variant("Stereo"));
    EXPECT_EQ(hooks.fields.routingMode.load(), 2);
    const Result refused = hooks.get().validateProgramMetadata("Routing", Variant("Mono"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message.toStdString(), "Routing Locked");
    Program program = createPrototypeProgram();
    // A refused apply must leave the mode at 2 and must not mark the program as modified.
    EXPECT_FALSE(hooks.get().applyProgramMetadata("Routing", Variant("Mono"), program).ok);
    EXPECT_EQ(hooks.fields.routingMode.load(), 2);
    EXPECT_EQ(program.getMetadataValue("Routing").getString().toStdString(), "Mono");
    EXPECT_FALSE(program.isModified());

    hooks.context.session.erase("RoutingLocked");
    // Releasing the lock does not bring back a former routing: 2 stays in force until a program
    // value arrives, here "Mono/Stereo", which gives 1.
    hooks.get().sessionMetadataChanged("RoutingLocked", Variant());
    EXPECT_EQ(hooks.fields.routingMode.load(), 2);
    EXPECT_TRUE(hooks.get().applyProgramMetadata("Routing", Variant("Mono/Stereo"), program).ok);
    EXPECT_EQ(hooks.fields.routingMode.load(), 1);
    EXPECT_EQ(program.getMetadataValue("Routing").getString().toStdString(), "Mono/Stereo");
    hooks.get().programMetadataChanged("Routing", Variant(""));
    EXPECT_EQ(hooks.fields.routingMode.load(), 1);
    // A text that names no known routing falls to mode 0 instead of keeping the former one.
    hooks.get().programMetadataChanged("Routing", Variant("Quadraphonic"));
    EXPECT_EQ(hooks.fields.routingMode.load(), 0);
}

TEST(ProgramMetadataHooks, CabinetKeysReachTheirChainsBlock)
{
    // The chain letter is dropped from the key on the way: InternalCabinetA becomes
    // InternalCabinet on cabinet A, and IRPathB2 becomes IRPath2 on cabinet B. Two of the four
    // changes name a built-in cabinet, which is why the context logs two suspend and resume pairs.
    Hooks hooks(true);
    hooks.get().programMetadataChanged("InternalCabinetA", Variant("Cab 5"));
    hooks.get().programMetadataChanged("IRPathB2", Variant("/x/y.wav"));
    hooks.get().programMetadataChanged("CabsBLinkHPF", Variant(true));
    hooks.get().programMetadataChanged("InternalCabinetB2", Variant("Cab 7"));
    EXPECT_EQ(hooks.log, (Log{"cabA.meta(InternalCabinet=\"Cab 5\")", "cabB.meta(IRPath2=\"/x/y.wav\")",
                              "cabB.meta(CabsLinkHPF=true)", "cabB.meta(InternalCabinet2=\"Cab 7\")"}));
    // A new built-in cabinet is taken while processing is suspended.
    EXPECT_EQ(hooks.context.log, (Log{"suspend", "resume", "suspend", "resume"}));
}

TEST(ProgramMetadataHooks, CabinetLockOnFollowsTheAmpModel)
{
    // Amp model 0.8 gives Cab 3 and 0.1 gives Cab 1, for both cabinets of the chain. Two host
    // values go to 0 before the names are written. The last two calls add no entry: switching the
    // lock off changes no cabinet, and the number 1 is not a boolean true.
    Hooks hooks(true);
    hooks.context.host[HostParameter::ampAModel] = 0.8f;
    hooks.context.host[HostParameter::ampBModel] = 0.1f;
    hooks.get().programMetadataChanged("AmpCabinetALocked", Variant(true));
    hooks.get().programMetadataChanged("AmpCabinetBLocked", Variant(true));
    hooks.get().programMetadataChanged("AmpCabinetBLocked", Variant(false));
    hooks.get().programMetadataChanged("AmpCabinetBLocked", Variant(1));
    EXPECT_EQ(hooks.context.log, (Log{"host(106,0)", "host(135,0)", "program(InternalCabinetA=\"Cab 3\")",
                                      "program(InternalCabinetA2=\"Cab 3\")", "host(108,0)", "host(145,0)",
                                      "program(InternalCabinetB=\"Cab 1\")", "program(InternalCabinetB2=\"Cab 1\")"}));
    // The names go to the context as program changes; the cabinet ports are not called directly.
    EXPECT_TRUE(hooks.log.empty());
}

// The names of the cabinet the lock gave a chain's block go into the program as the lock's
// switching on would put them, without building the cabinet again.
TEST(ProgramMetadataHooks, ALockedCabinetsNamesAreStoredInTheProgramOnly)
{
    // The arguments are the chain, 0 for A and 1 for B, and the cabinet number: (1, 2) stores "Cab
    // 2" for both cabinets of chain B. No host write and no suspension may appear among the
    // entries.
    Hooks hooks(true);
    hooks.get().storeLockedCabinetNames(1, 2);
    hooks.get().storeLockedCabinetNames(0, 3);
    EXPECT_EQ(hooks.context.log, (Log{"stored(InternalCabinetB=\"Cab 2\")", "stored(InternalCabinetB2=\"Cab 2\")",
                                      "stored(InternalCabinetA=\"Cab 3\")", "stored(InternalCabinetA2=\"Cab 3\")"}));
    EXPECT_TRUE(hooks.log.empty());
}

TEST(ProgramMetadataHooks, PresetTempoMovesOnlyTheStandalonePlayHead)
{
    // The first change comes while there is no standalone play head and must pass without one.
    // Later tempos end up between 2 and 960: 1000 becomes 960 and 1.0 becomes 2. The text "fast"
    // is no number and leaves the 2 in place.
    Hooks hooks;
    hooks.get().programMetadataChanged("Preset BPM", Variant(1000));
    StandaloneBasicAudioPlayHead head;
    hooks.context.playHead = &head;
    hooks.get().programMetadataChanged("Preset BPM", Variant(1000));
    EXPECT_DOUBLE_EQ(head.getTempo(), 960.0);
    hooks.get().programMetadataChanged("Preset BPM", Variant(90.0));
    EXPECT_DOUBLE_EQ(head.getTempo(), 90.0);
    hooks.get().programMetadataChanged("Preset BPM", Variant(1.0));
    EXPECT_DOUBLE_EQ(head.getTempo(), 2.0);
    hooks.get().programMetadataChanged("Preset BPM", Variant("fast"));
    EXPECT_DOUBLE_EQ(head.getTempo(), 2.0);
}

TEST(ProgramMetadataHooks, SessionValuesDriveTheInputGainAndTuner)
{
    Hooks hooks;
    auto& h = hooks.get();
    // The middle of the range gives a gain of 2, and the ends lie 12 dB to either side: 2 *
    // 10^(12/20) = 7.962 and 2 * 10^(-12/20) = 0.502.
    h.sessionMetadataChanged("InputLevel", Variant(0.5));
    EXPECT_FLOAT_EQ(hooks.fields.inputGain.load(), 2.0f);
    h.sessionMetadataChanged("InputLevel", Variant(0.0));
    EXPECT_NEAR(hooks.fields.inputGain.load(), 0.502f, 0.001f);
    h.sessionMetadataChanged("InputLevel", Variant(1));
    EXPECT_NEAR(hooks.fields.inputGain.load(), 7.962f, 0.001f);
    // A state carrying a value beyond the range is held to it.
    h.sessionMetadataChanged("InputLevel", Variant(40.0));
    EXPECT_NEAR(hooks.fields.inputGain.load(), 7.962f, 0.001f);
    h.sessionMetadataChanged("InputLevel", Variant(-3));
    EXPECT_NEAR(hooks.fields.inputGain.load(), 0.502f, 0.001f);
    // A value that is not a number is ignored, so the gain stays where the last number put it.
    h.sessionMetadataChanged("InputLevel", Variant("loud"));
    EXPECT_NEAR(hooks.fields.inputGain.load(), 0.502f, 0.001f);

    h.sessionMetadataChanged("TunerFrequency", Variant(440));
    h.sessionMetadataChanged("TunerFrequency", Variant(1e9));
    h.sessionMetadataChanged("TunerSensitivity", Variant(0.25));
    h.sessionMetadataChanged("TunerSensitivity", Variant(7.0));
    h.sessionMetadataChanged("TunerMute", Variant(true));
    h.sessionMetadataChanged("TunerMute", Variant(1));
    h.sessionMetadataChanged("GUIScalingFactor", Variant(1.0));
    // The frequency 1e9 arrives as 600 and the sensitivity 7.0 as 1. Muting asks for a real
    // boolean, so the number 1 switches the mute off. The GUI scaling factor has no entry, as it
    // does not concern the tuner.
    EXPECT_EQ(hooks.log, (Log{"tuner.real(3,440)", "tuner.real(3,600)", "tuner.set(2,0.25)", "tuner.set(2,1)",
                              "tuner.set(1,1)", "tuner.set(1,0)"}));
}

TEST(ProgramMetadataHooks, SessionValuesAreClampedToTheirOwnRanges)
{
    struct Row
    {
        const char* key;
        Variant in;
        Variant out;
    };
    // NaN has its own row because it compares false with either limit, so two plain comparisons
    // would let it through. The ranges differ by key, 200 to 600 for the tuner frequency and 0.5
    // to 1 for the GUI scale; text, and keys without a range, come back unchanged.
    const std::vector<Row> rows = {
        {"InputLevel", Variant(1.5), Variant(1.0)},          {"InputLevel", Variant(-1), Variant(0.0)},
        {"InputLevel", Variant(0.25), Variant(0.25)},        {"InputLevel", Variant(1), Variant(1)},
        {"InputLevel", Variant(std::nan("")), Variant(0.0)}, {"TunerSensitivity", Variant(2.0), Variant(1.0)},
        {"TunerFrequency", Variant(100), Variant(200.0)},    {"TunerFrequency", Variant(440.0), Variant(440.0)},
        {"TunerFrequency", Variant(9000.0), Variant(600.0)}, {"GUIScalingFactor", Variant(40.0), Variant(1.0)},
        {"GUIScalingFactor", Variant(0.0), Variant(0.5)},    {"GUIScalingFactor", Variant(0.75), Variant(0.75)},
        {"TunerMute", Variant(true), Variant(true)},         {"ActiveView", Variant("FX"), Variant("FX")},
        {"InputLevel", Variant("text"), Variant("text")},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.key) + " " + JSON::toString(row.in).toStdString());
        // Compared as JSON text, which serves numbers, booleans and strings alike.
        EXPECT_EQ(JSON::toString(ProgramMetadataHooks::clampSessionValue(row.key, row.in)).toStdString(),
                  JSON::toString(row.out).toStdString());
    }
}
