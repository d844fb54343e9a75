#pragma once

#include "circuits/BilinearTransform.h"
#include "circuits/FilterSections.h"
#include "circuits/PolynomialRoots.h"
#include "circuits/TripleBuffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

#include <emmintrin.h>

namespace PyraneLib
{

// Runs a knob-driven analog filter F of order N as a cascade of first- and second-order sections,
// each digitised on its own: a high-order direct form near z = 1 loses precision at the amp's
// oversampled rates, while low-order sections keep it.
//
// Threads: setParameter and setSampleRate run on one control thread (they are the only users of F)
// and publish each new coefficient set whole through a lock-free triple buffer; processSample and
// reset run on the audio thread, which adopts the newest set at the next sample, rebuilds the
// cascade in storage reserved at construction, hands the running state over, and crossfades for
// 10 ms when roots move far or regroup.
//
// Outside a crossfade the running cascade's coefficients and histories are mirrored side by side
// (section k at index k), so that the past terms of two sections share one SSE2 operation; every
// value is computed as the section's own direct form would, in the same order. The mirror holds the
// histories while it runs; they go back to the sections before anything else reads them.
template <typename T, typename F, int N> class FilterFactorizerWrapper
{
public:
    static_assert(F::order == N, "the wrapper's order is the wrapped filter's");

    FilterFactorizerWrapper(std::unique_ptr<F> wrapped, int pairing = 1, int sorting = 0, int structure = 0,
                            int crossfading = 1, double threshold = 1000.0)
        : filter(std::move(wrapped)), pairingMode(pairing), sortMode(sorting), structureMode(structure),
          crossfadeMode(crossfading), crossfadeThreshold(threshold)
    {
        gainSection.digitalNumerator[0] = T(1);
        pairingTable.fill(-1);
        previousPairing.fill(-1);
        controlRate = filter->getSampleRate();
        controlCrossfadeLength = durationToSamples(controlRate, crossfadeMs);
        fillCoefficientSet(pending.initialSlot());
        buildCascade(false);
        mirrorCascade();
    }

    // The cascades point into the wrapper's own section pools.
    FilterFactorizerWrapper(const FilterFactorizerWrapper&) = delete;
    FilterFactorizerWrapper& operator=(const FilterFactorizerWrapper&) = delete;

    // Control thread.
    void setSampleRate(float rate)
    {
        filter->setSampleRate(rate);
        const double lengthMs = controlCrossfadeLength * 1000.0 / controlRate;
        controlCrossfadeLength = durationToSamples(rate, lengthMs);
        controlRate = rate;
        scheduleRebuild();
    }

    // Control thread: a change that leaves the analog coefficients bit-identical schedules nothing.
    void setParameter(int index, float value)
    {
        const auto numerator = filter->analogNumerator;
        const auto denominator = filter->analogDenominator;
        filter->setParameter(index, value, true);
        for (int k = 0; k <= N; ++k)
            if (!(numerator[k] == filter->analogNumerator[k]) || !(denominator[k] == filter->analogDenominator[k]))
            {
                scheduleRebuild();
                return;
            }
    }

    // Control thread: publishes F's current analog coefficients for the next processed sample.
    void scheduleRebuild()
    {
        fillCoefficientSet(pending.writeSlot());
        pending.publish();
    }

    // Audio thread.
    T processSample(T x) noexcept
    {
        if (!crossfadeRunning && pending.acquire())
        {
            returnHistories();
            buildCascade(true);
            if (!crossfadeRunning)
                mirrorCascade();
        }
        if (!crossfadeRunning)
            return runMirror(x, std::make_integer_sequence<int, N>{});

        if (position == 0.0 && structureMode == 2)
            resetCascade(current);
        const T fresh = runCascade(current, x);
        const T previous = runCascade(other, x);
        const double weight = crossfadeMode == 2 ? position / (9.0 - 8.0 * position) : position;
        position += 1.0 / std::max(1, pending.readSlot().crossfadeLength);
        if (position >= 1.0)
        {
            crossfadeRunning = false;
            position = 0.0;
            mirrorCascade();
        }
        return static_cast<T>((1.0 - weight) * previous + weight * fresh);
    }

    // Audio thread: processSample over a block, in == out allowed. Samples of a crossfade, or with
    // a new set waiting, go through processSample; the rest of the block runs the cascade with its
    // state held in locals. A set published while that runs is adopted at the next block.
    void processBlock(const T* in, T* out, int n) noexcept
    {
        int i = 0;
        while (i < n && (crossfadeRunning || pending.hasPending()))
        {
            out[i] = processSample(in[i]);
            ++i;
        }
        if (i < n)
        {
            // The block pass works on the sections themselves, so the mirror's histories go back
            // first and come out again after.
            returnHistories();
            runCascadeBlock(current, in + i, out + i, n - i);
            mirrorCascade();
        }
    }

private:
    struct Mirror;

public:
    // The running cascade of Count sections outside a crossfade, held in a local for a caller's own
    // per-sample loop, so that its coefficients and histories can stay in registers: processSample
    // gives bit for bit what the wrapper's processSample gives there. Built by runSteady.
    template <int Count> class SteadyCascade
    {
    public:
        double processSample(double x) noexcept
        {
            double signal[Count + 1]; // signal[k]: section k's input, signal[k + 1] its output
            signal[0] = x;
            __m128d past[pairs];
            for (int p = 0; p < pairs; ++p)
            {
                const __m128d forward = _mm_add_pd(_mm_mul_pd(b1[p], x1[p]), _mm_mul_pd(b2[p], x2[p]));
                past[p] = _mm_sub_pd(_mm_sub_pd(forward, _mm_mul_pd(a2[p], y2[p])), _mm_mul_pd(a1[p], y1[p]));
                x2[p] = x1[p];
                y2[p] = y1[p];
            }
            for (int k = 0; k < Count; ++k)
            {
                const __m128d pair = past[k / 2];
                const double p = k % 2 == 0 ? _mm_cvtsd_f64(pair) : _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair));
                signal[k + 1] = b0[k] * signal[k] + p;
            }
            // Padding entries take zeros.
            const auto at = [&](int k) { return k <= Count ? signal[k] : 0.0; };
            for (int p = 0; p < pairs; ++p)
            {
                x1[p] = _mm_set_pd(2 * p + 1 < Count ? at(2 * p + 1) : 0.0, at(2 * p));
                y1[p] = _mm_set_pd(2 * p + 1 < Count ? at(2 * p + 2) : 0.0, at(2 * p + 1));
            }
            return signal[Count];
        }

