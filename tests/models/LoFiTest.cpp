/*
 * Checks the static helpers of LoFi (shaper, drive, make-up, knob-to-hertz map) against
 * closed-form values, and whole models through their band-pass and output. Setting a parameter or
 * calling prepare leaves the running band-pass alone; the next process call adopts the new design.
 * Tests that inspect the filter after such a change therefore push a block through run first, an
 * empty one where the filter's history must not advance.
 */
#include "models/LoFi.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using PyraneLib::LoFi;

namespace
{
double magnitudeDb(const Pyrane::VicanekFilter<double>& f, double hz)
{
    // The angle is negative, so z stands for one sample of delay and multiplies b1 and a1
    // directly; the denominator's leading coefficient is taken as 1.
    const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * hz / f.sampleRate);
    const std::complex<double> h = (f.b0 + f.b1 * z + f.b2 * z * z) / (1.0 + f.a1 * z + f.a2 * z * z);
    return 20.0 * std::log10(std::abs(h));
}

// One block through the model: the audio thread adopts pending designs at block starts.
std::vector<double> run(LoFi& model, std::vector<double> in)
{
    std::vector<double> out(in.size());
    model.process(in.data(), out.data(), static_cast<int>(in.size()));
    return out;
}
} // namespace

TEST(LoFi, ShaperClosedForms)
{
    struct Case
    {
        float gain;
        double x, y;
    };
    // At gain 0 an input of 0.2 passes unchanged, 0.3 is already bent to 0.296875, and 1 and -1
    // give opposite values, as an odd curve must.
    for (const Case& c : {Case{0.0f, 0.2, 0.2}, Case{0.0f, 0.3, 0.296875}, Case{0.0f, 1.0, 0.625},
                          Case{0.0f, -1.0, -0.625}, Case{1.0f, 0.1, 0.109375}})
        EXPECT_NEAR(LoFi::shape(c.x, LoFi::driveOf(c.gain), LoFi::makeUpOf(c.gain)), c.y, 1e-7) << c.gain << " " << c.x;
    EXPECT_FLOAT_EQ(LoFi::driveOf(0.5f), 20.5f);
    EXPECT_FLOAT_EQ(LoFi::makeUpOf(0.5f), 0.14634146f);
    // Both branches meet at the knee with the linear part's slope.
    for (double g : {1.0, 0.125})
        for (double knee : {0.25, -0.25})
        {
            EXPECT_NEAR(LoFi::shape(knee + 1e-12, 1.0, g), LoFi::shape(knee - 1e-12, 1.0, g), 1e-9);
            // The difference straddles the knee and so averages the slopes of both branches: an
            // outer branch that started flat would give g / 2, far outside the tolerance.
            const double slope = (LoFi::shape(knee + 1e-6, 1.0, g) - LoFi::shape(knee - 1e-6, 1.0, g)) / 2e-6;
            EXPECT_NEAR(slope, g, 1e-4);
        }
}

TEST(LoFi, FrequencyKnobMapsToTheCentre)
{
    struct Case
    {
        float x, hz;
    };
    // The expected centres fit 100 + 6900 * 9x / (1 + 8x): knob 0.1 gives 0.9 / 1.8, half the
    // span, hence 3550 Hz.
    for (const Case& c : {Case{0.0f, 100.0f}, Case{0.01f, 675.0f}, Case{0.1f, 3550.0f}, Case{0.25f, 5275.0f},
                          Case{0.5f, 6310.0f}, Case{1.0f, 7000.0f}})
        EXPECT_NEAR(LoFi::centreOf(c.x), c.hz, 0.5f) << c.x;
}

TEST(LoFi, BandPassAtConstructionIsTheOneKilohertzDesign)
{
    LoFi model(96000.0f); // the band-pass keeps 44.1 kHz until prepare
    const auto& f = model.getBandPass();
    EXPECT_EQ(f.sampleRate, 44100.0f);
    EXPECT_EQ(f.frequency, 1000.0f);
    EXPECT_NEAR(f.a1, -1.79915674456, 1e-9);
    EXPECT_NEAR(f.a2, 0.817510689818, 1e-9);
    // The three numerator values sum to zero within rounding, so the band-pass blocks DC.
    EXPECT_NEAR(f.b0, 0.165427978696, 1e-9);
    EXPECT_NEAR(f.b1, -0.148674774799, 1e-9);
    EXPECT_NEAR(f.b2, -0.0167532038968, 1e-9);
    EXPECT_NEAR(magnitudeDb(f, 1000.0), 0.0, 1e-9);
    EXPECT_NEAR(magnitudeDb(f, 500.0), -3.27, 0.01);
    EXPECT_NEAR(magnitudeDb(f, 2000.0), -3.27, 0.01);
}

