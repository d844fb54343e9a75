#pragma once

// Drives JUCE's open popup menus as a person does, through their items' accessibility actions:
// pressing a submenu's item opens the submenu, pressing any other item chooses it.

#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <vector>

namespace PyraneTest
{

// Gives the window the keyboard focus, so that the program is the active one: JUCE closes the
// submenus of a program that is not.
inline void activateWindow(juce::Component& window)
{
    window.toFront(true);
    for (int waited = 0; !juce::Process::isForegroundProcess() && waited < 5000; waited += 10)
        pumpMessages(10);
    pumpMessages(20);
}

// The open menus' windows, the one opened last at the end.
inline std::vector<juce::Component*> openMenuWindows()
{
    std::vector<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        juce::Component* window = desktop.getComponent(i);
        if (window->isShowing())
            if (auto* handler = window->getAccessibilityHandler();
                handler != nullptr && handler->getRole() == juce::AccessibilityRole::popupMenu)
                windows.push_back(window);
    }
    return windows;
}

// The item of that text in the menu opened last that holds one, or null.
inline juce::Component* findMenuItem(const juce::String& text)
{
    const std::vector<juce::Component*> windows = openMenuWindows();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window)
        for (juce::Component* item : (*window)->getChildren())
            if (auto* handler = item->getAccessibilityHandler();
                handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem &&
                handler->getTitle() == text)
                return item;
    return nullptr;
}

// Runs the message loop until every menu has closed (JUCE closes them in messages of its own),
// then until the messages of the closing (the choice and what it posts) have been delivered, however
// late a loaded machine runs them, and a little longer; false when one stays open.
inline bool waitForMenusToClose(int milliseconds = 5000)
{
    for (int waited = 0; !openMenuWindows().empty(); waited += 10)
    {
        if (waited >= milliseconds)
            return false;
        pumpMessages(10);
    }
    const bool idle = pumpMessagesUntilIdle();
    pumpMessages(40);
    return idle;
}

inline void pressMenuItems(std::initializer_list<const char*> path)
{
    for (const char* text : path)
    {
        juce::Component* item = findMenuItem(text);
        ASSERT_NE(item, nullptr) << "no open menu holds \"" << text << "\"";
        ASSERT_TRUE(item->getAccessibilityHandler()->getActions().invoke(juce::AccessibilityActionType::press)) << text;
        pumpMessages(40);
    }
}

} // namespace PyraneTest
