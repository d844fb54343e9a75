/*
 * Runs the whole audio processor without a host. Most tests make it in a home folder of their own,
 * change it as a host, an editor or an audio thread would, and compare host parameters, the
 * current program, shared fields and cabinet blocks. The test thread acts as the message thread.
 * What arrives from another thread waits there, values for storePendingParameterValues, cabinets
 * and posted features for serviceMessageThreadWork, so the tests call these by hand. State tests
 * save from one instance and restore into a fresh one.
 */
#include <gtest/gtest.h>

#include "core/JSON.h"
#include "framework/MidiBinding.h"
#include "framework/juce_ext/StandaloneBasicAudioPlayHead.h"
#include "processor/BankLoader.h"
#include "processor/FactoryBanks.h"
#include "processor/HostParameter.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProperties.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"
#include "processor/TunerPopupToggle.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MidiBindingsJson.h"
#include "tests/support/TempHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <thread>

using namespace HostParameter;
using namespace Pyrane;
namespace fs = std::filesystem;

namespace
{

// Every test starts in an empty home, so the factory banks are written afresh.
class ProcessorTest : public ::testing::Test
{
protected:
    std::unique_ptr<QZVCorvantaOTAudioProcessor> make() { return std::make_unique<QZVCorvantaOTAudioProcessor>(); }

    // Built before the test body and destroyed after it, so a processor held by the body is gone
    // before its home is.
    TempHome home;
};

// Reaches a parameter the way a host does. The pointer is not checked, so the index must be one
// the processor has.
juce::AudioProcessorParameter& host(QZVCorvantaOTAudioProcessor& p, int index)
{
    return *p.getHostParameter(index);
}

} // namespace

TEST_F(ProcessorTest, HostSeesEveryParameterInTableOrder)
{
    auto processor = make();
    const auto& parameters = processor->getParameters();
    ASSERT_EQ(parameters.size(), ProductParameters::numParameters);
    for (int i = 0; i < ProductParameters::numParameters; ++i)
    {
        const auto& info = ProductParameters::parameters[static_cast<std::size_t>(i)];
        // The id belongs to JUCE's ranged parameter class and not to the base class the list
        // holds, hence the cast.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
        ASSERT_NE(ranged, nullptr) << i;
        EXPECT_EQ(ranged->getParameterID(), juce::String(info.id)) << i;
        EXPECT_EQ(ranged->getName(100), juce::String(info.displayName)) << i;
        EXPECT_EQ(ranged->getVersionHint(), info.versionHint) << i;
    }
    EXPECT_EQ(processor->getName(), juce::String("QZV Corvanta - Orsk Talvo"));
    EXPECT_TRUE(processor->hasEditor());
    // Stereo buses switched on by default, so hosts see two inputs and two outputs.
    EXPECT_TRUE(processor->getBus(true, 0)->isEnabledByDefault());
    EXPECT_EQ(processor->getTotalNumInputChannels(), 2);
    EXPECT_EQ(processor->getTotalNumOutputChannels(), 2);
    // Compares pointers: the processor refers to the one shared descriptor and has no copy of its
    // own.
    EXPECT_EQ(processor->getDescriptor(), PluginProperties::getInstance());
}

TEST_F(ProcessorTest, FirstStartWritesTheFactoryBanksAndSelectsTheFirst)
{
    auto processor = make();
    const File folder = PluginProperties::getInstance()->getBanksFolder();
    for (const auto& bank : FactoryBanks::getTexts())
        EXPECT_TRUE(folder.getChildFile(bank.fileName).existsAsFile()) << bank.fileName.toStdString();
    const ProgramBank* current = processor->getProgramBankAggregator().getCurrentBank();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->getName().toStdString(), BankLoader::firstFactoryBankName().toStdString());
    EXPECT_EQ(processor->getProgramBankAggregator().getNumBanks(), 3);
    // Every loaded bank carries the product's version code.
    for (int i = 0; i < processor->getProgramBankAggregator().getNumBanks(); ++i)
        EXPECT_EQ(processor->getProgramBankAggregator().getBank(i)->getVersion(), 2020);
}

TEST_F(ProcessorTest, FieldsFollowTheSelectedProgramAfterConstruction)
{
    auto processor = make();
    const ProgramBank* bank = processor->getProgramBankAggregator().getCurrentBank();
    ASSERT_NE(bank, nullptr);
    const Program& current = *bank->getCurrentProgram();
    const ProcessorFields& fields = processor->getFields();
    EXPECT_FLOAT_EQ(fields.inputGain.load(), 2.0f);
    // A level parameter counts double as a gain, so 0.5 is unity. Input gain is 2 here because
    // that is what the middle of its own range gives.
    EXPECT_FLOAT_EQ(fields.outputGain.load(), 2.0f * current.getParameterValue(outputLevel));
    EXPECT_FLOAT_EQ(fields.chainALevel.load(), 2.0f * current.getParameterValue(mixerChainALevel));
    EXPECT_FLOAT_EQ(fields.chainBLevel.load(), 2.0f * current.getParameterValue(mixerChainBLevel));
    const Variant& routing = current.getMetadataValue("Routing");
    // A routing that is not a string counts as mode 0, and the expectation is worked out the same
    // way.
    const int expected = routing.isString() ? ProgramMetadataHooks::routingModeOf(routing.asString()) : 0;
    EXPECT_EQ(fields.routingMode.load(), expected);
    // Host parameters show the selected program.
    for (int i = 0; i < ProductParameters::numParameters; ++i)
        EXPECT_FLOAT_EQ(host(*processor, i).getValue(), current.getParameterValue(i)) << i;
}

TEST_F(ProcessorTest, SecondProcessorSharesIdentityWithItsOwnInstanceId)
{
    auto first = make();
    auto second = make();
    EXPECT_EQ(first->getDescriptor(), second->getDescriptor());
    EXPECT_NE(first->getInstanceId(), second->getInstanceId());
    // This test program is a JUCE application, so both run on a standalone play head, each on
    // its own: a preset tempo of one never moves the other's.
    auto* firstHead = dynamic_cast<juce_ext::StandaloneBasicAudioPlayHead*>(first->getPlayHead());
    auto* secondHead = dynamic_cast<juce_ext::StandaloneBasicAudioPlayHead*>(second->getPlayHead());
    ASSERT_NE(firstHead, nullptr);
    ASSERT_NE(secondHead, nullptr);
    EXPECT_NE(firstHead, secondHead);
    // The tempo is set on the second instance only, and the first must stay at 120.
    ASSERT_TRUE(second->setProgramMetadata("Preset BPM", Variant(90.0)).ok);
    EXPECT_DOUBLE_EQ(secondHead->getTempo(), 90.0);
    EXPECT_DOUBLE_EQ(firstHead->getTempo(), 120.0);
}

TEST_F(ProcessorTest, HostChangeReachesFieldsAndProgram)
{
    auto processor = make();
    // On the message thread a host change reaches both places at once: the gain becomes 2 * 0.25 =
    // 0.5 and the program takes 0.25, with no call to store it later.
    host(*processor, outputLevel).setValueNotifyingHost(0.25f);
    EXPECT_FLOAT_EQ(processor->getFields().outputGain.load(), 0.5f);
    const Program& current = *processor->getProgramBankAggregator().getCurrentBank()->getCurrentProgram();
    EXPECT_FLOAT_EQ(current.getParameterValue(outputLevel), 0.25f);
}

TEST_F(ProcessorTest, AutomationOffTheMessageThreadIsDispatchedOnceAndStoredLater)
{
    auto processor = make();
    // The same value twice from the audio thread: dispatched once, while the program still has
    // the old value, then the stored value counts as the old one.
    std::thread audio(
        [&]
        {
            host(*processor, outputLevel).setValueNotifyingHost(0.3f);
            host(*processor, outputLevel).setValueNotifyingHost(0.3f);
        });
    // The thread has to end before the field is read. The gain is already 2 * 0.3 = 0.6 at that
    // point, because dispatching happens on the thread that sets the value; the program has to
    // wait for the call that stores pending values.
    audio.join();
    EXPECT_FLOAT_EQ(processor->getFields().outputGain.load(), 0.6f);
    processor->storePendingParameterValues();
    const Program& current = *processor->getProgramBankAggregator().getCurrentBank()->getCurrentProgram();
    EXPECT_FLOAT_EQ(current.getParameterValue(outputLevel), 0.3f);
}

TEST_F(ProcessorTest, CabinetChangeFromTheAudioThreadWaitsForTheMessageThread)
{
    auto processor = make();
    // Chain A's amp model: the cabinet lock builds a cabinet, which the audio thread may not.
    ASSERT_TRUE(processor->getProgramMetadata("AmpCabinetALocked").isBool());
    processor->setProgramMetadata("AmpCabinetALocked", Variant(true));
    std::thread audio(
        [&] {
            // Goes to the far side of the range from wherever the program stands, so the amp model
            // really changes.
            host(*processor, ampAModel)
                .setValueNotifyingHost(host(*processor, ampAModel).getValue() < 0.5f ? 0.9f : 0.1f);
        });
    audio.join();
    // The change is marked as pending when the audio thread is done; the service call then builds
    // the cabinet and clears the mark.
    EXPECT_TRUE(processor->getDispatcher().hasPendingCabinetChanges());
    processor->serviceMessageThreadWork();
    EXPECT_FALSE(processor->getDispatcher().hasPendingCabinetChanges());
}

