#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include <sys/resource.h>

// The time one block costs the thread that runs it. A bench pinned to one core shares it with the
// process's other threads (the usage store's key derivation takes tens of milliseconds of CPU when
// a processor opens it) and with whatever else the machine runs there; a host's audio thread
// outranks them. So a block during which the scheduler put another thread on the core counts the
// thread's own CPU time instead of the clock's, which still holds its page faults and system calls;
// every other block counts the clock's time, which also holds any wait of its own.
class BlockClock
{
public:
    template <typename Fn> double time(Fn&& processBlock)
    {
        const long switchesBefore = involuntarySwitches();
        const double cpuBefore = threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        processBlock();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        const double cpu = threadSeconds() - cpuBefore;
        if (involuntarySwitches() == switchesBefore)
            return elapsed.count();
        ++preempted;
        return cpu;
    }

    // Blocks timed by their CPU time since the clock was made.
    long getPreemptedBlocks() const noexcept { return preempted; }

private:
    static long involuntarySwitches() noexcept
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nivcsw;
    }

    static double threadSeconds() noexcept
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
    }

    long preempted = 0;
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
        state.counters["preempted_blocks"] = static_cast<double>(clock.getPreemptedBlocks());
    }

private:
    benchmark::State& state;
    BlockClock clock;
    double blockSeconds;
    double worst = 0.0;
    double total = 0.0;
    long blocks = 0;
};
