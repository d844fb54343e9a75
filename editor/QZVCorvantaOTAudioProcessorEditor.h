#pragma once

#include "editor/AmpAViewComponent.h"
#include "editor/AmpBViewComponent.h"
#include "editor/CabViewComponent.h"
#include "editor/EditorViews.h"
#include "editor/EffectsViewComponent.h"
#include "editor/FooterComponent.h"
#include "editor/FooterMixerComponent.h"
#include "editor/PedalsViewComponent.h"
#include "editor/PresetDialogs.h"
#include "editor/PresetMenu.h"
#include "framework/juce_ext/AudioApplicationEditor.h"
#include "panels/AutoResizableLabel.h"
#include "panels/ComboBoxWithClickCallback.h"
#include "panels/IconButton.h"
#include "panels/TextButtonMidiAware.h"
#include "processor/TunerPopupToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class QZVCorvantaOTAudioProcessor;

// The product's editor: the one window content that a host or the standalone window shows for
// a processor. It owns the toolbar along the top (presets, routing and its lock, the standalone
// program's tempo, mixer mode, resize and manual buttons), the two footers (one shows at a
// time, after "Mixer Mode") and the six pages of the chain, laid out on the 1600 x 900 design
// canvas and scaled as a whole. The scale and the page shown live in the processor's session
// metadata; a 30 Hz timer refreshes the editor and its showing children from the processor.
//
// Message thread only. It takes no lock: it reads the processor's banks, metadata, host
// parameters and the atomics the audio thread writes, and writes through host parameters and
// metadata.
class QZVCorvantaOTAudioProcessorEditor : public Pyrane::juce_ext::AudioApplicationEditor,
                                          public TunerPopupToggle,
                                          public EditorViews
{
public:
    // The "ActiveView" value of each view.
    static const std::array<const char*, numViews> viewKeys;

    static constexpr int refreshRateHz = 30;
    // Opens the manual with the system's viewer; true when the viewer started.
    using ManualLauncher = std::function<bool(const juce::File&)>;

    // The toolbar's controls, in construction order.
    struct Toolbar
    {
        Toolbar();

        ComboBoxWithClickCallback presetBox{""};
        IconButton previousButton;
        IconButton nextButton;
        IconButton resizeButton;
        juce::TextButton manualButton;
        TextButtonMidiAware tapButton{"Tap"};
        FilmStripIconButton routingLockButton;
        AutoResizableLabel presetsCaption{"", "PRESETS"};
        AutoResizableLabel tempoCaption{"", "TEMPO (BPM)"};
        AutoResizableLabel tempoLabel{"", ""};
        AutoResizableLabel routingCaption{"", "ROUTING"};
        AutoResizableLabel versionLabel{"", ""};
        ComboBoxWithClickCallback routingBox{""};
    };

    explicit QZVCorvantaOTAudioProcessorEditor(QZVCorvantaOTAudioProcessor& processor);
    // Switches the tuner block off: no tuner shows once the editor is gone.
    ~QZVCorvantaOTAudioProcessorEditor() override;

    // Shows the page of a View and stores its key as "ActiveView".
    void showView(int view) override;
    int getCurrentView() const noexcept override { return currentView; }
    // On the footer of the mode the editor is in.
    void toggleTunerPopup() override;
    // The mixer-mode button's click: flips "Mixer Mode", leaving chain B's pages.
    void toggleMixerMode();
    // Text only: the preset box shows the current program's name; else it gets the whole preset
    // menu. Neither while a choice from the box still waits to be reported.
    void rebuildPresetMenu(bool textOnly);
    // The preset commands ask through these from now on (alert windows in the editor until then).
    void setPresetDialogs(std::unique_ptr<PresetDialogs> dialogs);
    PresetMenu& getPresetMenu() noexcept { return *presetMenu; }

    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void slowRefresh() override;
    void layoutChildren() override;
    void paint(juce::Graphics& g) override;

    void setManualLauncher(ManualLauncher launcher) { manualLauncher = std::move(launcher); }

    Toolbar& getToolbar() noexcept { return toolbar; }
    TextButtonMidiAware& getMixerModeButton() noexcept { return mixerModeButton; }
    FooterComponent& getFooter() noexcept { return footer; }
    FooterMixerComponent& getMixerFooter() noexcept { return mixerFooter; }
    // Null for the mixer view.
    Pyrane::juce_ext::AudioApplicationEditor* getViewComponent(int view);
    juce::ResizableCornerComponent& getCornerResizer() noexcept { return cornerResizer; }
    juce::TooltipWindow& getTooltipWindow() noexcept { return tooltipWindow; }

private:
    struct Placement
    {
        juce::Component* component;
        int width;
        int height;
        int x;
        int y;
    };
    std::array<Placement, 14> toolbarPlacements();

    double currentScale() const;
    void cycleScale();
    void openUserManual();
    void routingBoxOpening();
    void routingLockClicked();
    void tempoTextChanged();
    void tapClicked();
    void setMixerMode(bool on);
    bool isMixerModeOn() const;
    // Chain B's pages have no place outside mixer mode.
    void leaveChainBViews();
    // A cabinet page shows other controls for built-in and external cabinets.
    void repaintCabinetViews(PresetSwitcher::CabinetRepaint repaint);

    QZVCorvantaOTAudioProcessor& productProcessor;
    const bool isStandalone;
    Toolbar toolbar;
    juce::TooltipWindow tooltipWindow{this, 700};
    FooterComponent footer;
    FooterMixerComponent mixerFooter;
    AmpAViewComponent ampAViewComponent;
    AmpBViewComponent ampBViewComponent;
    PedalsViewComponent pedalsViewComponent;
    CabViewComponent cabAViewComponent;
    CabViewComponent cabBViewComponent;
    EffectsViewComponent effectsViewComponent;
    int currentView = ampAView;
    juce::ComponentBoundsConstrainer constrainer;
    juce::ResizableCornerComponent cornerResizer{this, &constrainer};
    std::function<void(Pyrane::juce_ext::MidiLearnRequest&)> userSelectedCallback;
    TextButtonMidiAware mixerModeButton{""};
    double lastShownTempo = 0.0;
    juce::Image background;
    // The background at the editor's size.
    juce::Image scaledBackground;
    ManualLauncher manualLauncher;
    // The dialogs go after the menu that asks through them.
    std::unique_ptr<PresetDialogs> presetDialogs;
    std::unique_ptr<PresetMenu> presetMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QZVCorvantaOTAudioProcessorEditor)
};
