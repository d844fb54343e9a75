/*
 * Sends single parameter changes through a ParameterDispatcher and compares what reaches the
 * blocks, the host and the program with an expected result. Most tests attach it to a
 * RecordedChain, whose log keeps the calls in order, so the sequence is checked as well as the
 * calls. Mixer and output values go to ProcessorFields instead and leave no log entry. Cabinet
 * changes are applied within parameterChanged when the context allows it, and otherwise wait for
 * serviceCabinetChanges. The last tests put ports over real blocks to check the states the blocks
 * end up in and that dispatching allocates no memory.
 */
#include <gtest/gtest.h>

#include "dsp/FilteredPingPongDelayEffect.h"
#include "processor/ChainBlockTypes.h"
#include "tests/processor/DispatcherTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string_view>

using namespace HostParameter;
using Pyrane::ParameterBinder;
using Pyrane::Variant;
using Log = std::vector<std::string>;

namespace
{

// One row of the table: a change of parameter index to value, and the complete log it must leave.
// An empty expected log is a claim too, namely that the change reaches nothing the chain records.
struct Case
{
    const char* name;
    int index;
    float value;
    Log expected;
    // Stays empty when the chain's starting values will do. It has to be tested before use, since
    // calling an empty std::function throws std::bad_function_call.
    std::function<void(RecordedChain&)> setup = {};
};

// "block.set(local,v)" for each block; formatted, since g++ 12 misreads chained string sums.
Log sets(std::initializer_list<const char*> blocks, int local, const char* v)
{
    // Vectors compare element by element, so the blocks must be named in the order in which the
    // dispatcher reaches them.
    Log log;
    for (const char* block : blocks)
    {
        // "delayPreL.set(6,0.75)" takes 21 characters, so 64 leaves ample room. A longer entry
        // would be cut short by snprintf and show up as a failed comparison.
        char entry[64];
        std::snprintf(entry, sizeof entry, "%s.set(%d,%s)", block, local, v);
        log.push_back(entry);
    }
    return log;
}

// For delay settings that go to both sides of the amp whatever the delay position is. The value is
// passed as the text the log prints, "0.25" and not "0.250".
Log delayAll(int local, const char* v)
{
    return sets({"delayPreL", "delayPreR", "delayPost"}, local, v);
}

// For settings shared by both chains, such as the overdrive's. A setting of a single chain's amp,
// such as amp2AResonance, is expected on two amps only and is written out in its row.
Log everyAmp(int local, const char* v)
{
    return sets({"ampAL", "ampAR", "ampBL", "ampBR"}, local, v);
}

const std::vector<Case>& cases()
{
    // Built on the first call and shared afterwards. Several rows differ only in the state around
    // the change. With delayPosition at 0.2, switching the delay on sends 1 to the two pre delays
    // and 0 to the post one, then resets all three; with a stored status of 0.7 the same change
    // does nothing. An amp model of 0, 0.5 or 1 selects "Cab 1", "Cab 2" or "Cab 3", but with the
    // lock's metadata false the cabinet is left alone.
    static const std::vector<Case> table = {
        {"tuner status drives nothing", tunerStatus, 1.0f, {}},
        {"input level drives nothing", inputLevel, 0.9f, {}},
        {"gate status drives nothing", noiseGateStatus, 0.0f, {}},
        {"routing drives nothing", routing, 1.0f, {}},
        {"gate threshold above zero switches both gates on",
         noiseGateThreshold,
         0.4f,
         {"gateL.set(1,0.4)", "gateL.set(0,1)", "gateR.set(1,0.4)", "gateR.set(0,1)"}},
        {"gate threshold zero switches both gates off",
         noiseGateThreshold,
         0.0f,
         {"gateL.set(1,0)", "gateL.set(0,0)", "gateR.set(1,0)", "gateR.set(0,0)"}},
        {"delay time goes to the three delays", delayDelayTime, 0.25f, delayAll(1, "0.25")},
        {"delay mix drives the wet level", delayMix, 0.75f, delayAll(6, "0.75")},
        {"delay filters drive nothing", delayHpf, 0.3f, {}},
        {"delay lpf drives nothing", delayLpf, 0.3f, {}},
        {"delay switched off forwards its status", delayStatus, 0.0f, delayAll(0, "0"),
         [](RecordedChain& c) { c.program[delayStatus] = 1.0f; }},
        {"delay switched on before the amp",
         delayStatus,
         1.0f,
         {"delayPreL.set(0,1)", "delayPreR.set(0,1)", "delayPost.set(0,0)", "delayPreL.reset", "delayPreR.reset",
          "delayPost.reset"},
         [](RecordedChain& c) { c.program[delayPosition] = 0.2f; }},
        {"delay switched on after the amp",
         delayStatus,
         1.0f,
         {"delayPreL.set(0,0)", "delayPreR.set(0,0)", "delayPost.set(0,1)", "delayPreL.reset", "delayPreR.reset",
          "delayPost.reset"}},
        {"delay already on stays as it is",
         delayStatus,
         1.0f,
         {},
         [](RecordedChain& c) { c.program[delayStatus] = 0.7f; }},
        {"delay position moved while off bypasses all three",
         delayPosition,
         0.0f,
         {"delayPreL.state(11)", "delayPreR.state(11)", "delayPost.state(11)"}},
        {"delay position before the amp while on",
         delayPosition,
         0.0f,
         {"delayPreL.state(10)", "delayPreR.state(10)", "delayPost.state(11)"},
         [](RecordedChain& c) { c.program[delayStatus] = 1.0f; }},
        {"reverb switched on before the amp",
         reverbStatus,
         0.5f,
         {"reverbPreL.set(0,1)", "reverbPreR.set(0,1)", "reverbPost.set(0,0)", "reverbPreL.reset", "reverbPreR.reset",
          "reverbPost.reset"},
         [](RecordedChain& c) { c.program[reverbPosition] = 0.0f; }},
        {"reverb time", reverbTime, 0.6f, {"reverbPreL.set(9,0.6)", "reverbPreR.set(9,0.6)", "reverbPost.set(9,0.6)"}},
        {"reverb modulation drives nothing", reverbModRate, 0.6f, {}},
        {"reverb modulation depth drives nothing", reverbModDepth, 0.6f, {}},
        {"reverb position after the amp while on",
         reverbPosition,
         1.0f,
         {"reverbPreL.state(11)", "reverbPreR.state(11)", "reverbPost.state(10)"},
         [](RecordedChain& c) { c.program[reverbStatus] = 1.0f; }},
        {"effects off bypasses delays, reverbs and lo-fi",
         effectsStatus,
         0.0f,
         {"delayPreL.enabled(11,force)", "delayPreR.enabled(11,force)", "delayPost.enabled(11,force)",
          "reverbPreL.enabled(11,force)", "reverbPreR.enabled(11,force)", "reverbPost.enabled(11,force)",
          "lofiL.enabled(11,force)", "lofiR.enabled(11,force)"}},
        {"effects on",
         effectsStatus,
         1.0f,
         {"delayPreL.enabled(10,force)", "delayPreR.enabled(10,force)", "delayPost.enabled(10,force)",
          "reverbPreL.enabled(10,force)", "reverbPreR.enabled(10,force)", "reverbPost.enabled(10,force)",
          "lofiL.enabled(10,force)", "lofiR.enabled(10,force)"}},
        {"lo-fi frequency crosses over to local 2", loFiFrequency, 0.3f, {"lofiL.set(2,0.3)", "lofiR.set(2,0.3)"}},
        {"lo-fi gain crosses over to local 1", loFiGain, 0.3f, {"lofiL.set(1,0.3)", "lofiR.set(1,0.3)"}},
        {"overdrive drive goes to every amp", od1Drive, 0.8f, everyAmp(7, "0.8")},
        {"distortion shape goes to every amp", distShape, 0.2f, everyAmp(16, "0.2")},
        {"amp 2A resonance crosses over to local 34", amp2AResonance, 0.1f, {"ampAL.set(34,0.1)", "ampAR.set(34,0.1)"}},
        {"amp 3B tremolo depth goes to chain B", amp3BTremoloDepth, 0.9f, {"ampBL.set(45,0.9)", "ampBR.set(45,0.9)"}},
        {"per-model amp status drives nothing (A)", amp2AStatus, 0.0f, {}},
        {"per-model amp status drives nothing (B)", amp3BStatus, 0.0f, {}},
        {"amp A model with the lock changes cabinet A",
         ampAModel,
         0.5f,
         {"ampAL.set(6,0.5)", "ampAR.set(6,0.5)", "cabA.meta(InternalCabinet=\"Cab 2\")",
          "cabA.meta(InternalCabinet2=\"Cab 2\")", "cabA.set(1,0)", "cabA.set(11,0)", "host(106,0)", "host(135,0)",
          "program.cabinet(0,2)"}},
        {"amp A model 1.0 gives cabinet 3",
         ampAModel,
         1.0f,
         {"ampAL.set(6,1)", "ampAR.set(6,1)", "cabA.meta(InternalCabinet=\"Cab 3\")",
          "cabA.meta(InternalCabinet2=\"Cab 3\")", "cabA.set(1,0)", "cabA.set(11,0)", "host(106,0)", "host(135,0)",
          "program.cabinet(0,3)"}},
        {"amp B model 0.0 gives cabinet 1",
         ampBModel,
         0.0f,
         {"ampBL.set(6,0)", "ampBR.set(6,0)", "cabB.meta(InternalCabinet=\"Cab 1\")",
          "cabB.meta(InternalCabinet2=\"Cab 1\")", "cabB.set(1,0)", "cabB.set(11,0)", "host(108,0)", "host(145,0)",
          "program.cabinet(1,1)"}},
        {"amp A model without the lock leaves the cabinet",
         ampAModel,
         0.5f,
         {"ampAL.set(6,0.5)", "ampAR.set(6,0.5)"},
         [](RecordedChain& c) { c.metadata["AmpCabinetALocked"] = Variant(false); }},
        {"cabinet A mic goes to cabinet A", cabAMicZ, 0.7f, {"cabA.set(4,0.7)"}},
        {"cabinet B balance goes to cabinet B", cabsBBalance, 0.7f, {"cabB.set(21,0.7)"}},
        {"stomps on copies the routing mode",
         stompsStatus,
         1.0f,
         {"ampAL.pedals(on)", "ampAR.pedals(on)", "ampBL.pedals(on)", "ampBR.pedals(on)", "ampAL.set(4,0.6)",
          "ampAR.set(4,0.6)", "ampBL.set(4,0.6)", "ampBR.set(4,0.6)"},
         [](RecordedChain& c) { c.host[pedalsRoutingMode] = 0.6f; }},
        {"stomps off clears the routing mode",
         stompsStatus,
         0.0f,
         {"ampAL.pedals(off)", "ampAR.pedals(off)", "ampBL.pedals(off)", "ampBR.pedals(off)", "ampAL.set(4,0)",
          "ampAR.set(4,0)", "ampBL.set(4,0)", "ampBR.set(4,0)"},
         [](RecordedChain& c) { c.host[pedalsRoutingMode] = 0.6f; }},
        {"routing mode while stomps off does nothing",
         pedalsRoutingMode,
         1.0f,
         {},
         [](RecordedChain& c) { c.host[stompsStatus] = 0.0f; }},
        {"routing mode while stomps on", pedalsRoutingMode, 1.0f, everyAmp(4, "1")},
        {"output level", outputLevel, 0.25f, {}},
    };
    return table;
}

} // namespace

