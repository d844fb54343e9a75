/*
 * Checks a real FFT in double and float against hand-worked spectra, a direct summation and its
 * own inverse. Spectra come in two layouts: packed, with R[k] at 2k and S[k] at 2k + 1 in n + 2
 * entries, and split, with separate arrays of n/2 + 1 entries. S[k] is the sum of x[j] sin(2 pi j
 * k / n), so the split imaginary part is -S[k]. The later tests cover entries the inverse must not
 * read, and resizing to valid and invalid sizes.
 */
#include "core/OouraFFTProcessor.h"
#include "tests/support/UniformNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using Pyrane::OouraFFTProcessor;

namespace
{
// R[k] and S[k] straight from their definitions, in long double.
void naiveSpectrum(const std::vector<double>& x, std::vector<double>& r, std::vector<double>& s)
{
    // Quadratic in n, so it serves only the moderate sizes of the definition test.
    const std::size_t n = x.size();
    r.assign(n / 2 + 1, 0.0);
    s.assign(n / 2 + 1, 0.0);
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        long double re = 0, im = 0;
        for (std::size_t j = 0; j < n; ++j)
        {
            // Sine and cosine repeat every n steps, so reducing j * k keeps the phase below one
            // turn and its rounding error small. With n = 8, j = 3 and k = 5, 15 becomes 7.
            const long double phase = 2.0L * std::numbers::pi_v<long double> * static_cast<long double>((j * k) % n) /
                                      static_cast<long double>(n);
            re += x[j] * std::cos(phase);
            im += x[j] * std::sin(phase);
        }
        r[k] = static_cast<double>(re);
        s[k] = static_cast<double>(im);
    }
}

struct EightPointCase
{
    const char* name;
    double (*signal)(int j);
    // Expected R[k] and S[k] interleaved; the split expectations are derived from the same list.
    std::vector<double> packed; // n + 2 entries
};
} // namespace

TEST(OouraFFTProcessor, EightPointSpectraInBothLayouts)
{
    // The sine sums sin squared over 8 samples, giving S[1] = 4 at index 3, while the cosine gives
    // R[1] = 4 at index 2. The alternating signal adds up to R[4] = 8 at index 8.
    const EightPointCase cases[] = {
        {"impulse", [](int j) { return j == 0 ? 1.0 : 0.0; }, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0}},
        {"sine", [](int j) { return std::sin(2 * std::numbers::pi * j / 8); }, {0, 0, 0, 4, 0, 0, 0, 0, 0, 0}},
        {"cosine", [](int j) { return std::cos(2 * std::numbers::pi * j / 8); }, {0, 0, 4, 0, 0, 0, 0, 0, 0, 0}},
        {"nyquist", [](int j) { return j % 2 == 0 ? 1.0 : -1.0; }, {0, 0, 0, 0, 0, 0, 0, 0, 8, 0}},
    };
    OouraFFTProcessor fft(8);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<double> x(8);
        std::vector<float> xf(8);
        // The inner assignment fills the double input, and its value is then narrowed for the
        // float input.
        for (int j = 0; j < 8; ++j)
            xf[static_cast<std::size_t>(j)] = static_cast<float>(x[static_cast<std::size_t>(j)] = c.signal(j));

        // The 99 fill makes any output entry the transform fails to write show up as a mismatch.
        std::vector<double> packed(10, 99.0), re(5, 99.0), im(5, 99.0);
        std::vector<float> packedF(10, 99.0f), reF(5, 99.0f), imF(5, 99.0f);
        fft.performRealForward(x.data(), packed.data());
        fft.performRealForward(x.data(), re.data(), im.data());
        fft.performRealForward(xf.data(), packedF.data());
        fft.performRealForward(xf.data(), reF.data(), imF.data());
        for (std::size_t i = 0; i < 10; ++i)
        {
            EXPECT_NEAR(packed[i], c.packed[i], 1e-12) << i;
            EXPECT_NEAR(packedF[i], c.packed[i], 1e-6) << i;
        }
        for (std::size_t k = 0; k <= 4; ++k)
        {
            // Split holds the conventional spectrum: the packed imaginary entries negated.
            EXPECT_NEAR(re[k], c.packed[2 * k], 1e-12) << k;
            EXPECT_NEAR(im[k], -c.packed[2 * k + 1], 1e-12) << k;
            EXPECT_NEAR(reF[k], c.packed[2 * k], 1e-6) << k;
            EXPECT_NEAR(imF[k], -c.packed[2 * k + 1], 1e-6) << k;
        }
        // Bins 0 and n/2 of a real signal have no imaginary part, so these entries must be exactly
        // zero, not merely close.
        EXPECT_EQ(packed[1], 0.0);
        EXPECT_EQ(packed[9], 0.0);
        EXPECT_EQ(im[0], 0.0);
        EXPECT_EQ(im[4], 0.0);
    }
}

