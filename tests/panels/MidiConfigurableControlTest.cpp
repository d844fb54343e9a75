/*
 * Exercises the context menu that four kinds of JUCE control share through
 * MidiConfigurableControl. Synthetic mouse events decide whether a press opens the menu or goes on
 * to the control itself. The learn items come from setMidiLearnTarget(), and running an item's
 * action builds a request from the target, lets an optional callback edit it and hands it to the
 * listener. The tests run those actions straight from the menu's items and read the outcome from a
 * listener that records what it receives.
 */
#include "panels/ComboBoxWithClickCallback.h"
#include "panels/FilmStripToggleButton.h"
#include "panels/SliderMidiAware.h"
#include "panels/TextButtonMidiAware.h"
#include "tests/panels/ControlEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace PyraneTest;
using Pyrane::juce_ext::MidiLearnListener;
using Pyrane::juce_ext::MidiLearnRequest;

namespace
{

// Keeps a copy of every request in the order of arrival, so a test can look at them after the
// control has been given another target.
class RecordingListener : public MidiLearnListener
{
public:
    void midiLearnRequested(const MidiLearnRequest& request) override { requests.push_back(request); }
    std::vector<MidiLearnRequest> requests;
};

juce::Image square(juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, 20, 40, true);
    juce::Graphics(image).fillAll(colour);
    return image;
}

// One of each control that routes its mouse through the menu, with what its value is.
struct Control
{
    const char* what;
    // A factory instead of a finished component, so that each combination of control and press
    // starts from an untouched one.
    std::function<std::unique_ptr<juce::Component>()> make;
    // Puts the different kinds of value on one scale for comparison: a slider's value, 1 or 0 for
    // a toggle state, or the selected id of a combo box.
    std::function<double(juce::Component&)> value;
};

std::vector<Control> controls()
{
    return {
        {"slider", [] { return std::make_unique<SliderMidiAware>(juce::Slider::LinearVertical, "slider"); },
         [](juce::Component& c) { return static_cast<juce::Slider&>(c).getValue(); }},
        {"text button",
         []
         {
             auto button = std::make_unique<TextButtonMidiAware>("button");
             // Without this a click would leave the toggle state alone, and a press that got
             // through to the button could not show up in its value.
             button->setClickingTogglesState(true);
             return button;
         },
         [](juce::Component& c) { return static_cast<juce::Button&>(c).getToggleState() ? 1.0 : 0.0; }},
        {"toggle button",
         [] { return std::make_unique<FilmStripToggleButton>(square(juce::Colours::red), false, "toggle", true); },
         [](juce::Component& c) { return static_cast<juce::Button&>(c).getToggleState() ? 1.0 : 0.0; }},
        {"combo box",
         []
         {
             auto box = std::make_unique<ComboBoxWithClickCallback>("box");
             box->addItem("One", 1);
             box->addItem("Two", 2);
             box->setSelectedId(1, juce::dontSendNotification);
             return box;
         },
         [](juce::Component& c) { return static_cast<juce::ComboBox&>(c).getSelectedId(); }},
    };
}

MidiLearnTarget targetOf(int index)
{
    MidiLearnTarget target;
    target.targetIndex = index;
    return target;
}

// The menu part is a separate base class beside juce::Component, so a dynamic_cast is needed to
// cross over. On a control without that base the reference cast throws std::bad_cast.
MidiConfigurableControl& menuOf(juce::Component& c)
{
    return dynamic_cast<MidiConfigurableControl&>(c);
}

// Counts the matches instead of stopping at the first, which is what lets a test notice an item
// that was added twice. The text must match exactly, and submenus are not entered.
int itemsNamed(const MidiConfigurableControl& control, const juce::String& text)
{
    int count = 0;
    for (juce::PopupMenu::MenuItemIterator items(control.getMenu()); items.next();)
        count += items.getItem().text == text ? 1 : 0;
    return count;
}

