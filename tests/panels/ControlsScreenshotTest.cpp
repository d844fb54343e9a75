/*
 * Draws panel controls in chosen states and saves three pictures: the controls laid out on a 640
 * by 300 editor, the same editor with a popup shown over it, and the MIDI learn window by itself.
 * The knobs and switches get film strips painted here by knobStrip and switchStrip, so these need
 * no image from a skin. Nothing compares pixels. The default look and feel is set before the first
 * component is made and reset after the last is destroyed.
 */
#include "editor/style/GuiStyle.h"
#include "editor/style/ZorvikLookAndFeel.h"
#include "panels/BasePopupComponent.h"
#include "panels/FilmStripKnob.h"
#include "panels/FilmStripToggleButton.h"
#include "panels/KnobListeningValueLabel.h"
#include "panels/MidiLearnAlertWindow.h"
#include "panels/TextButtonMidiAware.h"
#include "panels/VectorSimpleTunerMeterV2.h"
#include "panels/VectorVerticalMeter.h"
#include "tests/framework/juce_ext/TestApplication.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

// A knob strip of `frames` frames drawn here: a ring with a pointer turning with the value.
juce::Image knobStrip(int size, int frames)
{
    // Frames are stacked downwards, frame i starting at y = i * size: 111 frames of 64 pixels make
    // an image 64 wide and 7104 high. It starts cleared, so the corners around each ring stay
    // transparent.
    juce::Image strip(juce::Image::ARGB, size, size * frames, true);
    juce::Graphics g(strip);
    for (int i = 0; i < frames; ++i)
    {
        const auto area = juce::Rectangle<float>(0.0f, static_cast<float>(i * size), static_cast<float>(size),
                                                 static_cast<float>(size))
                              .reduced(4.0f);
        g.setColour(GuiStyle::panelGreyColour().brighter(0.3f));
        g.fillEllipse(area);
        g.setColour(GuiStyle::outlineGreyColour().brighter(0.6f));
        g.drawEllipse(area, 2.0f);
        // Runs from -135 degrees at the first frame to +135 at the last. With 111 frames, frame 55
        // gives exactly 0, so an odd count has a true middle. `frames` must be at least 2, or the
        // division is by zero.
        const float angle = juce::MathConstants<float>::pi * (-0.75f + 1.5f * static_cast<float>(i) / (frames - 1));
        const auto centre = area.getCentre();
        g.setColour(GuiStyle::accentGreenColour());
        // Sine for x and minus cosine for y, because y grows downwards: angle 0 points straight up
        // and growing angles turn clockwise.
        g.drawLine(centre.x, centre.y, centre.x + std::sin(angle) * area.getWidth() * 0.4f,
                   centre.y - std::cos(angle) * area.getHeight() * 0.4f, 3.0f);
    }
    return strip;
}

// Two cells of 30 by 30, grey above and green below. The second rectangle starts at y = 32, which
// is the second cell's top plus the same margin of 2.
juce::Image switchStrip()
{
    juce::Image strip(juce::Image::ARGB, 30, 60, true);
    juce::Graphics g(strip);
    g.setColour(GuiStyle::outlineGreyColour().brighter(0.3f));
    g.fillRoundedRectangle(2.0f, 2.0f, 26.0f, 26.0f, 6.0f);
    g.setColour(GuiStyle::accentGreenColour());
    g.fillRoundedRectangle(2.0f, 32.0f, 26.0f, 26.0f, 6.0f);
    return strip;
}

class Editor : public Pyrane::juce_ext::AudioApplicationEditor
{
public:
    explicit Editor(Pyrane::juce_ext::AudioApplication& processor) : AudioApplicationEditor(processor, "editor") {}
    void paint(juce::Graphics& g) override { g.fillAll(GuiStyle::backgroundColour()); }
};

class Popup : public BasePopupComponent
{
public:
    using BasePopupComponent::BasePopupComponent;
    void paint(juce::Graphics& g) override
    {
        g.fillAll(GuiStyle::panelGreyColour());
        g.setColour(GuiStyle::textWhiteColour());
        g.setFont(juce::Font(GuiStyle::interBoldTypeface()).withHeight(16.0f));
        g.drawText("Popup", getLocalBounds(), juce::Justification::centred);
    }
};

