/*
 * Builds alert windows as children of the editor and runs them modally, with a ModalCallback owned
 * by JUCE's modal manager carrying the answer back. createAlertWindow comes first, then the
 * buttons, then enterModal, which shows the window and returns at once. The callback listens to
 * the parent, so that a parent deleted first drops the answer and takes the window down.
 */
#include "editor/AlertHelpers.h"

namespace AlertHelpers
{

ModalCallback::ModalCallback(std::unique_ptr<ResultCallback> callerCallback, juce::Component* parentComponent,
                             juce::Component& alertWindow)
    : callback(std::move(callerCallback)), parent(parentComponent), window(&alertWindow)
{
    if (parent != nullptr)
        parent->addComponentListener(this);
}

ModalCallback::~ModalCallback()
{
    if (parent != nullptr)
        parent->removeComponentListener(this);
}

void ModalCallback::modalStateFinished(int result)
{
    // Calling an empty std::function would throw, hence the test of *callback as well as of the
    // pointer.
    if (parent != nullptr && callback != nullptr && *callback)
        (*callback)(result);
    callback.reset();
}

void ModalCallback::componentBeingDeleted(juce::Component& component)
{
    component.removeComponentListener(this);
    // Whenever the modal manager reports the end, there is no one left to answer.
    callback.reset();
    // The window may have been deleted before its parent, which leaves nothing to dismiss.
    if (window == nullptr)
        return;
    window->exitModalState(0);
    // JUCE's modal manager takes a parent's deletion for its children's and keeps the window
    // alive; it is deleted here instead, once the parent is gone.
    juce::MessageManager::callAsync([orphan = window] { delete orphan.getComponent(); });
}

juce::AlertWindow* createAlertWindow(juce::MessageBoxIconType icon, const juce::String& title,
                                     const juce::String& message, juce::Component& parent)
{
    // The caller gets a raw pointer: a JUCE parent does not own its children, so the window has to
    // go through enterModal or be held by an owner.
    auto* window = new juce::AlertWindow(title, message, icon, parent.getTopLevelComponent());
    parent.addChildComponent(window);
    window->setLookAndFeel(&parent.getLookAndFeel());
    window->setDropShadowEnabled(true);
    window->setAlwaysOnTop(true);
    window->setOpaque(false);
    return window;
}

void enterModal(juce::AlertWindow& window, ResultCallback callback)
{
    // The window needs a parent by now: without one modalStateFinished drops the callback
    // unanswered.
    auto* parent = window.getParentComponent();
    if (parent != nullptr)
        window.centreAroundComponent(parent, window.getWidth(), window.getHeight());
    window.enterModalState(
        true, new ModalCallback(std::make_unique<ResultCallback>(std::move(callback)), parent, window), true);
}

juce::AlertWindow* showTwoButtons(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                  const juce::String& firstButton, const juce::String& secondButton,
                                  juce::Component& parent, ResultCallback callback)
{
    auto* window = createAlertWindow(icon, title, message, parent);
    window->addButton(firstButton, 1, juce::KeyPress(juce::KeyPress::returnKey));
    window->addButton(secondButton, 0, juce::KeyPress(juce::KeyPress::escapeKey));
    enterModal(*window, std::move(callback));
    return window;
}

} // namespace AlertHelpers
