/*
 * Drives the built VST3 bundle through JUCE's hosting classes, from the scan to the open editor.
 * The fixture scans the bundle before each test and keeps the description, from which the tests
 * create their instances. State tests change one instance, save it and load the bytes into a
 * second one, so the values can only arrive through the state. The class id test goes around
 * JUCE's host and asks the binary's own factory. For the editor test, HostedState unpacks a saved
 * state, changes the stored scale and packs it again.
 */
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include "processor/HostParameter.h"
#include "tests/host/HostState.h"
#include "tests/host/OutputCheck.h"
#include "tests/host/ResidentRuntimes.h"
#include "tests/support/MessagePump.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TempHome.h"
#include "tests/support/WindowCapture.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
const char* const bundlePath = PYRANE_VST3_BUNDLE;

// JUCE's VST3 wrapper builds its component's class id from two fixed words and the
// manufacturer and plug-in codes; hosts store sessions under this id.
constexpr std::array<unsigned char, 16> expectedClassId = {0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB,
                                                           'Q',  'Z',  'V',  'T',  'Q',  'Z',  'O',  'T'};

// Members are built from the top down before SetUp() and destroyed in reverse after the test body.
// The temporary home therefore exists before JUCE starts and outlasts it, and the format goes
// before the JUCE initialiser it depends on. Instances are locals of the tests, so they are gone
// before any of these.
class Vst3Host : public testing::Test
{
protected:
    void SetUp() override
    {
        keepSystemRuntimesResident();
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile(found, bundlePath);
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so the tests can rely on
        // a filled description.
        ASSERT_EQ(found.size(), 1) << "scanning " << bundlePath;
        description = *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> instantiate(double sampleRate, int blockSize)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription(description, sampleRate, blockSize, error);
        // ASSERT_NE works only in functions returning void, so a failure is recorded here and null
        // is returned; callers must assert on the result before using it.
        EXPECT_NE(instance, nullptr) << error;
        return instance;
    }

    // Returns the first parameter whose name, cut to 100 characters, equals `name`, or null when
    // there is none.
    static juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName(100) == name)
                return parameter;
        return nullptr;
    }

    TempHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::PluginDescription description;
};

// Runs `input` through `instance` in one block and returns the output channels.
Signal processOneBlock(juce::AudioPluginInstance& instance, const Signal& input, int outputs)
{
    const int frames = static_cast<int>(input.front().size());
    // processBlock() works in place, so the buffer needs room for the wider side. With one input
    // and two outputs it has two channels, the second silent on entry. `input` must have at least
    // one channel, all of equal length, and the instance must already be prepared for that many
    // frames.
    juce::AudioBuffer<float> buffer(std::max(static_cast<int>(input.size()), outputs), frames);
    buffer.clear();
    for (size_t c = 0; c < input.size(); ++c)
        buffer.copyFrom(static_cast<int>(c), 0, input[c].data(), frames);
    juce::MidiBuffer midi;
    instance.processBlock(buffer, midi);
    Signal output(static_cast<size_t>(outputs));
    for (int c = 0; c < outputs; ++c)
        output[static_cast<size_t>(c)].assign(buffer.getReadPointer(c), buffer.getReadPointer(c) + frames);
    return output;
}
} // namespace

TEST_F(Vst3Host, ScanFindsThePluginIdentity)
{
    EXPECT_EQ(description.pluginFormatName, "VST3");
    EXPECT_EQ(description.name, "QZV Corvanta - Orsk Talvo");
    EXPECT_EQ(description.manufacturerName, "QZV Tones");
    EXPECT_EQ(description.version, "2.0.2");
    EXPECT_EQ(description.category, "Fx|Distortion");
    EXPECT_FALSE(description.isInstrument);
    EXPECT_EQ(description.numInputChannels, 2);
    EXPECT_EQ(description.numOutputChannels, 2);
}