TEST(LoFi, DesignsReachTheAudioThreadAtTheNextBlock)
{
    LoFi model(44100.0f);
    model.setParameter(LoFi::frequency, 1.0f);
    model.prepare(8000.0f);
    // Not yet adopted: the running filter is still the construction design.
    EXPECT_NEAR(model.getBandPass().a1, -1.79915674456, 1e-9);
    run(model, std::vector<double>(16, 0.0));
    // 7000 Hz is above 0.7 x 8000 Hz: designed at 5600 Hz, 0 dB there.
    const auto& f = model.getBandPass();
    Pyrane::VicanekFilter<double> clamped;
    clamped.sampleRate = 8000.0f;
    clamped.frequency = 5600.0f;
    clamped.type = Pyrane::VicanekFilter<double>::bandPass;
    // Rate, frequency and type must be set before this call, which computes the coefficients from
    // them.
    clamped.design();
    EXPECT_DOUBLE_EQ(f.a1, clamped.a1);
    EXPECT_DOUBLE_EQ(f.b0, clamped.b0);
}

TEST(LoFi, RedesignKeepsTheBandPassHistory)
{
    LoFi model(44100.0f);
    model.prepare(44100.0f);
    // A constant input leaves a nonzero y1; without it the comparison below would hold even if the
    // history were cleared.
    run(model, std::vector<double>(64, 0.1));
    const double y1 = model.getBandPass().y1;
    ASSERT_NE(y1, 0.0);
    model.setParameter(LoFi::frequency, 0.2f);
    // A block of no samples adopts the new design without advancing the filter, so y1 can be
    // compared exactly.
    run(model, {});
    EXPECT_EQ(model.getBandPass().y1, y1);
    model.reset();
    EXPECT_EQ(model.getBandPass().y1, 0.0);
    EXPECT_EQ(model.getBandPass().x1, 0.0);
}

TEST(LoFi, GainZeroPeaksAtFiveEighthsAfterTheShaper)
{
    LoFi model(44100.0f);
    model.prepare(44100.0f);
    std::vector<double> sine(4410);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = std::sin(2.0 * M_PI * 100.0 * static_cast<double>(i) / 44100.0);
    double peak = 0.0;
    for (double x : sine)
        peak = std::max(peak, std::fabs(LoFi::shape(x, LoFi::driveOf(0.0f), LoFi::makeUpOf(0.0f))));
    // A period is 441 samples, so the crest falls between two of them; the nearest reaches about
    // 0.999994, which keeps the peak within the tolerance.
    EXPECT_NEAR(peak, 0.625, 1e-4);
    for (double v : run(model, sine))
        ASSERT_TRUE(std::isfinite(v));
}

TEST(LoFi, ParametersOutsideTheTableAndRepeatsChangeNothing)
{
    LoFi a(44100.0f), b(44100.0f);
    for (LoFi* m : {&a, &b})
    {
        m->prepare(48000.0f);
        m->setParameter(LoFi::gain, 0.3f);
        m->setParameter(LoFi::frequency, 0.4f);
    }
    // One repeated value and the indices just outside both ends of the table; a and b otherwise
    // get the same calls, so their outputs must be equal to the last bit.
    b.setParameter(LoFi::frequency, 0.4f);
    b.setParameter(-1, 0.9f);
    b.setParameter(LoFi::parameterTotal, 0.9f);
    std::vector<double> in(256);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.8 * std::sin(0.05 * static_cast<double>(i));
    EXPECT_EQ(run(a, in), run(b, in));
}

TEST(LoFi, StatusBypassesAndProcessingDoesNotAllocate)
{
    LoFi model(44100.0f);
    model.prepare(44100.0f);
    model.setParameter(LoFi::status, 0.2f);
    const std::vector<double> in{0.9, -0.9, 0.5};
    EXPECT_EQ(run(model, in), in);
    model.setParameter(LoFi::status, 1.0f);
    // Leaves a design pending, so the counted block covers its adoption as well as plain
    // processing.
    model.setParameter(LoFi::frequency, 0.7f);
    std::vector<double> buffer(512, 0.5);
    // Created after the buffer, whose own allocation would otherwise be counted.
    AllocationCounter counter;
    model.process(buffer.data(), buffer.data(), 512);
    if (AllocationCounter::available())
    {
        EXPECT_EQ(counter.count(), 0);
    }
}
