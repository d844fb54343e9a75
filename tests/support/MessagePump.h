#pragma once

// Runs JUCE's message loop for a while from a test, so that asynchronous calls (posted
// messages, timers, asynchronous menus and dialogs) are delivered: JUCE's modal loops, and with
// them runDispatchLoopUntil, are compiled out here.

#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

namespace juce
{
// JUCE's own dispatch step.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace PyraneTest
{
inline void pumpMessages(int milliseconds = 60)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Runs the loop until the condition holds, for at most a few seconds (a loaded machine delivers
// late); the condition as it stands then.
template <typename Condition> bool pumpMessagesUntil(Condition&& done, int milliseconds = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done() && std::chrono::steady_clock::now() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// Runs the loop until no message waits: those posted so far have been delivered, and those they
// posted in turn; false when messages still came after a few seconds.
inline bool pumpMessagesUntilIdle(int milliseconds = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            return true;
    return false;
}
} // namespace PyraneTest