// Each row runs on its own chain, fields and dispatcher, so rows may be added, removed or moved
// without affecting one another.
TEST(ParameterDispatcher, TableOfCases)
{
    for (const Case& c : cases())
    {
        // Adds the row's name to a failure message, as the line number is the same for every row.
        SCOPED_TRACE(c.name);
        RecordedChain chain;
        // Runs before the change is dispatched, because the outcome can depend on values already
        // in the program, the host or the metadata.
        if (c.setup)
            c.setup(chain);
        ProcessorFields fields;
        ParameterDispatcher dispatcher(chain.ports, fields, chain);
        // Called directly, without the comparison against the stored value that
        // parameterValueChanged makes first, so a row takes effect even if its value equals the
        // one in the program.
        dispatcher.parameterChanged(c.index, c.value);
        // Compares the whole log, so an extra call, a missing one or a changed order fails the
        // row.
        EXPECT_EQ(chain.log, c.expected);
    }
}

TEST(ParameterDispatcher, ProcessorFieldsFollowTheMixerAndOutput)
{
    RecordedChain chain;
    ProcessorFields fields;
    ParameterDispatcher dispatcher(chain.ports, fields, chain);
    dispatcher.parameterChanged(mixerMode, 0.5f);
    EXPECT_TRUE(fields.mixerEnabled.load());
    dispatcher.parameterChanged(mixerMode, 0.49f);
    EXPECT_FALSE(fields.mixerEnabled.load());
    dispatcher.parameterChanged(mixerChainALevel, 0.3f);
    EXPECT_FLOAT_EQ(fields.chainALevel.load(), 0.6f);
    dispatcher.parameterChanged(mixerChainBLevel, 1.0f);
    EXPECT_FLOAT_EQ(fields.chainBLevel.load(), 2.0f);
    dispatcher.parameterChanged(mixerChainASolo, 0.49f);
    // The solo switches are held as floats, so the result is exactly 0 or 1 and not the 0.49 that
    // was sent.
    EXPECT_FLOAT_EQ(fields.chainASolo.load(), 0.0f);
    dispatcher.parameterChanged(mixerChainASolo, 0.5f);
    EXPECT_FLOAT_EQ(fields.chainASolo.load(), 1.0f);
    dispatcher.parameterChanged(mixerChainBSolo, 0.9f);
    EXPECT_FLOAT_EQ(fields.chainBSolo.load(), 1.0f);
    dispatcher.parameterChanged(mixerLevel, 0.7f);
    EXPECT_FLOAT_EQ(fields.mixerLevel.load(), 0.7f);
    dispatcher.parameterChanged(outputLevel, 0.25f);
    EXPECT_FLOAT_EQ(fields.outputGain.load(), 0.5f);
    // None of the changes above may also reach a block, the host or the program.
    EXPECT_TRUE(chain.log.empty());
}

