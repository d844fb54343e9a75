#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "circuits/FilterFactorizerWrapper.h"
#include "circuits/IIRFilter.h"

#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{

using PyraneLib::FilterFactorizerWrapper;
using PyraneLib::ParametricIIRFilter;
using Complex = std::complex<double>;

constexpr float ampRate = 176400.0f; // 4x 44.1 kHz
constexpr int blockSize = 256;

// A sixth-order tone-stack-like network: two knobs move a real pole, a resonant pair and a zero
// pair the way bass and treble controls do.
class SixthOrderNetwork : public ParametricIIRFilter<double, 6, 2>
{
public:
    explicit SixthOrderNetwork(float rate) : ParametricIIRFilter(rate) { computeCoefficients(); }

    void computeCoefficients() override
    {
        const double bass = getParameter(0), treble = getParameter(1);
        const std::array<Complex, 4> zeros{Complex(-60.0 - 400.0 * bass, 0.0),
                                           Complex(-2500.0, 900.0 + 2000.0 * treble),
                                           Complex(-2500.0, -900.0 - 2000.0 * treble), Complex(-9000.0, 0.0)};
        const std::array<Complex, 6> poles{Complex(-15.0 - 100.0 * bass, 0.0),
                                           Complex(-700.0, 0.0),
                                           Complex(-1500.0, 4000.0 + 3000.0 * treble),
                                           Complex(-1500.0, -4000.0 - 3000.0 * treble),
                                           Complex(-20000.0, 0.0),
                                           Complex(-60000.0, 0.0)};
        expand(zeros, 4.0e5 * (1.0 + bass), analogNumerator);
        expand(poles, 1.0, analogDenominator);
        updateCoefficients();
    }

private:
    template <size_t R> static void expand(const std::array<Complex, R>& roots, double gain, std::array<double, 7>& out)
    {
        std::array<Complex, 7> poly{};
        poly[0] = 1.0;
        for (size_t r = 0; r < R; ++r)
        {
            poly[r + 1] = poly[r];
            for (size_t k = r; k >= 1; --k)
                poly[k] = poly[k - 1] - roots[r] * poly[k];
            poly[0] = -roots[r] * poly[0];
        }
        for (size_t k = 0; k < 7; ++k)
            out[k] = gain * poly[k].real();
    }
};

using Wrapper = FilterFactorizerWrapper<double, SixthOrderNetwork, 6>;

std::unique_ptr<Wrapper> makeWrapper()
{
    return std::make_unique<Wrapper>(std::make_unique<SixthOrderNetwork>(ampRate));
}

std::vector<double> testSignal()
{
    std::vector<double> x(blockSize);
    for (int i = 0; i < blockSize; ++i)
        x[static_cast<size_t>(i)] = 0.3 * std::sin(0.031 * i) + 0.1 * std::sin(0.47 * i);
    return x;
}

// Shown as time per sample (e.g. "6.2ns").
void reportPerSample(benchmark::State& state, double samplesPerIteration)
{
    state.counters["per_sample"] = benchmark::Counter(
        samplesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

// Steady processing through the factorised sixth-order cascade.
static void BM_SixthOrderCascade(benchmark::State& state)
{
    auto wrapper = makeWrapper();
    const auto input = testSignal();
    std::vector<double> output(blockSize);
    BlockTimer timer(state, blockSize, ampRate);
    for (auto _ : state)
        timer.time(
            [&]
            {
                for (int i = 0; i < blockSize; ++i)
                    output[static_cast<size_t>(i)] = wrapper->processSample(input[static_cast<size_t>(i)]);
                benchmark::DoNotOptimize(output.data());
            });
    reportPerSample(state, blockSize);
}
BENCHMARK(BM_SixthOrderCascade);

// The same filter run directly in transposed direct form II, for comparison.
static void BM_SixthOrderDirectForm(benchmark::State& state)
{
    SixthOrderNetwork filter(ampRate);
    const auto input = testSignal();
    std::vector<double> output(blockSize);
    for (auto _ : state)
    {
        filter.processBlock(input.data(), output.data(), blockSize);
        benchmark::DoNotOptimize(output.data());
    }
    reportPerSample(state, blockSize);
}
BENCHMARK(BM_SixthOrderDirectForm);

// One knob change: the control side recomputes and publishes, the next sample rebuilds the
// cascade (roots, pairing, sections, state hand-over). Small moves, so no crossfade is started.
static void BM_RebuildPerKnobChange(benchmark::State& state)
{
    auto wrapper = makeWrapper();
    int n = 0;
    for (auto _ : state)
    {
        wrapper->setParameter(0, (n++ & 1) != 0 ? 0.5f : 0.501f);
        benchmark::DoNotOptimize(wrapper->processSample(0.1));
    }
    if (wrapper->isCrossfading())
        state.SkipWithError("a small knob move must not crossfade");
}
BENCHMARK(BM_RebuildPerKnobChange);

// A large knob move (the resonant pair moves by 3000 rad/s): the rebuild plus the 10 ms (1764
// samples at 176.4 kHz) during which both cascades run. Compare per_sample with the steady cascade.
static void BM_CrossfadeTenMilliseconds(benchmark::State& state)
{
    auto wrapper = makeWrapper();
    int n = 0;
    long samples = 0;
    for (auto _ : state)
    {
        wrapper->setParameter(1, (n++ & 1) != 0 ? 0.0f : 1.0f);
        do
        {
            benchmark::DoNotOptimize(wrapper->processSample(0.1));
            ++samples;
        } while (wrapper->isCrossfading());
    }
    state.counters["samples_per_crossfade"] = static_cast<double>(samples) / static_cast<double>(state.iterations());
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CrossfadeTenMilliseconds);
