#pragma once

#include "editor/FooterCommons.h"
#include "framework/juce_ext/AudioApplicationEditor.h"
#include "panels/AutoResizableLabel.h"
#include "panels/FilmStripToggleButton.h"

#include <array>

class QZVCorvantaOTAudioProcessor;

// The control strip of normal (single-chain) mode: a full-canvas overlay of the design size,
// kept on top of the pages, that lets clicks on its empty area through to them. Along the bottom
// it has the input, gate and output knobs with their read-outs and meters, the page buttons of
// the stomp boxes, amplifier, cabinet and effects (a first click shows the page, a second
// switches the module), the cabinet lock, and the buttons of the tuner, input-level and MIDI
// bindings popups, which it owns with the mini tuner and the "MIDI Learn" window. It keeps no
// state of its own: every refresh shows the processor as it is. It finds its pages through the
// editor it lies on (EditorViews); without one the page buttons do nothing. Message thread.
class FooterComponent : public Pyrane::juce_ext::AudioApplicationEditor
{
public:
    FooterComponent(QZVCorvantaOTAudioProcessor& processor, const juce::String& name);

    // Shows the tuner popup when it is hidden, hides it when it shows.
    void toggleTunerPopup();

    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void slowRefresh() override;
    void layoutChildren() override;

    FooterCommons& getCommons() noexcept { return commons; }
    FilmStripToggleButton& getStompButton() noexcept { return stompButton; }
    FilmStripToggleButton& getAmpButton() noexcept { return ampButton; }
    FilmStripToggleButton& getCabinetButton() noexcept { return cabinetButton; }
    FilmStripToggleButton& getEffectsButton() noexcept { return effectsButton; }
    FilmStripToggleButton& getLockButton() noexcept { return lockButton; }
    const std::array<AutoResizableLabel, 9>& getCaptions() const noexcept { return captions; }

private:
    // One of the footer's own switches and its row of the placement table.
    struct OwnButton
    {
        FilmStripToggleButton* button;
        std::size_t entry;
    };
    // The four page buttons with the views they show, then the cabinet lock.
    std::array<OwnButton, 5> ownButtons();
    static int viewOf(std::size_t entry);
    void pageButtonClicked(std::size_t entry);
    void refreshPageButtons();

    QZVCorvantaOTAudioProcessor& processor;
    std::array<AutoResizableLabel, 9> captions;
    FilmStripToggleButton stompButton;
    FilmStripToggleButton ampButton;
    FilmStripToggleButton cabinetButton;
    FilmStripToggleButton effectsButton;
    FilmStripToggleButton lockButton;
    FooterCommons commons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FooterComponent)
};
