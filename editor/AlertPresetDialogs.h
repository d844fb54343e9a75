#pragma once

#include "editor/PresetDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The preset commands' dialogs as the editor shows them: asynchronous alert windows inside the
// editor, in its look-and-feel. The one name-entry or confirmation window stays in its slot
// until the next replaces it or the editor goes; prompts and error boxes go when dismissed.
// Message thread only.
class AlertPresetDialogs : public PresetDialogs
{
public:
    explicit AlertPresetDialogs(juce::Component& editor);
    ~AlertPresetDialogs() override;

    void openDialog(const Dialog& dialog, DialogAnswer answer) override;
    void closeDialog() override;
    void askYesNo(const Pyrane::String& message, PromptAnswer answer) override;
    void showError(const Pyrane::String& message, std::function<void()> dismissed) override;

    // The window in the slot (hidden once answered), or null.
    juce::AlertWindow* getDialogWindow() const noexcept { return dialogWindow.get(); }

private:
    juce::Component& editor;
    std::unique_ptr<juce::AlertWindow> dialogWindow;
};
