#pragma once

#include "panels/BasePopupComponent.h"
#include "panels/CanvasPlacement.h"
#include "panels/FilmStripKnob.h"
#include "panels/IconButton.h"
#include "panels/KnobListeningValueLabel.h"
#include "panels/PopupCloseButton.h"
#include "panels/SevenSegmentNoteLabel.h"
#include "panels/VectorSimpleTunerMeterV2.h"

#include <array>

class QZVCorvantaOTAudioProcessor;

// The tuner popup "Tuner": the deviation meter between "-50" and "+50" cents, the note name, the
// mute button, the sensitivity knob and the reference-frequency field. Its settings are the
// session values "TunerMute", "TunerSensitivity" and "TunerFrequency", which the processor hands
// to its tuner; whether the tuner runs and mutes is the footer's business. Modal over the dimmed
// editor while it shows. Message thread.
class TunerComponent : public BasePopupComponent
{
public:
    static constexpr int designWidth = 1000, designHeight = 331;

    explicit TunerComponent(QZVCorvantaOTAudioProcessor& processor);

    // "A" .. "G#" for pitch classes 0 to 11 (0 = A), "Error" for any other.
    static juce::String getNoteName(int pitchClass);
    // What a screen reader hears of a deviation 0..1 across the note (0.5 on it): the cents
    // round((p - 0.5) x 100), "In tune" within 2 of the note.
    static juce::String describeDeviation(double deviation);

    // Return in the reference field: a number is clamped to 200..600 Hz and stored; the field
    // then shows the tuner's reference and gives the focus away. Losing the focus commits nothing.
    void commitReferenceFrequency();

    void slowRefresh() override;
    void layoutChildren() override;
    void paint(juce::Graphics& g) override;

    PopupCloseButton& getCloseButton() noexcept { return closeButton; }
    VectorSimpleTunerMeterV2& getMeter() noexcept { return meter; }
    SevenSegmentNoteLabel& getNoteDisplay() noexcept { return noteDisplay; }
    FilmStripIconButton& getMuteButton() noexcept { return muteButton; }
    FilmStripKnob& getSensitivityKnob() noexcept { return sensitivityKnob; }
    KnobListeningValueLabel& getSensitivityValue() noexcept { return sensitivityValue; }
    juce::TextEditor& getReferenceField() noexcept { return referenceField; }

private:
    // The children that the placement table places, in its order.
    std::array<CanvasPlacement::Placed, PanelLayouts::TunerPlace::count> placedChildren();
    // The session value "TunerFrequency" as the field shows it while it is not being edited.
    juce::String storedReferenceText() const;

    QZVCorvantaOTAudioProcessor& processor;
    juce::Image skin;
    juce::Label title{{}, "Tuner"};
    PopupCloseButton closeButton{*this};
    VectorSimpleTunerMeterV2 meter;
    juce::Label plusLabel{{}, "+50"};
    juce::Label minusLabel{{}, "-50"};
    SevenSegmentNoteLabel noteDisplay;
    FilmStripIconButton muteButton;
    FilmStripKnob sensitivityKnob;
    KnobListeningValueLabel sensitivityValue{nullptr};
    juce::TextEditor referenceField;
    juce::Label muteCaption{{}, "MUTE"};
    juce::Label sensitivityCaption{{}, "SENSITIVITY"};
    juce::Label referenceCaption{{}, "REFERENCE"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TunerComponent)
};
