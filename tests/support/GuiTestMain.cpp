// main() of test programs that open windows: runs them on a private Xvfb display (so they
// work headless and never touch the user's screen) with JUCE's GUI initialised.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/support/PrivateDisplay.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <optional>

namespace
{
// JUCE installs its X error handlers (which ignore the harmless errors a display without a
// window manager reports) only in applications; without them Xlib ends the process.
juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    // JUCE's own threads may still post into its message queue's socket while it shuts down at
    // exit; a write to the closed socket must fail quietly rather than end the program.
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    const bool listing = ::testing::GTEST_FLAG(list_tests);
    std::optional<PrivateDisplay> display;
    if (!listing && !display.emplace().isRunning())
    {
        std::fprintf(stderr, "could not start Xvfb\n");
        return 1;
    }
    juce::JUCEApplicationBase::createInstance = &noApplication;
    // Linking Xlib keeps it loaded after JUCE lets go of it at exit, so the leak checker still
    // sees Xlib's own blocks as reachable; JUCE would make the same call first thing.
    XInitThreads();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