TEST_F(ProcessorTest, StateRestoresEveryParameterAndSessionValueInAFreshInstance)
{
    juce::MemoryBlock state;
    std::vector<float> values;
    {
        auto processor = make();
        // Unlocked, so that applying the restored program keeps the cabinet values it holds.
        ASSERT_TRUE(processor->setProgramMetadata("AmpCabinetALocked", Variant(false)).ok);
        ASSERT_TRUE(processor->setProgramMetadata("AmpCabinetBLocked", Variant(false)).ok);
        for (int i = 0; i < ProductParameters::numParameters; ++i)
        {
            // Spreads the values from 0.00 to 1.00 in a scattered order: index 0 gives 0, index 1
            // gives 0.37, index 3 gives 111 % 101 = 10 and so 0.10. As 101 is prime, any 101
            // neighbouring parameters get different values, which exposes a value restored to the
            // wrong index.
            const float v = static_cast<float>((i * 37) % 101) / 100.0f;
            host(*processor, i).setValueNotifyingHost(v);
            // The expected value is read back from the parameter rather than taken from v, so it
            // is what the host would see.
            values.push_back(host(*processor, i).getValue());
        }
        ASSERT_TRUE(processor->setSessionMetadata("InputLevel", Variant(0.75)).ok);
        ASSERT_TRUE(processor->setSessionMetadata("TunerFrequency", Variant(432.0)).ok);
        processor->getStateInformation(state);
    }
    auto fresh = make();
    fresh->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    for (int i = 0; i < ProductParameters::numParameters; ++i)
        EXPECT_FLOAT_EQ(host(*fresh, i).getValue(), values[static_cast<std::size_t>(i)]) << i;
    EXPECT_DOUBLE_EQ(fresh->getSessionMetadata("InputLevel").getDouble(), 0.75);
    EXPECT_DOUBLE_EQ(fresh->getSessionMetadata("TunerFrequency").getDouble(), 432.0);
    // The session value must also take effect, not just be listed: the gain follows from the
    // restored 0.75.
    EXPECT_FLOAT_EQ(fresh->getFields().inputGain.load(), ProgramMetadataHooks::inputGainOf(0.75f));
    EXPECT_EQ(fresh->getProgramMetadata("AmpCabinetALocked").getBool(), false);
}

// A plug-in host makes an instance and restores its session at once, often before the message
// thread has stored what arrived on the host's thread: those values belong to the program being
// left, and the restored one keeps its own.
TEST_F(ProcessorTest, ValuesStillWaitingFromAnotherThreadDoNotOverwriteARestoredState)
{
    juce::MemoryBlock state;
    {
        auto processor = make();
        host(*processor, outputLevel).setValueNotifyingHost(0.8f);
        host(*processor, mixerChainALevel).setValueNotifyingHost(0.3f);
        processor->getStateInformation(state);
    }
    auto fresh = make();
    std::thread hostThread(
        [&]
        {
            // These two values are left waiting on purpose: nothing stores them before the state
            // is restored.
            host(*fresh, outputLevel).setValueNotifyingHost(0.1f);
            host(*fresh, mixerChainALevel).setValueNotifyingHost(0.9f);
        });
    hostThread.join();
    fresh->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    // The decisive call: anything still waiting from before the restore would now write 0.1 and
    // 0.9 over the restored 0.8 and 0.3.
    fresh->storePendingParameterValues();
    const Program& current = *fresh->getProgramBankAggregator().getCurrentBank()->getCurrentProgram();
    for (const auto& [index, value] : {std::pair{outputLevel, 0.8f}, std::pair{mixerChainALevel, 0.3f}})
    {
        EXPECT_FLOAT_EQ(host(*fresh, index).getValue(), value) << index;
        EXPECT_FLOAT_EQ(current.getParameterValue(index), value) << index;
    }
    // The field follows the restored level too: 2 * 0.8 = 1.6.
    EXPECT_FLOAT_EQ(fresh->getFields().outputGain.load(), 1.6f);
}

TEST_F(ProcessorTest, RestoredSessionValuesArePinnedToTheirRanges)
{
    auto processor = make();
    juce::MemoryBlock state;
    processor->getStateInformation(state);
    Variant root;
    // The state is JSON text handed over by pointer without a length, so its data has to end with
    // a zero byte.
    ASSERT_TRUE(JSON::parse(String(static_cast<const char*>(state.getData())), root).ok);
    Variant session(Variant::TypeObject);
    session.setProperty("InputLevel", Variant(7.0));
    session.setProperty("TunerFrequency", Variant(50.0));
    session.setProperty("GUIScalingFactor", Variant(3.0));
    // Replaces the whole session object, so the state carries these three values and no other
    // session value.
    root.setProperty("Session Metadata", session);
    const String text = JSON::toString(root);
    juce::MemoryBlock damaged(text.toUTF8(), static_cast<size_t>(text.getNumBytes(false)));
    damaged.append("", 1);

    auto fresh = make();
    fresh->setStateInformation(damaged.getData(), static_cast<int>(damaged.getSize()));
    // Each value lands on the nearer end of its own range: 7 on 1, 50 on 200 and 3 on 1. The gain
    // below then follows the held value, not the 7 in the state.
    EXPECT_DOUBLE_EQ(fresh->getSessionMetadata("InputLevel").getDouble(), 1.0);
    EXPECT_DOUBLE_EQ(fresh->getSessionMetadata("TunerFrequency").getDouble(), 200.0);
    EXPECT_DOUBLE_EQ(fresh->getSessionMetadata("GUIScalingFactor").getDouble(), 1.0);
    EXPECT_FLOAT_EQ(fresh->getFields().inputGain.load(), ProgramMetadataHooks::inputGainOf(1.0f));
}

TEST_F(ProcessorTest, RefusedProgramMetadataChangesNothing)
{
    auto processor = make();
    const Variant before = processor->getProgramMetadata("Preset BPM");
    const Result result = processor->setProgramMetadata("Preset BPM", Variant(String("fast")));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message.toStdString(), "PresetBPM metadata value must be a numeric value");
    EXPECT_EQ(JSON::toString(processor->getProgramMetadata("Preset BPM")).toStdString(),
              JSON::toString(before).toStdString());
    // An unknown key is refused here although the hooks' validator lets unknown keys pass, so the
    // refusal comes from outside that validator.
    EXPECT_FALSE(processor->setProgramMetadata("No Such Key", Variant(1.0)).ok);
}

