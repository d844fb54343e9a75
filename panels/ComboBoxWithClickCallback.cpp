#include "panels/ComboBoxWithClickCallback.h"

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
    return lastQuietId;
}

bool ComboBoxWithClickCallback::isUserChangePending() const
{
    return getSelectedId() != lastQuietId;
}

void ComboBoxWithClickCallback::showPopup()
{
    if (onClick)
        onClick();
    // JUCE reports no choice of the item already selected. Its item reports it after the list
    // has closed, unless a choice still waits to be reported: then that is JUCE's own.
    const int selected = reportsChoiceOfSelectedItem ? getSelectedId() : 0;
    for (juce::PopupMenu::MenuItemIterator it(*getRootMenu(), true); it.next();)
    {
        juce::PopupMenu::Item& item = it.getItem();
        if (selected == 0 || item.itemID != selected || item.action != nullptr)
            continue;
        item.action = [box = SafePointer<ComboBoxWithClickCallback>(this), selected]
        {
            if (box == nullptr || box->isUserChangePending())
                return;
            box->setSelectedId(0, juce::dontSendNotification);
            box->setSelectedId(selected, juce::sendNotificationSync);
        };
    }
    juce::ComboBox::showPopup();
}

void ComboBoxWithClickCallback::comboBoxChanged(juce::ComboBox*)
{
    // The box's listeners hear of the choice in this same message, the owner among them.
    lastQuietId = getSelectedId();
}
