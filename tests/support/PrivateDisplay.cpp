#include "tests/support/PrivateDisplay.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// Starts Xvfb on display `number`; returns its pid once it is ready, or -1 (for example when
// another server has that display).
pid_t startXvfbOn(int number)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    std::string display = ":"; // appended, not concatenated: GCC 12 warns falsely on the latter
    display += std::to_string(number);
    // The server gets the pipe's end as descriptor 3 and nothing else of ours: a test program
    // that dies leaves its server behind, which must not hold the test runner's output pipes
    // open (the runner would wait for it for ever). -noreset: a bare server resets when its
    // last client leaves (this function's own probe below), and a connection made during the
    // reset fails.
    constexpr int readyFd = 3;
    const std::string fd = std::to_string(readyFd);
    const char* argv[] = {"Xvfb",     display.c_str(), "-displayfd", fd.c_str(),     "-nolisten", "tcp",
                          "-noreset", "-screen",       "0",          "1920x1080x24", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], readyFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, readyFd + 1);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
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
    // Once it listens, the server writes the display number and then a newline, and ends itself
    // if the newline finds the pipe closed: read the whole line before closing our end.
    std::string ready;
    while (ready.find('\n') == std::string::npos)
    {
        char buffer[16];
        const ssize_t got = read(fds[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        ready.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    if (ready == display.substr(1) + "\n")
    {
        if (::Display* connection = XOpenDisplay(display.c_str()))
        {
            XCloseDisplay(connection);
            setenv("DISPLAY", display.c_str(), 1);
            return pid;
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return -1;
}

// A display of our own, far from :0 (which programs without DISPLAY fall back to), so that no
// other test ever connects to a server this program will shut down.
pid_t startXvfb()
{
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        const int number = 100 + static_cast<int>((static_cast<unsigned>(getpid()) * 7u + attempt * 131u) % 900u);
        const pid_t pid = startXvfbOn(number);
        if (pid > 0)
            return pid;
    }
    return -1;
}
} // namespace

PrivateDisplay::PrivateDisplay() : server(startXvfb())
{
}

PrivateDisplay::~PrivateDisplay()
{
    if (server > 0)
    {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
}
