/*
 * Shows the tuner's current note as text, with a deviation meter lying over its lower part. The
 * constructor gives both children fixed design sizes, and layoutChildren places and scales them
 * through the resize helper. Each slowRefresh pulls a reading from the processor's tuner and hands
 * it to the children, so the view keeps no tuner state of its own.
 */
#include "panels/TunerMiniComponent.h"

#include "editor/style/GuiStyle.h"
#include "panels/TunerComponent.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"

namespace
{
// Nine tenths of the width; the note fills the upper part and the meter lies across its foot.
constexpr int width = TunerMiniComponent::designWidth, height = TunerMiniComponent::designHeight;
// Integer division rounds down: 72 * 9 / 10 gives 64, and the meter's centre 104 * 7 / 10 gives
// 72.
constexpr int innerWidth = width * 9 / 10;
constexpr int noteHeight = 54, meterHeight = 12;
constexpr int noteCentreY = height / 2, meterCentreY = height * 7 / 10;
constexpr float noteFontHeight = 34.0f;
} // namespace

TunerMiniComponent::TunerMiniComponent(QZVCorvantaOTAudioProcessor& owner)
    : AudioApplicationEditor(owner, "TunerMiniView"), processor(owner), meter(GuiStyle::accentGreenColour(), 100, {})
{
    noteDisplay.setFont(noteDisplay.getFont().withHeight(18.0f));
    noteDisplay.setColour(juce::Label::backgroundColourId, GuiStyle::tunerMiniBackgroundColour());
    noteDisplay.setColour(juce::Label::textColourId, GuiStyle::textWhiteColour());
    noteDisplay.setMinimumHorizontalScale(0.5f);
    // Clear of the meter across the foot of the label.
    noteDisplay.setJustificationType(juce::Justification::centredTop);
    noteDisplay.setSize(innerWidth, noteHeight);
    // Both colours are transparent so that the note's background shows through around the dot and
    // ring.
    meter.setBackgroundColour(juce::Colours::transparentBlack);
    meter.setOutlineColour(juce::Colours::transparentBlack);
    meter.setSize(innerWidth, meterHeight);
    // The meter lies over the note's opaque background.
    addAndMakeVisible(noteDisplay);
    // Added after the note, because later siblings are drawn in front; the other order would hide
    // the meter.
    addAndMakeVisible(meter);
    setInterceptsMouseClicks(false, false);
    createResizeHelper(designWidth, designHeight);
}

void TunerMiniComponent::slowRefresh()
{
    Pyrane::GuitarTuner& tuner = processor.guitarTuner();
    Pyrane::TunerReading reading;
    tuner.getReading(reading);
    meter.setValue(static_cast<float>(tuner.getSmoothedDeviation()));
    noteDisplay.setText(TunerComponent::getNoteName(reading.pitchClass), juce::dontSendNotification);
}

void TunerMiniComponent::layoutChildren()
{
    auto* helper = getResizeHelper();
    // A layout can be asked for before the constructor's last line has made the helper.
    if (helper == nullptr)
        return;
    helper->setScaledBounds(noteDisplay, designWidth / 2, noteCentreY);
    helper->setScaledBounds(meter, designWidth / 2, meterCentreY);
    helper->scaleFont(noteDisplay, noteFontHeight);
}