TEST(ContextMenu, OpensOnlyOnAPlainRightClickAndNeverChangesTheValue)
{
    struct Press
    {
        const char* what;
        Mods mods;
        bool opens;
    };
    const Press presses[] = {
        {"right", rightClick, true},
        {"shift + right", Mods(Mods::rightButtonModifier | Mods::shiftModifier), false},
        {"ctrl + right", Mods(Mods::rightButtonModifier | Mods::ctrlModifier), false},
        {"alt + right", Mods(Mods::rightButtonModifier | Mods::altModifier), false},
    };
    RecordingListener listener;
    for (const auto& control : controls())
        for (const auto& press : presses)
        {
            auto component = control.make();
            component->setBounds(0, 0, 40, 120);
            component->setVisible(true);
            // Setting a target puts the learn items into the menu. Without an item there would be
            // nothing to open, and the right-click would go to the control, as the next test
            // shows.
            menuOf(*component).setMidiLearnTarget(&listener, targetOf(7), nullptr);
            const double before = control.value(*component);
            // A drag too, so that a slider would move if the press reached it.
            const juce::Point<float> from{20.0f, 100.0f}, to{20.0f, 20.0f};
            component->mouseDown(mouseEvent(*component, from, press.mods, from));
            if (auto* button = dynamic_cast<juce::Button*>(component.get()))
            {
                // A press taken by the menu must leave the button up; one with an extra modifier
                // is passed on and pushes it down.
                EXPECT_EQ(button->isDown(), !press.opens) << control.what << ", " << press.what;
            }
            component->mouseDrag(mouseEvent(*component, to, press.mods, from));
            component->mouseUp(mouseEvent(*component, to, press.mods, from));
            EXPECT_EQ(closeMenus(), press.opens) << control.what << ", " << press.what;
            // The value is compared just for presses the menu takes. The others reach the control,
            // which is free to react to them.
            if (press.opens)
            {
                EXPECT_EQ(control.value(*component), before) << control.what;
            }
        }
    // Opening the menu and leaving it without a choice must not send a request.
    EXPECT_TRUE(listener.requests.empty());
}

TEST(ContextMenu, AnEmptyMenuSwallowsNothing)
{
    // A right-click or a right-drag reaches the JUCE control, which reacts as it always does.
    SliderMidiAware slider(juce::Slider::LinearVertical, "slider");
    slider.setBounds(0, 0, 40, 250);
    slider.setValue(0.0);
    // The drag runs from y = 240 up to y = 20 in a slider 250 pixels high, and up means larger in
    // a vertical slider. No target was set, so the menu has no items.
    click(slider, rightClick, {20.0f, 240.0f}, {20.0f, 20.0f});
    EXPECT_FALSE(closeMenus());
    EXPECT_GT(slider.getValue(), 0.5);

    TextButtonMidiAware button("button");
    button.setBounds(0, 0, 60, 20);
    button.setVisible(true);
    const juce::Point<float> centre{30.0f, 10.0f};
    button.mouseDown(mouseEvent(button, centre, rightClick, centre));
    EXPECT_TRUE(button.isDown());
    button.mouseUp(mouseEvent(button, centre, rightClick, centre));
    EXPECT_FALSE(closeMenus());
}

TEST(ContextMenu, OwnersItemsRunTheirActionsAndModifiersCanChange)
{
    TextButtonMidiAware button("button");
    button.setBounds(0, 0, 60, 20);
    int chosen = 0;
    // A counter instead of a flag, so that an action run twice would be noticed.
    button.addMenuItem("Toggle Mini Tuner", [&chosen] { ++chosen; });
    EXPECT_TRUE(button.shouldShowMenu(rightClick));
    // The new modifiers replace the old ones: the plain right-click no longer matches, and the
    // combination has to match as a whole.
    button.setMenuModifiers(Mods(Mods::rightButtonModifier | Mods::shiftModifier));
    EXPECT_FALSE(button.shouldShowMenu(rightClick));
    EXPECT_TRUE(button.shouldShowMenu(Mods(Mods::rightButtonModifier | Mods::shiftModifier)));
    juce::PopupMenu::MenuItemIterator items(button.getMenu());
    ASSERT_TRUE(items.next());
    // Runs the action directly, so no menu has to be open on the screen.
    items.getItem().action();
    EXPECT_EQ(chosen, 1);
}

TEST(ContextMenu, TheLearnItemsAreAddedOnceHoweverTheTargetIsSet)
{
    RecordingListener listener;
    struct Case
    {
        const char* what;
        // The listener passed by each call to setMidiLearnTarget() in turn, null for none.
        std::vector<MidiLearnListener*> calls;
    };
    const Case cases[] = {
        {"one call", {&listener}},
        {"two calls with a listener", {&listener, &listener}},
        {"first without a listener", {nullptr, &listener}},
        {"never a listener", {nullptr, nullptr}},
    };
    for (const auto& c : cases)
    {
        TextButtonMidiAware button("button");
        for (auto* l : c.calls)
            button.setMidiLearnTarget(l, targetOf(3), nullptr);
        EXPECT_EQ(itemsNamed(button, "MIDI Learn - Preset"), 1) << c.what;
        EXPECT_EQ(itemsNamed(button, "MIDI Learn - Global"), 1) << c.what;
        // The total rules out further items beside the two learn items, which are there even if no
        // listener was ever given.
        EXPECT_EQ(button.getMenu().getNumItems(), 2) << c.what;
    }
}

