/*
 * Passes prepared convolvers to the audio thread through four slots, each vacant, in use or
 * retired. A control call collects the retired slots, prepares a convolver in a reserved spare or
 * a fresh object, and exchanges its index into next. takeNext swaps that index out, carries the
 * overlap across and marks the old slot retired, which a following control call turns vacant. next
 * is the one index both sides exchange; the audio side otherwise writes only activeIndex and the
 * retired state.
 */
#include "dsp/ConvolverExchange.h"

#include <algorithm>
#include <new>
#include <thread>

namespace Pyrane
{

ConvolverExchange::ConvolverExchange()
{
    slots[0] = std::make_unique<Convolver>();
    // Relaxed stores are enough here, since no other thread can see the object yet.
    for (auto& state : states)
        state.store(vacant, std::memory_order_relaxed);
    states[0].store(inUse, std::memory_order_relaxed);
}

ConvolverExchange::~ConvolverExchange() = default;

ConvolverExchange::ControlHold::ControlHold(ConvolverExchange& owner) : exchange(owner)
{
    exchange.controlQueue.lock();
    // Only a tryPrepareNext competes past the mutex, and it is short and never waits itself.
    while (exchange.controlBusy.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
}

ConvolverExchange::ControlHold::~ControlHold()
{
    // The flag is cleared before the mutex, so the control thread that gets the mutex next does
    // not spin on this holder's flag.
    exchange.controlBusy.store(false, std::memory_order_release);
    exchange.controlQueue.unlock();
}

bool ConvolverExchange::prepareNext(const float* response, int32_t length, int32_t blockSize, float threshold)
{
    const ControlHold hold(*this);
    return prepareLocked(response, length, blockSize, threshold);
}

bool ConvolverExchange::prepareNext(const float* response, int32_t length, float threshold)
{
    const ControlHold hold(*this);
    // The block size is read under the hold, because another control call may change newestIndex
    // until then.
    return prepareLocked(response, length, slots[static_cast<std::size_t>(newestIndex)]->getBlockSize(), threshold);
}

ConvolverExchange::Handover ConvolverExchange::tryPrepareNext(const float* response, int32_t length, float threshold)
{
    // A true result means another call owns the flag; storing true over true changes nothing, so
    // backing out needs no undo.
    if (controlBusy.exchange(true, std::memory_order_acquire))
        return Handover::busy;
    Handover result = Handover::noRoom;
    // With room reserved, collecting and replacing keep the convolvers as spares: nothing is freed.
    if (reservedLength > 0 && response != nullptr && length > 0)
    {
        collectLocked();
        result =
            prepareInSpare(response, length, slots[static_cast<std::size_t>(newestIndex)]->getBlockSize(), threshold);
    }
    controlBusy.store(false, std::memory_order_release);
    return result;
}

bool ConvolverExchange::repartitionNext(int32_t blockSize, float threshold)
{
    const ControlHold hold(*this);
    // The newest convolver is never freed while it is newest, and its response never changes.
    const Convolver& newest = *slots[static_cast<std::size_t>(newestIndex)];
    // Source and target are never the same convolver: the newest slot is in use, and only vacant
    // slots or fresh objects are prepared.
    return prepareLocked(newest.getResponse(), newest.getResponseLength(), blockSize, threshold);
}

bool ConvolverExchange::reserve(int32_t maxLength, int32_t blockSize)
{
    const ControlHold hold(*this);
    collectLocked();
    if (maxLength <= 0)
        return false;
    if (blockSize <= 0)
        blockSize = slots[static_cast<std::size_t>(newestIndex)]->getBlockSize();
    reservedLength = maxLength;
    bool ready = true;
    for (int i = 0; i < slotCount; ++i)
    {
        // Slots in use are skipped, as the audio thread may be running them; they get no room from
        // this call.
        if (states[static_cast<std::size_t>(i)].load(std::memory_order_acquire) != vacant)
            continue;
        auto& slot = slots[static_cast<std::size_t>(i)];
        try
        {
            if (slot == nullptr)
                slot = std::make_unique<Convolver>();
        }
        catch (const std::bad_alloc&)
        {
            ready = false;
            continue;
        }
        // reserve stands before the && so that it still runs for this slot after an earlier one
        // has failed.
        ready = slot->reserve(maxLength, blockSize) && ready;
    }
    return ready;
}

ConvolverExchange::Handover ConvolverExchange::prepareInSpare(const float* response, int32_t length, int32_t blockSize,
                                                              float threshold)
{
    if (reservedLength <= 0)
        return Handover::noRoom;
    for (int i = 0; i < slotCount; ++i)
    {
        auto& slot = slots[static_cast<std::size_t>(i)];
        if (states[static_cast<std::size_t>(i)].load(std::memory_order_acquire) != vacant || slot == nullptr ||
            !slot->fitsInPlace(std::min(length, reservedLength), blockSize) || length > reservedLength)
            continue;
        // A refusal leaves the slot vacant and next untouched, so the audio thread goes on as
        // before.
        if (!slot->prepare(response, length, blockSize, threshold))
            return Handover::refused;
        // The state is written before the index is published: afterwards the audio thread may take
        // and retire the slot, and a late inUse would overwrite that. The exchange also makes the
        // prepared contents visible to takeNext.
        states[static_cast<std::size_t>(i)].store(inUse, std::memory_order_relaxed);
        const int replaced = next.exchange(i, std::memory_order_acq_rel);
        if (replaced != none)
            release(replaced);
        newestIndex = i;
        return Handover::published;
    }
    return Handover::noRoom;
}

void ConvolverExchange::release(int index)
{
    // Kept for reuse while room is reserved.
    if (reservedLength <= 0)
        slots[static_cast<std::size_t>(index)].reset();
    // Relaxed is enough because only the control side looks for vacant slots, and controlBusy
    // orders its calls.
    states[static_cast<std::size_t>(index)].store(vacant, std::memory_order_relaxed);
}

bool ConvolverExchange::prepareLocked(const float* response, int32_t length, int32_t blockSize, float threshold)
{
    collectLocked();
    // Both refused and noRoom fall through to a fresh convolver. A null or empty response skips
    // the spares and is left to prepare to judge.
    if (response != nullptr && length > 0 &&
        prepareInSpare(response, length, blockSize, threshold) == Handover::published)
        return true;
    auto spare = std::make_unique<Convolver>();
    // Made with the reserved room, so that it serves as a spare later on.
    if (reservedLength > 0)
        spare->setReservedLength(reservedLength);
    if (!spare->prepare(response, length, blockSize, threshold))
        return false;
    return publish(std::move(spare));
}

void ConvolverExchange::collectLocked()
{
    // The acquire load pairs with the release store in takeNext, so the audio thread's last reads
    // of a convolver come before its reuse or freeing.
    for (int i = 0; i < slotCount; ++i)
        if (states[static_cast<std::size_t>(i)].load(std::memory_order_acquire) == retired)
            release(i);
}

bool ConvolverExchange::publish(std::unique_ptr<Convolver> convolver)
{
    // Just collected, at most the active, one waiting next and one convolver retired since are
    // taken, so a vacant slot is always there.
    int index = none;
    // A spare with reserved room is replaced last.
    for (int i = 0; i < slotCount && index == none; ++i)
    {
        const auto& slot = slots[static_cast<std::size_t>(i)];
        if (states[static_cast<std::size_t>(i)].load(std::memory_order_acquire) == vacant &&
            (slot == nullptr || reservedLength <= 0 || !slot->fitsInPlace(reservedLength, slot->getBlockSize())))
            index = i;
    }
    for (int i = 0; i < slotCount && index == none; ++i)
        if (states[static_cast<std::size_t>(i)].load(std::memory_order_acquire) == vacant)
            index = i;
    if (index == none)
        return false;
    // A spare still sitting in this slot is freed here, on the control side.
    slots[static_cast<std::size_t>(index)] = std::move(convolver);
    states[static_cast<std::size_t>(index)].store(inUse, std::memory_order_relaxed);
    const int replaced = next.exchange(index, std::memory_order_acq_rel);
    // A next the audio thread never took is the control side's again.
    if (replaced != none)
        release(replaced);
    newestIndex = index;
    return true;
}

ConvolverExchange::Convolver& ConvolverExchange::takeNext()
{
    // The relaxed look spares blocks with nothing waiting the costlier exchange. If a newer next
    // arrives between the two, the exchange takes the newer one.
    if (next.load(std::memory_order_relaxed) != none)
    {
        const int taken = next.exchange(none, std::memory_order_acq_rel);
        if (taken != none)
        {
            Convolver& previous = *slots[static_cast<std::size_t>(activeIndex)];
            slots[static_cast<std::size_t>(taken)]->takeOverlapFrom(previous);
            // Retiring comes after the overlap is read, since from here on the control side may
            // free or rewrite the previous convolver. With 0 active and 2 waiting, slot 0 retires,
            // activeIndex becomes 2 and next is none.
            states[static_cast<std::size_t>(activeIndex)].store(retired, std::memory_order_release);
            activeIndex = taken;
        }
    }
    return getActive();
}

} // namespace Pyrane