// parameterValueChanged is the filtering way in: it compares the new value with the program's and
// returns whether it dispatched anything.
TEST(ParameterDispatcher, AStoredValueDispatchesNothing)
{
    RecordedChain chain;
    ProcessorFields fields;
    ParameterDispatcher dispatcher(chain.ports, fields, chain);
    // Sends back the very value the program holds, so the comparison is exact and needs no
    // tolerance.
    EXPECT_FALSE(dispatcher.parameterValueChanged(delayDelayTime, chain.program[delayDelayTime]));
    EXPECT_TRUE(chain.log.empty());
    EXPECT_TRUE(dispatcher.parameterValueChanged(delayDelayTime, 0.1f));
    // The accepted change takes the same route as parameterChanged, to local index 1 of all three
    // delays.
    EXPECT_EQ(chain.log, delayAll(1, "0.1"));
}

TEST(ParameterDispatcher, EveryBoundIndexReachesItsBlocks)
{
    // Each global index of a table lands on its local index, on every block the table serves.
    ProcessorFields fields;
    // Indices left out of the check below because a change of them is not expected to write to the
    // blocks, even where a table binds them. Rows of the case table expect an empty log for
    // several of these.
    const std::vector<int> silent = {tunerStatus, delayHpf,    delayLpf,    reverbModRate, reverbModDepth, amp1AStatus,
                                     amp2AStatus, amp3AStatus, amp1BStatus, amp2BStatus,   amp3BStatus};
    for (int index = 0; index < 157; ++index)
    {
        RecordedChain chain;
        // With the locks on, an amp model would also write to the cabinet, the host and the
        // program, and the log would hold more than the two amp entries counted below.
        chain.metadata["AmpCabinetALocked"] = Variant(false);
        chain.metadata["AmpCabinetBLocked"] = Variant(false);
        chain.program[delayStatus] = chain.program[reverbStatus] = 1.0f; // switch-ons stop at once
        ParameterDispatcher d(chain.ports, fields, chain);
        // 0.125 is a power of two, which a float holds exactly, so its text in the log carries no
        // rounding digits.
        d.parameterChanged(index, 0.125f);
        // The tables are told apart by address further down, so a table added here also needs its
        // block count there; otherwise it falls into the last case and is expected to reach one
        // block.
        const ParameterBinder* tables[] = {&d.delayBindings,      &d.reverbBindings,  &d.overdriveBindings,
                                           &d.distortionBindings, &d.ampSimABindings, &d.ampSimBBindings,
                                           &d.cabSimABindings,    &d.cabSimBBindings, &d.lofiBindings};
        int expectedBlocks = 0;
        // Stays -1 when no table holds the index, which is how mixer parameters and the like are
        // skipped.
        int local = -1;
        for (const ParameterBinder* table : tables)
        {
            if (table->hasGlobalIndex(index))
            {
                local = table->getLocalIndex(index);
                // Three delays or reverbs, four amps for overdrive and distortion, which both
                // chains share, two blocks for the lo-fi or for one chain's amp, and one for a
                // cabinet.
                expectedBlocks =
                    table == &d.delayBindings || table == &d.reverbBindings                                  ? 3
                    : table == &d.overdriveBindings || table == &d.distortionBindings                        ? 4
                    : table == &d.lofiBindings || table == &d.ampSimABindings || table == &d.ampSimBBindings ? 2
                                                                                                             : 1;
            }
        }
        if (local < 0 || std::find(silent.begin(), silent.end(), index) != silent.end())
            continue;
        SCOPED_TRACE(index);
        // ASSERT leaves the whole test at the first wrong count, so later indices are not reported
        // until that one is settled.
        ASSERT_EQ(static_cast<int>(chain.log.size()), expectedBlocks);
        char expected[32];
        // Local index 7 gives ".set(7,0.125)". Even the longest int fits into the 32 characters.
        std::snprintf(expected, sizeof expected, ".set(%d,0.125)", local);
        // Only the tail of the entry is searched for, because the block's name in front differs
        // from entry to entry.
        for (const std::string& entry : chain.log)
            EXPECT_NE(entry.find(expected), std::string::npos) << entry;
    }
}

