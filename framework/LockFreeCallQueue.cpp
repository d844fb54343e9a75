/*
 * Passes calls through a ring of cells whose sequence numbers say whose turn it is. For position
 * p, a cell holding p is free for a producer, p + 1 marks it published, and release sets p plus
 * the capacity for the next lap. Producers go through reserve and publish, the consumer through
 * take and release. The consumer must be a single thread, since it advances dequeuePosition with a
 * plain load and store.
 */
#include "framework/LockFreeCallQueue.h"

namespace Pyrane
{

namespace
{
size_t roundUpToPowerOfTwo(int capacity)
{
    size_t n = 2;
    while (n < static_cast<size_t>(capacity > 2 ? capacity : 2))
        n <<= 1;
    return n;
}
} // namespace

// The initialisers depend on mask being declared before cells, because the cell count comes from
// it.
LockFreeCallQueue::LockFreeCallQueue(int capacity) : mask(roundUpToPowerOfTwo(capacity) - 1), cells(new Cell[mask + 1])
{
    for (size_t i = 0; i <= mask; ++i)
        cells[i].sequence.store(i, std::memory_order_relaxed);
}

LockFreeCallQueue::~LockFreeCallQueue()
{
    clear();
}

LockFreeCallQueue::Cell* LockFreeCallQueue::reserve() noexcept
{
    size_t position = enqueuePosition.load(std::memory_order_relaxed);
    for (;;)
    {
        Cell* cell = &cells[position & mask];
        const size_t sequence = cell->sequence.load(std::memory_order_acquire);
        const auto difference = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position);
        if (difference == 0)
        {
            // A failed exchange reloads position, so the loop retries with the new one; relaxed
            // order suffices because the cell's sequence orders the data.
            if (enqueuePosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                return cell;
        }
        else if (difference < 0)
            return nullptr; // full: the consumer has not freed this cell yet
        else
            position = enqueuePosition.load(std::memory_order_relaxed);
    }
}

void LockFreeCallQueue::publish(Cell* cell) noexcept
{
    // The cell's sequence was its position when it was reserved.
    const size_t position = cell->sequence.load(std::memory_order_relaxed);
    // Pairs with the acquire in take, which makes the stored call visible before it runs.
    cell->sequence.store(position + 1, std::memory_order_release);
}

LockFreeCallQueue::Cell* LockFreeCallQueue::take() noexcept
{
    const size_t position = dequeuePosition.load(std::memory_order_relaxed);
    Cell* cell = &cells[position & mask];
    const size_t sequence = cell->sequence.load(std::memory_order_acquire);
    if (sequence != position + 1)
        return nullptr; // empty, or the producer of this cell has not finished writing it
    dequeuePosition.store(position + 1, std::memory_order_relaxed);
    return cell;
}

void LockFreeCallQueue::release(Cell* cell) noexcept
{
    // The call must be destroyed before the new sequence lets a producer overwrite the storage.
    // With 8 cells, the sequence for position 3 goes from 4 to 11.
    cell->destroy(cell->storage);
    const size_t position = cell->sequence.load(std::memory_order_relaxed) - 1;
    cell->sequence.store(position + mask + 1, std::memory_order_release);
}

int LockFreeCallQueue::runPending(int maximumCalls)
{
    int ran = 0;
    while (ran < maximumCalls)
    {
        Cell* cell = take();
        if (cell == nullptr)
            break;
        // Released even when the call throws, so the cell is never lost.
        struct Releaser
        {
            LockFreeCallQueue& queue;
            Cell* cell;
            ~Releaser() { queue.release(cell); }
        } releaser{*this, cell};
        ++ran;
        cell->run(cell->storage);
    }
    return ran;
}

void LockFreeCallQueue::clear()
{
    while (Cell* cell = take())
        release(cell);
}

} // namespace Pyrane