TEST_F(ProcessorTest, ANullCabinetNameIsRefusedInTheBlocksWordsAndChangesNothing)
{
    struct Row
    {
        const char* key;
        int chain;
        const char* local;
    };
    // Each row pairs a program key with the chain and the name its cabinet block uses for the same
    // thing; the refusal carries the block's name, not the program's.
    const Row rows[] = {{"InternalCabinetA", 0, "InternalCabinet"},
                        {"InternalCabinetA2", 0, "InternalCabinet2"},
                        {"InternalCabinetB", 1, "InternalCabinet"},
                        {"InternalCabinetB2", 1, "InternalCabinet2"}};
    auto processor = make();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.key);
        // Program and block are remembered apart, because a refusal must leave both as they were
        // and not just the one that refused.
        const std::string stored = JSON::toString(processor->getProgramMetadata(row.key)).toStdString();
        const std::string played =
            JSON::toString(processor->getCabSimulator(row.chain).getMetadataValue(row.local)).toStdString();
        EXPECT_FALSE(processor->validateProgramMetadata(row.key, Variant()).ok);
        const Result result = processor->setProgramMetadata(row.key, Variant());
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message.toStdString(), std::string(row.local) + " metadata value must be a string value");
        EXPECT_EQ(JSON::toString(processor->getProgramMetadata(row.key)).toStdString(), stored);
        EXPECT_EQ(JSON::toString(processor->getCabSimulator(row.chain).getMetadataValue(row.local)).toStdString(),
                  played);
        // A name the block knows is taken by both.
        EXPECT_TRUE(processor->setProgramMetadata(row.key, Variant("Cab 9")).ok);
        EXPECT_EQ(processor->getCabSimulator(row.chain).getMetadataValue(row.local).getString().toStdString(), "Cab 9");
    }
}

TEST_F(ProcessorTest, PassesAudioOnEverySupportedLayoutWithoutAllocating)
{
    auto processor = make();
    for (int inputs : {1, 2})
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::canonicalChannelSet(inputs));
        layout.outputBuses.add(juce::AudioChannelSet::stereo());
        // The layout is set while the processor is not prepared, which JUCE expects;
        // releaseResources at the end of the round makes that true for the next layout.
        ASSERT_TRUE(processor->setBusesLayout(layout));
        processor->prepareToPlay(48000.0, 256);
        // Two channels even with a mono input, since JUCE processes in place and the stereo output
        // needs both.
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < 8; ++block)
        {
            for (int c = 0; c < inputs; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample(c, i, 0.25f * std::sin(0.05f * static_cast<float>(block * 256 + i)));
            // Starts counting after the test signal is written, so that processBlock is what gets
            // measured. The first block counts as well, so the memory it uses has to be ready
            // after prepareToPlay.
            AllocationCounter counter;
            processor->processBlock(buffer, midi);
            EXPECT_EQ(counter.count(), 0) << inputs << " in, block " << block;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE(std::isfinite(buffer.getSample(c, i)));
        }
        processor->releaseResources();
    }
}

TEST(ProcessorOversampling, AmplifiersRunAtNoMoreThan192kHz)
{
    // The factor is the largest of 4, 2 and 1 that stays within 192000: 48000 * 4 is just that,
    // 64000 * 4 = 256000 is too much and so gets 2. At 384000 the rate itself is above the limit,
    // and 1 is the least there is.
    const std::pair<double, int> cases[] = {{44100.0, 4},  {48000.0, 4}, {88200.0, 2}, {96000.0, 2}, {176400.0, 1},
                                            {192000.0, 1}, {32000.0, 4}, {37800.0, 4}, {64000.0, 2}, {384000.0, 1}};
    for (const auto& [rate, factor] : cases)
        EXPECT_EQ(QZVCorvantaOTAudioProcessor::oversamplingFactorFor(rate), factor) << rate;
}

TEST_F(ProcessorTest, ChainOutputIsFiniteBoundedAndTheSameOnEveryOutput)
{
    auto processor = make();
    processor->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    double energy = 0.0;
    for (int block = 0; block < 40; ++block)
    {
        // The block is processed in place, so without clearing, the second channel would feed the
        // last output back in.
        buffer.clear();
        for (int i = 0; i < 512; ++i)
            buffer.setSample(
                0, i, 0.25f * std::sin(2.0f * 3.14159265f * 220.0f * static_cast<float>(block * 512 + i) / 48000.0f));
        processor->processBlock(buffer, midi);
        for (int i = 0; i < 512; ++i)
        {
            const float left = buffer.getSample(0, i);
            ASSERT_TRUE(std::isfinite(left)) << block << ":" << i;
            // A generous bound that catches a runaway, not a level the chain is expected to reach.
            ASSERT_LT(std::abs(left), 16.0f) << block << ":" << i;
            // Compared exactly: the input is on the left channel alone, yet both outputs must
            // carry the same samples.
            ASSERT_EQ(buffer.getSample(1, i), left) << block << ":" << i;
            energy += static_cast<double>(left) * left;
        }
    }
    EXPECT_GT(energy, 0.0) << "the chain let nothing through";
}

