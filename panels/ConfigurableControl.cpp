/*
 * Collects a control's menu items, decides whether a click opens the menu, and shows it. showMenu
 * runs the rules just before opening, so the enabled and ticked states are fresh each time.
 */
#include "panels/ConfigurableControl.h"

namespace
{
constexpr const char* presetLearnItem = "MIDI Learn - Preset";
constexpr int minimumMenuWidth = 128;
constexpr int maximumMenuColumns = 28;
} // namespace

const MidiLearnMenuRules& MidiLearnMenuRules::forSpecialFeatures()
{
    // The item is recognised by its exact text, so the menu must add it with the same wording.
    static const MidiLearnMenuRules rules{[](int, const juce::String& text) { return text != presetLearnItem; }, {}};
    return rules;
}

void ConfigurableControl::setMenuModifiers(const juce::ModifierKeys& modifiers)
{
    menuModifiers = modifiers;
}

void ConfigurableControl::addMenuItem(const juce::String& text, std::function<void()> action)
{
    menu.addItem(text, std::move(action));
}

void ConfigurableControl::addMenuSeparator()
{
    menu.addSeparator();
}

void ConfigurableControl::setMenuRules(const MidiLearnMenuRules* menuRules)
{
    rules = menuRules;
}

bool ConfigurableControl::shouldShowMenu(const juce::ModifierKeys& modifiers) const
{
    // The modifiers must match exactly: with the default set, a right click with Shift held opens
    // nothing.
    return menu.getNumItems() > 0 && modifiers == menuModifiers;
}

void ConfigurableControl::showMenu()
{
    updateMenuItemStates();
    const auto mouse = juce::Desktop::getMousePosition();
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withTargetScreenArea({mouse.x, mouse.y, 1, 1})
                           .withItemThatMustBeVisible(0)
                           .withMinimumWidth(minimumMenuWidth)
                           .withMaximumNumColumns(maximumMenuColumns));
}

void ConfigurableControl::updateMenuItemStates()
{
    // Without rules the items keep the states they were added with.
    if (rules == nullptr)
        return;
    // The iterator does not descend into submenus, so the rules reach top-level items only.
    for (juce::PopupMenu::MenuItemIterator items(menu); items.next();)
    {
        auto& item = items.getItem();
        item.isEnabled = rules->enabled == nullptr || rules->enabled(item.itemID, item.text);
        item.isTicked = rules->ticked != nullptr && rules->ticked(item.itemID, item.text);
    }
}
