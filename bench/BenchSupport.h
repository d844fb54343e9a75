#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

// Times each processed block so a benchmark can report its real-time factor (seconds of audio
// per second of CPU) and its worst-case block time beside Google Benchmark's mean.
class BlockTimer
{
public:
    BlockTimer(benchmark::State& s, int blockSize, double sampleRate) : state(s), blockSeconds(blockSize / sampleRate)
    {
    }

    template <typename Fn> void time(Fn&& processBlock)
    {
        const auto start = std::chrono::steady_clock::now();
        processBlock();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        worst = std::max(worst, elapsed.count());
        total += elapsed.count();
        ++blocks;
    }

    ~BlockTimer()
    {
        if (blocks == 0 || total <= 0.0)
            return;
        state.counters["realtime_x"] = blocks * blockSeconds / total;
        state.counters["worst_block_us"] = worst * 1e6;
        state.counters["worst_block_load"] = worst / blockSeconds;
    }

private:
    benchmark::State& state;
    double blockSeconds;
    double worst = 0.0;
    double total = 0.0;
    long blocks = 0;
};
