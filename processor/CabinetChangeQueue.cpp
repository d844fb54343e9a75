/*
 * Passes cabinet and model changes between threads through one atomic word per kind of request, so
 * a newer request overwrites an older one that has not been taken. Requesters store a value; the
 * applying side exchanges it for an empty marker, which reads and clears in one step, so a request
 * arriving meanwhile waits for the next pass. Program cabinet names travel in a separate word with
 * its own consumer.
 */
#include "processor/CabinetChangeQueue.h"

#include <bit>

using Pyrane::String;
using Pyrane::Variant;

CabinetChangeQueue::CabinetChangeQueue()
{
    // A zero word would be the bits of 0.0f, a real model request, so the empty marker has to be
    // stored. Relaxed order is enough while no other thread can see the object.
    for (Chain& chain : chains)
        for (auto& model : chain.model)
            model.store(noModel, std::memory_order_relaxed);
}

void CabinetChangeQueue::requestCabinet(int chain, int cabinet)
{
    // The mask keeps the index at 0 or 1 for any input.
    Chain& c = chains[static_cast<std::size_t>(chain & 1)];
    // The lock sets the models to built-in after the cabinet; a later model request wins.
    c.model[0].store(std::bit_cast<std::uint32_t>(0.0f), std::memory_order_release);
    c.model[1].store(std::bit_cast<std::uint32_t>(0.0f), std::memory_order_release);
    // Stored last and taken first by applyPending: whoever sees this cabinet also sees the model
    // words stored before it.
    c.cabinet.store(cabinet, std::memory_order_release);
}

void CabinetChangeQueue::requestProgramCabinet(int chain, int cabinet)
{
    chains[static_cast<std::size_t>(chain & 1)].programCabinet.store(cabinet, std::memory_order_release);
}

void CabinetChangeQueue::requestModel(int chain, int which, float value)
{
    chains[static_cast<std::size_t>(chain & 1)].model[static_cast<std::size_t>(which & 1)].store(
        std::bit_cast<std::uint32_t>(value), std::memory_order_release);
}

bool CabinetChangeQueue::hasPending() const
{
    for (const Chain& chain : chains)
    {
        // A waiting program name counts too, and applyPending leaves it alone, so this stays true
        // until takeProgramCabinet collects it.
        if (chain.cabinet.load(std::memory_order_acquire) != noCabinet ||
            chain.programCabinet.load(std::memory_order_acquire) != noCabinet)
            return true;
        for (const auto& model : chain.model)
            if (model.load(std::memory_order_acquire) != noModel)
                return true;
    }
    return false;
}

void CabinetChangeQueue::applyPending(const std::array<BlockPort*, 2>& cabinets)
{
    for (std::size_t i = 0; i < chains.size(); ++i)
    {
        Chain& chain = chains[i];
        BlockPort* cabinet = cabinets[i];
        const int number = chain.cabinet.exchange(noCabinet, std::memory_order_acq_rel);
        const std::uint32_t first = chain.model[0].exchange(noModel, std::memory_order_acq_rel);
        const std::uint32_t second = chain.model[1].exchange(noModel, std::memory_order_acq_rel);
        // The words are already emptied here, so requests for an absent block are dropped instead
        // of staying pending.
        if (cabinet == nullptr)
            continue;
        if (number != noCabinet)
        {
            const Variant name(String("Cab ") + number);
            cabinet->setMetadataValue("InternalCabinet", name);
            cabinet->setMetadataValue("InternalCabinet2", name);
        }
        if (first != noModel)
            cabinet->setParameterValue(1, std::bit_cast<float>(first));
        if (second != noModel)
            cabinet->setParameterValue(11, std::bit_cast<float>(second));
    }
}

int CabinetChangeQueue::takeProgramCabinet(int chain)
{
    return chains[static_cast<std::size_t>(chain & 1)].programCabinet.exchange(noCabinet, std::memory_order_acq_rel);
}

// The direct route, without the queue, to the same result as requestCabinet followed by
// applyPending.
void CabinetChangeQueue::applyCabinet(BlockPort& cabinet, int number)
{
    const Variant name(String("Cab ") + number);
    cabinet.setMetadataValue("InternalCabinet", name);
    cabinet.setMetadataValue("InternalCabinet2", name);
    cabinet.setParameterValue(1, 0.0f);
    cabinet.setParameterValue(11, 0.0f);
}
