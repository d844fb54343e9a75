#pragma once

#include "editor/FooterCommons.h"
#include "framework/juce_ext/AudioApplicationEditor.h"
#include "panels/AutoResizableLabel.h"
#include "panels/FilmStripKnob.h"
#include "panels/FilmStripToggleButton.h"
#include "panels/IconButton.h"
#include "panels/KnobListeningValueLabel.h"
#include "panels/SliderMidiAware.h"

#include <array>

class QZVCorvantaOTAudioProcessor;

// The control strip of mixer mode, in place of the footer while "Mixer Mode" is on: a
// full-canvas overlay of the design size that lets clicks on its empty area through. Beside
// what it shares with the footer (FooterCommons) it carries both chains: for amplifier A and B
// and cabinet A and B a page button (a first click shows the page, a second switches the
// module) and previous/next arrows, a cabinet lock per chain, the chains' levels and solos and
// the blend between them. It keeps no state of its own. Message thread.
class FooterMixerComponent : public Pyrane::juce_ext::AudioApplicationEditor
{
public:
    FooterMixerComponent(QZVCorvantaOTAudioProcessor& processor, const juce::String& name);

    // Shows the tuner popup when it is hidden, hides it when it shows.
    void toggleTunerPopup();
    // The chain's amplifier model one step on (+1) or back (-1), wrapping over the three; its
    // page shows.
    void stepAmplifier(int chain, int step);
    // The chain's cabinets one step on or back; the chain's lock is released.
    void stepCabinets(int chain, int step);

    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void slowRefresh() override;
    void layoutChildren() override;

    FooterCommons& getCommons() noexcept { return commons; }
    // By its row of the mixer footer's placement table (MixerFooterPlace).
    juce::Component& getControl(std::size_t entry);
    SliderMidiAware& getBlend() noexcept { return blend; }
    KnobListeningValueLabel& getChainLevelValue(int chain) noexcept { return chain == 0 ? chainAValue : chainBValue; }
    KnobListeningValueLabel& getBlendValue() noexcept { return blendValue; }
    const std::array<AutoResizableLabel, 10>& getCaptions() const noexcept { return captions; }

private:
    struct PageButton
    {
        FilmStripToggleButton* button;
        std::size_t entry;
        int view;
    };
    std::array<PageButton, 6> pageButtons();
    struct Arrow
    {
        IconButton* button;
        std::size_t entry;
        int chain;
        int step;
        bool amplifier;
    };
    std::array<Arrow, 8> arrows();
    std::array<CanvasPlacement::Placed, 7> placedChainControls();

    QZVCorvantaOTAudioProcessor& processor;
    std::array<AutoResizableLabel, 10> captions;
    FilmStripToggleButton stompButton, ampAButton, ampBButton, cabAButton, cabALock, cabBButton, cabBLock,
        effectsButton;
    IconButton ampANext, ampAPrevious, cabANext, cabAPrevious, ampBNext, ampBPrevious, cabBNext, cabBPrevious;
    FilmStripToggleButton chainASolo, chainBSolo;
    FilmStripKnob chainALevel, chainBLevel;
    SliderMidiAware blend{juce::Slider::LinearVertical, "Blend"};
    KnobListeningValueLabel chainAValue{nullptr}, chainBValue{nullptr};
    KnobListeningValueLabel blendValue{nullptr};
    FooterCommons commons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FooterMixerComponent)
};
