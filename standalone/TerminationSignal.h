#pragma once

#include <atomic>

// SIGTERM and SIGINT set a flag (the only async-signal-safe thing to do); the application's
// message-thread timer polls it and quits through the normal path, so settings are written.
namespace TerminationSignal
{
void install();
bool wasRaised();
} // namespace TerminationSignal
