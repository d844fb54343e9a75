#pragma once

// What the standalone tests need to see and answer JUCE's asynchronous alerts: the message loop
// run from a test (JUCE's modal loops are compiled out here), the open alert of a title, a click
// on one of its buttons, and closing whatever alerts earlier code left open.

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <thread>

namespace juce
{
// JUCE's own dispatch step.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace StandaloneTest
{
// Runs the message loop until done() holds or a generous bound passes (a bound on waiting, not
// a measured time: the caller checks done() itself).
inline bool pumpUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline juce::AlertWindow* findAlert(const juce::String& title)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            if (alert->getName() == title && alert->isCurrentlyModal())
                return alert;
    return nullptr;
}

// The alert of that title once it shows, or null when none comes.
inline juce::AlertWindow* waitForAlert(const juce::String& title)
{
    pumpUntil([&] { return findAlert(title) != nullptr; });
    return findAlert(title);
}

// Clicks the alert's button of that text and waits until the alert has gone; false when it has
// no such button or does not go.
inline bool answer(const juce::String& title, const juce::String& buttonText)
{
    auto* alert = findAlert(title);
    if (alert == nullptr)
        return false;
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child);
            button != nullptr && button->getButtonText() == buttonText)
        {
            button->triggerClick();
            return pumpUntil([&] { return findAlert(title) == nullptr; });
        }
    return false;
}

// Closes every alert still open, so that none outlives the test that caused it.
inline void closeAlerts()
{
    pumpUntil([] { return true; });
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpUntil(
        []
        {
            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
                if (dynamic_cast<juce::AlertWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)) != nullptr)
                    return false;
            return true;
        });
}
} // namespace StandaloneTest