// Follows a cabinet request through its two halves: what parameterChanged may do straight away,
// and what stays pending until serviceCabinetChanges.
TEST(ParameterDispatcher, CabinetChangesOnTheAudioThreadWaitForTheService)
{
    RecordedChain chain;
    chain.cabinetsNow = chain.programNow = false; // real time, on the audio thread
    ProcessorFields fields;
    ParameterDispatcher dispatcher(chain.ports, fields, chain);
    dispatcher.parameterChanged(ampAModel, 0.8f);
    // A direct cabinet selection waits just like the one that follows from the amp model, and so
    // is missing from the log below.
    dispatcher.parameterChanged(cabB2Model, 0.4f);
    // The program's models go through the host at once, as any change from this thread does.
    EXPECT_EQ(chain.log, (Log{"ampAL.set(6,0.8)", "ampAR.set(6,0.8)", "host(106,0)", "host(135,0)"}));
    // This flag is how a caller learns that a service call has work to do.
    EXPECT_TRUE(dispatcher.hasPendingCabinetChanges());

    // Cleared so that the next comparison shows the service's calls alone.
    chain.log.clear();
    dispatcher.serviceCabinetChanges();
    // 0.8 selects "Cab 3". Cabinet A gets its names first and then both models set to 0, cabinet B
    // gets its own request, and the program's cabinet names come last.
    EXPECT_EQ(chain.log, (Log{"cabA.meta(InternalCabinet=\"Cab 3\")", "cabA.meta(InternalCabinet2=\"Cab 3\")",
                              "cabA.set(1,0)", "cabA.set(11,0)", "cabB.set(11,0.4)", "program.cabinet(0,3)"}));
    EXPECT_FALSE(dispatcher.hasPendingCabinetChanges());
    chain.log.clear();
    // The first service used up the requests, so calling it again, as a periodic caller would,
    // must change nothing.
    dispatcher.serviceCabinetChanges();
    EXPECT_TRUE(chain.log.empty());

    // Only the latest of several requests is applied.
    dispatcher.parameterChanged(cabAModel, 0.1f);
    // Replaces the 0.1 still waiting for the same selector, so the cabinet never sees that value.
    dispatcher.parameterChanged(cabAModel, 0.9f);
    dispatcher.serviceCabinetChanges();
    EXPECT_EQ(chain.log, (Log{"cabA.set(1,0.9)"}));
}

