#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The editor's prompts: asynchronous alert windows shown inside the editor (a hidden child of
// the given parent until shown) rather than as desktop windows, whose chosen button reaches a
// callback. A prompt whose parent goes is dismissed with it and its callback never runs, so no
// orphaned modal window is left blocking the next editor. Message thread.
namespace AlertHelpers
{
using ResultCallback = std::function<void(int result)>;

// Ends the prompt: hands the result to the caller's callback while the parent still exists,
// and drops the callback either way. It dismisses and deletes the window when the parent is
// deleted first.
class ModalCallback : public juce::ModalComponentManager::Callback, private juce::ComponentListener
{
public:
    ModalCallback(std::unique_ptr<ResultCallback> callback, juce::Component* parent, juce::Component& window);
    ~ModalCallback() override;

    void modalStateFinished(int result) override;

private:
    void componentBeingDeleted(juce::Component& component) override;

    std::unique_ptr<ResultCallback> callback;
    juce::Component::SafePointer<juce::Component> parent;
    juce::Component::SafePointer<juce::Component> window;
};

// A window of the parent's look, a hidden child of the parent, not yet shown.
juce::AlertWindow* createAlertWindow(juce::MessageBoxIconType icon, const juce::String& title,
                                     const juce::String& message, juce::Component& parent);
// Shows the window modally over its parent; it is deleted when it is dismissed.
void enterModal(juce::AlertWindow& window, ResultCallback callback);
// The first button answers 1 (Return), the second 0 (Escape).
juce::AlertWindow* showTwoButtons(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                  const juce::String& firstButton, const juce::String& secondButton,
                                  juce::Component& parent, ResultCallback callback);
} // namespace AlertHelpers
