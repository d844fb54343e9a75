#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <mutex>

namespace Pyrane
{

// The FFTW plans of one precision for the whole process: one Plans record per power-of-two size,
// shared by every transform object that holds it. FFTW's planner is not thread-safe, so plans
// are made and destroyed under one lock. When the last holder lets go, every plan is destroyed
// and FFTW's own planner state is released, so a plug-in that a host unloads leaves nothing of
// FFTW behind; the next holder plans afresh.
//
// Plans is trivially destructible, holds no plans when value-initialised, and provides
//   bool make(std::size_t n)  - plan size n; false when FFTW cannot (then it holds nothing)
//   void destroy()            - destroy what make made
//   static void cleanup()     - release the planner's state (fftw_cleanup or its kin)
// Instances are meant to be constant-initialised statics: the cache has no destructor, so a
// holder destroyed late in the process's static destruction still finds it intact.
// acquire and release lock: never call them on the audio thread.
template <class Plans> class FFTWPlanCache
{
public:
    static constexpr std::size_t largestLog2 = 30;

    constexpr FFTWPlanCache() = default;
    FFTWPlanCache(const FFTWPlanCache&) = delete;
    FFTWPlanCache& operator=(const FFTWPlanCache&) = delete;

    // n is a power of two from 2 to 2^30. Null when FFTW cannot plan it; nothing is then held.
    const Plans* acquire(std::size_t n)
    {
        const std::lock_guard<std::mutex> guard(lock);
        Slot& slot = slots[static_cast<std::size_t>(std::countr_zero(n))];
        if (!slot.made)
        {
            if (!slot.plans.make(n))
            {
                slot.plans = Plans{};
                if (holders == 0)
                    Plans::cleanup();
                return nullptr;
            }
            slot.made = true;
        }
        ++holders;
        return &slot.plans;
    }

    // Once for every plan record acquire returned.
    void release() noexcept
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (holders == 0 || --holders > 0)
            return;
        for (Slot& slot : slots)
            if (slot.made)
            {
                slot.plans.destroy();
                slot = Slot{};
            }
        Plans::cleanup();
    }

    std::size_t getHolderCount() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return holders;
    }

private:
    struct Slot
    {
        Plans plans{};
        bool made = false;
    };

    mutable std::mutex lock;
    std::size_t holders = 0;
    std::array<Slot, largestLog2 + 1> slots{};
};

} // namespace Pyrane
