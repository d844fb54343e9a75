#pragma once

// What the tests of the product's popups and footers stand on: a fresh home with a bare
// processor in it, the committed skins for the process-wide image loader, the product's
// look-and-feel, and a check that no image the components asked for was missing. An editor
// stands in for the product's, at a scale, on the screen, with popups laid over it.

#include "editor/style/PluginResourceLoader.h"
#include "editor/style/ZorvikLookAndFeel.h"
#include "framework/juce_ext/AudioApplicationEditor.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace PyraneTest
{

inline juce::File committedSkins()
{
    const char* source = std::getenv("PYRANE_SOURCE_DIR");
    return juce::File(juce::String(source != nullptr ? source : ".")).getChildFile("data/skins");
}

class ProductGuiTest : public ::testing::Test
{
protected:
    ProductGuiTest()
    {
        // Each test runs in a process of its own: the loader is still unmade here.
        PluginResourceLoader::setInstanceFolder(committedSkins());
        juce::LookAndFeel::setDefaultLookAndFeel(&ZorvikLookAndFeel::getInstance());
        processor = std::make_unique<QZVCorvantaOTAudioProcessor>();
        processor->prepareToPlay(sampleRate, maximumBlock);
    }

    ~ProductGuiTest() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages(20);
        const juce::StringArray missing = PluginResourceLoader::getInstance().getMissingImages();
        EXPECT_TRUE(missing.isEmpty()) << missing.joinIntoString(", ");
        processor.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    // Runs one block of `frames` samples of the signal (both channels) with these MIDI messages.
    template <typename Signal>
    void process(Signal&& signal, int frames, const std::vector<juce::MidiMessage>& messages = {})
    {
        juce::AudioBuffer<float> buffer(2, frames);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample(c, i, signal(i));
        juce::MidiBuffer midi;
        int position = 0;
        for (const auto& message : messages)
            midi.addEvent(message, position++);
        processor->processBlock(buffer, midi);
    }

    static constexpr double sampleRate = 44100.0;
    static constexpr int maximumBlock = 512;

    TempHome home;
    std::unique_ptr<QZVCorvantaOTAudioProcessor> processor;
};

// A stand-in for the product's editor: its design canvas at a scale, filled dark, on the screen.
class StandInEditor : public Pyrane::juce_ext::AudioApplicationEditor
{
public:
    StandInEditor(Pyrane::juce_ext::AudioApplication& processor, double scale)
        : AudioApplicationEditor(processor, "StandInEditor")
    {
        setSize(juce::roundToInt(1600 * scale), juce::roundToInt(900 * scale));
        addToDesktop(0);
        setVisible(true);
    }
    ~StandInEditor() override { removeFromDesktop(); }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(58, 60, 64));
        g.setColour(juce::Colour(90, 94, 100));
        for (int x = 0; x < getWidth(); x += 40)
            g.drawVerticalLine(x, 0.0f, static_cast<float>(getHeight()));
    }

    // Lays a popup of its design size over the middle, scaled like the canvas.
    void centre(juce::Component& popup, int designWidth, int designHeight)
    {
        const double scale = getWidth() / 1600.0;
        addChildComponent(popup);
        popup.setSize(juce::roundToInt(designWidth * scale), juce::roundToInt(designHeight * scale));
        popup.setCentrePosition(getWidth() / 2, getHeight() / 2);
    }
};

} // namespace PyraneTest