TEST(OouraFFTProcessor, ForwardMatchesTheDefinition)
{
    for (std::size_t n : {2u, 4u, 16u, 128u, 1024u})
    {
        SCOPED_TRACE(n);
        // Seeding with n makes each size's input repeatable.
        const auto x = PyraneTest::uniformNoise<double>(n, static_cast<unsigned>(n));
        std::vector<double> r, s;
        naiveSpectrum(x, r, s);

        OouraFFTProcessor fft(n);
        std::vector<double> packed(n + 2), re(n / 2 + 1), im(n / 2 + 1);
        fft.performRealForward(x.data(), packed.data());
        fft.performRealForward(x.data(), re.data(), im.data());
        std::vector<double> inPlace(x);
        // The in-place call writes n + 2 spectrum entries over n samples, so the buffer must grow
        // before the call.
        inPlace.resize(n + 2);
        fft.performRealForward(inPlace.data());

        // The allowance grows with the number of summed terms: about 1e-9 at n = 1024.
        const double tolerance = 1e-12 * static_cast<double>(n);
        for (std::size_t k = 0; k <= n / 2; ++k)
        {
            EXPECT_NEAR(packed[2 * k], r[k], tolerance);
            EXPECT_NEAR(packed[2 * k + 1], s[k], tolerance);
            EXPECT_NEAR(re[k], r[k], tolerance);
            EXPECT_NEAR(im[k], -s[k], tolerance);
            // In-place and out-of-place runs must agree exactly, without the tolerance used
            // against the direct sum.
            EXPECT_EQ(inPlace[2 * k], packed[2 * k]);
            EXPECT_EQ(inPlace[2 * k + 1], packed[2 * k + 1]);
        }
    }
}

TEST(OouraFFTProcessor, ForwardThenInverseIsIdentityForEverySize)
{
    for (std::size_t n = 2; n <= 65536; n *= 2)
    {
        SCOPED_TRACE(n);
        OouraFFTProcessor fft(n);
        ASSERT_EQ(fft.getSize(), n);
        const auto x = PyraneTest::uniformNoise<double>(n, 17);
        std::vector<float> xf(x.begin(), x.end());

        std::vector<double> data(x), re(n / 2 + 1), im(n / 2 + 1), back(n);
        data.resize(n + 2);
        fft.performRealForward(data.data());
        fft.performRealInverse(data.data());
        fft.performRealForward(x.data(), re.data(), im.data());
        // The split inverse takes its output first and the spectrum after it, whereas the packed
        // out-of-place inverse below takes the spectrum first.
        fft.performRealInverse(back.data(), re.data(), im.data());

        std::vector<float> dataF(xf), reF(n / 2 + 1), imF(n / 2 + 1), backF(n), packedF(n + 2), outF(n);
        dataF.resize(n + 2);
        fft.performRealForward(dataF.data());
        fft.performRealInverse(dataF.data());
        fft.performRealForward(xf.data(), reF.data(), imF.data());
        fft.performRealInverse(backF.data(), reF.data(), imF.data());
        fft.performRealForward(xf.data(), packedF.data());
        fft.performRealInverse(packedF.data(), outF.data());

        double worst = 0.0, worstF = 0.0;
        for (std::size_t j = 0; j < n; ++j)
        {
            // Only the first n entries are samples after the inverse; the two extra entries of
            // data are not compared.
            worst = std::max({worst, std::abs(data[j] - x[j]), std::abs(back[j] - x[j])});
            // Float results are compared with xf, not x, so the narrowing of the input does not
            // count as transform error.
            worstF = std::max({worstF, std::abs(double(dataF[j]) - xf[j]), std::abs(double(backF[j]) - xf[j]),
                               std::abs(double(outF[j]) - xf[j])});
        }
        // The bound follows the log2(n) passes of an FFT: at n = 65536 it is 16 x 1e-13 + 1e-15,
        // about 1.6e-12.
        EXPECT_LT(worst, 1e-13 * std::log2(double(n)) + 1e-15);
        EXPECT_LT(worstF, 2e-6 * std::log2(double(n)) + 1e-7);
    }
}

