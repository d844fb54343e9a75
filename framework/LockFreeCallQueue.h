#pragma once

#include "core/Uncopyable.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace Pyrane
{

// A bounded queue of calls that any thread, the audio thread among them, may post to without
// allocating, locking or waiting; one consumer thread (in practice the message thread) runs
// them in posting order. Every cell is reserved at construction: a call is a small function
// object moved into a cell (at most maximumCallSize bytes), and a post into a full queue fails
// instead of growing it. Calls that are never run are destroyed with the queue or by clear().
//
// The ring is the bounded multi-producer queue with per-cell sequence numbers, so producers
// never wait for each other or for the consumer.
class LockFreeCallQueue : private Uncopyable
{
public:
    static constexpr size_t maximumCallSize = 96;

    // capacity is rounded up to a power of two, at least 2.
    explicit LockFreeCallQueue(int capacity);
    ~LockFreeCallQueue();

    // False, with the call dropped, when the queue is full. Any thread.
    template <typename Call> bool post(Call&& call) noexcept
    {
        using Stored = std::decay_t<Call>;
        static_assert(sizeof(Stored) <= maximumCallSize, "call too large for a queue cell");
        static_assert(alignof(Stored) <= alignof(std::max_align_t), "call alignment too strict");
        static_assert(std::is_nothrow_move_constructible_v<Stored> || std::is_nothrow_copy_constructible_v<Stored>,
                      "a posted call must move without throwing");
        Cell* cell = reserve();
        if (cell == nullptr)
            return false;
        ::new (static_cast<void*>(cell->storage)) Stored(std::forward<Call>(call));
        cell->run = [](void* p) { (*static_cast<Stored*>(p))(); };
        cell->destroy = [](void* p) noexcept { static_cast<Stored*>(p)->~Stored(); };
        publish(cell);
        return true;
    }

    // Runs up to maximumCalls waiting calls in order and returns how many ran. Consumer only.
    int runPending(int maximumCalls);
    // Destroys every waiting call without running it. Consumer only.
    void clear();

    int getCapacity() const noexcept { return static_cast<int>(mask + 1); }

private:
    struct Cell
    {
        std::atomic<size_t> sequence;
        void (*run)(void*) = nullptr;
        void (*destroy)(void*) noexcept = nullptr;
        alignas(std::max_align_t) unsigned char storage[maximumCallSize];
    };

    Cell* reserve() noexcept;
    void publish(Cell* cell) noexcept;
    // The next published cell, or null; the caller releases it.
    Cell* take() noexcept;
    void release(Cell* cell) noexcept;

    const size_t mask;
    std::unique_ptr<Cell[]> cells;
    alignas(64) std::atomic<size_t> enqueuePosition{0};
    alignas(64) std::atomic<size_t> dequeuePosition{0};
};

} // namespace Pyrane