TEST_F(ProcessorTest, ProductMidiFeaturesArePostedAndOthersLeftToTheFramework)
{
    auto processor = make();
    MidiBinding tuner;
    // A binding reduced to its target is enough, as the command is chosen by the feature's name.
    tuner.target = MidiFeatureRelay::tunerToggleFeature;
    EXPECT_TRUE(processor->executeMidiCommand(tuner));
    // This test program counts as the standalone program, so taps are taken too.
    MidiBinding tap;
    tap.target = MidiFeatureRelay::tapTempoFeature;
    EXPECT_TRUE(processor->executeMidiCommand(tap));
    // One tap sets no tempo; the tuner toggle finds no product editor and does nothing.
    const Variant before = processor->getProgramMetadata("Preset BPM");
    // Accepting a command just posts it; this call carries it out.
    processor->serviceMessageThreadWork();
    EXPECT_EQ(JSON::toString(processor->getProgramMetadata("Preset BPM")).toStdString(),
              JSON::toString(before).toStdString());
}

TEST_F(ProcessorTest, OutputStaysFiniteAfterANonFiniteInputAndSoundReturns)
{
    auto processor = make();
    processor->prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    double lastEnergy = 0.0;
    for (int block = 0; block < 12; ++block)
    {
        buffer.clear();
        for (int i = 0; i < 256; ++i)
            buffer.setSample(0, i, 0.25f * std::sin(0.05f * static_cast<float>(block * 256 + i)));
        // One bad sample early on: blocks 2 to 11 must all come out finite, including the one that
        // holds it.
        if (block == 2)
            buffer.setSample(0, 10, std::numeric_limits<float>::quiet_NaN());
        processor->processBlock(buffer, midi);
        // Reset for each block, so the final check concerns block 11 alone and shows that sound
        // came back, not that there was sound before the bad sample.
        lastEnergy = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
            {
                const float x = buffer.getSample(c, i);
                ASSERT_TRUE(std::isfinite(x)) << "block " << block << ", " << c << ":" << i;
                lastEnergy += static_cast<double>(x) * x;
            }
    }
    EXPECT_GT(lastEnergy, 0.0) << "the chain did not recover";
}

namespace
{

// What one chain's cabinets hold, in the program and on the cabinet block.
struct ChainCabinets
{
    // Host parameter indices of the chain's amplifier and of its first and second cabinet.
    Index ampModel, cabModel, cab2Model;
    const char* lockKey;
    const char* cabinetKey;
    const char* cabinet2Key;
    // Values for the three parameters above, in the same order.
    float amp, model, model2;
    const char* cabinet;
    const char* cabinet2;
};

// With the lock on, each chain's amplifier chooses a cabinet, then the user picks others: a
// user response for one cabinet and other built-in cabinets than the lock's.
const ChainCabinets lockedPicks[] = {
    {ampAModel, cabAModel, cabA2Model, "AmpCabinetALocked", "InternalCabinetA", "InternalCabinetA2", 0.9f, 1.0f, 0.0f,
     "Cab 5", "Cab 7"},
    {ampBModel, cabBModel, cabB2Model, "AmpCabinetBLocked", "InternalCabinetB", "InternalCabinetB2", 0.1f, 0.0f, 1.0f,
     "Cab 12", "Cab 2"},
};

// An ASSERT that fails here leaves this helper, not the test that called it.
void pickCabinetsWhileLocked(QZVCorvantaOTAudioProcessor& processor)
{
    for (const auto& c : lockedPicks)
    {
        ASSERT_TRUE(processor.setProgramMetadata(c.lockKey, Variant(true)).ok);
        // The amplifier has to come first: with the lock on, its change resets the chain's
        // cabinets, so picks made earlier would be lost.
        host(processor, c.ampModel).setValueNotifyingHost(c.amp);
        host(processor, c.cabModel).setValueNotifyingHost(c.model);
        host(processor, c.cab2Model).setValueNotifyingHost(c.model2);
        ASSERT_TRUE(processor.setProgramMetadata(c.cabinetKey, Variant(String(c.cabinet))).ok);
        ASSERT_TRUE(processor.setProgramMetadata(c.cabinet2Key, Variant(String(c.cabinet2))).ok);
    }
}

// Looks in three places that must agree: the program's metadata, the host parameters and the
// cabinet block.
void expectPickedCabinets(QZVCorvantaOTAudioProcessor& processor)
{
    for (int chain = 0; chain < 2; ++chain)
    {
        const auto& c = lockedPicks[chain];
        SCOPED_TRACE(c.lockKey);
        EXPECT_TRUE(processor.getProgramMetadata(c.lockKey).getBool());
        EXPECT_FLOAT_EQ(host(processor, c.ampModel).getValue(), c.amp);
        EXPECT_FLOAT_EQ(host(processor, c.cabModel).getValue(), c.model);
        EXPECT_FLOAT_EQ(host(processor, c.cab2Model).getValue(), c.model2);
        EXPECT_EQ(processor.getProgramMetadata(c.cabinetKey).getString().toStdString(), c.cabinet);
        EXPECT_EQ(processor.getProgramMetadata(c.cabinet2Key).getString().toStdString(), c.cabinet2);
        // The cabinet block plays what the program says.
        CabSimulatorBlock& block = processor.getCabSimulator(chain);
        // On the block, parameter 1 is the first cabinet's model and 11 the second's, in either
        // chain.
        EXPECT_FLOAT_EQ(block.getParameterValue(1), c.model);
        EXPECT_FLOAT_EQ(block.getParameterValue(11), c.model2);
        EXPECT_EQ(block.getMetadataValue("InternalCabinet").getString().toStdString(), c.cabinet);
        EXPECT_EQ(block.getMetadataValue("InternalCabinet2").getString().toStdString(), c.cabinet2);
    }
}

} // namespace

