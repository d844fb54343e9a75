#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include <sys/resource.h>

// The time one block costs the thread that runs it. A bench pinned to one core shares it with the
// process's other threads (the usage store's key derivation takes tens of milliseconds of CPU when
// a processor opens it), with whatever else the machine runs there and, in a virtual machine, with
// the host, which takes the core without a context switch; a host's audio thread outranks the
// first two. So a block counts its thread's CPU time, which still holds its page faults and system
// calls, unless the thread went to sleep during it (a lock, a wait for a page from disk): then it
// counts the clock's time, waits included.
class BlockClock
{
public:
    template <typename Fn> double time(Fn&& processBlock)
    {
        const long sleepsBefore = sleeps();
        const double cpuBefore = threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        processBlock();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        const double cpu = threadSeconds() - cpuBefore;
        if (sleeps() != sleepsBefore)
            return elapsed.count();
        if (elapsed.count() - cpu > lostThreshold)
            ++interrupted;
        return cpu;
    }

    // Blocks since the clock was made during which the thread lost its core for more than 10 us.
    long getInterruptedBlocks() const noexcept { return interrupted; }

private:
    static constexpr double lostThreshold = 10e-6;

    static long sleeps() noexcept
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw;
    }

    static double threadSeconds() noexcept
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
    }

    long interrupted = 0;
};

// Times each processed block so a benchmark can report its real-time factor (seconds of audio
// per second of the block's thread) and its worst-case block time beside Google Benchmark's mean.
class BlockTimer
{
public:
    BlockTimer(benchmark::State& s, int blockSize, double sampleRate) : state(s), blockSeconds(blockSize / sampleRate)
    {
    }

    template <typename Fn> void time(Fn&& processBlock)
    {
        const double elapsed = clock.time(processBlock);
        worst = std::max(worst, elapsed);
        total += elapsed;
        ++blocks;
    }

    ~BlockTimer()
    {
        if (blocks == 0 || total <= 0.0)
            return;
        state.counters["realtime_x"] = blocks * blockSeconds / total;
        state.counters["worst_block_us"] = worst * 1e6;
        state.counters["worst_block_load"] = worst / blockSeconds;
        state.counters["interrupted_blocks"] = static_cast<double>(clock.getInterruptedBlocks());
    }

private:
    benchmark::State& state;
    BlockClock clock;
    double blockSeconds;
    double worst = 0.0;
    double total = 0.0;
    long blocks = 0;
};
