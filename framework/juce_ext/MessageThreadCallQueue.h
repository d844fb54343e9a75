#pragma once

#include "framework/LockFreeCallQueue.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace Pyrane::juce_ext
{

// Hands calls from any thread (the audio thread above all) to the message thread without
// allocating: posts go into a pre-allocated LockFreeCallQueue that a message-thread timer
// drains. It replaces juce::MessageManager::callAsync, which allocates a message per call.
//
// The owner keeps the queue as a member and calls shutdown() first thing in its destructor:
// waiting calls are then dropped, so none runs on an object that is going away, and a call
// running on the message thread at that moment is waited for when the owner is destroyed on
// another thread.
class MessageThreadCallQueue : private juce::Timer
{
public:
    static constexpr int defaultCapacity = 256;
    static constexpr int drainIntervalMs = 10;

    // Starts the drain timer; construct on the message thread.
    explicit MessageThreadCallQueue(int capacity = defaultCapacity);
    ~MessageThreadCallQueue() override;

    // False when the queue is full or shut down; the call is dropped then. Any thread, lock-free.
    template <typename Call> bool post(Call&& call) noexcept
    {
        if (closed.load(std::memory_order_acquire))
            return false;
        return calls.post(std::forward<Call>(call));
    }

    // Runs every waiting call now; message thread (the timer does the same).
    void runPending();
    // Stops the timer and drops every waiting call; later posts fail. Idempotent.
    void shutdown();

    int getCapacity() const noexcept { return calls.getCapacity(); }
    // Held while the calls run. An owner that works, on another thread, on what the calls work on
    // takes it as well, so that the two take turns (a plug-in whose editor is closed runs JUCE's
    // message thread of its own, apart from the host's thread).
    std::recursive_mutex& getRunningLock() noexcept { return running; }

private:
    void timerCallback() override { runPending(); }

    LockFreeCallQueue calls;
    std::atomic<bool> closed{false};
    // Held while calls run, so that a shutdown on another thread waits for them.
    std::recursive_mutex running;
};

} // namespace Pyrane::juce_ext
