#pragma once

#include <array>

namespace PyraneLib
{

// Transposed direct form II of order N: the realisation of every circuit-model IIR filter.
// Digital arrays hold N + 1 coefficients in powers of z^-1; a[0] is taken to be 1 and not read.
template <typename T, int N> class TDFII
{
public:
    static_assert(N >= 1, "a realisation needs at least one state");

    T processSample(T x, const T* a, const T* b) noexcept { return step(x, a, b, state); }

    // in and out may be the same buffer. The delays stay in locals through the block: out could
    // alias them, and a store through it would send them to memory every sample.
    void processBlock(const T* in, T* out, int count, const T* a, const T* b) noexcept
    {
        std::array<T, N> s = state;
        for (int i = 0; i < count; ++i)
            out[i] = step(in[i], a, b, s);
        state = s;
    }

    void reset() noexcept { state = resetState; }

    // For kernels that run several realisations side by side: state[i] is the i-th delay.
    std::array<T, N>& getState() noexcept { return state; }

private:
    static T step(T x, const T* a, const T* b, std::array<T, N>& s) noexcept
    {
        const T y = b[0] * x + s[0];
        for (int i = 1; i < N; ++i)
            s[i - 1] = b[i] * x + s[i] - a[i] * y;
        s[N - 1] = b[N] * x - a[N] * y;
        return y;
    }

    std::array<T, N> state{};
    std::array<T, N> resetState{};
};

// Direct form I of order N, for filters whose internal signal levels must stay those of the
// input and output (no large intermediate states near z = 1).
template <typename T, int N> class DFI
{
public:
    static_assert(N >= 1, "a realisation needs at least one state");

    T processSample(T x, const T* a, const T* b) noexcept
    {
        for (int k = N; k >= 1; --k)
            xs[k] = xs[k - 1];
        xs[0] = x;
        T y = b[0] * x;
        for (int k = 1; k <= N; ++k)
            y += b[k] * xs[k] - a[k] * ys[k];
        for (int k = N; k >= 2; --k)
            ys[k] = ys[k - 1];
        ys[1] = y;
        return y;
    }

    void processBlock(const T* in, T* out, int count, const T* a, const T* b) noexcept
    {
        for (int i = 0; i < count; ++i)
            out[i] = processSample(in[i], a, b);
    }

    void reset() noexcept
    {
        xs = {};
        ys = {};
    }

private:
    std::array<T, N + 1> xs{}; // xs[k]: the input k samples ago
    std::array<T, N + 1> ys{}; // ys[k]: the output k samples ago (ys[0] unused)
};

} // namespace PyraneLib
