#include "tests/support/LockCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PYRANE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PYRANE_SANITIZED 1
#endif
#endif

namespace
{
// Constant-initialised, so the replacements below may read them before any constructor ran.
thread_local int activeCounters = 0;
thread_local long locks = 0;
thread_local const void* addresses[LockCounter::maximumAddresses] = {};
} // namespace

LockCounter::LockCounter() : start(locks)
{
    ++activeCounters;
}

LockCounter::~LockCounter()
{
    --activeCounters;
}

bool LockCounter::available()
{
#ifdef PYRANE_SANITIZED
    return false;
#else
    return true;
#endif
}

long LockCounter::count() const
{
    return locks - start;
}

const void* LockCounter::address(long k) const
{
    // The addresses go round a ring: the oldest are overwritten by the newest.
    if (k < 0 || k >= count() || count() - k > static_cast<long>(maximumAddresses))
        return nullptr;
    return addresses[static_cast<unsigned long>(start + k) % maximumAddresses];
}

#ifndef PYRANE_SANITIZED
namespace
{
void record(const void* lock)
{
    if (activeCounters == 0)
        return;
    addresses[static_cast<unsigned long>(locks) % LockCounter::maximumAddresses] = lock;
    ++locks;
}

// The C library's own calls, found once behind the replacements below. The C library takes its
// internal locks without going through these names, so finding them locks nothing of ours.
template <typename Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using MutexCall = int (*)(pthread_mutex_t*);
using RwLockCall = int (*)(pthread_rwlock_t*);
} // namespace

extern "C"
{
    int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
    {
        static const MutexCall real = next<MutexCall>("pthread_mutex_lock");
        record(mutex);
        return real(mutex);
    }

    int pthread_mutex_trylock(pthread_mutex_t* mutex) noexcept
    {
        static const MutexCall real = next<MutexCall>("pthread_mutex_trylock");
        record(mutex);
        return real(mutex);
    }

    int pthread_rwlock_rdlock(pthread_rwlock_t* lock) noexcept
    {
        static const RwLockCall real = next<RwLockCall>("pthread_rwlock_rdlock");
        record(lock);
        return real(lock);
    }

    int pthread_rwlock_wrlock(pthread_rwlock_t* lock) noexcept
    {
        static const RwLockCall real = next<RwLockCall>("pthread_rwlock_wrlock");
        record(lock);
        return real(lock);
    }
}
#endif