TEST_F(Vst3Host, FactoryKeepsTheComponentClassId)
{
    // A VST3 bundle on Linux keeps its binary under Contents/x86_64-linux, named like the bundle
    // but ending in .so.
    const auto binary = juce::File(bundlePath)
                            .getChildFile("Contents/x86_64-linux")
                            .getChildFile(juce::File(bundlePath).getFileNameWithoutExtension() + ".so");
    void* library = dlopen(binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using GetFactory = Steinberg::IPluginFactory* (*)();
    const auto getFactory = reinterpret_cast<GetFactory>(dlsym(library, "GetPluginFactory"));
    ASSERT_NE(getFactory, nullptr);
    Steinberg::IPluginFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);

    bool found = false;
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo info;
        ASSERT_EQ(factory->getClassInfo(i, &info), Steinberg::kResultOk);
        // A factory can also list classes of other categories, such as edit controllers, so the id
        // counts only on an audio-effect class. All 16 bytes must match, and a match stays
        // recorded while the loop goes on.
        if (std::strcmp(info.category, kVstAudioEffectClass) == 0)
            found = found || std::memcmp(info.cid, expectedClassId.data(), expectedClassId.size()) == 0;
    }
    EXPECT_TRUE(found) << "no audio-effect class with the expected id";
    // The factory's code lives in the library, so it has to be released before the library is
    // closed.
    factory->release();
    dlclose(library);
}

TEST_F(Vst3Host, LayoutsAreTheThreeGuitarOnes)
{
    struct LayoutCase
    {
        int inputs;
        int outputs;
        bool supported;
    };
    // The two refused cases show that stereo is neither folded down to mono nor spread to six
    // channels.
    const LayoutCase cases[] = {{1, 1, true}, {1, 2, true}, {2, 2, true}, {2, 1, false}, {2, 6, false}};
    auto instance = instantiate(48000.0, 512);
    ASSERT_NE(instance, nullptr);
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::canonicalChannelSet(c.inputs));
        layout.outputBuses.add(juce::AudioChannelSet::canonicalChannelSet(c.outputs));
        EXPECT_EQ(instance->checkBusesLayoutSupported(layout), c.supported)
            << c.inputs << " in, " << c.outputs << " out";
    }
}

TEST_F(Vst3Host, ProcessesABlockOnEveryLayout)
{
    const std::pair<int, int> layouts[] = {{2, 2}, {1, 2}, {1, 1}};
    for (const auto& [inputs, outputs] : layouts)
    {
        SCOPED_TRACE(testing::Message() << inputs << " in, " << outputs << " out");
        // Each layout gets a fresh instance, and the layout is set before prepareToPlay() so that
        // the plug-in prepares for the channel counts it will then process.
        auto instance = instantiate(44100.0, 512);
        ASSERT_NE(instance, nullptr);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::canonicalChannelSet(inputs));
        layout.outputBuses.add(juce::AudioChannelSet::canonicalChannelSet(outputs));
        ASSERT_TRUE(instance->setBusesLayout(layout));
        instance->prepareToPlay(44100.0, 512);

        // 512.0 / 44100.0 seconds gives exactly the 512 frames the instance was prepared for.
        const Signal input = makeTestSignal(inputs, 44100.0, 512.0 / 44100.0);
        EXPECT_EQ(findOutputFault(input, processOneBlock(*instance, input, outputs)), "");
        instance->releaseResources();
    }
}

TEST_F(Vst3Host, StateCarriesTheParameterToANewInstance)
{
    constexpr int outputLevel = HostParameter::outputLevel;
    auto original = instantiate(48000.0, 256);
    ASSERT_NE(original, nullptr);
    auto* level = parameterNamed(*original, "Output");
    ASSERT_NE(level, nullptr);
    // Ties the name to the index, so the second instance can be read by index alone.
    ASSERT_EQ(level, original->getParameters()[outputLevel]);
    const float before = level->getValue();
    // Picks a value that surely differs from the current one: 0.25 becomes 0.75, anything else
    // becomes 0.25. Without a real change the comparison after the restore would prove nothing.
    level->setValueNotifyingHost(before == 0.25f ? 0.75f : 0.25f);
    const float changed = level->getValue();
    juce::MemoryBlock state;
    original->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    auto restored = instantiate(48000.0, 256);
    ASSERT_NE(restored, nullptr);
    auto* restoredLevel = restored->getParameters()[outputLevel];
    // The new instance must still hold the initial value here. This shows that the change did not
    // reach it some other way, such as through files in the shared home, and that the next call is
    // what brings it.
    EXPECT_FLOAT_EQ(restoredLevel->getValue(), before);
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_FLOAT_EQ(restoredLevel->getValue(), changed);

    // The restored instance still processes.
    restored->prepareToPlay(48000.0, 256);
    const Signal input = makeTestSignal(2, 48000.0, 256.0 / 48000.0);
    EXPECT_EQ(findOutputFault(input, processOneBlock(*restored, input, 2)), "");
}

