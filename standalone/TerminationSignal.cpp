/*
 * Installs one handler for both signals and keeps the flag it sets, which stays set once raised.
 */
#include "standalone/TerminationSignal.h"

#include <csignal>

namespace
{
std::atomic<bool> raised{false};
// An atomic store is allowed in a signal handler if it takes no lock.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onTerminationSignal(int)
{
    raised.store(true, std::memory_order_relaxed);
}
} // namespace

void TerminationSignal::install()
{
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool TerminationSignal::wasRaised()
{
    return raised.load(std::memory_order_relaxed);
}