// A restored state brings its own cabinets: the amp models then reach the amps only, on any
// thread, and nothing waits to replace the cabinets later.
TEST(ParameterDispatcher, AmpModelsLeaveTheCabinetsAloneWhileAStateIsRestored)
{
    // Runs once with changes allowed at once and once with them deferred, because restoring must
    // hold back the cabinets on both paths.
    for (const bool cabinetsNow : {true, false})
    {
        SCOPED_TRACE(cabinetsNow);
        RecordedChain chain;
        chain.cabinetsNow = chain.programNow = cabinetsNow;
        ProcessorFields fields;
        ParameterDispatcher dispatcher(chain.ports, fields, chain);
        // Must be set before the amp models are dispatched, since it is during their change that
        // the lock would ask for a cabinet.
        dispatcher.setRestoringState(true);
        dispatcher.parameterChanged(ampAModel, 0.8f);
        dispatcher.parameterChanged(ampBModel, 0.2f);
        EXPECT_EQ(chain.log, (Log{"ampAL.set(6,0.8)", "ampAR.set(6,0.8)", "ampBL.set(6,0.2)", "ampBR.set(6,0.2)"}));
        // Matters most in the deferred run: a request left here would overwrite the restored
        // cabinets at the next service.
        EXPECT_FALSE(dispatcher.hasPendingCabinetChanges());

        // Restored, the lock follows the amp models again.
        dispatcher.setRestoringState(false);
        chain.log.clear();
        dispatcher.parameterChanged(ampAModel, 0.5f);
        // Called in both runs; when the changes were allowed at once it adds nothing to the log.
        dispatcher.serviceCabinetChanges();
        const Log block = {"cabA.meta(InternalCabinet=\"Cab 2\")", "cabA.meta(InternalCabinet2=\"Cab 2\")",
                           "cabA.set(1,0)", "cabA.set(11,0)"};
        // At once, the block, then the program; else the program's models, then with the service
        // the block and the program's cabinet names.
        Log expected = {"ampAL.set(6,0.5)", "ampAR.set(6,0.5)"};
        if (cabinetsNow)
            expected.insert(expected.end(), block.begin(), block.end());
        // The two host calls appear in both runs. Only the cabinet's block of entries moves, from
        // before them to after them.
        expected.insert(expected.end(), {"host(106,0)", "host(135,0)"});
        if (!cabinetsNow)
            expected.insert(expected.end(), block.begin(), block.end());
        expected.push_back("program.cabinet(0,2)");
        EXPECT_EQ(chain.log, expected);
    }
}

