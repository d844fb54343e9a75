#include "dsp/ConvolverExchange.h"

#include <new>

namespace Pyrane
{

ConvolverExchange::ConvolverExchange()
{
    slots[0] = std::make_unique<Convolver>();
    for (auto& state : states)
        state.store(vacant, std::memory_order_relaxed);
    states[0].store(inUse, std::memory_order_relaxed);
}

ConvolverExchange::~ConvolverExchange() = default;

bool ConvolverExchange::prepareNext(const float* response, int32_t length, int32_t blockSize, float threshold)
{
    const std::lock_guard<std::mutex> guard(controlLock);
    return prepareLocked(response, length, blockSize, threshold);
}

bool ConvolverExchange::prepareNext(const float* response, int32_t length, float threshold)
{
    const std::lock_guard<std::mutex> guard(controlLock);
    return prepareLocked(response, length, slots[static_cast<std::size_t>(newestIndex)]->getBlockSize(), threshold);
}

bool ConvolverExchange::repartitionNext(int32_t blockSize, float threshold)
{
    const std::lock_guard<std::mutex> guard(controlLock);
    // The newest convolver is never freed while it is newest, and its response never changes.
    const Convolver& newest = *slots[static_cast<std::size_t>(newestIndex)];
    return prepareLocked(newest.getResponse(), newest.getResponseLength(), blockSize, threshold);
}

bool ConvolverExchange::prepareLocked(const float* response, int32_t length, int32_t blockSize, float threshold)
{
    collectLocked();
    auto spare = std::make_unique<Convolver>();
    if (!spare->prepare(response, length, blockSize, threshold))
        return false;
    return publish(std::move(spare));
}

void ConvolverExchange::collectLocked()
{
    for (int i = 0; i < slotCount; ++i)
        if (states[static_cast<std::size_t>(i)].load(std::memory_order_acquire) == retired)
        {
            slots[static_cast<std::size_t>(i)].reset();
            states[static_cast<std::size_t>(i)].store(vacant, std::memory_order_relaxed);
        }
}

bool ConvolverExchange::publish(std::unique_ptr<Convolver> convolver)
{
    // Just collected, at most the active, one waiting next and one convolver retired since are
    // taken, so a vacant slot is always there.
    int index = none;
    for (int i = 0; i < slotCount && index == none; ++i)
        if (states[static_cast<std::size_t>(i)].load(std::memory_order_acquire) == vacant)
            index = i;
    if (index == none)
        return false;
    slots[static_cast<std::size_t>(index)] = std::move(convolver);
    states[static_cast<std::size_t>(index)].store(inUse, std::memory_order_relaxed);
    const int replaced = next.exchange(index, std::memory_order_acq_rel);
    // A next the audio thread never took is the control side's again.
    if (replaced != none)
    {
        slots[static_cast<std::size_t>(replaced)].reset();
        states[static_cast<std::size_t>(replaced)].store(vacant, std::memory_order_relaxed);
    }
    newestIndex = index;
    return true;
}

ConvolverExchange::Convolver& ConvolverExchange::takeNext()
{
    if (next.load(std::memory_order_relaxed) != none)
    {
        const int taken = next.exchange(none, std::memory_order_acq_rel);
        if (taken != none)
        {
            Convolver& previous = *slots[static_cast<std::size_t>(activeIndex)];
            slots[static_cast<std::size_t>(taken)]->takeOverlapFrom(previous);
            states[static_cast<std::size_t>(activeIndex)].store(retired, std::memory_order_release);
            activeIndex = taken;
        }
    }
    return getActive();
}

} // namespace Pyrane
