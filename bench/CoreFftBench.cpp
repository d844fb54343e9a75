/*
 * Times forward-plus-inverse real transforms through the wrapper in two data layouts, then the
 * same round trip on bare FFTW plans, and separately the decoding of a WAV image held in memory.
 * The three transform runs start from the same generated signal and cover the same sizes, so their
 * rates can be set side by side. Each transforms its own previous result again, which works only
 * while a round trip gives back the signal at its original scale. The decoding run builds its
 * bytes once before the loop and opens them again on every pass.
 */
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "core/AudioFile.h"
#include "core/OouraFFTProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Two zeros follow the n samples because n / 2 + 1 complex bins take n + 2 doubles: for n = 256
// that is 129 bins and 258 doubles.
std::vector<double> testSignal(std::size_t n)
{
    std::vector<double> x(n + 2, 0.0);
    for (std::size_t j = 0; j < n; ++j)
        x[j] = std::sin(0.37 * static_cast<double>(j)) + 0.25 * std::cos(1.91 * static_cast<double>(j));
    return x;
}
} // namespace

// Forward then inverse transform through the wrapper, in the packed layout, in place.
static void BM_FftWrapperPackedRoundTrip(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    Pyrane::OouraFFTProcessor fft(n);
    auto data = testSignal(n);
    for (auto _ : state)
    {
        fft.performRealForward(data.data());
        fft.performRealInverse(data.data());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

// The same round trip in the split layout.
static void BM_FftWrapperSplitRoundTrip(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    Pyrane::OouraFFTProcessor fft(n);
    auto data = testSignal(n);
    // A real signal of even length n has n / 2 + 1 independent bins, from zero frequency up to and
    // including Nyquist, hence the extra element in each array.
    std::vector<double> re(n / 2 + 1), im(n / 2 + 1);
    for (auto _ : state)
    {
        fft.performRealForward(data.data(), re.data(), im.data());
        fft.performRealInverse(data.data(), re.data(), im.data());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

// Raw FFTW plans of the same size and flags on their own buffers: the floor the wrapper's
// copies, sign flips and scaling add to.
static void BM_FftRawFftwRoundTrip(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    double* signal = fftw_alloc_real(n);
    fftw_complex* spectrum = fftw_alloc_complex(n / 2 + 1);
    const fftw_plan forward = fftw_plan_dft_r2c_1d(static_cast<int>(n), signal, spectrum, FFTW_ESTIMATE);
    const fftw_plan inverse =
        fftw_plan_dft_c2r_1d(static_cast<int>(n), spectrum, signal, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    const auto source = testSignal(n);
    // The signal is filled after planning, since FFTW planning with flags other than FFTW_ESTIMATE
    // may overwrite the arrays. Only the n samples are copied; the two spare zeros of the source
    // have no place in this buffer.
    std::memcpy(signal, source.data(), n * sizeof(double));
    // FFTW leaves its transforms unnormalised, so a round trip multiplies the signal by n. At n =
    // 256 a sample of 0.5 returns as 128, and the factor 1 / 256 makes it 0.5 again; without it
    // the values would grow on every pass.
    const double scale = 1.0 / static_cast<double>(n);
    for (auto _ : state)
    {
        fftw_execute(forward);
        // This may destroy the spectrum, which does no harm because the next forward transform
        // rewrites it.
        fftw_execute(inverse);
        for (std::size_t j = 0; j < n; ++j)
            signal[j] *= scale;
        benchmark::DoNotOptimize(signal);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
    // Memory from the fftw_alloc functions has to go back through fftw_free, not free or delete.
    fftw_free(spectrum);
    fftw_free(signal);
}

// Doubling from 256 to 16384 gives seven sizes, all powers of two.
BENCHMARK(BM_FftWrapperPackedRoundTrip)->RangeMultiplier(2)->Range(256, 16384);
BENCHMARK(BM_FftWrapperSplitRoundTrip)->RangeMultiplier(2)->Range(256, 16384);
BENCHMARK(BM_FftRawFftwRoundTrip)->RangeMultiplier(2)->Range(256, 16384);

namespace
{
// Writes the low byte first, the order WAV files use: 48000 is 0xBB80 and becomes 80 BB 00 00.
void append32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A stereo 24-bit PCM WAV of the size the cabinet code reads for a user response.
std::vector<std::uint8_t> wav24(std::uint32_t frames)
{
    const std::uint32_t dataBytes = frames * 2 * 3;
    std::vector<std::uint8_t> b;
    for (char c : std::string_view("RIFF"))
        b.push_back(static_cast<std::uint8_t>(c));
    // The RIFF size leaves out its own first 8 bytes. The 36 is 4 for "WAVE", 24 for the format
    // chunk and 8 for the data chunk's header, so 20000 frames give 120000 data bytes and a size
    // field of 120036.
    append32(b, 36 + dataBytes);
    for (char c : std::string_view("WAVEfmt "))
        b.push_back(static_cast<std::uint8_t>(c));
    append32(b, 16);
    // Two 16-bit fields go out in one call: the low half lands first, giving 01 00 02 00.
    append32(b, 1 | (2u << 16)); // PCM, two channels
    append32(b, 48000);
    append32(b, 48000 * 6);
    append32(b, 6 | (24u << 16)); // block alignment, bits
    for (char c : std::string_view("data"))
        b.push_back(static_cast<std::uint8_t>(c));
    append32(b, dataBytes);
    for (std::uint32_t i = 0; i < frames * 2; ++i)
    {
        // The value passes through a signed integer because converting a negative double straight
        // to unsigned is undefined. The low three bytes then hold the 24-bit two's complement
        // sample, so -1 becomes FF FF FF. The index counts interleaved samples, so left and right
        // take alternate points of one sine.
        const auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(8388607.0 * std::sin(0.001 * i)));
        for (int k = 0; k < 3; ++k)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    }
    return b;
}
} // namespace

static void BM_AudioFileDecodeWav24(benchmark::State& state)
{
    const auto frames = static_cast<std::uint32_t>(state.range(0));
    const auto bytes = wav24(frames);
    Pyrane::AudioFile file;
    for (auto _ : state)
    {
        const int code = file.openMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0, 20000, false);
        benchmark::DoNotOptimize(code);
        benchmark::DoNotOptimize(file.getNumFrames());
    }
    // Counts frames, not samples, so a stereo pair is one item.
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_AudioFileDecodeWav24)->Arg(20000)->Unit(benchmark::kMicrosecond);