// Offline the block takes the locked cabinet at once, so the render stays the same from run to
// run, and the program's models go through the host at once; the cabinet names, which only the
// message thread may store, follow when the changes are serviced.
TEST(ParameterDispatcher, OfflineTheLockChangesTheBlockAtOnceAndTheProgramAtTheService)
{
    RecordedChain chain;
    chain.cabinetsNow = true;
    // Splits the two permissions: the cabinet block may change now, while the program's cabinet
    // names may not be stored yet.
    chain.programNow = false;
    ProcessorFields fields;
    ParameterDispatcher dispatcher(chain.ports, fields, chain);
    dispatcher.parameterChanged(ampBModel, 0.5f);
    EXPECT_EQ(chain.log, (Log{"ampBL.set(6,0.5)", "ampBR.set(6,0.5)", "cabB.meta(InternalCabinet=\"Cab 2\")",
                              "cabB.meta(InternalCabinet2=\"Cab 2\")", "cabB.set(1,0)", "cabB.set(11,0)", "host(108,0)",
                              "host(145,0)"}));
    // Still pending although the block is up to date, because the names have yet to be stored.
    EXPECT_TRUE(dispatcher.hasPendingCabinetChanges());
    chain.log.clear();
    dispatcher.serviceCabinetChanges();
    // Only the names are left to do; repeating the block's calls here would apply the cabinet
    // twice.
    EXPECT_EQ(chain.log, (Log{"program.cabinet(1,2)"}));
    EXPECT_FALSE(dispatcher.hasPendingCabinetChanges());
}

// A cabinet chosen directly needs no names stored in the program, so once the block has taken it
// nothing stays pending.
TEST(ParameterDispatcher, OfflineCabinetChangesHappenAtOnce)
{
    RecordedChain chain;
    chain.cabinetsNow = true;
    ProcessorFields fields;
    ParameterDispatcher dispatcher(chain.ports, fields, chain);
    dispatcher.parameterChanged(cabAModel, 0.9f);
    EXPECT_EQ(chain.log, (Log{"cabA.set(1,0.9)"}));
    EXPECT_FALSE(dispatcher.hasPendingCabinetChanges());
}

// Replaces some recorded ports with ports over real blocks and reads the blocks themselves.
// Changes are deferred here, so a cabinet follows only after a service call.
TEST(ParameterDispatcher, DrivesTheChainsRealBlocks)
{
    Pyrane::FilteredPingPongDelayEffect delay("Filtered Ping Pong Delay", 0.01, 1000.0, 44100.0f);
    CabSimulatorBlock cabinet(44100.0f);
    AmpSimulatorBlock amp(44100.0f);
    ProgrammableBlockPort<Pyrane::FilteredPingPongDelayEffect> delayPort(delay);
    ProgrammableBlockPort<CabSimulatorBlock> cabinetPort(cabinet);
    ProgrammableBlockPort<AmpSimulatorBlock> ampPort(amp);

    RecordedChain chain;
    // Slots without a real block are null. The stomps change further down addresses all four amps
    // although only the first is present, so the dispatcher has to pass over null ports.
    chain.ports.delays = {nullptr, nullptr, &delayPort};
    chain.ports.cabinets = {&cabinetPort, nullptr};
    chain.ports.amps = {&ampPort, nullptr, nullptr, nullptr};
    chain.cabinetsNow = chain.programNow = false;
    ProcessorFields fields;
    ParameterDispatcher dispatcher(chain.ports, fields, chain);

    dispatcher.parameterChanged(delayFeedback, 0.3f);
    EXPECT_FLOAT_EQ(delay.getParameterValue(Pyrane::FilteredPingPongDelayEffect::feedback), 0.3f);
    dispatcher.parameterChanged(stompsStatus, 0.0f);
    // The requested state is read because no processing call has run on the amp.
    EXPECT_EQ(amp.getOverdrive().getRequestedState(), Pyrane::AudioProcessor::Bypass);
    EXPECT_EQ(amp.getDistortion().getRequestedState(), Pyrane::AudioProcessor::Bypass);

    // The user's response plays until the lock's cabinet arrives with the service.
    dispatcher.parameterChanged(cabAModel, 1.0f);
    dispatcher.serviceCabinetChanges();
    // The block size has to cover the 64 samples processed next, here and in the later call.
    cabinet.setBlockSize(64);
    float samples[64] = {};
    cabinet.processMono(samples, samples, 64);
    // Without a convolver playing at this point, the final checks that it has stopped would prove
    // nothing, hence ASSERT.
    ASSERT_TRUE(cabinet.playsConvolver(0));
    chain.log.clear();
    dispatcher.parameterChanged(ampAModel, 0.5f);
    EXPECT_FLOAT_EQ(amp.getParameterValue(AmpSimulatorBlock::ampModel), 0.5f);
    // The request is only pending, so the block still reports its former cabinet, although the amp
    // has its new model and the host its calls.
    EXPECT_EQ(cabinet.getMetadataValue("InternalCabinet").getString().toStdString(), "Cab 1");
    EXPECT_EQ(chain.log, (Log{"host(106,0)", "host(135,0)"}));
    dispatcher.serviceCabinetChanges();
    EXPECT_EQ(cabinet.getMetadataValue("InternalCabinet").getString().toStdString(), "Cab 2");
    EXPECT_EQ(cabinet.getMetadataValue("InternalCabinet2").getString().toStdString(), "Cab 2");
    // The log was not cleared in between, so the host calls come first and the program's names
    // follow from the service.
    EXPECT_EQ(chain.log, (Log{"host(106,0)", "host(135,0)", "program.cabinet(0,2)"}));
    // The block plays the built-in cabinet from its next processing call on.
    EXPECT_TRUE(cabinet.playsConvolver(0));
    cabinet.processMono(samples, samples, 64);
    EXPECT_FALSE(cabinet.playsConvolver(0));
    EXPECT_FALSE(cabinet.playsConvolver(1));
}

