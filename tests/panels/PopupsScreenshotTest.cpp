// Pictures of the popups over a stand-in editor at the three editor scales, for a person to
// look at (build/artefacts/panels-popup-*.png).
#include "panels/InputLevelListenerComponent.h"
#include "panels/MidiSettingsComponent.h"
#include "panels/TunerComponent.h"
#include "panels/TunerMiniComponent.h"
#include "tests/panels/ProductGui.h"
#include "tests/support/Screenshots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{

class PopupPictures : public PyraneTest::ProductGuiTest
{
protected:
    // Ninety blocks of 512 samples at 44100 Hz make about 1.04 s of sound. Each block's start
    // offset goes into the time, so the sine runs on without a jump at block edges, which the
    // tuner would otherwise hear as a broken tone.
    void playNote(double frequency)
    {
        processor->guitarTuner().setParameterValue(Pyrane::GuitarTuner::status, 1.0f);
        for (int block = 0; block < 90; ++block)
            process(
                [&, start = block * maximumBlock](int i)
                {
                    const double t = static_cast<double>(start + i) / sampleRate;
                    return 0.25f * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * t));
                },
                maximumBlock);
    }

    void bindSomething()
    {
        const juce::File file = juce::File(home.path().c_str()).getChildFile("bindings.zvmb");
        ASSERT_TRUE(file.replaceWithText(R"({ "CC" : [ { "7" : "Output Level", "Min" : 0, "Max" : 1 },
            { "20" : "Noise Gate Threshold", "Min" : 0.1, "Max" : 0.6 },
            { "64" : "Tap Tempo", "Min" : 0, "Max" : 1, "Tap" : true } ],
            "PC" : [ { "3" : "Preset - User selected", "Min" : 0, "Max" : 1,
                       "Data" : { "Bank" : "Live", "Preset" : "Clean" } } ] })"));
        // A failed ASSERT leaves this helper, not the test that called it: the pictures would
        // still be taken, with the MIDI lists lacking these bindings.
        ASSERT_TRUE(
            processor->getMidiLearnHandler()->importBindings(Pyrane::File(file.getFullPathName().toRawUTF8())).ok);
    }
};

// Nothing here compares pixels, but the fixture's destructor still fails the test if a component
// asked for an image that was missing. The note and the bindings go into the processor once and
// serve all three scales.
TEST_F(PopupPictures, AtEachScale)
{
    // Twelve cents up is a factor of 2^(12/1200), about 1.007, so the tone is near 279.1 Hz and
    // the needle stands visibly off centre.
    playNote(277.18 * std::pow(2.0, 12.0 / 1200.0)); // C#4, a little sharp
    bindSomething();
    for (const double scale : {0.5, 0.75, 1.0})
    {
        const juce::String suffix = juce::String(juce::roundToInt(scale * 100));
        PyraneTest::StandInEditor editor(*processor, scale);
        {
            // Each popup lives in a block of its own, so it is destroyed, and gone from the
            // editor, before the next one is pictured.
            TunerComponent tuner(*processor);
            editor.centre(tuner, TunerComponent::designWidth, TunerComponent::designHeight);
            // centre() adds the popup hidden, so it has to be shown explicitly.
            tuner.setVisible(true);
            for (int i = 0; i < 200; ++i)
                tuner.refreshTick(true);
            PyraneTest::saveScreenshot(editor, "panels-popup-tuner-" + suffix);
        }
        {
            InputLevelListenerComponent input(*processor);
            editor.centre(input, InputLevelListenerComponent::designWidth, InputLevelListenerComponent::designHeight);
            input.setVisible(true);
            input.refreshTick(true);
            PyraneTest::saveScreenshot(editor, "panels-popup-input-level-" + suffix);
        }
        {
            MidiSettingsComponent midi(*processor);
            editor.centre(midi, MidiSettingsComponent::designWidth, MidiSettingsComponent::designHeight);
            midi.setVisible(true);
            // Lets queued messages run, so that the picture shows the page after its pending
            // updates.
            PyraneTest::pumpMessages(30);
            PyraneTest::saveScreenshot(editor, "panels-popup-midi-global-" + suffix);
            midi.showPresetTab();
            PyraneTest::pumpMessages(30);
            PyraneTest::saveScreenshot(editor, "panels-popup-midi-preset-" + suffix);
        }
        {
            TunerMiniComponent mini(*processor);
            editor.addAndMakeVisible(mini);
            // Placed by hand in canvas coordinates, as centre() would put it in the middle. At
            // scale 0.5 it is 36 by 52 pixels around (240, 415).
            mini.setSize(juce::roundToInt(72 * scale), juce::roundToInt(104 * scale));
            mini.setCentrePosition(juce::roundToInt(480 * scale), juce::roundToInt(830 * scale));
            for (int i = 0; i < 200; ++i)
                mini.refreshTick(true);
            PyraneTest::saveScreenshot(editor, "panels-popup-mini-tuner-" + suffix);
            // Small on the page: a close-up as well.
            PyraneTest::saveScreenshot(mini.createComponentSnapshot(mini.getLocalBounds(), true, 4.0f),
                                       "panels-popup-mini-tuner-close-up-" + suffix);
        }
    }
}

} // namespace
