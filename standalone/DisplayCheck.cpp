#include "standalone/DisplayCheck.h"

#include <X11/Xlib.h>

#include <cstdlib>

bool DisplayCheck::canOpenDisplay()
{
    // The connection stays open while the program runs: a bare X server resets when its last
    // client leaves, and JUCE's connection, made right after, would fail during the reset.
    static ::Display* const display = XOpenDisplay(nullptr);
    return display != nullptr;
}

std::string DisplayCheck::noDisplayMessage(const std::string& programName)
{
    const char* display = std::getenv("DISPLAY");
    const std::string named = display == nullptr || *display == 0 ? std::string("DISPLAY is not set")
                                                                  : "DISPLAY is \"" + std::string(display) + "\"";
    return programName + ": no X display could be opened (" + named + "); DISPLAY must name one, such as :0.";
}
