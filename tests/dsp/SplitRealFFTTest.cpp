#include "dsp/SplitRealFFT.h"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using Pyrane::SplitRealFFT;

namespace
{

// Entries the single-precision planner remembers: wisdom lines after its header line. FFTW
// records even estimated plans, and forgets them all in its cleanup.
int plannerEntries()
{
    char* text = fftwf_export_wisdom_to_string();
    const std::string wisdom(text);
    fftwf_free(text);
    int entries = 0;
    for (std::size_t at = wisdom.find("\n  ("); at != std::string::npos; at = wisdom.find("\n  (", at + 1))
        ++entries;
    return entries;
}

struct FloatsDeleter
{
    void operator()(float* p) const { fftwf_free(p); }
};
using Floats = std::unique_ptr<float[], FloatsDeleter>;

// On FFTW's own alignment, which the transforms ask for.
Floats floats(std::size_t n)
{
    Floats p(fftwf_alloc_real(n));
    for (std::size_t i = 0; i < n; ++i)
        p[i] = 0.0f;
    return p;
}

} // namespace

// Transform objects come and go, as in a host that loads and unloads the plug-in: once the last
// one is gone FFTW remembers nothing, and the next ones plan afresh and still match the DFT.
TEST(SplitRealFFTLifetime, PlannerIsReleasedWithTheLastTransformAndRebuiltForTheNext)
{
    const std::size_t sizes[] = {2, 8, 128, 2048};
    ASSERT_EQ(plannerEntries(), 0) << "another transform of this process still holds plans";
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<SplitRealFFT>> transforms;
        for (const std::size_t n : sizes)
        {
            transforms.push_back(std::make_unique<SplitRealFFT>(n));
            transforms.push_back(std::make_unique<SplitRealFFT>(n));
        }
        EXPECT_GT(plannerEntries(), 0);
        for (std::size_t i = 0; i < transforms.size(); ++i)
        {
            const SplitRealFFT& fft = *transforms[i];
            const std::size_t n = fft.getSize();
            ASSERT_EQ(n, sizes[i / 2]);
            const std::size_t bins = n / 2 + 1;
            Floats x = floats(n), re = floats(bins), im = floats(bins), back = floats(n);
            for (std::size_t j = 0; j < n; ++j)
                x[j] = value(generator);
            fft.forward(x.get(), re.get(), im.get());
            for (std::size_t k = 0; k < bins; ++k)
            {
                // X[k] = sum x[j] e^(-2 pi i jk/n), from the definition in double.
                double r = 0.0, s = 0.0;
                for (std::size_t j = 0; j < n; ++j)
                {
                    const double phase =
                        2.0 * std::numbers::pi * static_cast<double>((j * k) % n) / static_cast<double>(n);
                    r += x[j] * std::cos(phase);
                    s -= x[j] * std::sin(phase);
                }
                const double tolerance = 1e-5 * static_cast<double>(n);
                ASSERT_NEAR(re[k], r, tolerance) << "n " << n << " bin " << k;
                ASSERT_NEAR(im[k], s, tolerance) << "n " << n << " bin " << k;
            }
            // Unnormalised: the inverse of the forward is n times the input.
            fft.inverse(re.get(), im.get(), back.get());
            for (std::size_t j = 0; j < n; ++j)
                ASSERT_NEAR(back[j] / static_cast<float>(n), x[j], 1e-5f) << "n " << n << " sample " << j;
        }
        transforms.front()->setSize(64);
        EXPECT_EQ(transforms.front()->getSize(), 64u);
        transforms.front()->setSize(100);
        EXPECT_EQ(transforms.front()->getSize(), 0u);
        transforms.clear();
        EXPECT_EQ(plannerEntries(), 0);
    }
}
