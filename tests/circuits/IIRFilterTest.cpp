/*
 * Tests the bilinear transform and the filters built on it. The transform is checked against the
 * analog response at the warped frequency, a worked example and its limits on order. The filters
 * are then checked for what happens on changes of rate and knob, for impulse responses, for block
 * processing and for agreement between two filter structures. A small low-pass with one knob is
 * the usual subject: its coefficient method fills the analog arrays and then calls the update that
 * derives the digital ones.
 */
#include "circuits/IIRFilter.h"
#include "tests/circuits/FilterResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

using namespace PyraneLib;
using FilterResponse::Complex;

namespace
{

// Butterworth-shaped poles of the given order around wc (rad/s), zeros at a fraction of it, so each
// case is a stable filter with a known factored form.
struct AnalogCase
{
    int order;
    float sampleRate;
    double cornerRadPerSecond;
};

// Places the poles on a circle of radius wc, all in the left half-plane. Order 2 gives angles of
// +-135 degrees; order 3 gives +-120 degrees plus a real pole at -wc.
std::vector<Complex> butterworthPoles(int order, double wc)
{
    std::vector<Complex> poles;
    for (int k = 0; k < order / 2; ++k)
    {
        const double angle = std::numbers::pi * (2.0 * k + 1.0 + order) / (2.0 * order);
        poles.push_back(std::polar(wc, angle));
        poles.push_back(std::conj(poles.back()));
    }
    // An odd order leaves one pole without a partner, and it must be real to keep the coefficients
    // real.
    if (order % 2 == 1)
        poles.push_back(-wc);
    return poles;
}

class BilinearIdentity : public ::testing::TestWithParam<AnalogCase>
{
};

TEST_P(BilinearIdentity, DigitalResponseEqualsAnalogAtWarpedFrequency)
{
    const auto [order, fs, wc] = GetParam();
    const auto denominator = FilterResponse::fromRoots(butterworthPoles(order, wc));
    std::vector<Complex> zeroList;
    // One zero fewer than poles, at -0.05 wc, -0.45 wc and so on. Order 1 has none, so its
    // numerator is the constant 3.
    for (int k = 0; k < order - 1; ++k)
        zeroList.push_back(-wc * (0.05 + 0.4 * k));
    const auto numerator = FilterResponse::fromRoots(zeroList, 3.0);
    std::vector<double> paddedNumerator(numerator);
    // The transform reads order + 1 coefficients from both polynomials, but order - 1 zeros give
    // just order of them, so the highest power is filled with zero.
    paddedNumerator.resize(static_cast<size_t>(order) + 1, 0.0);

    std::vector<double> a(static_cast<size_t>(order) + 1), b(static_cast<size_t>(order) + 1);
    bilinearTransformByOrder(fs, denominator.data(), paddedNumerator.data(), a.data(), b.data(), order);
    // The output is scaled so that the leading denominator coefficient is exactly 1.
    EXPECT_EQ(a[0], 1.0);

    // Stops at 0.45 of the sample rate because the warped frequency grows without bound as f nears
    // half the rate.
    for (double f = 10.0; f < 0.45 * fs; f *= 1.37)
    {
        const double w = 2.0 * std::numbers::pi * f / fs;
        const Complex expected = FilterResponse::analog(paddedNumerator.data(), denominator.data(), order,
                                                        Complex(0.0, FilterResponse::warpedFrequency(w, fs)));
        const Complex actual = FilterResponse::digital(b.data(), a.data(), order, w);
        EXPECT_LT(std::abs(actual - expected), 1e-7 * std::abs(expected)) << "order " << order << " f " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(OrdersAndRates, BilinearIdentity,
                         ::testing::Values(AnalogCase{1, 44100.0f, 2000.0}, AnalogCase{2, 48000.0f, 6000.0},
                                           AnalogCase{3, 88200.0f, 10000.0}, AnalogCase{4, 96000.0f, 3000.0},
                                           AnalogCase{5, 176400.0f, 20000.0}, AnalogCase{6, 192000.0f, 40000.0},
                                           AnalogCase{7, 44100.0f, 30000.0}, AnalogCase{10, 88200.0f, 50000.0},
                                           AnalogCase{16, 192000.0f, 200000.0}));

// H(s) = s / (1 + s) at a rate of 1: substituting s = 2 (1 - z^-1) / (1 + z^-1) gives (2 - 2 z^-1)
// / (3 - z^-1), and dividing by 3 yields the values below.
TEST(BilinearTransform, WorkedFirstOrderExample)
{
    const std::array<double, 2> analogNumerator{0.0, 1.0};
    const std::array<double, 2> analogDenominator{1.0, 1.0};
    std::array<double, 2> a{}, b{};
    bilinearTransform(1.0f, analogDenominator.data(), analogNumerator.data(), a.data(), b.data(), 1);
    EXPECT_DOUBLE_EQ(b[0], 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(b[1], -2.0 / 3.0);
    EXPECT_DOUBLE_EQ(a[0], 1.0);
    EXPECT_DOUBLE_EQ(a[1], -1.0 / 3.0);
}

// Nominal order 3, but the two highest coefficients are zero in both polynomials. Substituting at
// order 3 would leave a common factor (1 + z^-1)^2, that is, cancelling poles on the unit circle.
// The result must instead be the first-order one, with the unused places set to zero.
TEST(BilinearTransform, TrailingZerosLowerTheEffectiveOrder)
{
    const std::array<double, 4> analogNumerator{0.0, 1.0, 0.0, 0.0};
    const std::array<double, 4> analogDenominator{1.0, 1.0, 0.0, 0.0};
    std::array<double, 4> a{}, b{};
    bilinearTransform(1.0f, analogDenominator.data(), analogNumerator.data(), a.data(), b.data(), 3);
    std::array<double, 2> a1{}, b1{};
    bilinearTransform(1.0f, analogDenominator.data(), analogNumerator.data(), a1.data(), b1.data(), 1);
    EXPECT_EQ(a, (std::array<double, 4>{a1[0], a1[1], 0.0, 0.0}));
    EXPECT_EQ(b, (std::array<double, 4>{b1[0], b1[1], 0.0, 0.0}));
}

// Filling the output with 7 beforehand makes any write to the denominator visible. Eighteen places
// are what order 17 would need, so the arrays are large enough for the order being refused.
TEST(BilinearTransform, OrdersOutsideTheRangeLeaveTheOutputAlone)
{
    std::array<double, 18> analog{};
    analog.fill(1.0);
    std::array<double, 18> a{}, b{};
    a.fill(7.0);
    bilinearTransformByOrder(48000.0f, analog.data(), analog.data(), a.data(), b.data(), 17);
    bilinearTransformByOrder(48000.0f, analog.data(), analog.data(), a.data(), b.data(), -1);
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](double v) { return v == 7.0; }));
}

// A second-order low-pass s^0 / (1 + s/(Q wc) + s^2/wc^2) whose knob 0 moves the corner.
class KnobLowPass : public ParametricIIRFilter<double, 2, 1>
{
public:
    // The derived constructor makes the first call because the base constructor cannot reach this
    // override.
    explicit KnobLowPass(float rate) : ParametricIIRFilter(rate) { computeCoefficients(); }