// The inverse must ignore what the packed layout leaves unread (entries 1 and n + 1) and what
// the split layout leaves unread (im[0] and im[n/2]), whatever a caller left there.
TEST(OouraFFTProcessor, InverseIgnoresUnusedEntries)
{
    const std::size_t n = 64;
    OouraFFTProcessor fft(n);
    const auto x = PyraneTest::uniformNoise<double>(n, 3);

    std::vector<double> packed(n + 2), re(n / 2 + 1), im(n / 2 + 1), back(n);
    fft.performRealForward(x.data(), packed.data());
    // These slots belong to the imaginary parts of bins 0 and n/2. If the inverse used them,
    // values this large would push the samples far beyond 1e-13.
    packed[1] = 123.0;
    packed[n + 1] = -55.0;
    fft.performRealInverse(packed.data());
    fft.performRealForward(x.data(), re.data(), im.data());
    im[0] = 7.0;
    im[n / 2] = -9.0;
    fft.performRealInverse(back.data(), re.data(), im.data());
    for (std::size_t j = 0; j < n; ++j)
    {
        EXPECT_NEAR(packed[j], x[j], 1e-13);
        EXPECT_NEAR(back[j], x[j], 1e-13);
    }
}

TEST(OouraFFTProcessor, ResizeRebuildsAndInvalidSizesLeaveItEmpty)
{
    OouraFFTProcessor fft;
    EXPECT_EQ(fft.getSize(), 0u);
    // Covers growing, shrinking and setting the same size again on one object; tables left from
    // the previous size would give wrong spectra.
    for (std::size_t n : {8u, 16u, 8u, 8u})
    {
        fft.setSize(n);
        ASSERT_EQ(fft.getSize(), n);
        std::vector<double> impulse(n + 2, 0.0);
        impulse[1] = 1.0; // a delayed impulse: R[k] = cos(2 pi k / n), S[k] = sin(2 pi k / n)
        fft.performRealForward(impulse.data());
        // Bins 0 and n/2 are left out. For n = 8, k = 1, both expected values are about 0.7071.
        for (std::size_t k = 1; k < n / 2; ++k)
        {
            EXPECT_NEAR(impulse[2 * k], std::cos(2 * std::numbers::pi * double(k) / double(n)), 1e-14);
            EXPECT_NEAR(impulse[2 * k + 1], std::sin(2 * std::numbers::pi * double(k) / double(n)), 1e-14);
        }
    }
    // None of these is a power of two of at least 2. The object still holds size 8 at first, so
    // the rejected size must also clear the old state.
    for (std::size_t n : {0u, 1u, 3u, 12u, 1000u})
    {
        fft.setSize(n);
        EXPECT_EQ(fft.getSize(), 0u) << n;
        // With size 0 the transform must do nothing, so four entries are enough even when 1000 was
        // requested.
        std::vector<double> untouched(4, 5.0);
        fft.performRealForward(untouched.data());
        EXPECT_EQ(untouched, std::vector<double>(4, 5.0));
    }
}
