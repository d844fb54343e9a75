#pragma once

// Counts the heap allocations this thread makes while an AllocationCounter is alive (the global
// operator new of the circuits test program is replaced to do so).
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    long count() const;
};
