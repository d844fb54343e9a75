#include "models/MalvornFilters.h"

#include "circuits/FilterParameterChangeSmoother.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using namespace PyraneLib;
using Complex = std::complex<double>;
constexpr double pi = 3.14159265358979323846;

template <typename Array>
Complex polynomial(const Array& c, Complex x)
{
    Complex sum = 0.0;
    for (size_t k = c.size(); k-- > 0;)
        sum = sum * x + c[k];
    return sum;
}

template <typename Filter>
Complex analog(const Filter& f, Complex s)
{
    return polynomial(f.analogNumerator, s) / polynomial(f.analogDenominator, s);
}

template <typename Filter>
double analogDb(const Filter& f, double hz)
{
    return 20.0 * std::log10(std::abs(analog(f, Complex(0.0, 2.0 * pi * hz))));
}

// Worst relative error of the digital response against the analog one at the frequency the
// bilinear map without pre-warping sends each test frequency to.
template <typename Filter>
double worstDigitalError(Filter& f, float rate)
{
    f.setSampleRate(rate);
    double worst = 0.0;
    for (double hz = 5.0; hz < 0.45 * rate; hz *= 1.15)
    {
        const double w = 2.0 * pi * hz / rate;
        const Complex zInverse = std::exp(Complex(0.0, -w));
        const Complex got = polynomial(f.digitalNumerator, zInverse) / polynomial(f.digitalDenominator, zInverse);
        const Complex expected = analog(f, Complex(0.0, 2.0 * rate * std::tan(w / 2.0)));
        worst = std::max(worst, std::abs(got - expected) / std::abs(expected));
    }
    return worst;
}

struct Point
{
    double hz, db, tolerance; // tolerance: half a unit of the row's last printed digit
};

struct Row
{
    const char* what;
    std::function<double(double)> analogDb;
    std::function<double(float)> digitalError;
    std::vector<Point> points;
};

template <typename Filter>
Row row(const char* what, std::shared_ptr<Filter> f, std::vector<Point> points)
{
    return {what, [f](double hz) { return analogDb(*f, hz); }, [f](float rate) { return worstDigitalError(*f, rate); },
            std::move(points)};
}

std::shared_ptr<MalvornInterstage12> gainNetwork(float knob)
{
    auto f = std::make_shared<MalvornInterstage12>(3240.19, 88200.0f);
    f->setParameter(0, knob, true);
    return f;
}

constexpr double d1 = 0.051, d2 = 0.0051, d3 = 0.00051;

std::vector<Row> rows()
{
    return {
        row("input", std::make_shared<MalvornInputFilter>(88200.0f),
            {{0.0, -0.043, d3}, {1000.0, -0.064, d3}, {10000.0, -1.725, d3}, {14540.0, -0.043 - 3.0103, 0.01}}),
        row("interstage 2-3, Rs = 8190.45", std::make_shared<MalvornInterstage23>(8190.45, 88200.0f),
            {{100.0, -17.6, d1}, {318.0, -10.19, d2}, {1000.0, -7.93, d2}, {3000.0, -9.75, d2}, {10000.0, -17.11, d2}}),
        row("interstage 3-4, Rs = 4573.73", std::make_shared<MalvornInterstage34>(4573.73, 88200.0f),
            {{20.0, -4.46, d2}, {100.0, -3.47, d2}, {1000.0, -3.59, d2}, {3000.0, -4.82, d2}, {10000.0, -12.69, d2}}),
        row("gain 0", gainNetwork(0.0f),
            {{100.0, -64.7, d1}, {1000.0, -40.92, d2}, {3000.0, -30.66, d2}, {10000.0, -20.24, d2}}),
        row("gain 0.5", gainNetwork(0.5f),
            {{100.0, -35.03, d2}, {1000.0, -12.83, d2}, {3000.0, -5.62, d2}, {10000.0, -3.28, d2}}),
        row("gain 1", gainNetwork(1.0f),
            {{100.0, -19.03, d2}, {1000.0, -3.2, d1}, {3000.0, -1.43, d2}, {10000.0, -1.22, d2}}),
    };
}

} // namespace

TEST(MalvornFilters, AnalogMagnitudeRows)
{
    for (const Row& r : rows())
        for (const Point& p : r.points)
            EXPECT_NEAR(r.analogDb(p.hz), p.db, p.tolerance) << r.what << " at " << p.hz << " Hz";
}

