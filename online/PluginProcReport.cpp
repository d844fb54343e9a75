/*
 * Moves records from many producer threads to one consumer through a fixed ring of cells, without
 * locks. A cell whose sequence equals a position is free for the push that claims that position;
 * one more means its record is ready for pop, which then sets the sequence for the next lap. With
 * 4 cells, the sequence of cell 1 runs 1, 2, 5, 6, 9.
 */
#include "online/PluginProcReport.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace
{
std::size_t roundUpToPowerOfTwo(int capacity)
{
    // Capacity 5 gives 8; 2 or less, negative numbers included, gives 2. A power of two lets
    // position & mask pick the cell.
    std::size_t n = 2;
    while (n < static_cast<std::size_t>(capacity > 2 ? capacity : 2))
        n <<= 1;
    return n;
}
} // namespace

PluginProcReportQueue::PluginProcReportQueue(int capacity)
    : mask(roundUpToPowerOfTwo(capacity) - 1), cells(new Cell[mask + 1])
{
    for (std::size_t i = 0; i <= mask; ++i)
        cells[i].sequence.store(i, std::memory_order_relaxed);
}

bool PluginProcReportQueue::push(const PluginProcReport& record) noexcept
{
    std::size_t position = enqueuePosition.load(std::memory_order_relaxed);
    for (;;)
    {
        Cell& cell = cells[position & mask];
        const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const auto difference = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position);
        if (difference == 0)
        {
            // Winning the exchange claims the position but publishes nothing; the release store
            // below does that once the record is written. A failed exchange reloads position, and
            // the loop tries again.
            if (enqueuePosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
            {
                cell.record = record;
                cell.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        }
        else if (difference < 0)
            return false; // full: the consumer has not freed this cell yet
        else
            position = enqueuePosition.load(std::memory_order_relaxed);
    }
}

bool PluginProcReportQueue::pop(PluginProcReport& record) noexcept
{
    const std::size_t position = dequeuePosition.load(std::memory_order_relaxed);
    Cell& cell = cells[position & mask];
    if (cell.sequence.load(std::memory_order_acquire) != position + 1)
        return false; // empty, or the producer of this cell has not finished writing it
    // The copy must come before the release store below, which hands the cell back to the
    // producers.
    record = cell.record;
    dequeuePosition.store(position + 1, std::memory_order_relaxed);
    cell.sequence.store(position + mask + 1, std::memory_order_release);
    return true;
}

std::int32_t PluginProcReport::sampleRateField(double rate)
{
    if (!(rate >= 0.0 && rate < static_cast<double>(std::numeric_limits<std::int32_t>::max())))
        return 0; // NaN, negative or too large: a cast would be undefined
    return static_cast<std::int32_t>(rate);
}
