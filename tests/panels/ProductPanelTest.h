#pragma once

// The product's processor and the skin archives of the source tree, for tests that show the
// product's panels and views. Each test runs in a home of its own; the image loader of the
// process reads the committed archives (or, for a test that leaves one out on purpose, a copy of
// the others); and an image that a panel asked for and did not get fails the test.

#include "editor/style/PluginResourceLoader.h"
#include "editor/style/ZorvikLookAndFeel.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace PyraneTest
{

inline juce::File committedSkins()
{
    const char* source = std::getenv("PYRANE_SOURCE_DIR");
    const juce::File root = source != nullptr ? juce::File(source) : juce::File::getCurrentWorkingDirectory();
    return root.getChildFile("data/skins");
}

// Every parameter write the host hears, in order.
class ParameterWrites : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterWrites(juce::AudioProcessor& processor) : parameters(processor.getParameters())
    {
        for (auto* parameter : parameters)
            parameter->addListener(this);
    }
    ~ParameterWrites() override
    {
        for (auto* parameter : parameters)
            parameter->removeListener(this);
    }

    struct Write
    {
        int index;
        float value;
    };
    std::vector<Write> writes;
    int gestureStarts = 0, gestureEnds = 0;

    void clear()
    {
        writes.clear();
        gestureStarts = gestureEnds = 0;
    }

private:
    void parameterValueChanged(int index, float value) override { writes.push_back({index, value}); }
    void parameterGestureChanged(int, bool starting) override { ++(starting ? gestureStarts : gestureEnds); }

    juce::Array<juce::AudioProcessorParameter*> parameters;
};

class ProductPanelTest : public ::testing::Test
{
protected:
    void SetUp() override { useSkins(committedSkins()); }

    // Before anything loads an image (once per test program, as ctest runs each test).
    void useSkins(const juce::File& folder)
    {
        // A test program run by hand runs its tests in one process: the folder stays the first's.
        static juce::File chosen;
        if (PluginResourceLoader::setInstanceFolder(folder))
            chosen = folder;
        skinsChosen = chosen == folder;
        juce::LookAndFeel::setDefaultLookAndFeel(&ZorvikLookAndFeel::getInstance());
        processor = std::make_unique<QZVCorvantaOTAudioProcessor>();
    }

    // The archives of the source tree but one, for a test that goes without it.
    juce::File skinsWithout(const juce::String& archive)
    {
        const juce::File folder = juce::File(home.path().string()).getChildFile("skins");
        EXPECT_TRUE(folder.createDirectory().wasOk());
        for (const auto& file : committedSkins().findChildFiles(juce::File::findFiles, false, "*.rsc"))
            if (file.getFileNameWithoutExtension() != archive)
            {
                EXPECT_TRUE(file.copyFileTo(folder.getChildFile(file.getFileName())));
            }
        return folder;
    }

    void TearDown() override
    {
        EXPECT_TRUE(skinsChosen) << "the image loader was used before the test chose its archives";
        EXPECT_EQ(PluginResourceLoader::getInstance().getMissingImages(), juce::StringArray());
        pumpMessages(10);
        processor.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    juce::AudioProcessorParameter& host(int index) { return *processor->getParameters()[index]; }
    // The parameter's id, as the parameter table names it ("Amp 1A Gain").
    juce::String idOf(int index) { return dynamic_cast<juce::RangedAudioParameter&>(host(index)).getParameterID(); }
    void setHost(int index, float value) { host(index).setValueNotifyingHost(value); }

    TempHome home;
    bool skinsChosen = false;
    std::unique_ptr<QZVCorvantaOTAudioProcessor> processor;
};

} // namespace PyraneTest