TEST(MalvornFilters, DigitalFiltersFollowTheBilinearMapAtEveryRate)
{
    for (const Row& r : rows())
        for (const float rate : {44100.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f})
            EXPECT_LT(r.digitalError(rate), 1e-6) << r.what << " at " << rate;
}

TEST(MalvornFilters, InputFilterCoefficientsAndCorner)
{
    const MalvornInputFilter f(88200.0f);
    EXPECT_DOUBLE_EQ(f.analogDenominator[0], 1005000.0);
    EXPECT_NEAR(f.analogDenominator[1], 11.001, 1e-12 * 11.001);
    EXPECT_DOUBLE_EQ(f.analogNumerator[0], 1e6);
    EXPECT_EQ(f.analogNumerator[1], 0.0);
    // The pole of 1e6 / (1005000 + 11.001 s).
    EXPECT_NEAR(1005000.0 / 11.001 / (2.0 * pi), 14540.0, 0.5);
}

TEST(MalvornFilters, ImpulseResponseAtAnotherRateLeavesTheFilterAlone)
{
    MalvornInputFilter f(88200.0f);
    const auto digital = f.digitalDenominator;
    for (int n = 0; n < 5; ++n)
        f.processSample(1.0);
    MalvornInputFilter twin(88200.0f);
    for (int n = 0; n < 5; ++n)
        twin.processSample(1.0);
    std::array<double, 16> other{}, own{};
    f.getImpulseResponse(other.data(), 16, 44100.0f);
    f.getImpulseResponse(own.data(), 16, 88200.0f);
    EXPECT_EQ(f.digitalDenominator, digital);
    EXPECT_EQ(f.processSample(0.25), twin.processSample(0.25)); // state untouched
    EXPECT_NE(other[1], own[1]);
    EXPECT_NEAR(own[0], f.digitalNumerator[0], 1e-15);
}

TEST(MalvornFilters, GainNetworkBlocksDcAndFollowsTheAudioTaper)
{
    struct Case
    {
        float knob;
        double leg; // lower leg in ohms: x / (5.5 - 4.5 x) clamped, times 1 M
    };
    const Case cases[] = {{0.0f, 5000.0}, {0.5f, 153846.15}, {1.0f, 995000.0}, {0.25f, 1e6 * 0.25 / 4.375}};
    for (const Case& c : cases)
    {
        const auto f = gainNetwork(c.knob);
        EXPECT_EQ(f->analogNumerator[0], 0.0);
        EXPECT_EQ(f->analogNumerator[3], 0.0);
        EXPECT_NEAR(f->analogNumerator[1], c.leg * 2.2e-4, 1e-6 * c.leg * 2.2e-4) << c.knob;
        EXPECT_NEAR(f->analogDenominator[0], 1.22e6, 1e-6) << c.knob; // the pot total and 220 k
    }
}

// The smoother moves the knob by 1 % of the remaining distance per step, one step every
// trunc(rate / 44100) samples, and stops within 0.001 of the target.
TEST(MalvornFilters, GainSmootherGlidesAtItsStepInterval)
{
    struct Case
    {
        float rate;
        int interval;
    };
    for (const Case c : {Case{44100.0f, 1}, Case{48000.0f, 1}, Case{88200.0f, 2}, Case{96000.0f, 2}, Case{176400.0f, 4}})
    {
        SCOPED_TRACE(c.rate);
        FilterParameterChangeSmoother<double, MalvornInterstage12> s(
            std::make_unique<MalvornInterstage12>(3240.19, c.rate), 0.001f, 0.01f);
        s.setTarget(0, 0.0f);
        // Settle at 0 first, then jump to 1.
        while (s.isSmoothing())
            s.processSample(0.0);
        s.setTarget(0, 1.0f);
        float expected = s.getFilter().getParameter(0);
        int samples = 0, steps = 0;
        while (s.isSmoothing() && samples < 10000000)
        {
            const float before = s.getFilter().getParameter(0);
            s.processSample(0.0);
            ++samples;
            const float after = s.getFilter().getParameter(0);
            if (after != before)
            {
                expected = 0.99f * expected + 0.01f * 1.0f;
                EXPECT_FLOAT_EQ(after, expected);
                ++steps;
            }
        }
        EXPECT_FALSE(s.isSmoothing());
        EXPECT_LE(1.0f - s.getFilter().getParameter(0), 0.001f);
        EXPECT_GT(1.0f - s.getFilter().getParameter(0), 0.0f); // never snaps
        EXPECT_NEAR(static_cast<double>(samples) / steps, c.interval, 0.01 * c.interval);
    }
}
