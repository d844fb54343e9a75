#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace PyraneLib
{

// Hands the newest of a stream of records from one producer thread to one consumer thread
// without locks: the producer fills its private slot and publishes it whole; the consumer adopts
// the newest published slot when it chooses to. Records are never torn, intermediate ones may be
// skipped, and the newest is never lost.
template <typename Record> class TripleBuffer
{
public:
    // Producer side.
    Record& writeSlot() noexcept { return slots[writeIndex]; }
    void publish() noexcept
    {
        const auto previous =
            middle.exchange(static_cast<std::uint8_t>(writeIndex | freshBit), std::memory_order_acq_rel);
        writeIndex = previous & indexMask;
    }

    // Consumer side.
    bool hasPending() const noexcept { return (middle.load(std::memory_order_acquire) & freshBit) != 0; }
    // Takes the newest published record if there is one; true when the read slot changed.
    bool acquire() noexcept
    {
        if (!hasPending())
            return false;
        const auto previous = middle.exchange(readIndex, std::memory_order_acq_rel);
        readIndex = previous & indexMask;
        return true;
    }
    const Record& readSlot() const noexcept { return slots[readIndex]; }
    // Before any other thread runs: the record the consumer starts from.
    Record& initialSlot() noexcept { return slots[readIndex]; }

private:
    static constexpr std::uint8_t indexMask = 3;
    static constexpr std::uint8_t freshBit = 4;

    std::array<Record, 3> slots{};
    alignas(64) std::atomic<std::uint8_t> middle{1};
    alignas(64) std::uint8_t writeIndex = 2;
    alignas(64) std::uint8_t readIndex = 0;
};

} // namespace PyraneLib
