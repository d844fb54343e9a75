#pragma once

// Counts the heap allocations (every form of global operator new) that the calling thread makes
// while the counter is alive, so a test can show that an audio path allocates nothing. The
// replacement operators live in AllocationCounter.cpp and pass straight through to malloc/free
// when no counter is alive; counters nest.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Allocations made on this thread since this counter was created.
    long count() const;

private:
    long start;
};