#include "dsp/FilteredLongPlateReverb.h"
#include "dsp/GuitarTuner.h"
#include "dsp/NoiseGate.h"
#include "tests/support/AllocationCounter.h"

namespace
{

// The whole chain of the processor's blocks behind their ports.
struct BlockChain : ParameterDispatcher::Context
{
    // Starts from the product's default values, then points the ports at the members. The pointers
    // lead into this very object, so a copy of it would still refer to the blocks of the original.
    BlockChain()
    {
        for (int i = 0; i < 157; ++i)
            program[static_cast<std::size_t>(i)] =
                ProductParameters::parameters[static_cast<std::size_t>(i)].defaultValue;
        ports.tuner = &tunerPort;
        ports.gates = {&gatePortL, &gatePortR};
        ports.delays = {&delayPorts[0], &delayPorts[1], &delayPorts[2]};
        ports.reverbs = {&reverbPorts[0], &reverbPorts[1], &reverbPorts[2]};
        ports.amps = {&ampPorts[0], &ampPorts[1], &ampPorts[2], &ampPorts[3]};
        ports.cabinets = {&cabPortA, &cabPortB};
        ports.lofis = {&lofiPortL, &lofiPortR};
    }

    float getProgramValue(int index) const override { return program[static_cast<std::size_t>(index)]; }
    const Variant& getProgramMetadata(const Pyrane::String& key) const override
    {
        // No text is made here: this runs inside the allocation count.
        const std::string_view name(key.toUTF8());
        // The view compares the key's characters in place. Both possible results outlive the call,
        // so the caller gets a reference and no Variant is made.
        return name == "AmpCabinetALocked" || name == "AmpCabinetBLocked" ? locked : Variant::nullVariant;
    }
    float getHostValue(int index) const override { return program[static_cast<std::size_t>(index)]; }
    // Answers as on the audio thread, so each cabinet change in the sweep has to take the deferred
    // path.
    bool canChangeCabinetsNow() const override { return false; }
    bool canChangeProgramNow() const override { return false; }
    // The processor's host parameters come back to the dispatcher; here the program takes them.
    void setHostValueNotifyingHost(int index, float value) override
    {
        program[static_cast<std::size_t>(index)] = value;
    }
    void storeLockedCabinetNames(int, int) override {}

    std::array<float, 157> program{};
    // Keeps both locks on, so that the amp models in the sweep also ask for cabinets and that path
    // is counted too.
    Variant locked{true};
    Pyrane::GuitarTuner tuner{"Guitar Tuner", 44100.0f};
    Pyrane::NoiseGate gateL{"Noise Gate", 44100.0f}, gateR{"Noise Gate", 44100.0f};
    Pyrane::FilteredPingPongDelayEffect delays[3] = {{"Filtered Ping Pong Delay", 0.01, 1000.0, 44100.0f},
                                                     {"Filtered Ping Pong Delay", 0.01, 1000.0, 44100.0f},
                                                     {"Filtered Ping Pong Delay", 0.01, 1000.0, 44100.0f}};
    Pyrane::FilteredLongPlateReverb reverbs[3] = {
        {"Long Plate Reverb", 44100.0f}, {"Long Plate Reverb", 44100.0f}, {"Long Plate Reverb", 44100.0f}};
    AmpSimulatorBlock amps[4] = {AmpSimulatorBlock(44100.0f), AmpSimulatorBlock(44100.0f), AmpSimulatorBlock(44100.0f),
                                 AmpSimulatorBlock(44100.0f)};
    CabSimulatorBlock cabA{44100.0f}, cabB{44100.0f};
    LoFiStage lofiL{44100.0f}, lofiR{44100.0f};

