#pragma once

#include "dsp/Polynomial.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace Pyrane
{

// The 2x up- and down-sampling stages of the oversampler: the half-band filter
// H(z) = A(z^2) + z^-1 B(z^2) built from two chains of first-order allpass sections
// (c + z^-1) / (1 + c z^-1) running at the lower rate. Both chains advance together as one
// two-lane vector per section and sample (lane A, lane B). Coefficients are fixed at
// construction; processing allocates nothing. Each resampler keeps the state of two channels.

// What every stage has, whatever its vector layout: its size and its delay.
template <typename T> class BasePolyphaseIIR2XResampler
{
public:
    virtual ~BasePolyphaseIIR2XResampler() = default;

    // Clears the signal state of both channels.
    virtual void reset() = 0;

    // Phase delay of H near DC, in samples of the higher rate.
    float getLatency() const { return latency; }

    // Allpass sections per chain.
    std::int32_t getCount() const { return count; }

protected:
    BasePolyphaseIIR2XResampler(std::span<const T> chainA, std::span<const T> chainB)
        : latency(estimateLatency(chainA, chainB)), count(static_cast<std::int32_t>(chainA.size()))
    {
    }

private:
    // -arg H(e^jw) / w at a frequency close to DC, from the expanded transfer function.
    static float estimateLatency(std::span<const T> chainA, std::span<const T> chainB)
    {
        Polynomial<T> numeratorA, denominatorA, numeratorB, denominatorB;
        for (const T a : chainA)
        {
            numeratorA = numeratorA.multiply(Polynomial<T>({a, T(0), T(1)}));
            denominatorA = denominatorA.multiply(Polynomial<T>({T(1), T(0), a}));
        }
        for (const T b : chainB)
        {
            numeratorB = numeratorB.multiply(Polynomial<T>({b, T(0), T(1)}));
            denominatorB = denominatorB.multiply(Polynomial<T>({T(1), T(0), b}));
        }
        const Polynomial<T> delayedNumeratorB = numeratorB.multiply(Polynomial<T>({T(0), T(1)}));

        const T omega = T(2) * std::numbers::pi_v<T> * T(0.0001);
        const std::complex<T> zInverse = std::polar(T(1), -omega);
        const std::complex<T> p = numeratorA.evaluate(zInverse) * denominatorB.evaluate(zInverse) +
                                  delayedNumeratorB.evaluate(zInverse) * denominatorA.evaluate(zInverse);
        const std::complex<T> q = denominatorA.evaluate(zInverse) * denominatorB.evaluate(zInverse);
        return static_cast<float>(-std::arg(p / q) / omega);
    }

    float latency;
    std::int32_t count;
};

// Two chains interleaved lane by lane. VectorCount is the number of two-lane vectors one step
// of a section works on; the stages of this system use one (the A/B pair).
template <typename T, int VectorCount> class PolyphaseIIR2XResampler;

template <typename T> class PolyphaseIIR2XResampler<T, 1> : public BasePolyphaseIIR2XResampler<T>
{
    static_assert(std::is_same_v<T, double>, "the two-lane stages are built for double");

public:
    static constexpr int numChannels = 2;

    PolyphaseIIR2XResampler(std::span<const T> chainA, std::span<const T> chainB)
        : BasePolyphaseIIR2XResampler<T>(chainA, chainB), coefficients(chainA.size())
    {
        if (chainA.size() != chainB.size() || chainA.empty())
            throw std::invalid_argument("both allpass chains need the same, non-zero length");
        for (std::size_t i = 0; i < chainA.size(); ++i)
            coefficients[i] = Lanes{chainA[i], chainB[i]};
        for (auto& channel : state)
        {
            channel.previousInputs.assign(chainA.size(), Lanes{});
            channel.previousOutputs.assign(chainA.size(), Lanes{});
        }
    }

    void reset() override
    {
        for (auto& channel : state)
        {
            std::fill(channel.previousInputs.begin(), channel.previousInputs.end(), Lanes{});
            std::fill(channel.previousOutputs.begin(), channel.previousOutputs.end(), Lanes{});
        }
    }

    // Two doubles in one SSE2/NEON register; moved to and from sample buffers with memcpy, so
    // buffers need no particular alignment.
    typedef double Lanes __attribute__((vector_size(16)));

    static Lanes load(const T* p)
    {
        Lanes v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }

    static void store(T* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

    // The state of exactly N sections of one channel, held in locals while a block runs, so that
    // it lives in registers: taken from the stage, stepped pair by pair, handed back. A section's
    // previous input is the previous output of the section before it, so only the first
    // section's input is kept apart. The stage must have N sections.
    template <std::size_t N> struct Running
    {
        Running(const PolyphaseIIR2XResampler& stage, int channel)
        {
            const auto& s = stage.state[static_cast<std::size_t>(channel)];
            for (std::size_t i = 0; i < N; ++i)
            {
                c[i] = stage.coefficients[i];
                y1[i] = s.previousOutputs[i];
            }
            x1 = s.previousInputs[0];
        }

        // The first section's input pair in, the last section's output pair out.
        Lanes step(Lanes input)
        {
            Lanes x = input;
            Lanes previousInput = x1;
            for (std::size_t i = 0; i < N; ++i)
            {
                const Lanes y = c[i] * (x - y1[i]) + previousInput;
                previousInput = y1[i];
                y1[i] = y;
                x = y;
            }
            x1 = input;
            return x;
        }

        // Lane B of the last section's most recent output.
        T lastOutputB() const { return y1[N - 1][1]; }

        void storeTo(PolyphaseIIR2XResampler& stage, int channel) const
        {
            auto& s = stage.state[static_cast<std::size_t>(channel)];
            s.previousInputs[0] = x1;
            for (std::size_t i = 0; i < N; ++i)
            {
                if (i > 0)
                    s.previousInputs[i] = y1[i - 1];
                s.previousOutputs[i] = y1[i];
            }
        }

        Lanes c[N], y1[N], x1;
    };

protected:
    // Runs every section in place over `numPairs` interleaved (A, B) values of `channel`; the
    // first section takes its input pair k from `firstInput(k)`. The sections run innermost, so
    // the recursions of successive sections overlap instead of each waiting on its own chain; the
    // arithmetic of every section and sample is unchanged.
    template <typename FirstInput> void runSections(T* pairs, int numPairs, int channel, FirstInput&& firstInput)
    {
        // The section counts of the built-in stages get a loop whose state lives in registers.
        switch (coefficients.size())
        {
        case 1:
            return runSectionsOf<1>(pairs, numPairs, channel, firstInput);
        case 2:
            return runSectionsOf<2>(pairs, numPairs, channel, firstInput);
        case 3:
            return runSectionsOf<3>(pairs, numPairs, channel, firstInput);
        case 4:
            return runSectionsOf<4>(pairs, numPairs, channel, firstInput);
        case 6:
            return runSectionsOf<6>(pairs, numPairs, channel, firstInput);
        case 8:
            return runSectionsOf<8>(pairs, numPairs, channel, firstInput);
        default:
            break;
        }
        auto& s = state[static_cast<std::size_t>(channel)];
        const std::size_t count = coefficients.size();
        const Lanes* c = coefficients.data();
        Lanes* x1 = s.previousInputs.data();
        Lanes* y1 = s.previousOutputs.data();
        if (count == 0)
            return;
        for (int k = 0; k < numPairs; ++k)
        {
            Lanes x = firstInput(k);
            for (std::size_t i = 0; i < count; ++i)
            {
                const Lanes y = c[i] * (x - y1[i]) + x1[i];
                x1[i] = x;
                y1[i] = y;
                x = y;
            }
            store(pairs + 2 * k, x);
        }
    }

    // The same for exactly N sections, with the state in registers.
    template <std::size_t N, typename FirstInput>
    void runSectionsOf(T* pairs, int numPairs, int channel, FirstInput& firstInput)
    {
        Running<N> sections(*this, channel);
        for (int k = 0; k < numPairs; ++k)
            store(pairs + 2 * k, sections.step(firstInput(k)));
        sections.storeTo(*this, channel);
    }

    // Lane B of the last section's most recent output for `channel`.
    T lastOutputB(int channel) const { return state[static_cast<std::size_t>(channel)].previousOutputs.back()[1]; }

private:
    struct ChannelState
    {
        std::vector<Lanes> previousInputs;
        std::vector<Lanes> previousOutputs;
    };

    std::vector<Lanes> coefficients;
    ChannelState state[numChannels];
};

// Turns every input sample into two output samples at twice the rate, with unit gain.
template <typename T, int VectorCount> class PolyphaseIIR2XUpsampler : public PolyphaseIIR2XResampler<T, VectorCount>
{
    using Base = PolyphaseIIR2XResampler<T, VectorCount>;

public:
    using Base::Base;

    // Reads n samples of `input`, writes 2n samples to `output` (a different buffer).
    void process(const T* input, T* output, int n, int channel)
    {
        this->runSections(output, n, channel, [input](int k) { return typename Base::Lanes{input[k], input[k]}; });
    }
};

// Turns every two input samples into one output sample at half the rate (0.5 H, then every
// second sample). The input block is its work area and is overwritten.
template <typename T, int VectorCount> class PolyphaseIIR2XDownsampler : public PolyphaseIIR2XResampler<T, VectorCount>
{
    using Base = PolyphaseIIR2XResampler<T, VectorCount>;

public:
    using Base::Base;

    // Reads numInput samples of `input` (an even count), writes numInput / 2 samples to `output`,
    // which may be `input` itself.
    void process(T* input, T* output, int numInput, int channel)
    {
        const int n = numInput / 2;
        if (n <= 0)
            return;
        // Lane B lags lane A by one output sample; its value for the first output was left by the
        // previous block.
        T previousB = this->lastOutputB(channel);
        this->runSections(input, n, channel, [input](int k) { return Base::load(input + 2 * k); });
        for (int k = 0; k < n; ++k)
        {
            const T a = input[2 * k];
            const T b = input[2 * k + 1];
            output[k] = T(0.5) * (a + previousB);
            previousB = b;
        }
    }
};

} // namespace Pyrane