// The controls as panels will show them, for a person to look at.
TEST(PanelControls, Screenshot)
{
    TempHome home;
    // Set outside the inner block, so that every component in it is built, drawn and destroyed
    // under this look.
    juce::LookAndFeel::setDefaultLookAndFeel(&ZorvikLookAndFeel::getInstance());
    {
        PyraneTest::TestApplication processor;
        Editor editor(processor);
        editor.setSize(640, 300);

        // Held by pointer, so a knob keeps its address when the vector grows; the editor and the
        // value label refer to knobs by address.
        std::vector<std::unique_ptr<FilmStripKnob>> knobs;
        for (double value : {0.0, 0.5, 1.0})
        {
            auto knob = std::make_unique<FilmStripKnob>(knobStrip(64, 111), 111, false, "knob", false);
            knob->setValue(value);
            // The size is read before the push, so the knobs land at x = 20, 100 and 180.
            knob->setTopLeftPosition(20 + 80 * static_cast<int>(knobs.size()), 20);
            editor.addAndMakeVisible(*knob);
            knobs.push_back(std::move(knob));
        }
        // Follows the middle knob, at 0.5. Declared after the vector, so it is destroyed before
        // the knob it points to.
        KnobListeningValueLabel label(knobs[1].get());
        label.setTopLeftPosition(108, 90);
        label.refreshText();
        editor.addAndMakeVisible(label);

        FilmStripToggleButton off(switchStrip(), false, "off", false), on(switchStrip(), false, "on", false);
        // No notification: only the drawn state matters here, and nothing should react as to a
        // click.
        on.setToggleState(true, juce::dontSendNotification);
        off.setTopLeftPosition(270, 40);
        on.setTopLeftPosition(310, 40);
        editor.addAndMakeVisible(off);
        editor.addAndMakeVisible(on);

        TextButtonMidiAware button("Tap");
        button.setButtonText("TAP");
        button.setBounds(360, 40, 80, 30);
        editor.addAndMakeVisible(button);

        const auto green = GuiStyle::accentGreenColour();
        std::vector<std::unique_ptr<VectorVerticalMeter>> meters;
        for (float level : {0.1f, 0.45f, 0.8f, 1.0f})
        {
            auto meter = std::make_unique<VectorVerticalMeter>(green, green.withBrightness(0.2f), 48, "meter");
            // Same scheme as the knobs: x = 470, 488, 506 and 524, leaving 8 pixels between meters
            // 10 wide.
            meter->setBounds(470 + 18 * static_cast<int>(meters.size()), 20, 10, 120);
            meter->setLevel(level);
            editor.addAndMakeVisible(*meter);
            meters.push_back(std::move(meter));
        }

        VectorSimpleTunerMeterV2 inTune(juce::Colour(255, 255, 0), 400, "tuner"),
            flat(juce::Colour(255, 255, 0), 400, "tuner"), mini(green, 100, "mini tuner");
        inTune.setValue(0.5f);
        flat.setValue(0.3f);
        mini.setValue(0.0f);
        mini.setBackgroundColour(GuiStyle::tunerMiniBackgroundColour());
        inTune.setBounds(20, 150, 250, 24);
        flat.setBounds(20, 185, 250, 24);
        mini.setBounds(20, 220, 150, 16);
        editor.addAndMakeVisible(inTune);
        editor.addAndMakeVisible(flat);
        editor.addAndMakeVisible(mini);
        PyraneTest::saveScreenshot(editor, "panels-controls");

        // Made only after the first picture, so it cannot appear there. It is added hidden and
        // shown once the editor is on the desktop, which makes its appearance a real change of
        // visibility. The centre (320, 150) is the middle of the editor.
        Popup popup(processor, "popup");
        popup.setSize(200, 100);
        editor.addChildComponent(popup);
        popup.setCentrePosition(320, 150);
        editor.addToDesktop(0);
        editor.setVisible(true);
        popup.setVisible(true);
        PyraneTest::saveScreenshot(editor, "panels-popup-over-dimmer");
        popup.setVisible(false);

        MidiLearnAlertWindow learn;
        PyraneTest::saveScreenshot(learn, "panels-midi-learn-window");
    }
    // Null makes JUCE fall back to its own default look, so later tests in the process do not
    // inherit this one.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

} // namespace