    void computeCoefficients() override
    {
        const double wc = 2.0 * std::numbers::pi * (100.0 + 4000.0 * getParameter(0));
        analogNumerator = {1.0, 0.0, 0.0};
        analogDenominator = {1.0, 1.0 / (0.7 * wc), 1.0 / (wc * wc)};
        updateCoefficients();
    }
};

// Keeps the number of calls and the data of the latest one, including a1 as it stood when the
// listener was told.
class RecordingListener : public BaseIIRFilter<double>::CoefficentsChangeListener
{
public:
    void coefficientsChanged(BaseIIRFilter<double>&, const double*, const double*, const double* digitalDenominator,
                             const double*, int order) override
    {
        ++calls;
        lastOrder = order;
        lastA1 = digitalDenominator[1];
    }
    int calls = 0;
    int lastOrder = 0;
    double lastA1 = 0.0;
};

// Clears the filter's state first, so the result does not depend on earlier samples; the given
// filter is changed by the call.
std::vector<double> impulseThrough(BaseIIRFilter<double>& filter, int length)
{
    filter.reset();
    std::vector<double> out;
    for (int i = 0; i < length; ++i)
        out.push_back(filter.processSample(i == 0 ? 1.0 : 0.0));
    return out;
}

} // namespace

TEST(IIRFilter, SampleRateChangeRederivesFromStoredAnalogCoefficients)
{
    KnobLowPass filter(44100.0f);
    RecordingListener listener;
    filter.addListener(&listener);
    // Setting the rate already in use must not notify anyone.
    filter.setSampleRate(44100.0f);
    EXPECT_EQ(listener.calls, 0);

    filter.setSampleRate(96000.0f);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.lastOrder, 2);
    KnobLowPass designedAt96k(96000.0f);
    // Exact equality holds because the stored analog coefficients do not depend on the rate: both
    // filters transform the same numbers at 96 kHz.
    EXPECT_EQ(filter.digitalDenominator, designedAt96k.digitalDenominator);
    EXPECT_EQ(filter.digitalNumerator, designedAt96k.digitalNumerator);
    EXPECT_EQ(listener.lastA1, designedAt96k.digitalDenominator[1]);
    // The listener is declared after the filter and so destroyed before it; removing it keeps the
    // filter from holding a dangling pointer.
    filter.removeListener(&listener);
}

