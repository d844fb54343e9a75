#pragma once

#include "panels/IconButton.h"

// The close button of every popup: the close icon, titled "Close window" for accessibility,
// Escape as its shortcut; a click hides the popup.
class PopupCloseButton : public IconButton
{
public:
    explicit PopupCloseButton(juce::Component& popup);
};
