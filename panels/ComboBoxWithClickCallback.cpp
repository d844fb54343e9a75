#include "panels/ComboBoxWithClickCallback.h"

namespace
{
// Runs when its item is chosen, before the list closes and before JUCE reports the choice.
class ItemChosen : public juce::PopupMenu::CustomCallback
{
public:
    explicit ItemChosen(std::function<void()> chosen) : onChosen(std::move(chosen)) {}

    bool menuItemTriggered() override
    {
        onChosen();
        return true;
    }

private:
    std::function<void()> onChosen;
};
} // namespace

ComboBoxWithClickCallback::ComboBoxWithClickCallback(const juce::String& name) : MidiAwareControl<juce::ComboBox>(name)
{
    addListener(this);
}

ComboBoxWithClickCallback::~ComboBoxWithClickCallback()
{
    removeListener(this);
}

void ComboBoxWithClickCallback::setSelectedIdQuietly(int id)
{
    lastQuietId = id;
    setSelectedId(id, juce::dontSendNotification);
}

void ComboBoxWithClickCallback::setTextQuietly(const juce::String& text)
{
    setText(text, juce::dontSendNotification);
    lastQuietId = getSelectedId();
}

int ComboBoxWithClickCallback::takeUserChoice()
{
    // The box's own listener hears of the choice after the owner's.
    lastQuietId = getSelectedId();
    const int choice = listChoice != 0 ? listChoice : lastQuietId;
    listChoice = 0;
    return choice;
}

bool ComboBoxWithClickCallback::isUserChangePending() const
{
    return listChoice != 0 || getSelectedId() != lastQuietId;
}

void ComboBoxWithClickCallback::showPopup()
{
    if (onClick)
        onClick();
    // Items with an action or a callback of their own act by themselves; the others tell the box
    // of their choice at once, so that a refresh before its report leaves the box alone.
    for (juce::PopupMenu::MenuItemIterator it(*getRootMenu(), true); it.next();)
    {
        juce::PopupMenu::Item& item = it.getItem();
        if (item.itemID == 0 || item.action != nullptr || item.customCallback != nullptr)
            continue;
        const SafePointer<ComboBoxWithClickCallback> box(this);
        item.customCallback = new ItemChosen(
            [box, id = item.itemID]
            {
                if (box != nullptr)
                    box->itemChosen(id);
            });
        item.action = [box]
        {
            if (box != nullptr)
                box->listClosed();
        };
    }
    juce::ComboBox::showPopup();
}

void ComboBoxWithClickCallback::itemChosen(int id)
{
    // JUCE reports the choice when it changes the selection, and otherwise nothing.
    listChoice = id;
    choseSelectedItem = id == getSelectedId();
}

void ComboBoxWithClickCallback::listClosed()
{
    if (!choseSelectedItem)
        return;
    choseSelectedItem = false;
    if (!reportsChoiceOfSelectedItem)
    {
        listChoice = 0;
        return;
    }
    // It stays pending until the listeners have heard of it.
    const int id = listChoice;
    setSelectedId(0, juce::dontSendNotification);
    setSelectedId(id, juce::sendNotificationSync);
}

void ComboBoxWithClickCallback::comboBoxChanged(juce::ComboBox*)
{
    // The box's listeners hear of the choice in this same message, the owner among them.
    lastQuietId = getSelectedId();
    listChoice = 0;
}
