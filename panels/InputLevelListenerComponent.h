#pragma once

#include "panels/AutoResizableLabel.h"
#include "panels/BasePopupComponent.h"
#include "panels/CanvasPlacement.h"
#include "panels/ComboBoxWithClickCallback.h"
#include "panels/FilmStripKnob.h"
#include "panels/PopupCloseButton.h"
#include "panels/VectorVerticalMeter.h"

#include <array>

class QZVCorvantaOTAudioProcessor;

// The popup "Input Level Listener": the player picks the guitar's pickup type and plays, and the
// popup sets the session value "InputLevel" so that the loudest raw input peak since the
// measurement began lands on the pickup type's target level. Each louder peak lowers the level
// again; a softer one leaves it. Choosing a pickup type (even the same one) starts a new
// measurement. It shows the input level as a knob that cannot be turned, in dB and as a meter.
// Modal over the dimmed editor while it shows. Message thread.
class InputLevelListenerComponent : public BasePopupComponent
{
public:
    static constexpr int designWidth = 798, designHeight = 360;
    enum PickupType
    {
        lowOutput = 1,
        mediumOutput = 2,
        highOutput = 3
    };

    explicit InputLevelListenerComponent(QZVCorvantaOTAudioProcessor& processor);

    // The peak level a pickup type aims at: 0.5, 1.0 or 2.0 (1.0 for an unknown type).
    static float targetFor(int pickupType);
    // The "InputLevel" (0..1, -12..+12 dB) that brings a raw peak to the target: the gain
    // 20 log10(target / peak) - 6 dB over the processor's doubled input, limited to the range.
    static double inputLevelFor(float peak, float target);

    void slowRefresh() override;
    void layoutChildren() override;
    void paint(juce::Graphics& g) override;
    void parentHierarchyChanged() override;
    void comboBoxChanged(juce::ComboBox* box) override;

    PopupCloseButton& getCloseButton() noexcept { return closeButton; }
    VectorVerticalMeter& getMeter() noexcept { return meter; }
    FilmStripKnob& getLevelKnob() noexcept { return levelKnob; }
    ComboBoxWithClickCallback& getPickupBox() noexcept { return pickupBox; }
    juce::Label& getLevelText() noexcept { return levelText; }
    juce::Label& getInstructions() noexcept { return instructions; }

private:
    std::array<CanvasPlacement::Placed, PanelLayouts::InputLevelPlace::count> placedChildren();
    void pickupChosen(int type);
    // A new measurement: the processor's peak hold and the peak acted on start from 0.
    void restartMeasurement();

    QZVCorvantaOTAudioProcessor& processor;
    AutoResizableLabel title{{}, "Input Level Listener"};
    PopupCloseButton closeButton{*this};
    VectorVerticalMeter meter;
    FilmStripKnob levelKnob;
    ComboBoxWithClickCallback pickupBox{{}};
    AutoResizableLabel levelText{{}, {}};
    AutoResizableLabel instructions{{}, {}};
    AutoResizableLabel pickupCaption{{}, "Pickup Type"};
    int pickupType = mediumOutput;
    float highestPeak = 0.0f;
    // No level reads this, so the first refresh always writes the text.
    float shownLevel = -200.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InputLevelListenerComponent)
};