TEST_F(Vst3Host, ShowsEveryParameterInOrderWithItsName)
{
    const auto parameters = HostState::productParameters();
    auto instance = instantiate(48000.0, 256);
    ASSERT_NE(instance, nullptr);
    // JUCE's wrapper follows them with its bypass and the MIDI controller parameters.
    const auto& hosted = instance->getParameters();
    // Guards the indexing below; extra parameters at the end are allowed.
    ASSERT_GE(static_cast<size_t>(hosted.size()), parameters.size());
    for (int i = 0; i < static_cast<int>(parameters.size()); ++i)
        EXPECT_EQ(hosted[i]->getName(1024).toStdString(), parameters[static_cast<size_t>(i)].name) << i;
}

TEST_F(Vst3Host, StateCarriesEveryParameterToAFreshInstance)
{
    // Limits the test to the product's own parameters, leaving out those the wrapper appends.
    const int count = static_cast<int>(HostState::productParameters().size());
    auto original = instantiate(48000.0, 256);
    ASSERT_NE(original, nullptr);
    const auto& parameters = original->getParameters();
    ASSERT_GE(parameters.size(), count);
    // The value depends on the index alone, so the last loop can compute it again instead of
    // keeping a copy.
    for (int i = 0; i < count; ++i)
        parameters[i]->setValueNotifyingHost(HostState::testValue(i));
    juce::MemoryBlock state;
    original->getStateInformation(state);

    auto restored = instantiate(48000.0, 256);
    ASSERT_NE(restored, nullptr);
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    const auto& restoredParameters = restored->getParameters();
    ASSERT_EQ(restoredParameters.size(), parameters.size());
    for (int i = 0; i < count; ++i)
        EXPECT_NEAR(restoredParameters[i]->getValue(), HostState::testValue(i), 1e-6) << i;
}

TEST_F(Vst3Host, FirstStartWritesTheFactoryBanks)
{
    // Creating the instance is enough to write the banks; it is neither prepared nor run.
    auto instance = instantiate(48000.0, 256);
    ASSERT_NE(instance, nullptr);
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path()))
        if (entry.is_regular_file() && entry.path().extension() == ".bank")
            found.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before they are compared
    // with the expected list.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, HostState::factoryBankFiles());
}

namespace
{
// What JUCE's host keeps of the plug-in: XML around the component's stream in base 64, which
// holds the plug-in's JSON text, its zero byte and the wrapper's own data after it.
class HostedState
{
public:
    // Takes a snapshot; later changes to the instance do not show in it. If the XML or its
    // IComponent element is missing, `component` stays empty, the JSON parses to nothing and
    // valid() returns false.
    explicit HostedState(juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation(state);
        xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
        if (xml != nullptr && xml->getChildByName("IComponent") != nullptr)
            component.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText());
        const auto* bytes = static_cast<const char*>(component.getData());
        // Splits at the first zero byte. That byte stays at the front of `wrapperData`, so
        // restoreInto() can put the two parts back together by plain appending. Without a zero
        // byte everything is taken as JSON and `wrapperData` is empty.
        const auto* end = std::find(bytes, bytes + component.getSize(), '\0');
        json = juce::JSON::parse(juce::String::fromUTF8(bytes, static_cast<int>(end - bytes)));
        wrapperData.append(end, static_cast<size_t>(bytes + component.getSize() - end));
    }

    // A missing entry reads as 0.
    double storedScale() const { return json["Session Metadata"]["GUIScalingFactor"]; }

