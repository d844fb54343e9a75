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

bool ComboBoxWithClickCallback::isUserChangePending() const
{
    return getSelectedId() != lastQuietId;
}

void ComboBoxWithClickCallback::showPopup()
{
    if (onClick)
        onClick();
    juce::ComboBox::showPopup();
}

void ComboBoxWithClickCallback::comboBoxChanged(juce::ComboBox*)
{
    // The box's listeners hear of the choice in this same message, the owner among them.
    lastQuietId = getSelectedId();
}