    private:
        friend class FilterFactorizerWrapper;
        static_assert(Count > 0 && std::is_same_v<T, double>);
        static constexpr int pairs = (Count + 1) / 2;

        explicit SteadyCascade(const Mirror& m) noexcept
        {
            for (int k = 0; k < Count; ++k)
                b0[k] = m.b0[static_cast<size_t>(k)];
            for (int p = 0; p < pairs; ++p)
            {
                const auto at = static_cast<size_t>(2 * p);
                b1[p] = _mm_load_pd(&m.b1[at]);
                b2[p] = _mm_load_pd(&m.b2[at]);
                a1[p] = _mm_load_pd(&m.a1[at]);
                a2[p] = _mm_load_pd(&m.a2[at]);
                x1[p] = _mm_load_pd(&m.x1[at]);
                x2[p] = _mm_load_pd(&m.x2[at]);
                y1[p] = _mm_load_pd(&m.y1[at]);
                y2[p] = _mm_load_pd(&m.y2[at]);
            }
        }

        void storeTo(Mirror& m) const noexcept
        {
            for (int p = 0; p < pairs; ++p)
            {
                const auto at = static_cast<size_t>(2 * p);
                _mm_store_pd(&m.x1[at], x1[p]);
                _mm_store_pd(&m.x2[at], x2[p]);
                _mm_store_pd(&m.y1[at], y1[p]);
                _mm_store_pd(&m.y2[at], y2[p]);
            }
        }

        double b0[Count];
        __m128d b1[pairs], b2[pairs], a1[pairs], a2[pairs];
        __m128d x1[pairs], x2[pairs], y1[pairs], y2[pairs];
    };

    // Audio thread: runs body(cascade) with the running cascade as a SteadyCascade and hands its
    // histories back after; a cascade without sections passes samples through, so body gets a
    // pass-through then. While a crossfade runs or a new set waits, it returns false without
    // calling body, and the caller goes through processSample. A set published while body runs is
    // adopted at the next call. Body is built for every section count.
    template <typename Body> bool runSteady(Body&& body) noexcept
    {
        static_assert(std::is_same_v<T, double>);
        if (crossfadeRunning || pending.hasPending())
            return false;
        runSteadyOf(body, std::make_integer_sequence<int, N>{});
        return true;
    }

    // Audio thread: clears the running sections; a crossfade in progress goes on.
    void reset() noexcept
    {
        resetCascade(current);
        mirror.clearHistories();
    }

    // Audio thread: clears every section and ends a crossfade in progress, so no value from before
    // (a non-finite one in the outgoing cascade, say) reaches the output afterwards.
    void resetAll() noexcept
    {
        resetCascade(current);
        resetCascade(other);
        crossfadeRunning = false;
        position = 0.0;
        mirrorCascade();
    }

    // Inspection (not while the audio thread processes).
    int getNumSections() const { return current.count; }
    const TBaseFilter<T>& getSection(int index) const
    {
        returnHistories();
        return *current.sections[static_cast<size_t>(index)];
    }
    bool isCrossfading() const { return crossfadeRunning; }
    bool isRebuildPending() const { return pending.hasPending(); }
    int getCrossfadeLength() const { return controlCrossfadeLength; }
    const F& getFilter() const { return *filter; }