    void setStoredScale(double scale)
    {
        // The JSON object is shared by reference, so setting the property through the pointer
        // changes `json` itself. The pointer is null unless valid() holds, so check that first.
        json["Session Metadata"].getDynamicObject()->setProperty("GUIScalingFactor", scale);
    }

    // Rebuilds the stream from the edited JSON, whose length may have changed, followed by the
    // untouched wrapper data. The UTF-8 byte count leaves out the terminator, so the zero byte
    // kept in `wrapperData` is the only one between them. Needs valid() to be true.
    void restoreInto(juce::AudioPluginInstance& instance) const
    {
        juce::MemoryBlock stream;
        const juce::String text = juce::JSON::toString(json, true);
        stream.append(text.toRawUTF8(), text.getNumBytesAsUTF8());
        stream.append(wrapperData.getData(), wrapperData.getSize());
        // The old text has to go first, or the element would hold both the old and the new base
        // 64.
        xml->getChildByName("IComponent")->deleteAllTextElements();
        xml->getChildByName("IComponent")->addTextElement(stream.toBase64Encoding());
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary(*xml, state);
        instance.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }

    bool valid() const { return xml != nullptr && json["Session Metadata"].getDynamicObject() != nullptr; }

private:
    std::unique_ptr<juce::XmlElement> xml;
    juce::MemoryBlock component;
    juce::var json;
    juce::MemoryBlock wrapperData; // from the zero byte on
};
} // namespace

// The host opens the plug-in's editor in a window of its own on the private display: at the
// scale the session stored, and resized by the host within the editor's limits and shape, the
// new scale going back into the session.
TEST_F(Vst3Host, OpensTheEditorAtTheStoredScaleAndTheHostResizesIt)
{
    auto instance = instantiate(48000.0, 256);
    ASSERT_NE(instance, nullptr);
    {
        HostedState state(*instance);
        ASSERT_TRUE(state.valid());
        state.setStoredScale(0.5);
        state.restoreInto(*instance);
    }
    // Reads a new snapshot from the instance, so this checks that the plug-in accepted the scale
    // before any editor exists.
    ASSERT_DOUBLE_EQ(HostedState(*instance).storedScale(), 0.5);

    std::unique_ptr<juce::AudioProcessorEditor> window(instance->createEditorIfNeeded());
    ASSERT_NE(window, nullptr);
    // Full size is 1600 by 900, so a scale of 0.5 gives 800 by 450.
    EXPECT_EQ(window->getWidth(), 800);
    EXPECT_EQ(window->getHeight(), 450);
    window->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window->setVisible(true);
    // Opening the window can set off further messages, so the size is checked again once they have
    // been handled.
    PyraneTest::pumpMessages(300);
    EXPECT_EQ(window->getWidth(), 800);
    EXPECT_EQ(window->getHeight(), 450);

    // The width decides and the height follows at 16:9. 1000 by 1000 keeps its width and becomes
    // about 562 high, 2000 is capped at 1600, 600 is raised to 800, and 1200 by 675 already fits.
    // The scales stored for them are 0.625, 1, 0.5 and 0.75.
    const struct
    {
        int width;
        int height;
        int shownWidth;
    } sizes[] = {{1000, 1000, 1000}, {2000, 1200, 1600}, {600, 600, 800}, {1200, 675, 1200}};
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(size.width);
        window->setSize(size.width, size.height);
        // Both the resize and the refresh that stores the scale need the message loop to run
        // before the checks.
        PyraneTest::pumpMessages(300);
        EXPECT_EQ(window->getWidth(), size.shownWidth);
        // The tolerance of one pixel covers heights that are not whole, such as 562.5 for a width
        // of 1000.
        EXPECT_NEAR(window->getHeight(), size.shownWidth * 9.0 / 16.0, 1.0);
        // The editor's refresh, 30 times a second, stores the scale it is shown at.
        EXPECT_DOUBLE_EQ(HostedState(*instance).storedScale(), size.shownWidth / 1600.0);
    }
    PyraneTest::saveScreenshot(PyraneTest::captureWindow(*window), "vst3-host-editor");
    // The editor must be deleted before its instance. Pumping afterwards handles messages left
    // from closing the window while the instance still exists.
    window.reset();
    PyraneTest::pumpMessages(100);
}
