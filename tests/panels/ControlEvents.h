#pragma once

// Synthetic mouse and key input for controls, delivered straight to their handlers.

#include "panels/ConfigurableControl.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace PyraneTest
{
using Mods = juce::ModifierKeys;

inline const Mods rightClick{Mods::rightButtonModifier};
inline const Mods leftClick{Mods::leftButtonModifier};

inline juce::MouseEvent mouseEvent(juce::Component& target, juce::Point<float> position, Mods mods,
                                   juce::Point<float> downAt, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now,
                            downAt, now, clicks, position != downAt);
}

// A press at `from`, a drag to `to` when they differ, and the release there.
inline void click(juce::Component& target, Mods mods, juce::Point<float> from, juce::Point<float> to)
{
    target.mouseDown(mouseEvent(target, from, mods, from));
    if (to != from)
        target.mouseDrag(mouseEvent(target, to, mods, from));
    target.mouseUp(mouseEvent(target, to, mods, from));
}

inline void click(juce::Component& target, Mods mods)
{
    const auto centre = target.getLocalBounds().getCentre().toFloat();
    click(target, mods, centre, centre);
}

// Dismisses any open popup menu and lets it go; true when one was open.
inline bool closeMenus()
{
    const bool open = juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages(20);
    return open;
}

// Runs the item of a control's menu that has this text, as a click on it would.
inline void runMenuItem(ConfigurableControl& control, const char* item)
{
    for (juce::PopupMenu::MenuItemIterator items(control.getMenu()); items.next();)
        if (items.getItem().text == item)
        {
            ASSERT_TRUE(items.getItem().action);
            items.getItem().action();
            return;
        }
    ADD_FAILURE() << "no menu item " << item;
}
} // namespace PyraneTest