TEST_F(ProcessorTest, StateSavedWithTheCabinetLockOnComesBackAsSaved)
{
    juce::MemoryBlock state;
    {
        auto processor = make();
        pickCabinetsWhileLocked(*processor);
        // Checked before saving, so that a failure after the restore points at the state and not
        // at the picks.
        expectPickedCabinets(*processor);
        processor->getStateInformation(state);
    }
    auto fresh = make();
    fresh->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    expectPickedCabinets(*fresh);
    // Saved again, the state is the one it came from.
    juce::MemoryBlock again;
    fresh->getStateInformation(again);
    // Saving a restored session must not alter it, so the two texts have to match in full.
    EXPECT_EQ(again.toString().toStdString(), state.toString().toStdString());
}

// A host may restore on a thread of its own, where cabinet changes wait for the message thread:
// what waits must not replace the restored cabinets when it lands.
TEST_F(ProcessorTest, StateRestoredOffTheMessageThreadKeepsItsLockedCabinets)
{
    juce::MemoryBlock state;
    {
        auto processor = make();
        pickCabinetsWhileLocked(*processor);
        processor->getStateInformation(state);
    }
    auto fresh = make();
    std::thread hostThread([&] { fresh->setStateInformation(state.getData(), static_cast<int>(state.getSize())); });
    // The thread works on local variables by reference, so it has to end before they are used
    // again.
    hostThread.join();
    // Whatever the restore left waiting is carried out here; the lock's own cabinets must not be
    // among it.
    fresh->storePendingParameterValues();
    fresh->serviceMessageThreadWork();
    expectPickedCabinets(*fresh);
}

TEST_F(ProcessorTest, ChoosingAProgramWithTheCabinetLockOnLocksItsCabinetsToTheAmplifiers)
{
    auto processor = make();
    pickCabinetsWhileLocked(*processor);
    const ProgramBank* bank = processor->getProgramBankAggregator().getCurrentBank();
    // Chooses the same program again. Unlike a restored state, which keeps the user's picks, a
    // chosen program gives way to the lock: both cabinet models go to 0 and both names become the
    // amplifier's cabinet.
    processor->selectProgram(bank->getCurrentProgramIndex(), true);
    for (int chain = 0; chain < 2; ++chain)
    {
        const auto& c = lockedPicks[chain];
        SCOPED_TRACE(c.lockKey);
        const std::string locked = "Cab " + std::to_string(ParameterDispatcher::lockedCabinetFor(c.amp));
        EXPECT_FLOAT_EQ(host(*processor, c.cabModel).getValue(), 0.0f);
        EXPECT_FLOAT_EQ(host(*processor, c.cab2Model).getValue(), 0.0f);
        EXPECT_EQ(processor->getProgramMetadata(c.cabinetKey).getString().toStdString(), locked);
        EXPECT_EQ(processor->getProgramMetadata(c.cabinet2Key).getString().toStdString(), locked);
        CabSimulatorBlock& block = processor->getCabSimulator(chain);
        EXPECT_FLOAT_EQ(block.getParameterValue(1), 0.0f);
        EXPECT_FLOAT_EQ(block.getParameterValue(11), 0.0f);
        EXPECT_EQ(block.getMetadataValue("InternalCabinet").getString().toStdString(), locked);
        EXPECT_EQ(block.getMetadataValue("InternalCabinet2").getString().toStdString(), locked);
    }
}

namespace
{
// Stands in for the GUI that the plug-in target hands the processor.
class RecordingEditorFactory : public EditorFactory
{
public:
    juce::LookAndFeel& getLookAndFeel() override { return lookAndFeel; }
    juce::AudioProcessorEditor* createEditor(QZVCorvantaOTAudioProcessor& processor) override
    {
        ++editorsMade;
        // JUCE hands ownership of the new editor to the caller, which here puts it in a
        // unique_ptr.
        return new juce::GenericAudioProcessorEditor(processor);
    }

    juce::LookAndFeel_V4 lookAndFeel;
    int editorsMade = 0;
};
} // namespace

TEST_F(ProcessorTest, AFactorysLookAndFeelIsTheDefaultAndItsEditorTheProcessors)
{
    RecordingEditorFactory factory;
    {
        QZVCorvantaOTAudioProcessor processor(&factory);
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &factory.lookAndFeel);
        // Declared after the processor, so it is destroyed first; an editor refers to its
        // processor until then.
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
        EXPECT_NE(editor, nullptr);
        EXPECT_EQ(factory.editorsMade, 1);
        // As a plug-in wrapper does before it deletes the editor.
        processor.editorBeingDeleted(editor.get());
    }
    // JUCE still holds a pointer to the factory's look, which dies with the factory at the end of
    // the test. Null brings back JUCE's own.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

TEST_F(ProcessorTest, WithoutAFactoryTheGenericEditorAndJucesLook)
{
    // Taken before the processor is made, to show that making one without a factory leaves the
    // default look alone.
    juce::LookAndFeel* before = &juce::LookAndFeel::getDefaultLookAndFeel();
    auto processor = make();
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), before);
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditorIfNeeded());
    EXPECT_NE(dynamic_cast<juce::GenericAudioProcessorEditor*>(editor.get()), nullptr);
    processor->editorBeingDeleted(editor.get());
}

