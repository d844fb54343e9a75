#pragma once

#include <cstddef>

// Counts the mutex and read-write lock acquisitions the current thread makes while the object
// lives, through replacements of the POSIX lock calls in the program that links it (library
// pyrane_lock_counter), and keeps the addresses of the latest ones. Tests use it to show that a
// processing path takes no lock, or only a lock they can name. Counters nest. Sanitizer builds
// keep their own interceptors of these calls; there available() is false and nothing is counted.
class LockCounter
{
public:
    static constexpr std::size_t maximumAddresses = 64;

    LockCounter();
    ~LockCounter();
    LockCounter(const LockCounter&) = delete;
    LockCounter& operator=(const LockCounter&) = delete;

    static bool available();
    // Locks taken on this thread since this counter was created.
    long count() const;
    // The address of the lock taken k-th since this counter was created, while it is among the
    // latest maximumAddresses of the thread; else null.
    const void* address(long k) const;

private:
    long start;
};