private:
    using Complex = std::complex<double>;
    using Roots = std::array<Complex, N>;
    static constexpr double crossfadeMs = 10.0;
    static constexpr int maxSections = N;

    struct CoefficientSet
    {
        std::array<double, N + 1> numerator{};
        std::array<double, N + 1> denominator{};
        float sampleRate = 0.0f;
        int crossfadeLength = 1;
    };

    struct Cascade
    {
        std::array<TBaseFilter<T>*, maxSections> sections{};
        int count = 0;
    };

    struct SectionPolynomials
    {
        FixedOrderPolynomial<double, 2> numerator;
        FixedOrderPolynomial<double, 2> denominator;
        int order = 0;
    };

    static int durationToSamples(double rate, double ms)
    {
        const double samples = std::ceil(rate * ms / 1000.0);
        if (!(samples >= 0.0) || samples > std::numeric_limits<int>::max())
            return 0;
        return static_cast<int>(samples);
    }

    static int degreeOf(const std::array<double, N + 1>& c)
    {
        int degree = N;
        while (degree > 0 && c[static_cast<size_t>(degree)] == 0.0)
            --degree;
        return degree;
    }

    static bool isReal(Complex z) { return z.imag() == 0.0; }

    void fillCoefficientSet(CoefficientSet& set) const
    {
        std::copy(filter->analogNumerator.begin(), filter->analogNumerator.end(), set.numerator.begin());
        std::copy(filter->analogDenominator.begin(), filter->analogDenominator.end(), set.denominator.begin());
        set.sampleRate = controlRate;
        set.crossfadeLength = controlCrossfadeLength;
    }

    // The running cascade side by side; padding entries stay zero.
    struct Mirror
    {
        static constexpr int size = (N + 1) / 2 * 2;
        using Values = std::array<T, size>;
        alignas(16) Values b0{}, b1{}, b2{}, a1{}, a2{};
        alignas(16) Values x1{}, x2{}, y1{}, y2{};

        void clearHistories() noexcept { x1 = x2 = y1 = y2 = Values{}; }
    };

    void mirrorCascade() noexcept
    {
        mirror = Mirror{};
        for (int k = 0; k < current.count; ++k)
        {
            const auto& s = *current.sections[static_cast<size_t>(k)];
            const auto i = static_cast<size_t>(k);
            mirror.b0[i] = s.digitalNumerator[0];
            mirror.b1[i] = s.digitalNumerator[1];
            mirror.b2[i] = s.digitalNumerator[2];
            mirror.a1[i] = s.digitalDenominator[1];
            mirror.a2[i] = s.digitalDenominator[2];
            mirror.x1[i] = s.xHistory[1];
            mirror.x2[i] = s.xHistory[2];
            mirror.y1[i] = s.yHistory[1];
            mirror.y2[i] = s.yHistory[2];
        }
    }

    // The mirror's histories back into the running sections, while the mirror holds them.
    void returnHistories() const noexcept
    {
        if (crossfadeRunning)
            return;
        for (int k = 0; k < current.count; ++k)
        {
            auto& s = *current.sections[static_cast<size_t>(k)];
            const auto i = static_cast<size_t>(k);
            s.xHistory[1] = mirror.x1[i];
            s.xHistory[2] = mirror.x2[i];
            s.yHistory[1] = mirror.y1[i];
            s.yHistory[2] = mirror.y2[i];
        }
    }

    // Longest first: a network with real roots only runs as N first-order sections.
    template <int... Index> T runMirror(T x, std::integer_sequence<int, Index...>) noexcept
    {
        T y = x;
        const int count = current.count;
        (void)((count == N - Index && (y = runMirrorOf<N - Index>(x), true)) || ...);
        return y;
    }

    struct PassThrough
    {
        static double processSample(double x) noexcept { return x; }
    };

    template <typename Body, int... Index> void runSteadyOf(Body& body, std::integer_sequence<int, Index...>) noexcept
    {
        const int count = current.count;
        const auto run = [&](auto cascade)
        {
            body(cascade);
            if constexpr (!std::is_same_v<decltype(cascade), PassThrough>)
                cascade.storeTo(mirror);
            return true;
        };
        if (!((count == N - Index && run(SteadyCascade<N - Index>(mirror))) || ...))
            run(PassThrough{});
    }

    // TBaseFilter::processDirect for the first Count sections in turn.
    template <int Count> T runMirrorOf(T x) noexcept
    {
        if constexpr (std::is_same_v<T, double>)
        {
            SteadyCascade<Count> cascade(mirror);
            const double y = cascade.processSample(x);
            cascade.storeTo(mirror);
            return y;
        }
        else
        {
            auto& m = mirror;
            std::array<T, Count + 1> signal{}; // signal[k]: section k's input, signal[k + 1] its output
            signal[0] = x;
            for (int k = 0; k < Count; ++k)
            {
                const auto i = static_cast<size_t>(k);
                const T past = (m.b1[i] * m.x1[i] + m.b2[i] * m.x2[i] - m.a2[i] * m.y2[i]) - m.a1[i] * m.y1[i];
                signal[i + 1] = m.b0[i] * signal[i] + past;
                m.x2[i] = m.x1[i];
                m.x1[i] = signal[i];
                m.y2[i] = m.y1[i];
                m.y1[i] = signal[i + 1];
            }
            return signal[static_cast<size_t>(Count)];
        }
    }

    static T runCascade(const Cascade& cascade, T x) noexcept
    {
        for (int i = 0; i < cascade.count; ++i)
            x = cascade.sections[static_cast<size_t>(i)]->processDirect(x);
        return x;
    }

    template <int K = 1> static void runCascadeBlock(const Cascade& cascade, const T* in, T* out, int n) noexcept
    {
        if constexpr (K < maxSections)
            if (cascade.count != K)
                return runCascadeBlock<K + 1>(cascade, in, out, n);
        runSectionsBlock<K>(cascade, in, out, n);
    }

    // runCascade over a block with a fixed number of sections, each section seeing the same samples
    // in the same order as there, the coefficients and histories copied out and back. In double,
    // as a wavefront: at step s section k takes sample s - k, so the sections of a step are
    // independent and run two to an SSE2 register; the steps at either end, where some sections
    // have nothing to take, run one section at a time.
    template <int K> static void runSectionsBlock(const Cascade& cascade, const T* in, T* out, int n) noexcept
    {
        if constexpr (std::is_same_v<T, double>)
            runSectionsWavefront<K>(cascade, in, out, n);
        else
            runSectionsInTurn<K>(cascade, in, out, n);
    }

    template <int K>
    static void runSectionsWavefront(const Cascade& cascade, const double* in, double* out, int n) noexcept
    {
        constexpr int P = (K + 1) / 2;                // section pairs; an odd count pads with an idle lane
        std::array<std::array<double, 5>, 2 * P> c{}; // b0, b1, b2, a1, a2
        std::array<std::array<double, 4>, 2 * P> h{}; // x1, x2, y1, y2
        for (size_t k = 0; k < static_cast<size_t>(K); ++k)
        {
            const auto& sec = *cascade.sections[k];
            c[k] = {sec.digitalNumerator[0], sec.digitalNumerator[1], sec.digitalNumerator[2],
                    sec.digitalDenominator[1], sec.digitalDenominator[2]};
            h[k] = {sec.xHistory[1], sec.xHistory[2], sec.yHistory[1], sec.yHistory[2]};
        }
        // One step with only the sections whose sample lies in the block, the later ones first so
        // each takes its predecessor's output of the step before.
        auto partialStep = [&](int step)
        {
            for (int k = K - 1; k >= 0; --k)
            {
                const int sample = step - k;
                if (sample < 0 || sample >= n)
                    continue;
                const size_t u = static_cast<size_t>(k);
                const double x = k == 0 ? in[sample] : h[u - 1][2];
                const double y = TBaseFilter<double>::directStep(c[u][0], c[u][1], c[u][2], c[u][3], c[u][4], x,
                                                                 h[u][0], h[u][1], h[u][2], h[u][3]);
                if (k == K - 1)
                    out[sample] = y;
            }
        };
        const int firstFull = K - 1;
        const int steps = n + K - 1;
        int step = 0;
        for (; step < std::min(firstFull, steps); ++step)
            partialStep(step);
        if (step < n)
        {
            // Plain arrays: std::array would drop the vector type's alignment attribute.
            __m128d cv[P][5];
            __m128d x1[P], x2[P], y1[P], y2[P];
            for (size_t p = 0; p < static_cast<size_t>(P); ++p)
            {
                for (size_t j = 0; j < 5; ++j)
                    cv[p][j] = _mm_set_pd(c[2 * p + 1][j], c[2 * p][j]);
                x1[p] = _mm_set_pd(h[2 * p + 1][0], h[2 * p][0]);
                x2[p] = _mm_set_pd(h[2 * p + 1][1], h[2 * p][1]);
                y1[p] = _mm_set_pd(h[2 * p + 1][2], h[2 * p][2]);
                y2[p] = _mm_set_pd(h[2 * p + 1][3], h[2 * p][3]);
            }
            for (; step < n; ++step)
            {
                __m128d x[P];
                x[0] = _mm_unpacklo_pd(_mm_load_sd(in + step), y1[0]);
                for (size_t p = 1; p < static_cast<size_t>(P); ++p)
                    x[p] = _mm_shuffle_pd(y1[p - 1], y1[p], 1);
                for (size_t p = 0; p < static_cast<size_t>(P); ++p)
                {
                    const auto& q = cv[p];
                    const __m128d past =
                        _mm_sub_pd(_mm_sub_pd(_mm_add_pd(_mm_mul_pd(q[1], x1[p]), _mm_mul_pd(q[2], x2[p])),
                                              _mm_mul_pd(q[4], y2[p])),
                                   _mm_mul_pd(q[3], y1[p]));
                    const __m128d y = _mm_add_pd(_mm_mul_pd(q[0], x[p]), past);
                    x2[p] = x1[p];
                    x1[p] = x[p];
                    y2[p] = y1[p];
                    y1[p] = y;
                }
                if constexpr (K % 2 == 0)
                    _mm_storeh_pd(out + step - (K - 1), y1[P - 1]);
                else
                    _mm_store_sd(out + step - (K - 1), y1[P - 1]);
            }
            for (size_t p = 0; p < static_cast<size_t>(P); ++p)
            {
                _mm_storel_pd(&h[2 * p][0], x1[p]);
                _mm_storeh_pd(&h[2 * p + 1][0], x1[p]);
                _mm_storel_pd(&h[2 * p][1], x2[p]);
                _mm_storeh_pd(&h[2 * p + 1][1], x2[p]);
                _mm_storel_pd(&h[2 * p][2], y1[p]);
                _mm_storeh_pd(&h[2 * p + 1][2], y1[p]);
                _mm_storel_pd(&h[2 * p][3], y2[p]);
                _mm_storeh_pd(&h[2 * p + 1][3], y2[p]);
            }
        }
        for (; step < steps; ++step)
            partialStep(step);
        for (size_t k = 0; k < static_cast<size_t>(K); ++k)
        {
            auto& sec = *cascade.sections[k];
            sec.xHistory[1] = h[k][0];
            sec.xHistory[2] = h[k][1];
            sec.yHistory[1] = h[k][2];
            sec.yHistory[2] = h[k][3];
        }
    }

    template <int K> static void runSectionsInTurn(const Cascade& cascade, const T* in, T* out, int n) noexcept
    {
        std::array<std::array<T, 5>, K> c{}; // b0, b1, b2, a1, a2
        std::array<std::array<T, 4>, K> h{}; // x1, x2, y1, y2
        for (int k = 0; k < K; ++k)
        {
            const auto& s = *cascade.sections[static_cast<size_t>(k)];
            c[static_cast<size_t>(k)] = {s.digitalNumerator[0], s.digitalNumerator[1], s.digitalNumerator[2],
                                         s.digitalDenominator[1], s.digitalDenominator[2]};
            h[static_cast<size_t>(k)] = {s.xHistory[1], s.xHistory[2], s.yHistory[1], s.yHistory[2]};
        }
        for (int i = 0; i < n; ++i)
        {
            T x = in[i];
            for (size_t k = 0; k < static_cast<size_t>(K); ++k)
                x = TBaseFilter<T>::directStep(c[k][0], c[k][1], c[k][2], c[k][3], c[k][4], x, h[k][0], h[k][1],
                                               h[k][2], h[k][3]);
            out[i] = x;
        }
        for (int k = 0; k < K; ++k)
        {
            auto& s = *cascade.sections[static_cast<size_t>(k)];
            const auto& hk = h[static_cast<size_t>(k)];
            s.xHistory[1] = hk[0];
            s.xHistory[2] = hk[1];
            s.yHistory[1] = hk[2];
            s.yHistory[2] = hk[3];
        }
    }

    static void resetCascade(const Cascade& cascade) noexcept
    {
        for (int i = 0; i < cascade.count; ++i)
            cascade.sections[static_cast<size_t>(i)]->resetHistories();
    }

    // Builds the cascade of the coefficient set in use into the spare cascade and makes it current.
    // A failed root search keeps the running cascade: unfound roots must never become sections.
    // (Only a first build without roots falls back to the constant gain b[0]/a[0].)
    void buildCascade(bool rebuilding) noexcept
    {
        const CoefficientSet& set = pending.readSlot();
        numeratorPolynomial.coefficients = set.numerator;
        denominatorPolynomial.coefficients = set.denominator;
        const int zeroCount = degreeOf(set.numerator);
        const int poleCount = degreeOf(set.denominator);

        Roots zeros{};
        Roots poles{};
        // Non-finite coefficients never converge: fail at once instead of spending the whole
        // iteration budget on the audio thread.
        auto finite = [](const auto& c)
        { return std::all_of(c.begin(), c.end(), [](double v) { return std::isfinite(v); }); };
        bool found = finite(set.numerator) && finite(set.denominator);
        if (found && zeroCount > 0)
            found = findRoots(numeratorPolynomial.data(), zeros.data(), zeroCount, random) >= 0;
        if (found && poleCount > 0)
            found = findRoots(denominatorPolynomial.data(), poles.data(), poleCount, random) >= 0;

        if (found)
        {
            if (sortMode == 0 || sortMode == 1)
            {
                sortRootsByMagnitude(zeros.data(), zeroCount, sortMode == 0);
                sortRootsByMagnitude(poles.data(), poleCount, sortMode == 0);
            }
            updateRootMagnitudes(zeros, zeroCount, zeroModuli, rebuilding);
            updateRootMagnitudes(poles, poleCount, poleModuli, rebuilding);
            if (pairingMode == 0 || pairingMode == 1)
                pairRoots(zeros, zeroCount, poles, poleCount);
            if (rebuilding && crossfadeMode != 0 && pairingTable != previousPairing)
                crossfadeRunning = true;

            std::array<SectionPolynomials, maxSections> polynomials;
            const int count = buildSectionPolynomials(zeros, zeroCount, poles, poleCount, polynomials);
            installSections(polynomials, count);
            digitiseSections(set, zeroCount, poleCount);
        }
        else if (rebuilding)
            return;
        else
            other.count = 0;

        if (rebuilding && structureMode != 1)
        {
            transferSectionState();
            // Regroupings the hand-over cannot map (a resonant pair overtaking a real pole, a zero
            // changing sections) would start the new cascade from a state far from the running
            // one: start it from rest and crossfade instead of clicking.
            if (!handOverReproducesOutput())
            {
                resetCascade(other);
                crossfadeRunning = crossfadeRunning || crossfadeMode != 0;
            }
        }
        std::swap(current, other);
        if (current.count == 0)
        {
            gainSection.digitalNumerator[0] = static_cast<T>(set.numerator[0] / set.denominator[0]);
            current.sections[0] = &gainSection;
            current.count = 1;
        }
    }

    void updateRootMagnitudes(const Roots& roots, int count, std::array<double, N>& moduli, bool rebuilding) noexcept
    {
        double largestChange = 0.0;
        for (int k = 0; k < count; ++k)
        {
            const double modulus = std::abs(roots[static_cast<size_t>(k)]);
            largestChange = std::max(largestChange, std::abs(modulus - moduli[static_cast<size_t>(k)]));
            moduli[static_cast<size_t>(k)] = modulus;
        }
        if (rebuilding && crossfadeMode != 0 && largestChange >= crossfadeThreshold)
            crossfadeRunning = true;
    }

    // pairingTable[k]: the pole whose section zero k joins, -1 for none. A complex root's conjugate
    // is the next root (the root finder writes pairs adjacent and the sort is stable).
    void pairRoots(const Roots& zeros, int zeroCount, const Roots& poles, int poleCount) noexcept
    {
        previousPairing = pairingTable;
        pairingTable.fill(-1);
        std::array<bool, N> poleUsed{};
        auto zeroUsed = [&](int i) { return pairingTable[static_cast<size_t>(i)] >= 0; };
        auto assign = [&](int zero, int pole)
        {
            pairingTable[static_cast<size_t>(zero)] = pole;
            poleUsed[static_cast<size_t>(pole)] = true;
        };
        auto freePole = [&](int k) { return !poleUsed[static_cast<size_t>(k)]; };
        auto realPole = [&](int k) { return isReal(poles[static_cast<size_t>(k)]); };
        auto realZero = [&](int k) { return isReal(zeros[static_cast<size_t>(k)]); };
        auto firstPole = [&](auto&& accept)
        {
            for (int k = 0; k < poleCount; ++k)
                if (accept(k))
                    return k;
            return -1;
        };

        for (int i = 0; i < zeroCount; ++i)
        {
            if (zeroUsed(i))
                continue;
            if (pairingMode == 1)
            {
                const int p = firstPole(freePole);
                if (p < 0)
                    continue;
                if (realZero(i) && realPole(p))
                    assign(i, p);
                else if (realZero(i))
                {
                    for (int c = 0; c < zeroCount; ++c)
                        if (c != i && !zeroUsed(c) && realZero(c))
                        {
                            assign(i, p);
                            assign(c, p + 1);
                            break;
                        }
                }
                else if (realPole(p))
                {
                    const int r = firstPole([&](int k) { return k != p && freePole(k) && realPole(k); });
                    const int q = firstPole([&](int k) { return freePole(k) && !realPole(k); });
                    if (r >= 0)
                    {
                        assign(i, p);
                        assign(i + 1, r);
                    }
                    else if (q >= 0)
                    {
                        assign(i, q);
                        assign(i + 1, q + 1);
                    }
                }
                else
                {
                    assign(i, p);
                    assign(i + 1, p + 1);
                }
            }
            else if (realZero(i))
            {
                const bool partnerFree = i + 1 < zeroCount && !zeroUsed(i + 1) && realZero(i + 1);
                const int k = firstPole([&](int k) { return freePole(k) && (realPole(k) || partnerFree); });
                if (k >= 0)
                {
                    assign(i, k);
                    if (!realPole(k))
                        assign(i + 1, k + 1);
                }
            }
            else
            {
                const int k = firstPole(
                    [&](int k)
                    { return k + 1 < poleCount && freePole(k) && freePole(k + 1) && realPole(k) == realPole(k + 1); });
                if (k >= 0)
                {
                    assign(i, k);
                    assign(i + 1, k + 1);
                }
            }
        }
        for (int i = 0; i < zeroCount; ++i)
            if (!zeroUsed(i))
                if (const int k = firstPole(freePole); k >= 0)
                    assign(i, k);
    }

    // Walks the poles in order; each pole not yet taken starts a section with its assigned zeros.
    int buildSectionPolynomials(const Roots& zeros, int zeroCount, const Roots& poles, int poleCount,
                                std::array<SectionPolynomials, maxSections>& out) const noexcept
    {
        auto zeroOf = [&](int pole)
        {
            for (int k = 0; k < zeroCount; ++k)
                if (pairingTable[static_cast<size_t>(k)] == pole)
                    return k;
            return -1;
        };
        std::array<bool, N> consumed{};
        int count = 0;
        for (int i = 0; i < poleCount; ++i)
        {
            if (consumed[static_cast<size_t>(i)])
                continue;
            consumed[static_cast<size_t>(i)] = true;
            std::array<Complex, 2> sectionZeros{};
            std::array<Complex, 2> sectionPoles{poles[static_cast<size_t>(i)], Complex{}};
            int numZeros = 0;
            int numPoles = 1;
            const int l = zeroOf(i);
            if (!isReal(poles[static_cast<size_t>(i)]) && i + 1 < poleCount)
            {
                consumed[static_cast<size_t>(i + 1)] = true;
                sectionPoles[1] = poles[static_cast<size_t>(i + 1)];
                numPoles = 2;
                for (const int z : {l, zeroOf(i + 1)})
                    if (z >= 0)
                        sectionZeros[static_cast<size_t>(numZeros++)] = zeros[static_cast<size_t>(z)];
            }
            else if (l >= 0 && isReal(zeros[static_cast<size_t>(l)]))
            {
                sectionZeros[0] = zeros[static_cast<size_t>(l)];
                numZeros = 1;
            }
            else if (l >= 0)
            {
                // A complex zero on a real pole: its conjugate's pole completes the section.
                const int m = findConjugate(zeros[static_cast<size_t>(l)], zeros.data(), zeroCount);
                const int q = m >= 0 ? pairingTable[static_cast<size_t>(m)] : -1;
                if (q >= 0 && !consumed[static_cast<size_t>(q)])
                {
                    consumed[static_cast<size_t>(q)] = true;
                    sectionZeros = {zeros[static_cast<size_t>(l)], zeros[static_cast<size_t>(m)]};
                    sectionPoles[1] = poles[static_cast<size_t>(q)];
                    numZeros = 2;
                    numPoles = 2;
                }
            }
            expandRealParts(sectionZeros, numZeros, out[static_cast<size_t>(count)].numerator);
            expandRealParts(sectionPoles, numPoles, out[static_cast<size_t>(count)].denominator);
            out[static_cast<size_t>(count)].order = numPoles;
            ++count;
        }
        return count;
    }

    static void expandRealParts(const std::array<Complex, 2>& roots, int count, FixedOrderPolynomial<double, 2>& out)
    {
        std::array<double, 3> imag{};
        out.coefficients = {};
        polynomialFromRoots(out.data(), imag.data(), roots.data(), count);
    }

    bool inCascade(const Cascade& cascade, int upTo, const TBaseFilter<T>* section) const
    {
        for (int i = 0; i < upTo; ++i)
            if (cascade.sections[static_cast<size_t>(i)] == section)
                return true;
        return false;
    }

    // Section objects come from the pools, never from the running cascade.
    void installSections(const std::array<SectionPolynomials, maxSections>& polynomials, int count)
    {
        other.sections.fill(nullptr);
        for (int j = 0; j < count; ++j)
        {
            const auto& poly = polynomials[static_cast<size_t>(j)];
            TBaseFilter<T>* section = nullptr;
            auto take = [&](auto& pool)
            {
                for (auto& candidate : pool)
                    if (!inCascade(current, current.count, &candidate) && !inCascade(other, j, &candidate))
                        return static_cast<TBaseFilter<T>*>(&candidate);
                return static_cast<TBaseFilter<T>*>(nullptr);
            };
            section = poly.order == 1 ? take(firstOrderPool) : take(secondOrderPool);
            section->clearCoefficients();
            section->resetHistories();
            for (int k = 0; k <= poly.order; ++k)
            {
                section->analogNumerator[static_cast<size_t>(k)] = static_cast<T>(poly.numerator[k]);
                section->analogDenominator[static_cast<size_t>(k)] = static_cast<T>(poly.denominator[k]);
            }
            other.sections[static_cast<size_t>(j)] = section;
        }
        other.count = count;
    }

    // Normalises each section, spreads the residual gain over them by order (its sign on the first)
    // and digitises them.
    void digitiseSections(const CoefficientSet& set, int zeroCount, int poleCount) noexcept
    {
        if (other.count == 0)
            return;
        double numeratorLeads = 1.0;
        double denominatorLeads = 1.0;
        for (int j = 0; j < other.count; ++j)
        {
            auto& section = *other.sections[static_cast<size_t>(j)];
            const int order = section.getOrder();
            const double gain = section.getNormalisationGain();
            for (int k = 0; k <= order; ++k)
                section.analogNumerator[static_cast<size_t>(k)] /= gain;
            for (int k = order; k >= 0; --k)
                if (section.analogNumerator[static_cast<size_t>(k)] != 0.0)
                {
                    numeratorLeads *= section.analogNumerator[static_cast<size_t>(k)];
                    break;
                }
            denominatorLeads *= section.analogDenominator[static_cast<size_t>(order)];
        }
        const double k = (set.numerator[static_cast<size_t>(zeroCount)] / numeratorLeads) /
                         (set.denominator[static_cast<size_t>(poleCount)] / denominatorLeads);
        const double base = std::pow(std::abs(k), 1.0 / poleCount);
        for (int j = 0; j < other.count; ++j)
        {
            auto& section = *other.sections[static_cast<size_t>(j)];
            const int order = section.getOrder();
            double scale = std::pow(base, order);
            if (j == 0 && k < 0.0)
                scale = -scale;
            for (int i = 0; i <= order; ++i)
                section.analogNumerator[static_cast<size_t>(i)] *= scale;
            bilinearTransformByOrder(set.sampleRate, section.analogDenominator.data(), section.analogNumerator.data(),
                                     section.digitalDenominator.data(), section.digitalNumerator.data(), order);
        }
    }

    // The new sections (other cascade) take over the running sections' state (current cascade) in
    // order. Two first-order sections in series merge into one second-order history; a second-order
    // history splits into two first-order ones through the intermediate signal that reproduces it.
    // Reordering new sections to line up their orders restarts the matching; the number of passes
    // is bounded so a pathological mix of orders cannot loop.
    // The residual gain is spread by section order, so regrouping changes the gain carried up to a
    // section boundary: each handed-over history is rescaled by the ratio of the two cascades'
    // accumulated section gains at that boundary, or a merge or split would step the output.
    void transferSectionState() noexcept
    {
        auto& fresh = other.sections;
        const auto& running = current.sections;
        auto orderOf = [](const TBaseFilter<T>* s) { return s->getOrder(); };
        std::array<double, maxSections + 1> runningGain{};
        accumulateGains(current, runningGain);
        constexpr int maxPasses = 4 * N * N;
        for (int pass = 0; pass < maxPasses; ++pass)
        {
            std::array<bool, maxSections> used{};
            std::array<bool, maxSections> done{};
            std::array<double, maxSections + 1> freshGain{};
            accumulateGains(other, freshGain);
            // Scale from the running cascade's signal after o sections to the new one's after s.
            auto ratio = [&](int s, int o)
            { return freshGain[static_cast<size_t>(s)] / runningGain[static_cast<size_t>(o)]; };
            resetCascade(other);
            bool restart = false;
            for (int si = 0; si < other.count && !restart; ++si)
            {
                if (done[static_cast<size_t>(si)])
                    continue;
                // A gain section has no state to hand over.
                int o = -1;
                for (int k = 0; k < current.count && o < 0; ++k)
                    if (!used[static_cast<size_t>(k)] && orderOf(running[static_cast<size_t>(k)]) > 0)
                        o = k;
                if (o < 0)
                    continue;
                auto& s = *fresh[static_cast<size_t>(si)];
                const auto& old = *running[static_cast<size_t>(o)];
                auto findRunning = [&](int order)
                {
                    for (int k = o + 1; k < current.count; ++k)
                        if (!used[static_cast<size_t>(k)] && orderOf(running[static_cast<size_t>(k)]) == order)
                            return k;
                    return -1;
                };

                if (s.getOrder() == old.getOrder())
                {
                    copyPast(s.xHistory, old.xHistory, ratio(si, o));
                    copyPast(s.yHistory, old.yHistory, ratio(si + 1, o + 1));
                    used[static_cast<size_t>(o)] = done[static_cast<size_t>(si)] = true;
                }
                else if (s.getOrder() == 2)
                {
                    if (const int o2 = findRunning(1); o2 >= 0)
                    {
                        copyPast(s.xHistory, old.xHistory, ratio(si, o));
                        copyPast(s.yHistory, running[static_cast<size_t>(o2)]->yHistory, ratio(si + 1, o2 + 1));
                        used[static_cast<size_t>(o)] = used[static_cast<size_t>(o2)] = done[static_cast<size_t>(si)] =
                            true;
                    }
                    else if (const int o3 = findRunning(2); o3 >= 0)
                    {
                        copyPast(s.xHistory, running[static_cast<size_t>(o3)]->xHistory, ratio(si, o3));
                        copyPast(s.yHistory, running[static_cast<size_t>(o3)]->yHistory, ratio(si + 1, o3 + 1));
                        used[static_cast<size_t>(o3)] = done[static_cast<size_t>(si)] = true;
                        if (si + 1 < other.count && orderOf(fresh[static_cast<size_t>(si + 1)]) != s.getOrder())
                        {
                            std::swap(fresh[static_cast<size_t>(si)], fresh[static_cast<size_t>(si + 1)]);
                            restart = true;
                        }
                    }
                }
                else
                {
                    int s2 = -1;
                    for (int k = si + 1; k < other.count && s2 < 0; ++k)
                        if (!done[static_cast<size_t>(k)] && orderOf(fresh[static_cast<size_t>(k)]) == 1)
                            s2 = k;
                    if (s2 < 0)
                        continue;
                    splitHistory(old, ratio(si, o), ratio(s2 + 1, o + 1), s, *fresh[static_cast<size_t>(s2)]);
                    used[static_cast<size_t>(o)] = done[static_cast<size_t>(si)] = done[static_cast<size_t>(s2)] = true;
                    if (s2 != si + 1)
                    {
                        std::rotate(fresh.begin() + si + 1, fresh.begin() + s2, fresh.begin() + s2 + 1);
                        restart = true;
                    }
                }
            }
            if (!restart)
                return;
        }
    }

    // Products of the sections' analog gains (numerator lead over the monic denominator's) before
    // each position: gains[k] is the gain the signal carries after k sections.
    static void accumulateGains(const Cascade& cascade, std::array<double, maxSections + 1>& gains) noexcept
    {
        gains[0] = 1.0;
        for (int i = 0; i < cascade.count; ++i)
        {
            const auto& s = *cascade.sections[static_cast<size_t>(i)];
            const int order = s.getOrder();
            double lead = order == 0 ? s.digitalNumerator[0] : 0.0;
            for (int k = order; k >= 0 && lead == 0.0; --k)
                lead = s.analogNumerator[static_cast<size_t>(k)];
            if (order > 0)
                lead /= s.analogDenominator[static_cast<size_t>(order)];
            gains[static_cast<size_t>(i + 1)] = gains[static_cast<size_t>(i)] * lead;
        }
    }

    // The next outputs of a cascade without input, from its current histories, leaving them as
    // they are.
    static std::array<double, 2> zeroInputResponse(const Cascade& cascade) noexcept
    {
        std::array<std::array<double, 4>, maxSections> state{}; // x1, x2, y1, y2 per section
        for (int i = 0; i < cascade.count; ++i)
        {
            const auto& s = *cascade.sections[static_cast<size_t>(i)];
            state[static_cast<size_t>(i)] = {s.xHistory[1], s.xHistory[2], s.yHistory[1], s.yHistory[2]};
        }
        std::array<double, 2> out{};
        for (double& y : out)
        {
            double x = 0.0;
            for (int i = 0; i < cascade.count; ++i)
            {
                const auto& s = *cascade.sections[static_cast<size_t>(i)];
                auto& h = state[static_cast<size_t>(i)];
                const double past = s.digitalNumerator[1] * h[0] + s.digitalNumerator[2] * h[1] -
                                    s.digitalDenominator[1] * h[2] - s.digitalDenominator[2] * h[3];
                const double next = s.digitalNumerator[0] * x + past;
                h = {x, h[0], next, h[2]};
                x = next;
            }
            y = x;
        }
        return out;
    }

    // The new cascade's state continues the running output to within 1 %.
    bool handOverReproducesOutput() const noexcept
    {
        const auto running = zeroInputResponse(current);
        const auto fresh = zeroInputResponse(other);
        for (size_t k = 0; k < running.size(); ++k)
            if (!(std::abs(fresh[k] - running[k]) <= 1e-2 * std::abs(running[k]) + 1e-12))
                return false;
        return true;
    }

    static void copyPast(std::array<T, 3>& to, const std::array<T, 3>& from, double scale)
    {
        // A degenerate gain (a zero section) hands nothing over rather than non-finite state.
        if (!std::isfinite(scale))
            return;
        to[1] = static_cast<T>(from[1] * scale);
        to[2] = static_cast<T>(from[2] * scale);
    }

    // first then second reproduce the old section's last two outputs from its last two inputs, both
    // rescaled to the new cascade; w1, w2 are the signal between them. Coinciding pole and zero
    // leave no unique w: the intermediate history then stays at rest.
    static void splitHistory(const TBaseFilter<T>& old, double inputScale, double outputScale, TBaseFilter<T>& first,
                             TBaseFilter<T>& second)
    {
        copyPast(first.xHistory, old.xHistory, inputScale);
        copyPast(second.yHistory, old.yHistory, outputScale);
        const double b10 = first.digitalNumerator[0], b11 = first.digitalNumerator[1];
        const double a11 = first.digitalDenominator[1];
        const double b20 = second.digitalNumerator[0], b21 = second.digitalNumerator[1];
        const double a21 = second.digitalDenominator[1];
        const double x1 = first.xHistory[1], x2 = first.xHistory[2];
        const double y1 = second.yHistory[1], y2 = second.yHistory[2];
        const double den = b20 * a11 - b21;
        const double w2 = (b20 * b10 * x1 + b20 * b11 * x2 - y1 - a21 * y2) / den;
        const double w1 = (a11 * (y1 + a21 * y2) - b21 * b10 * x1 - b21 * b11 * x2) / den;
        if (!std::isfinite(w1) || !std::isfinite(w2))
            return;
        first.yHistory[1] = static_cast<T>(w1);
        first.yHistory[2] = static_cast<T>(w2);
        second.xHistory[1] = static_cast<T>(w1);
        second.xHistory[2] = static_cast<T>(w2);
    }

    std::unique_ptr<F> filter;
    TZeroOrderFilter<T> gainSection;
    std::array<TBilinearFilterExtended<T>, 2 * N> firstOrderPool;
    std::array<TBiquadraticFilter<T>, 2 * (N / 2)> secondOrderPool;
    Cascade current;
    Cascade other;
    FixedOrderPolynomial<double, N> numeratorPolynomial;
    FixedOrderPolynomial<double, N> denominatorPolynomial;
    std::array<int, N> pairingTable{};
    std::array<int, N> previousPairing{};
    std::array<double, N> zeroModuli{};
    std::array<double, N> poleModuli{};
    Mirror mirror;
    bool crossfadeRunning = false;
    int pairingMode;
    int sortMode;
    int structureMode;
    int crossfadeMode;
    double crossfadeThreshold;
    double position = 0.0;
    RootFinderRandom random;
    TripleBuffer<CoefficientSet> pending;
    // Control-thread copies of what each published set carries.
    float controlRate = 0.0f;
    int controlCrossfadeLength = 1;
};

} // namespace PyraneLib
