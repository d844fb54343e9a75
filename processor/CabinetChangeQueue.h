#pragma once

#include "processor/BlockPort.h"

#include <array>
#include <atomic>
#include <cstdint>

// Cabinet changes asked for on a thread that must not make them (the audio thread under host
// automation): a built-in cabinet chosen by the cabinet lock, or a new "Cab Model" / "Cab2
// Model" value, per chain. Choosing a cabinet builds a new response, which allocates, so the
// asking thread only records the latest request in atomic words; a thread that may allocate
// (the message thread's timer) applies them to the cabinet blocks, which take the new cabinet
// up at their next processing call. The names of a cabinet the lock chose are also owed to the
// program, whose metadata only the message thread may change: they wait on their own, whether the
// block waits too or took the cabinet at once (offline rendering). Requests lose no final value
// and never tear.
class CabinetChangeQueue
{
public:
    CabinetChangeQueue();

    // Any thread, lock-free. cabinet is 1 to 20; which is 0 for the first cabinet of the chain
    // ("Cab Model", local 1) and 1 for the second ("Cab2 Model", local 11). requestCabinet asks
    // for the block, requestProgramCabinet for the program's cabinet names.
    void requestCabinet(int chain, int cabinet);
    void requestProgramCabinet(int chain, int cabinet);
    void requestModel(int chain, int which, float value);
    bool hasPending() const;

    // Off the audio thread: the chain's cabinet first, then its two model values.
    void applyPending(const std::array<BlockPort*, 2>& cabinets);
    // Message thread: the cabinet whose name the chain's program is owed, 0 for none.
    int takeProgramCabinet(int chain);

    // What the cabinet lock does to a cabinet block: both cabinets get the built-in cabinet,
    // then both model parameters 0 (built-in). Results are not examined.
    static void applyCabinet(BlockPort& cabinet, int number);

private:
    static constexpr int noCabinet = 0;
    static constexpr std::uint32_t noModel = 0xFFFFFFFFu; // a NaN pattern no request uses

    struct Chain
    {
        std::atomic<int> cabinet{noCabinet};
        std::atomic<int> programCabinet{noCabinet};
        std::array<std::atomic<std::uint32_t>, 2> model;
    };

    std::array<Chain, 2> chains;
};