TEST(IIRFilter, ImpulseResponseAtOwnAndOtherRates)
{
    KnobLowPass filter(48000.0f);
    filter.processSample(0.3); // state the impulse-response call must not disturb or use
    std::vector<double> own(64);
    filter.getImpulseResponse(own.data(), 64, 48000.0f);
    KnobLowPass fresh(48000.0f);
    // The sample processed above would alter the start of the response if its state leaked in, so
    // the fresh filter must match exactly.
    EXPECT_EQ(own, impulseThrough(fresh, 64));

    std::vector<double> other(64);
    filter.getImpulseResponse(other.data(), 64, 88200.0f);
    KnobLowPass at88k(88200.0f);
    EXPECT_EQ(other, impulseThrough(at88k, 64));
    // Asking for a response at 88.2 kHz must not leave the filter itself designed for that rate.
    EXPECT_EQ(filter.digitalDenominator, KnobLowPass(48000.0f).digitalDenominator);
}

TEST(IIRFilter, ImpulseResponseMatchesTheAnalogPrototype)
{
    KnobLowPass filter(44100.0f);
    // The sum over h stands for an infinite one, so the tail must have died away. Even at the 100
    // Hz corner the response decays as e^(-449 t), and 20000 samples last 0.45 s, which leaves
    // about e^-203.
    std::vector<double> h(20000);
    filter.getImpulseResponse(h.data(), static_cast<int>(h.size()), 44100.0f);
    for (const double f : {50.0, 500.0, 2050.0, 9000.0, 20000.0})
    {
        const double w = 2.0 * std::numbers::pi * f / 44100.0;
        const Complex expected = FilterResponse::analog(filter.analogNumerator.data(), filter.analogDenominator.data(),
                                                        2, Complex(0.0, FilterResponse::warpedFrequency(w, 44100.0)));
        EXPECT_NEAR(std::abs(FilterResponse::dtft(h, w) - expected), 0.0, 1e-9) << f;
    }
}

TEST(IIRFilter, InPlaceBlockEqualsSeparateBuffers)
{
    KnobLowPass separate(44100.0f), inPlace(44100.0f);
    std::vector<double> in(300), out(300);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin(0.05 * static_cast<double>(i)) + (i % 7 == 0 ? 0.5 : 0.0);
    separate.processBlock(in.data(), out.data(), 300);
    std::vector<double> buffer = in;
    inPlace.processBlock(buffer.data(), buffer.data(), 300);
    EXPECT_EQ(out, buffer);
}

// Given a rate but no coefficients, the filter must be silent rather than pass its input through.
TEST(IIRFilter, UnsetFilterOutputsZeros)
{
    IIRFilter<double, 3> filter(44100.0f);
    for (const double x : {1.0, -2.0, 0.5})
        EXPECT_EQ(filter.processSample(x), 0.0);
}

// With false as the last argument the knob value is stored at once but the coefficients wait for
// an explicit computeCoefficients(). Both routes must end in identical coefficients.
TEST(ParametricIIRFilter, DeferredUpdateKeepsCoefficientsUntilRecompute)
{
    KnobLowPass filter(44100.0f);
    const auto before = filter.digitalDenominator;
    filter.setParameter(0, 0.9f, false);
    EXPECT_EQ(filter.digitalDenominator, before);
    EXPECT_EQ(filter.getParameter(0), 0.9f);
    filter.computeCoefficients();
    EXPECT_NE(filter.digitalDenominator, before);
    const auto afterDeferred = filter.digitalDenominator;

    KnobLowPass immediate(44100.0f);
    immediate.setParameter(0, 0.9f, true);
    EXPECT_EQ(immediate.digitalDenominator, afterDeferred);
}

// The two structures have the same transfer function but keep different state, so they round
// differently and are compared within 1e-10. The jump at sample 100 disturbs both in mid-signal.
TEST(DirectFormI, MatchesTransposedDirectFormII)
{
    const std::array<double, 4> analogNumerator{1.0e9, 3.0e5, 40.0, 0.01};
    const std::array<double, 4> analogDenominator{2.0e9, 2.0e6, 900.0, 1.0};
    IIRFilter<double, 3, TDFII> tdf2(48000.0f);
    IIRFilter<double, 3, DFI> df1(48000.0f);
    tdf2.analogNumerator = analogNumerator;
    tdf2.analogDenominator = analogDenominator;
    tdf2.updateCoefficients();
    df1.analogNumerator = analogNumerator;
    df1.analogDenominator = analogDenominator;
    df1.updateCoefficients();
    for (int i = 0; i < 500; ++i)
    {
        const double x = std::sin(0.013 * i) + (i == 100 ? 1.0 : 0.0);
        EXPECT_NEAR(df1.processSample(x), tdf2.processSample(x), 1e-10);
    }
    df1.reset();
    tdf2.reset();
    // After a reset the first output depends on the leading numerator coefficient alone, so a much
    // tighter limit applies; leftover state in either filter would show here.
    EXPECT_NEAR(df1.processSample(1.0), tdf2.processSample(1.0), 1e-15);
}
