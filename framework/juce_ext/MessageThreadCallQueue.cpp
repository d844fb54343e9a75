#include "framework/juce_ext/MessageThreadCallQueue.h"

namespace Pyrane::juce_ext
{

MessageThreadCallQueue::MessageThreadCallQueue(int capacity) : calls(capacity)
{
    startTimer(drainIntervalMs);
}

MessageThreadCallQueue::~MessageThreadCallQueue()
{
    shutdown();
}

void MessageThreadCallQueue::runPending()
{
    std::lock_guard<std::recursive_mutex> lock(running);
    // Calls posted while these run wait for the next drain, so a call that posts again cannot
    // keep the message thread here.
    for (int n = calls.getCapacity(); n > 0 && !closed.load(std::memory_order_acquire); --n)
        if (calls.runPending(1) == 0)
            break;
}

void MessageThreadCallQueue::shutdown()
{
    closed.store(true, std::memory_order_release);
    stopTimer();
    // A call that shuts its own owner down holds the lock already (recursive).
    std::lock_guard<std::recursive_mutex> lock(running);
    calls.clear();
}

} // namespace Pyrane::juce_ext
