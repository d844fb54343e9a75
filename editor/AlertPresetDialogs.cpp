/*
 * Shows two kinds of prompt over the editor. The name or confirmation dialog lives in dialogWindow
 * and stays up after an answer until closeDialog hides it or the next openDialog replaces it;
 * askYesNo and showError open separate windows that are deleted on dismissal. Answers arrive later
 * through the message loop, so the dialog's handler first checks that its window is still there
 * and visible.
 */
#include "editor/AlertPresetDialogs.h"

#include "core/JuceStringConversions.h"
#include "editor/AlertHelpers.h"

AlertPresetDialogs::AlertPresetDialogs(juce::Component& parent) : editor(parent)
{
}

AlertPresetDialogs::~AlertPresetDialogs() = default;

void AlertPresetDialogs::openDialog(const Dialog& dialog, DialogAnswer answer)
{
    // The window replaced is deleted here; its pending answer finds it gone and does nothing.
    dialogWindow.reset(AlertHelpers::createAlertWindow(
        juce::MessageBoxIconType::QuestionIcon, dialog.title.toJuceString(), dialog.message.toJuceString(), editor));
    juce::AlertWindow& window = *dialogWindow;
    const juce::String field = dialog.fieldName.toJuceString();
    // No field name means a plain confirmation, which answers with an empty text.
    if (field.isNotEmpty())
        window.addTextEditor(field, dialog.initialText.toJuceString());
    window.addButton(dialog.firstButton.toJuceString(), 1, juce::KeyPress(juce::KeyPress::returnKey));
    window.addButton(dialog.secondButton.toJuceString(), 0, juce::KeyPress(juce::KeyPress::escapeKey));
    window.setEscapeKeyCancels(true);
    window.centreAroundComponent(&editor, window.getWidth(), window.getHeight());
    juce::Component::SafePointer<juce::AlertWindow> shown(&window);
    auto handler = [shown, field, answer = std::move(answer)](int result)
    {
        // Replaced (deleted) or closed (hidden) meanwhile: nobody asked any more.
        if (shown == nullptr || !shown->isVisible())
            return;
        // The text is copied out before answer runs, since answer may open another dialog and so
        // delete this window.
        const juce::TextEditor* text = field.isNotEmpty() ? shown->getTextEditor(field) : nullptr;
        answer(result, text != nullptr ? Pyrane::String::fromJuceString(text->getText()) : Pyrane::String());
    };
    // The slot owns the window, so the modal manager must not delete it.
    window.enterModalState(true,
                           new AlertHelpers::ModalCallback(
                               std::make_unique<AlertHelpers::ResultCallback>(std::move(handler)), &editor, window),
                           false);
}

void AlertPresetDialogs::closeDialog()
{
    if (dialogWindow == nullptr)
        return;
    // Hiding marks the window as closed, so the handler ignores the 0 that the exit delivers. The
    // window itself is kept, as this call may come from its own answer.
    dialogWindow->setVisible(false);
    dialogWindow->exitModalState(0);
}

void AlertPresetDialogs::askYesNo(const Pyrane::String& message, PromptAnswer answer)
{
    AlertHelpers::showTwoButtons(juce::MessageBoxIconType::WarningIcon, "Warning", message.toJuceString(), "Yes", "No",
                                 editor, std::move(answer));
}

void AlertPresetDialogs::showError(const Pyrane::String& message, std::function<void()> dismissed)
{
    juce::AlertWindow* window =
        AlertHelpers::createAlertWindow(juce::MessageBoxIconType::WarningIcon, "Error", message.toJuceString(), editor);
    // Return and Escape both close the box, and the result is ignored because dismissed follows
    // either way.
    window->addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey), juce::KeyPress(juce::KeyPress::escapeKey));
    AlertHelpers::enterModal(*window,
                             [dismissed = std::move(dismissed)](int)
                             {
                                 if (dismissed)
                                     dismissed();
                             });
}
