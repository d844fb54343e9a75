#pragma once

// Counts the heap allocations the current thread makes while the object lives, through a
// replacement of the program's global operator new (library pyrane_allocation_counter). Tests
// use it to show that a processing path allocates nothing. Counters nest. Sanitizer builds keep
// their own operator new, so that their checks of new and delete stay whole; there available()
// is false and nothing is counted.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    static bool available();
    // Allocations made on this thread since this counter was created.
    long count() const;

private:
    long start;
};
