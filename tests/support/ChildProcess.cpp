/*
 * Starts a program with posix_spawnp and joins it to the test by two pipes, one to its standard
 * input and one from its standard output. Lines go out through writeLine and come back through
 * readLine, which buffers whatever follows the line it returns. finish closes the input, collects
 * the exit status and keeps it for later calls. run shares the spawning and waiting helpers but
 * uses no pipes.
 */
#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
// A negative descriptor leaves that stream as the child inherits it from this process.
pid_t spawn(const std::vector<std::string>& arguments, int stdinFd, int stdoutFd, int stderrFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
    std::vector<char*> argv;
    // The pointers lead into the caller's strings, which must stay unchanged until posix_spawnp
    // returns.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    return pid;
}

int statusOf(int status)
{
    // An exit with code 3 gives 3; an end by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return statusOf(status);
}
} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments)
{
    // A write to a child that has ended must fail, not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    int toChild[2], fromChild[2];
    // Without O_CLOEXEC the child would also inherit the write end of its own input and would not
    // see that input end when finish closes ours. The copies dup2 makes as 0 and 1 lack the flag,
    // so they stay open.
    if (::pipe2(toChild, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    if (::pipe2(fromChild, O_CLOEXEC) != 0)
    {
        ::close(toChild[0]);
        ::close(toChild[1]);
        throw std::runtime_error("no pipe");
    }
    try
    {
        pid = spawn(arguments, toChild[0], fromChild[1], -1);
    }
    catch (...)
    {
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            ::close(fd);
        throw;
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // The child's ends are closed here by now; if ours stayed open, readLine would block instead
    // of meeting the end of the output.
    input = toChild[1];
    output = fromChild[0];
}

ChildProcess::~ChildProcess()
{
    finish();
    ::close(output);
}

void ChildProcess::writeLine(const std::string& line)
{
    const std::string text = line + "\n";
    if (input < 0 || ::write(input, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("the child does not listen");
}

std::string ChildProcess::readLine()
{
    for (;;)
    {
        // One read may bring several lines or part of one: after "a\nb" this returns "a" and keeps
        // "b" until its line break arrives.
        const std::size_t end = pending.find('\n');
        if (end != std::string::npos)
        {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        char buffer[65536];
        const ssize_t n = ::read(output, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("the child's output ended");
        pending.append(buffer, static_cast<std::size_t>(n));
    }
}

int ChildProcess::finish()
{
    if (finished)
        return status;
    // Set before waiting, so a second call, such as the destructor's, does not wait for a pid
    // already collected.
    finished = true;
    ::close(input);
    // Makes a later writeLine throw instead of writing to a descriptor number that may be reused.
    input = -1;
    // 200 polls 50 ms apart give the child about 10 seconds before SIGKILL.
    for (int i = 0; i < 200; ++i)
    {
        int raw = 0;
        if (::waitpid(pid, &raw, WNOHANG) == pid)
            return status = statusOf(raw);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    waitFor(pid);
    return status = -1;
}

int ChildProcess::run(const std::vector<std::string>& arguments)
{
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t child = -1;
    try
    {
        child = spawn(arguments, -1, quiet, quiet);
    }
    catch (...)
    {
        ::close(quiet);
        throw;
    }
    ::close(quiet);
    return waitFor(child);
}