    // Members are built in the order of their declaration, so the ports must stay below the blocks
    // they are constructed over.
    ProgrammableBlockPort<Pyrane::GuitarTuner> tunerPort{tuner};
    ProgrammableBlockPort<Pyrane::NoiseGate> gatePortL{gateL}, gatePortR{gateR};
    ProgrammableBlockPort<Pyrane::FilteredPingPongDelayEffect> delayPorts[3] = {
        ProgrammableBlockPort<Pyrane::FilteredPingPongDelayEffect>(delays[0]),
        ProgrammableBlockPort<Pyrane::FilteredPingPongDelayEffect>(delays[1]),
        ProgrammableBlockPort<Pyrane::FilteredPingPongDelayEffect>(delays[2])};
    ProgrammableBlockPort<Pyrane::FilteredLongPlateReverb> reverbPorts[3] = {
        ProgrammableBlockPort<Pyrane::FilteredLongPlateReverb>(reverbs[0]),
        ProgrammableBlockPort<Pyrane::FilteredLongPlateReverb>(reverbs[1]),
        ProgrammableBlockPort<Pyrane::FilteredLongPlateReverb>(reverbs[2])};
    ProgrammableBlockPort<AmpSimulatorBlock> ampPorts[4] = {
        ProgrammableBlockPort<AmpSimulatorBlock>(amps[0]), ProgrammableBlockPort<AmpSimulatorBlock>(amps[1]),
        ProgrammableBlockPort<AmpSimulatorBlock>(amps[2]), ProgrammableBlockPort<AmpSimulatorBlock>(amps[3])};
    ProgrammableBlockPort<CabSimulatorBlock> cabPortA{cabA}, cabPortB{cabB};
    LiteBlockPort<LoFiStage> lofiPortL{lofiL}, lofiPortR{lofiR};
    ChainPorts ports;
};

} // namespace

// Sweeps all 157 parameters through real blocks while memory allocations are counted, then checks
// that the deferred work still arrives.
TEST(ParameterDispatcher, AutomationOnTheAudioThreadAllocatesNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";
    BlockChain chain;
    ProcessorFields fields;
    ParameterDispatcher dispatcher(chain.ports, fields, chain);
    // A first sweep on the message thread's side settles what blocks may set up lazily.
    for (int index = 0; index < 157; ++index)
        dispatcher.parameterChanged(index, 0.3f);
    // Clears what the first sweep left pending, so that the counted sweeps start with no cabinet
    // request waiting.
    dispatcher.serviceCabinetChanges();

    long allocations = 0;
    {
        // Lives in an inner scope so that the checks after it, whose strings may allocate, are not
        // counted.
        const AllocationCounter counter;
        // The values take switches to both sides of 0.5 and pass through all three cabinets. 1.0
        // has to stay last, as the final checks rely on it.
        for (const float value : {0.0f, 0.8f, 0.5f, 1.0f})
            for (int index = 0; index < 157; ++index)
            {
                // Read afresh for each call, so one allocating parameter does not make the ones
                // after it fail as well.
                const long before = counter.count();
                dispatcher.parameterChanged(index, value);
                // parameterChanged leaves the program as it is. Storing the value afterwards lets
                // the dispatcher see the old one during the call, so a status going from 0.0 to
                // 0.8 counts as switching on.
                chain.program[static_cast<std::size_t>(index)] = value;
                EXPECT_EQ(counter.count(), before) << "index " << index << " value " << value;
            }
        // The total also covers what runs between the single calls, such as storing into the
        // program.
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0);
    // The cabinet changes asked for meanwhile arrive once serviced.
    EXPECT_TRUE(dispatcher.hasPendingCabinetChanges());
    dispatcher.serviceCabinetChanges();
    // The last amp A model sent was 1.0, which selects "Cab 3".
    EXPECT_EQ(chain.cabA.getMetadataValue("InternalCabinet").getString().toStdString(), "Cab 3");
    // The lock asks for 0 here, but the sweep's own cabAModel change to 1.0 is the request that
    // remains.
    EXPECT_FLOAT_EQ(chain.cabA.getParameterValue(1), 1.0f);
    // The gates follow the threshold: on above 0.
    EXPECT_FLOAT_EQ(chain.gateL.getParameterValue(Pyrane::NoiseGate::Status), 1.0f);
    EXPECT_EQ(chain.gateL.getProcessingState(), Pyrane::AudioProcessor::Process);
    dispatcher.parameterChanged(noiseGateThreshold, 0.0f);
    // The other gate is read this time, so both sides of the pair are covered.
    EXPECT_EQ(chain.gateR.getProcessingState(), Pyrane::AudioProcessor::Bypass);
}
