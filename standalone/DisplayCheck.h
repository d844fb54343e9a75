#pragma once

#include <string>

// Whether the program can show its window, asked before anything is built: without a display
// JUCE crashes placing the window. Asked of Xlib directly, because JUCE's desktop, once made,
// runs helper programs that write caches into the home folder.
namespace DisplayCheck
{
// Asked once: the connection it opens stays open until the program ends.
bool canOpenDisplay();
// The one line to print when it cannot: that no X display could be opened, what DISPLAY holds,
// and that it must name one.
std::string noDisplayMessage(const std::string& programName);
} // namespace DisplayCheck