TEST(ContextMenu, SpecialFeaturesLearnOnlyGlobally)
{
    RecordingListener listener;
    TextButtonMidiAware button("tap");
    button.setMidiLearnTarget(&listener, targetOf(0x10004), nullptr);
    button.setMenuRules(&MidiLearnMenuRules::forSpecialFeatures());
    // The items already exist from setMidiLearnTarget(). This call applies the rules to them, so
    // it has to come after setMenuRules().
    button.updateMenuItemStates();
    for (juce::PopupMenu::MenuItemIterator items(button.getMenu()); items.next();)
    {
        const auto& item = items.getItem();
        if (item.isSeparator)
            continue;
        EXPECT_EQ(item.isEnabled, item.text == "MIDI Learn - Global") << item.text;
        EXPECT_FALSE(item.isTicked) << item.text;
    }
    // The control is handed the address of the rules, so repeated calls must yield one and the
    // same object.
    EXPECT_EQ(&MidiLearnMenuRules::forSpecialFeatures(), &MidiLearnMenuRules::forSpecialFeatures());

    // Without rules every item stays enabled and unticked.
    TextButtonMidiAware plain("plain");
    plain.setMidiLearnTarget(&listener, targetOf(5), nullptr);
    plain.updateMenuItemStates();
    for (juce::PopupMenu::MenuItemIterator items(plain.getMenu()); items.next();)
        EXPECT_TRUE(items.getItem().isEnabled);
}

// Runs the action of each item with exactly this text. If none matches, nothing happens, and a
// test notices it by the missing request.
void choose(const MidiConfigurableControl& control, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator items(control.getMenu()); items.next();)
        if (items.getItem().text == text)
            items.getItem().action();
}

TEST(ContextMenu, AChoiceHandsTheTargetAsItIsToTheListener)
{
    RecordingListener listener;
    SliderMidiAware knob(juce::Slider::RotaryVerticalDrag, "knob");
    MidiLearnTarget target;
    target.targetIndex = 42;
    target.min = 0.8f; // an inverted binding
    target.max = 0.2f;
    target.data = Pyrane::Variant("payload");
    target.tap = true;
    knob.setMidiLearnTarget(&listener, target, nullptr);

    choose(knob, "MIDI Learn - Preset");
    target.targetIndex = 43;
    // The items are in the menu since the first call. The global item must still use target 43,
    // the one set last, and not 42 from when it was added.
    knob.setMidiLearnTarget(&listener, target, nullptr);
    choose(knob, "MIDI Learn - Global");

    ASSERT_EQ(listener.requests.size(), 2u);
    const auto& preset = listener.requests[0];
    // Scope 0 is the preset item and scope 1 the global one. Min stays above max: the inverted
    // range arrives without being swapped.
    EXPECT_EQ(preset.scope, 0);
    EXPECT_EQ(preset.target, 42);
    EXPECT_FLOAT_EQ(preset.min, 0.8f);
    EXPECT_FLOAT_EQ(preset.max, 0.2f);
    EXPECT_EQ(preset.data.getString(), Pyrane::String("payload"));
    EXPECT_TRUE(preset.tap);
    EXPECT_EQ(listener.requests[1].scope, 1);
    EXPECT_EQ(listener.requests[1].target, 43);
}

TEST(ContextMenu, TheRequestCallbackMayChangeTheRequestFirst)
{
    RecordingListener listener;
    TextButtonMidiAware presetBox("preset");
    MidiConfigurableControl::RequestCallback callback = [](MidiLearnRequest& request)
    { request.data = Pyrane::Variant("Bank and preset"); };
    // The callback runs between the choice and the listener, so the listener receives the data
    // that the callback put in.
    presetBox.setMidiLearnTarget(&listener, targetOf(0x10002), &callback);
    choose(presetBox, "MIDI Learn - Global");
    ASSERT_EQ(listener.requests.size(), 1u);
    EXPECT_EQ(listener.requests[0].data.getString(), Pyrane::String("Bank and preset"));
    // The callback edited the request and not the stored target, so a later choice starts again
    // from the target as it was set.
    EXPECT_TRUE(presetBox.getMidiLearnTarget().data.isVoid());

    // An empty callable is skipped.
    MidiConfigurableControl::RequestCallback empty;
    presetBox.setMidiLearnTarget(&listener, targetOf(0x10002), &empty);
    choose(presetBox, "MIDI Learn - Global");
    EXPECT_EQ(listener.requests.size(), 2u);
}

TEST(ContextMenu, AControlWithoutAProcessorRequestsNothing)
{
    RecordingListener listener;
    TextButtonMidiAware button("button");
    button.setMidiLearnTarget(&listener, targetOf(9), nullptr);
    // Null takes back the listener of the call before. The items remain in the menu, but choosing
    // them then has no effect.
    button.setMidiLearnTarget(nullptr, targetOf(9), nullptr);
    choose(button, "MIDI Learn - Preset");
    choose(button, "MIDI Learn - Global");
    EXPECT_TRUE(listener.requests.empty());
}

} // namespace
