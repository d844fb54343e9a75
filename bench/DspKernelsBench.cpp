/*
 * Times single DSP kernels one at a time: a filter section's processing and its design step, a
 * delay line, and three level followers. Each benchmark sets up its object and test signal before
 * the timed loop, so allocation and sample conversion stay out of the figures. State carries over
 * from one iteration to the next, as it would between successive blocks. The block benchmarks
 * report items as samples, which gives a rate per sample; the design benchmark counts whole
 * designs instead.
 */
#include <benchmark/benchmark.h>

#include "dsp/DelayLine.h"
#include "dsp/EnvelopeDetector.h"
#include "dsp/VicanekFilter.h"

#include <cmath>
#include <vector>

namespace
{

// The sum of two sines, with periods of about 483 and 8.8 samples, is the same on every run and
// never exceeds 0.6 in magnitude. n must not be negative, since the cast to size_t would turn it
// into a huge length.
std::vector<double> testSignal(int n)
{
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = 0.5 * std::sin(0.013 * i) + 0.1 * std::sin(0.71 * i);
    return v;
}

// Cost per sample of one matched section, in place, at a block of range(0) samples.
void BM_VicanekFilterProcess(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Pyrane::VicanekFilter<double> filter;
    filter.type = Pyrane::VicanekFilter<double>::peak;
    filter.sampleRate = 48000.0f;
    filter.frequency = 2000.0f;
    filter.gain = 2.0f;
    filter.design();
    std::vector<double> buffer = testSignal(n);
    for (auto _ : state)
    {
        // Input and output are the same buffer, so each iteration filters the previous iteration's
        // output rather than the original signal.
        filter.process(buffer.data(), buffer.data(), n);
        benchmark::DoNotOptimize(buffer.data());
    }
    // Iterations times block length gives samples: 1000 iterations at 64 make 64000 items.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VicanekFilterProcess)->Arg(64)->Arg(512);

void BM_VicanekFilterProcessFloat(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Pyrane::VicanekFilter<double> filter;
    filter.sampleRate = 48000.0f;
    filter.frequency = 5000.0f;
    filter.design();
    const std::vector<double> source = testSignal(n);
    // The conversion from double to float happens here, once, so the loop times only processFloat.
    std::vector<float> buffer(source.begin(), source.end());
    for (auto _ : state)
    {
        filter.processFloat(buffer.data(), buffer.data(), n);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VicanekFilterProcessFloat)->Arg(512);

void BM_VicanekFilterDesign(benchmark::State& state)
{
    Pyrane::VicanekFilter<double> filter;
    filter.type = Pyrane::VicanekFilter<double>::peakGainScaledQ;
    filter.sampleRate = 48000.0f;
    filter.gain = 3.0f;
    float frequency = 100.0f;
    for (auto _ : state)
    {
        // The frequency changes on every iteration, so no design repeats the one before it. From
        // 100 the first design is at 101 Hz; after some 533 steps the value passes 20000, is still
        // used once (at most about 20200, below the 24000 Hz Nyquist limit), and the next
        // iteration returns to 100.
        frequency = frequency > 20000.0f ? 100.0f : frequency * 1.01f;
        filter.frequency = frequency;
        filter.design();
        benchmark::DoNotOptimize(filter.b0);
    }
}
BENCHMARK(BM_VicanekFilterDesign);

// Write, read and advance per sample, as the delay mixer runs a line.
void BM_DelayLineReadWrite(benchmark::State& state)
{
    const int n = 512;
    // Here the benchmark argument goes to the line's constructor, while the block stays at 512
    // samples, so the two cases differ only in the line.
    Pyrane::DelayLine<float> line(static_cast<int32_t>(state.range(0)), 48000.0f);
    const std::vector<double> source = testSignal(n);
    std::vector<float> buffer(source.begin(), source.end());
    for (auto _ : state)
    {
        for (float& x : buffer)
        {
            line.write(x);
            x = line.read();
            line.advance();
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DelayLineReadWrite)->Arg(441)->Arg(48000);

// The processor's meters: four peak followers fed one block each.
void BM_PeakDetectorFeed(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Pyrane::PeakDetector<float> meter(200.0f, 48000.0f);
    const std::vector<double> source = testSignal(n);
    const std::vector<float> buffer(source.begin(), source.end());
    for (auto _ : state)
    {
        meter.feedMagnitudes(buffer.data(), n);
        // Using the state as a result keeps the compiler from discarding the feed, which has no
        // output buffer.
        benchmark::DoNotOptimize(meter.getState());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PeakDetectorFeed)->Arg(512);

void BM_EnvelopeDetectorBlock(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Pyrane::EnvelopeDetector<double> detector(10.0, 48000.0f);
    std::vector<double> buffer = testSignal(n);
    std::vector<double> out(buffer.size());
    for (auto _ : state)
    {
        detector.processBlockMagnitude(buffer.data(), out.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EnvelopeDetectorBlock)->Arg(512);

void BM_PeakHolderUpdate(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Pyrane::PeakHolder<float> holder;
    const std::vector<double> source = testSignal(n);
    const std::vector<float> buffer(source.begin(), source.end());
    for (auto _ : state)
    {
        holder.update(buffer.data(), n);
        benchmark::DoNotOptimize(holder.getPeak());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PeakHolderUpdate)->Arg(512);

} // namespace
