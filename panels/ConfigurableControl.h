#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Which items of a control's context menu are enabled and ticked when it opens; an empty rule
// enables every item and ticks none. Rules are shared and outlive the controls that use them.
struct MidiLearnMenuRules
{
    using Rule = std::function<bool(int itemId, const juce::String& itemText)>;

    Rule enabled;
    Rule ticked;

    // For controls that stand for editor features, which learn globally only: "MIDI Learn -
    // Preset" is greyed out. One process-wide object.
    static const MidiLearnMenuRules& forSpecialFeatures();
};

// The context menu of a control: it opens on the release of a plain right-click (the exact
// modifier set, right button alone by default), at the mouse, asynchronously, once it holds an
// item; the control's JUCE base never sees that click. Message thread.
class ConfigurableControl
{
public:
    ConfigurableControl() = default;
    virtual ~ConfigurableControl() = default;

    virtual void setMenuModifiers(const juce::ModifierKeys& modifiers);
    virtual void addMenuItem(const juce::String& text, std::function<void()> action);
    virtual void addMenuSeparator();
    // Borrowed: the rules must outlive the control.
    virtual void setMenuRules(const MidiLearnMenuRules* rules);
    virtual bool shouldShowMenu(const juce::ModifierKeys& modifiers) const;
    virtual void showMenu();
    virtual void updateMenuItemStates();

    const juce::PopupMenu& getMenu() const noexcept { return menu; }

private:
    juce::ModifierKeys menuModifiers{juce::ModifierKeys::rightButtonModifier};
    juce::PopupMenu menu;
    const MidiLearnMenuRules* rules = nullptr;
};
