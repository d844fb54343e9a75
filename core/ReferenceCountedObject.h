#pragma once

#include "core/Uncopyable.h"

#include <atomic>
#include <cstdint>

namespace Pyrane
{

// An object shared by several holders through an atomic count: each holder adds one, and the
// holder that takes the count from 1 to 0 frees the object's resources and deletes it. The count
// is atomic because strings sharing one buffer cross the audio, message and report threads.
template <typename Derived> class ReferenceCountedObject : public Uncopyable
{
public:
    virtual ~ReferenceCountedObject() = default;

    void incReferenceCount() noexcept { referenceCount.fetch_add(1, std::memory_order_relaxed); }

    void decReferenceCount() noexcept
    {
        if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            releaseResources();
            delete this;
        }
    }

    int32_t getReferenceCount() const noexcept { return referenceCount.load(std::memory_order_relaxed); }

protected:
    ReferenceCountedObject() = default;

    // Runs just before the last holder deletes the object.
    virtual void releaseResources() {}

private:
    std::atomic<int32_t> referenceCount{0};
};

} // namespace Pyrane
