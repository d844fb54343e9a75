#pragma once

#include <sys/types.h>

// An X server of the program's own (Xvfb) on a display number far from :0, with DISPLAY pointed
// at it, so that windows open headless and never on the user's screen. The server is stopped
// when the object goes. Make it before JUCE first connects to X.
class PrivateDisplay
{
public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool isRunning() const noexcept { return server > 0; }

private:
    pid_t server;
};
