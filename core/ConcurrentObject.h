#pragma once

#include <array>
#include <atomic>
#include <thread>

namespace Pyrane
{

// A latest-value slot that hands records from writers to one reader (the audio thread) without a
// lock. The reader always ends up with the most recently published record and never sees a
// half-written one: every record lives in a slot of its own, and a slot changes hands only
// through one atomic exchange of the "pending" index, so exactly one party (a writer filling it,
// the pending position, or the reader) owns each slot at any time.
//
// The reader's take() is wait-free. A writer claims a vacant slot; with four slots, two writers
// publishing at the same moment never wait, and a third waits only for one of them to finish its
// copy.
template <typename T> class ConcurrentObject
{
public:
    explicit ConcurrentObject(const T& initial = T())
    {
        for (auto& slot : slots)
            slot.value = initial;
        slots[static_cast<std::size_t>(current)].state.store(held, std::memory_order_relaxed);
    }

    ConcurrentObject(const ConcurrentObject&) = delete;
    ConcurrentObject& operator=(const ConcurrentObject&) = delete;

    // Writer side, any thread.
    void publish(const T& value)
    {
        Slot& slot = claimFreeSlot();
        slot.value = value;
        const int index = static_cast<int>(&slot - slots.data());
        const int replaced = pending.exchange(index, std::memory_order_acq_rel);
        // A record published before and never taken is superseded: its slot is vacant again.
        if (replaced != none)
            slots[static_cast<std::size_t>(replaced)].state.store(vacant, std::memory_order_release);
    }

    // Reader side: adopts the latest published record, if one arrived since the last take.
    bool take()
    {
        const int taken = pending.exchange(none, std::memory_order_acq_rel);
        if (taken == none)
            return false;
        slots[static_cast<std::size_t>(current)].state.store(vacant, std::memory_order_release);
        current = taken;
        return true;
    }

    // Reader side: the record adopted by the last take (the initial one before any).
    const T& get() const { return slots[static_cast<std::size_t>(current)].value; }

private:
    static constexpr int slotCount = 4;
    static constexpr int none = -1;
    enum State
    {
        vacant,
        held
    };

    struct Slot
    {
        std::atomic<int> state{vacant};
        T value{};
    };

    Slot& claimFreeSlot()
    {
        for (;;)
        {
            for (auto& slot : slots)
            {
                int expected = vacant;
                if (slot.state.load(std::memory_order_relaxed) == vacant &&
                    slot.state.compare_exchange_strong(expected, held, std::memory_order_acquire,
                                                       std::memory_order_relaxed))
                    return slot;
            }
            std::this_thread::yield();
        }
    }

    std::array<Slot, slotCount> slots;
    std::atomic<int> pending{none};
    int current = 0; // the reader's slot; only the reader touches it
};

} // namespace Pyrane
