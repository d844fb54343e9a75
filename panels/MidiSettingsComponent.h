#pragma once

#include "panels/BasePopupComponent.h"
#include "panels/CanvasPlacement.h"
#include "panels/MidiSettingsTableListBox.h"
#include "panels/PopupCloseButton.h"

#include <array>
#include <functional>
#include <memory>

// The popup "MIDI Bindings": every MIDI binding of the instance in two tabs, "Global Bindings"
// (the features and the parameters bound in the global bindings file, with Import and Export of
// that file) and "Preset Bindings" (those stored with the current preset). It is neither modal
// nor dimmed, so the editor stays usable while it is open; showing it rebuilds its tables.
// The file choosers run asynchronously; tests put their own in. Message thread.
class MidiSettingsComponent : public BasePopupComponent
{
public:
    static constexpr int designWidth = 900, designHeight = 780;

    // What a file chooser is asked: saving (with the overwrite warning) or opening one file.
    struct FileRequest
    {
        bool save = false;
        juce::String title;
        juce::File start;
        juce::String pattern;
    };
    // Answers a request by calling back with the chosen file, or with an empty file when the
    // user cancels; it may call back later.
    using FileChooserLauncher = std::function<void(const FileRequest&, std::function<void(const juce::File&)>)>;

    explicit MidiSettingsComponent(Pyrane::juce_ext::AudioApplication& processor);
    ~MidiSettingsComponent() override;

    // Rebuilds the rows of the three tables and updates them.
    void refreshTables();
    void showGlobalTab();
    void showPresetTab();
    bool isShowingGlobalTab() const noexcept { return globalTab.getToggleState(); }

    // Export to and import from a file the user chooses; a failure shows the handler's message.
    void exportBindings();
    void importBindings();
    void setFileChooserLauncher(FileChooserLauncher launcher);

    void afterVisibilityChanged() override;
    void layoutChildren() override;
    void paint(juce::Graphics& g) override;

    PopupCloseButton& getCloseButton() noexcept { return closeButton; }
    juce::TextButton& getGlobalTabButton() noexcept { return globalTab; }
    juce::TextButton& getPresetTabButton() noexcept { return presetTab; }
    juce::TextButton& getExportButton() noexcept { return exportButton; }
    juce::TextButton& getImportButton() noexcept { return importButton; }
    MidiSettingsTableListBox& getGlobalTable() noexcept { return globalTable; }
    MidiSettingsTableListBox& getPresetTable() noexcept { return presetTable; }
    MidiSettingsSpecialBindingsTableListBox& getFeatureTable() noexcept { return featureTable; }
    juce::Label& getNote() noexcept { return note; }
    juce::TooltipWindow& getTooltipWindow() noexcept { return tooltipWindow; }

private:
    std::array<CanvasPlacement::Placed, PanelLayouts::MidiSettingsPlace::count> placedChildren();
    // The pattern and folder of both choosers: the global bindings file's.
    FileRequest requestFor(bool save, const juce::String& title) const;
    void exchangeBindings(bool save, const juce::String& chooserTitle);
    static void showError(const juce::String& message);

    Pyrane::juce_ext::AudioApplication& processor;
    juce::Label title{{}, "MIDI Bindings"};
    PopupCloseButton closeButton{*this};
    juce::TextButton globalTab{"Global Bindings"};
    juce::TextButton presetTab{"Preset Bindings"};
    juce::TextButton exportButton{"Export"};
    juce::TextButton importButton{"Import"};
    MidiSettingsTableListBox globalTable;
    MidiSettingsTableListBox presetTable;
    MidiSettingsSpecialBindingsTableListBox featureTable;
    juce::Label note{{}, "* Remember to save the current Preset to persist the MIDI Bindings"};
    juce::TooltipWindow tooltipWindow{this, 700};
    FileChooserLauncher launchFileChooser;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiSettingsComponent)
};
