#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A program the tests start, talk to through its standard input and output, and stop by its
// pid: closing its input asks it to end; one that has not ended a few seconds later is killed.
// Its standard error is the test's.
class ChildProcess
{
public:
    // The first argument is the program, looked up in PATH when it has no slash.
    explicit ChildProcess(const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void writeLine(const std::string& line);
    // The next line of its output, without the line break; throws when the output ends first.
    std::string readLine();
    // Closes its input and waits for it to end; its exit status (-1 when it was killed).
    int finish();

    // Runs a program to its end with its output thrown away; its exit status.
    static int run(const std::vector<std::string>& arguments);

private:
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    std::string pending;
    int status = -1;
    bool finished = false;
};
