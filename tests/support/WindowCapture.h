#pragma once

// What the X server shows of a component's window: the pixels its peer drew on the private
// display, read back through a connection of our own (programs linking pyrane_gui_test_main).

#include <juce_gui_basics/juce_gui_basics.h>

namespace PyraneTest
{

// Paints what is pending first. An invalid image when the component has no window or the
// server gives no pixels.
juce::Image captureWindow(juce::Component& component);
// What the screen shows in area (screen coordinates), of whichever windows: an editor with the
// menus it opened, say. An invalid image when the server gives no pixels.
juce::Image captureScreen(juce::Rectangle<int> area);

} // namespace PyraneTest