namespace
{
// A user's own response: a decaying, alternating tail that no built-in cabinet resembles, written
// by JUCE's WAV writer.
std::string writeUserResponse(const fs::path& folder)
{
    const fs::path path = folder / "My Cabinet.wav";
    // JUCE's output stream appends to a file that exists, so this is meant for a fresh folder.
    auto stream = std::make_unique<juce::FileOutputStream>(juce::File(path.string()));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 48000.0, 1, 24, {}, 0));
    EXPECT_NE(writer, nullptr);
    if (writer == nullptr)
        return {};
    // The writer owns the stream once it has been created. Releasing it earlier would leak it when
    // no writer came back; not releasing it would delete it twice.
    stream.release();
    juce::AudioBuffer<float> response(1, 2048);
    for (int i = 0; i < response.getNumSamples(); ++i)
        response.setSample(0, i, (i % 2 == 0 ? 0.9f : -0.6f) * std::exp(-static_cast<float>(i) / 300.0f));
    // The file is complete only when the writer is destroyed on return, so callers may read it
    // once they have the path.
    writer->writeFromAudioSampleBuffer(response, 0, response.getNumSamples());
    return path.string();
}

// Both chains heard through the mixer, from cleared state, on a fixed signal.
std::vector<float> playFromSilence(QZVCorvantaOTAudioProcessor& processor)
{
    // Clears what earlier sound left behind, so two processors with the same settings can be
    // compared sample by sample.
    processor.resetProcessing();
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 24; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample(c, i, 0.25f * std::sin(0.031f * static_cast<float>(block * 256 + i)));
        processor.processBlock(buffer, midi);
        // Keeps the first channel, 24 * 256 = 6144 samples in all.
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 256);
    }
    return out;
}

} // namespace

// With the lock on, an amplifier change puts the locked cabinet into the block; the program takes
// it too, so that a state saved then plays what was heard, not the response chosen before.
TEST_F(ProcessorTest, AStateSavedAfterTheLockChoseACabinetPlaysThatCabinet)
{
    const std::string response = writeUserResponse(home.path());
    ASSERT_FALSE(response.empty());
    struct Case
    {
        const char* name;
        int chain;
        bool fromTheAudioThread;
    };
    const Case cases[] = {{"chain A, automation", 0, true},
                          {"chain B, automation", 1, true},
                          {"chain A, editor", 0, false},
                          {"chain B, editor", 1, false}};
    // Each round makes new processors, so no cabinet or amp value carries over from the case
    // before.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto processor = make();
        processor->prepareToPlay(48000.0, 256);
        // Set so that chain B is heard too; otherwise a wrong cabinet there might not show in the
        // output.
        host(*processor, mixerMode).setValueNotifyingHost(1.0f);
        const char* lockKey = c.chain == 0 ? "AmpCabinetALocked" : "AmpCabinetBLocked";
        ASSERT_TRUE(processor->setProgramMetadata(lockKey, Variant(true)).ok);
        ASSERT_TRUE(processor->setProgramMetadata(c.chain == 0 ? "IRPathA" : "IRPathB", Variant(String(response))).ok);
        // With the path set, model 1.0 puts the user's response in place of the built-in cabinet.
        // This is the state the lock must override.
        host(*processor, forChain(cabAModel, c.chain)).setValueNotifyingHost(1.0f);
        ASSERT_TRUE(processor->getCabSimulator(c.chain).getMetadataValue("IRPath").isString());

        auto& amp = host(*processor, forChain(ampAModel, c.chain));
        // Moves to the other half of the range from the current amp model, so that the change is
        // real.
        const float other = amp.getValue() < 0.5f ? 0.6f : 0.1f;
        if (c.fromTheAudioThread)
        {
            std::thread audio([&] { amp.setValueNotifyingHost(other); });
            audio.join();
            // Off the message thread, the amp value has to be stored in the program before the
            // service below deals with the cabinet that follows from it.
            processor->storePendingParameterValues();
        }
        else
            amp.setValueNotifyingHost(other);
        processor->serviceMessageThreadWork();
        // Recorded after the cabinet has been put in place and before saving, so it is the sound
        // the state should bring back.
        const std::vector<float> heard = playFromSilence(*processor);

        juce::MemoryBlock state;
        processor->getStateInformation(state);
        auto restored = make();
        restored->prepareToPlay(48000.0, 256);
        restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        // Finishes any work the restore left for the message thread before the names and the sound
        // are compared.
        restored->serviceMessageThreadWork();
        const std::string locked = "Cab " + std::to_string(ParameterDispatcher::lockedCabinetFor(other));
        EXPECT_EQ(restored->getProgramMetadata(c.chain == 0 ? "InternalCabinetA" : "InternalCabinetB")
                      .getString()
                      .toStdString(),
                  locked);
        // Both models must read 0: a leftover 1.0 would bring the user's response back in place of
        // the locked cabinet.
        EXPECT_FLOAT_EQ(host(*restored, forChain(cabAModel, c.chain)).getValue(), 0.0f);
        EXPECT_FLOAT_EQ(host(*restored, forChain(cabA2Model, c.chain)).getValue(), 0.0f);
        // Exact equality, which works because both runs start from cleared state on the same
        // signal.
        EXPECT_TRUE(playFromSilence(*restored) == heard) << "the restored session plays another cabinet";
    }
}

