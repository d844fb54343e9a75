// main() of test programs that open windows: runs them on a private Xvfb display (so they
// work headless and never touch the user's screen) with JUCE's GUI initialised.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// Starts Xvfb on the first free display and returns its pid, or -1.
pid_t startXvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1920x1080x24", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0)
    {
        close(fds[0]);
        return -1;
    }
    char display[32] = {};
    ssize_t got = 0;
    while (got < static_cast<ssize_t>(sizeof(display) - 1))
    {
        const ssize_t n = read(fds[0], display + got, sizeof(display) - 1 - static_cast<size_t>(got));
        if (n <= 0 || std::memchr(display, '\n', static_cast<size_t>(got + n)) != nullptr)
        {
            got += n > 0 ? n : 0;
            break;
        }
        got += n;
    }
    close(fds[0]);
    const int number = std::atoi(display);
    if (got <= 0)
    {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    std::string name = ":";
    name += std::to_string(number);
    setenv("DISPLAY", name.c_str(), 1);
    return pid;
}
// JUCE installs its X error handlers (which ignore the harmless errors a display without a
// window manager reports) only in applications; without them Xlib ends the process.
juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const bool listing = ::testing::GTEST_FLAG(list_tests);
    const pid_t xvfb = listing ? -1 : startXvfb();
    if (!listing && xvfb < 0)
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
    if (xvfb > 0)
    {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    return result;
}
