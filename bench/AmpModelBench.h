#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A circuit model's cost per host sample at 48 kHz with 4x oversampling (the model runs at 192 kHz,
// four model samples per host sample) on a plucked riff in blocks of 64 host samples, with the
// mean, 99th-percentile and largest Newton iterations per sample of its solved stages.
namespace AmpModelBench
{

constexpr int oversampling = 4;
constexpr double hostRate = 48000.0;
constexpr double modelRate = hostRate * oversampling;
constexpr int hostBlock = 64;

// Plucked notes of a riff: decaying harmonics, retriggered every quarter second.
inline std::vector<double> riff()
{
    std::vector<double> x(static_cast<size_t>(modelRate));
    const double notes[] = {82.41, 98.0, 110.0, 123.47};
    for (size_t n = 0; n < x.size(); ++n)
    {
        const double t = static_cast<double>(n) / modelRate;
        const double local = std::fmod(t, 0.25);
        const double f = notes[static_cast<size_t>(t / 0.25) % 4];
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin(2.0 * M_PI * f * h * t) * std::exp(-local * (4.0 + 3.0 * h)) / h;
        x[n] = 0.5 * v;
    }
    return x;
}

// Runs model (built at modelRate) on the riff block after block and reports nanoseconds per host
// sample.
template <typename Model> void processBlocks(benchmark::State& state, Model& model)
{
    const std::vector<double> x = riff();
    std::vector<double> y(hostBlock * oversampling);
    const size_t block = y.size();
    size_t position = 0;
    for (auto _ : state)
    {
        model.process(x.data() + position, y.data(), static_cast<int>(block));
        benchmark::DoNotOptimize(y.data());
        position += block;
        if (position + block > x.size())
            position = 0;
    }
    state.SetItemsProcessed(state.iterations() * hostBlock);
    // Inverted rate of host samples scaled by 1e-9: nanoseconds per host sample.
    state.counters["ns_per_host_sample"] =
        benchmark::Counter(1e-9 * static_cast<double>(state.iterations() * hostBlock),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Mean, 99th percentile and largest of a histogram of Newton iterations per sample (bin k: k
// iterations), as counters prefix + "newton_mean", prefix + "newton_p99" and prefix + "newton_max".
template <typename Histogram>
void reportIterations(benchmark::State& state, const Histogram& histogram, const std::string& prefix = {})
{
    std::uint64_t total = 0;
    double sum = 0.0;
    for (size_t k = 0; k < histogram.size(); ++k)
    {
        total += histogram[k];
        sum += static_cast<double>(k * histogram[k]);
    }
    std::uint64_t seen = 0;
    size_t p99 = 0;
    for (; p99 < histogram.size(); ++p99)
    {
        seen += histogram[p99];
        if (total > 0 && seen * 100 >= total * 99)
            break;
    }
    state.counters[prefix + "newton_mean"] = total > 0 ? sum / static_cast<double>(total) : 0.0;
    state.counters[prefix + "newton_p99"] = static_cast<double>(p99);
    size_t worst = histogram.size() - 1;
    while (worst > 0 && histogram[worst] == 0)
        --worst;
    state.counters[prefix + "newton_max"] = static_cast<double>(worst);
}

// Model: an amplifier model with getIterationHistogram; configure sets its knobs.
template <typename Model, typename Configure> void run(benchmark::State& state, Configure&& configure)
{
    auto model = std::make_unique<Model>(static_cast<float>(modelRate));
    configure(*model);
    model->clearIterationHistogram();
    processBlocks(state, *model);
    reportIterations(state, model->getIterationHistogram());
}

} // namespace AmpModelBench
