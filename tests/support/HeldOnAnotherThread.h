#pragma once

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <utility>

namespace PyraneTest
{

// Keeps a Hold (a lock-guard-like object made from an Owner&) alive on a thread of its own until
// release() or destruction, so that the test thread meets the held state.
template <typename Hold, typename Owner> class HeldOnAnotherThread
{
public:
    explicit HeldOnAnotherThread(Owner& owner)
        : holder(
              [this, &owner]
              {
                  const Hold hold(owner);
                  held.store(true);
                  while (!released.load())
                      std::this_thread::yield();
              })
    {
        while (!held.load())
            std::this_thread::yield();
    }
    ~HeldOnAnotherThread() { release(); }
    HeldOnAnotherThread(const HeldOnAnotherThread&) = delete;
    HeldOnAnotherThread& operator=(const HeldOnAnotherThread&) = delete;

    void release()
    {
        released.store(true);
        if (holder.joinable())
            holder.join();
    }

private:
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    std::thread holder;
};

// Runs call on another thread and reports whether it came back while hold was still held; the
// hold is released either way, so a call that waits for it fails the test instead of hanging it.
template <typename Held, typename Call> bool returnsWhileHeld(Held& hold, Call&& call)
{
    auto done = std::async(std::launch::async, std::forward<Call>(call));
    const bool returned = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    hold.release();
    done.get();
    return returned;
}

} // namespace PyraneTest
