#pragma once

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "panels/AutoResizableLabel.h"
#include "panels/CanvasPlacement.h"
#include "panels/FilmStripKnob.h"
#include "panels/FilmStripToggleButton.h"
#include "panels/IconButton.h"
#include "panels/InputLevelListenerComponent.h"
#include "panels/KnobListeningValueLabel.h"
#include "panels/MidiLearnAlertWindow.h"
#include "panels/MidiSettingsComponent.h"
#include "panels/PanelLayouts.h"
#include "panels/TunerComponent.h"
#include "panels/TunerMiniComponent.h"
#include "panels/VectorVerticalMeter.h"

#include <array>
#include <memory>

class QZVCorvantaOTAudioProcessor;

// What both footers (single-chain and mixer) have alike: the input, gate and output knobs with
// their value read-outs, the four level meters, the tuner, input-level and MIDI buttons with the
// popups they open, the mini tuner, and the "MIDI Learn" window shown while a learn is armed. A
// footer owns one, adds its controls among its own and hands it its clicks, slider moves,
// refreshes and layouts. The footer's refresh also runs the tuner only while one of its views
// shows and mutes the output only while the popup shows. Message thread.
class FooterCommons
{
public:
    // Where the shared controls sit: rows of the footer's placement table.
    struct Places
    {
        const PanelLayouts::Control* inputLevelButton;
        const PanelLayouts::Control* tunerButton;
        const PanelLayouts::Control* midiButton;
        const PanelLayouts::Control* inputKnob;
        const PanelLayouts::Control* gateKnob;
        const PanelLayouts::Control* outputKnob;
        // Input left, input right, output left, output right.
        std::array<const PanelLayouts::Control*, 4> meters;
    };

    enum Meter
    {
        inputLeft,
        inputRight,
        outputLeft,
        outputRight
    };

    // The shared controls' rows of a footer's table, by its row names (FooterPlace or
    // MixerFooterPlace).
    template <typename Place, typename Table> static Places placesIn(const Table& table)
    {
        return {&table[Place::inputLevelButton],
                &table[Place::tunerButton],
                &table[Place::midiButton],
                &table[Place::inputKnob],
                &table[Place::gateKnob],
                &table[Place::outputKnob],
                {&table[Place::inputLeftMeter], &table[Place::inputRightMeter], &table[Place::outputLeftMeter],
                 &table[Place::outputRightMeter]}};
    }
    // A strip switch or knob on its row's image.
    static FilmStripToggleButton makeToggle(const PanelLayouts::Control& row);
    static FilmStripKnob makeKnob(const PanelLayouts::Control& row);

    FooterCommons(QZVCorvantaOTAudioProcessor& processor, Pyrane::juce_ext::AudioApplicationEditor& footer,
                  const Places& places);
    ~FooterCommons();

    // The buttons, knobs, read-outs and meters, added to the footer after its own controls;
    // then the popups, hidden, over everything.
    void addControls();
    void addPopups();

    // The footer's listener calls; true when the control was one of these.
    bool buttonClicked(juce::Button* button);
    bool sliderValueChanged(juce::Slider* slider);
    // Knobs, meters, the tuner's activity and mute, popup buttons, the popups' and mini tuner's
    // refreshes and the learn window, from the processor as it is now.
    void refresh();
    void layout(Pyrane::juce_ext::ComponentResizeHelper& helper);

    // Shows the tuner popup when it is hidden, hides it when it shows.
    void toggleTunerPopup();

    // A page button's click: shows its page (EditorViews) when another shows, else switches
    // its module, a switch and not a drag, so without a gesture. True when it showed the page;
    // without an editor to show pages it does nothing.
    bool pageButtonClicked(int view, int moduleParameter);
    // A page button lit while its page shows, dimmed while its module is off.
    void refreshPageButton(juce::Button& button, int view, int moduleParameter);
    // The program's lock of a chain (0 for A, 1 for B): its cabinets follow its amplifier.
    bool isCabinetLocked(int chain) const;
    // Stores the lock and, when it is on, applies it.
    void setCabinetLocked(int chain, bool locked);
    // Both cabinets of the chain to "Cab 1" .. "Cab 3" for the amplifier's three models.
    void applyCabinetLock(int chain);
    // A strip control of the footer's own: its row's transform and size, its title, and the
    // parameter it learns when the row names one.
    void prepareOwnControl(juce::Component& control, const PanelLayouts::Control& row);
    // The tuner button's menu item: shows or hides the mini tuner and stores its visibility.
    void toggleMiniTuner();

    // The footers' captions: small white Inter, centred, outside accessibility.
    static void setUpCaption(AutoResizableLabel& caption, const juce::String& text);
    static constexpr int captionWidth = 120, captionHeight = 16, captionY = 880, valueLabelY = 766;

    IconButton& getInputLevelButton() noexcept { return inputLevelButton; }
    FilmStripToggleButton& getTunerButton() noexcept { return tunerButton; }
    FilmStripToggleButton& getMidiButton() noexcept { return midiButton; }
    FilmStripKnob& getInputKnob() noexcept { return inputKnob; }
    FilmStripKnob& getGateKnob() noexcept { return gateKnob; }
    FilmStripKnob& getOutputKnob() noexcept { return outputKnob; }
    VectorVerticalMeter& getMeter(Meter which) noexcept { return *meters[static_cast<std::size_t>(which)]; }
    KnobListeningValueLabel& getInputValue() noexcept { return inputValue; }
    KnobListeningValueLabel& getGateValue() noexcept { return gateValue; }
    KnobListeningValueLabel& getOutputValue() noexcept { return outputValue; }
    InputLevelListenerComponent& getInputLevelPopup() noexcept { return inputLevelPopup; }
    TunerComponent& getTunerPopup() noexcept { return tunerPopup; }
    TunerMiniComponent& getMiniTuner() noexcept { return miniTuner; }
    MidiSettingsComponent& getMidiPopup() noexcept { return midiPopup; }
    // Null until the first learn.
    MidiLearnAlertWindow* getLearnWindow() noexcept { return learnWindow.get(); }

private:
    std::array<CanvasPlacement::Placed, 10> placedControls();
    void refreshTuner();
    void refreshLearnWindow();
    // The window's end: after a learn (0) the tables show the new binding; either way the
    // request ends.
    void learnWindowClosed(int result);

    QZVCorvantaOTAudioProcessor& processor;
    Pyrane::juce_ext::AudioApplicationEditor& footer;
    const Places places;
    IconButton inputLevelButton;
    FilmStripToggleButton tunerButton;
    FilmStripToggleButton midiButton;
    FilmStripKnob inputKnob;
    FilmStripKnob outputKnob;
    FilmStripKnob gateKnob;
    VectorVerticalMeter inputLeftMeter, outputLeftMeter, inputRightMeter, outputRightMeter;
    const std::array<VectorVerticalMeter*, 4> meters{&inputLeftMeter, &inputRightMeter, &outputLeftMeter,
                                                     &outputRightMeter};
    KnobListeningValueLabel inputValue{nullptr};
    KnobListeningValueLabel outputValue{nullptr};
    KnobListeningValueLabel gateValue{nullptr};
    InputLevelListenerComponent inputLevelPopup;
    TunerComponent tunerPopup;
    TunerMiniComponent miniTuner;
    MidiSettingsComponent midiPopup;
    std::unique_ptr<MidiLearnAlertWindow> learnWindow;
};
