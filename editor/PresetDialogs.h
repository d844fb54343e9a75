#pragma once

#include "core/String.h"

#include <functional>

// What the preset commands ask of the person at the editor: the one name-entry or
// confirmation dialog, the Yes/No warning and the error box. The editor shows them as
// asynchronous alert windows; tests answer them. Answers arrive later, on the message thread.
class PresetDialogs
{
public:
    // One dialog of the preset and bank commands (question icon).
    struct Dialog
    {
        Pyrane::String title;
        Pyrane::String message;
        // The text field's name ("PresetName", "BankName"); empty for a confirmation.
        Pyrane::String fieldName;
        Pyrane::String initialText;
        // The first button answers 1 (Return), the second 0 (Escape).
        Pyrane::String firstButton;
        Pyrane::String secondButton;
    };
    // The button's result and the text field's text (empty without a field).
    using DialogAnswer = std::function<void(int result, const Pyrane::String& text)>;
    using PromptAnswer = std::function<void(int result)>;

    virtual ~PresetDialogs() = default;

    // Shows dialog in place of the one open, which then never answers.
    virtual void openDialog(const Dialog& dialog, DialogAnswer answer) = 0;
    // Hides the open dialog.
    virtual void closeDialog() = 0;
    // The "Warning" prompt: 1 for "Yes" (Return), 0 for "No" (Escape).
    virtual void askYesNo(const Pyrane::String& message, PromptAnswer answer) = 0;
    // An "Error" box with "OK"; dismissed (may be empty) runs once it is dismissed.
    virtual void showError(const Pyrane::String& message, std::function<void()> dismissed) = 0;
};
