/*
 * Builds an icon button that hides its popup on a click or on Escape.
 */
#include "panels/PopupCloseButton.h"

#include "editor/style/PluginResourceLoader.h"
#include "panels/PanelLayouts.h"

PopupCloseButton::PopupCloseButton(juce::Component& popup)
    : IconButton(PluginResourceLoader::getCommonResource("IconClose.png"), PanelLayouts::iconScaleToolbar, "")
{
    setTitle("Close window");
    addShortcut(juce::KeyPress(juce::KeyPress::escapeKey));
    // Held by reference: the popup must outlive the button.
    onClick = [&popup] { popup.setVisible(false); };
}