namespace
{
// An editor with a tuner popup, as the product editor is: it counts the toggles it is asked for.
class TunerEditor : public juce::AudioProcessorEditor, public TunerPopupToggle
{
public:
    // JUCE expects an editor to have its size by the end of its constructor.
    explicit TunerEditor(juce::AudioProcessor& processor) : AudioProcessorEditor(processor) { setSize(100, 100); }
    void toggleTunerPopup() override { ++toggles; }
    int toggles = 0;
};

// Hands out the counting editor, so that the tuner feature finds a popup to toggle.
class TunerEditorFactory : public EditorFactory
{
public:
    juce::LookAndFeel& getLookAndFeel() override { return lookAndFeel; }
    juce::AudioProcessorEditor* createEditor(QZVCorvantaOTAudioProcessor& processor) override
    {
        return new TunerEditor(processor);
    }
    juce::LookAndFeel_V4 lookAndFeel;
};
} // namespace

// "Tuner - Show/Hide" learned on a controller reaches the open editor on the message thread,
// once per message; with the editor closed the message does nothing.
TEST_F(ProcessorTest, TheTunerFeatureTogglesTheOpenEditorsTunerPopup)
{
    TunerEditorFactory factory;
    {
        QZVCorvantaOTAudioProcessor processor(&factory);
        processor.prepareToPlay(48000.0, 64);
        // Binds controller number 31 to the feature, by way of the same JSON a preset carries.
        const PyraneTest::MidiBindingEntry tunerToggle[] = {{31, "Tuner - Show/Hide"}};
        ASSERT_TRUE(processor.getMidiLearnHandler()->loadPresetBindings(PyraneTest::midiBindingsJson(tunerToggle)).ok);
        ASSERT_TRUE(processor.getMidiLearnHandler()->hasCCBinding(31));

        juce::AudioBuffer<float> buffer(2, 64);
        const auto play = [&](int messages)
        {
            juce::MidiBuffer midi;
            // Each message gets a sample position of its own, so two in one block stay two
            // toggles.
            for (int i = 0; i < messages; ++i)
                midi.addEvent(juce::MidiMessage::controllerEvent(1, 31, 127), i);
            buffer.clear();
            processor.processBlock(buffer, midi);
            // The audio block only notes the request; the editor is reached here, on the message
            // thread.
            processor.serviceMessageThreadWork();
        };

        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
        auto* tunerEditor = dynamic_cast<TunerEditor*>(editor.get());
        ASSERT_NE(tunerEditor, nullptr);
        play(1);
        EXPECT_EQ(tunerEditor->toggles, 1);
        play(2);
        // The count adds up: one from the first call and two from the second.
        EXPECT_EQ(tunerEditor->toggles, 3);
        play(0);
        EXPECT_EQ(tunerEditor->toggles, 3);
        processor.editorBeingDeleted(editor.get());
        // The editor is gone before the last message, which must then be dropped without touching
        // it.
        editor.reset();
        play(1);
        EXPECT_EQ(processor.getActiveEditor(), nullptr);
    }
    // Done after the processor's scope and before the factory ends, since JUCE's default still
    // points into the factory.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

// A bank the editor brings in (an imported file) is upgraded and stamped as the loaded ones are:
// a former response file becomes its built-in cabinet, and a read-only bank stays read-only.
TEST_F(ProcessorTest, AnAdaptedBankIsUpgradedToThisVersionAndKeepsItsReadOnlyFlag)
{
    auto processor = make();
    for (const bool readOnly : {false, true})
    {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        ProgramBank bank("Imported", processor->getPrototypeProgram(), *PluginProperties::getInstance());
        bank.setVersion(0); // a file of the first release
        // A new bank already holds one program, made from the prototype, so index 0 is valid.
        Program& old = *bank.getProgram(0);
        old.setParameterValue(cabAModel, 0.8f);
        old.setMetadataValue("IRPathA", Variant("${documents}/QZV/Corvanta/Orsk Talvo/IRs/03 IR.wav"));
        // Makes sure that the bank's version reached its program; otherwise the upgrade would have
        // nothing to do.
        ASSERT_EQ(old.getVersion(), 0);
        // Set last, once the program is prepared. Adapting has to change the programs of a
        // read-only bank as well and leave the flag as found.
        bank.setReadOnly(readOnly);
        processor->adaptProgramBank(bank);
        EXPECT_EQ(bank.getVersion(), PluginProperties::getInstance()->getVersionCode());
        EXPECT_EQ(bank.isReadOnly(), readOnly);
        const Program& upgraded = *bank.getProgram(0);
        EXPECT_EQ(upgraded.getVersion(), PluginProperties::getInstance()->getVersionCode());
        EXPECT_FLOAT_EQ(upgraded.getParameterValue(cabAModel), 0.0f);
        // File 03 becomes Cab 6, the number moving up by three, and the model goes from the user
        // response at 0.8 to the built-in 0.
        EXPECT_EQ(upgraded.getMetadataValue("InternalCabinetA").getString().toStdString(), "Cab 6");
    }
}
