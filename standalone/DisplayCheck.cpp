#include "standalone/DisplayCheck.h"

#include <X11/Xlib.h>

#include <cstdlib>

bool DisplayCheck::canOpenDisplay()
{
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}

std::string DisplayCheck::noDisplayMessage(const std::string& programName)
{
    const char* display = std::getenv("DISPLAY");
    const std::string named = display == nullptr || *display == 0 ? std::string("DISPLAY is not set")
                                                                  : "DISPLAY is \"" + std::string(display) + "\"";
    return programName + ": no X display could be opened (" + named + "); DISPLAY must name one, such as :0.";
}
