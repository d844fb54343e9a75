/*
 * Checks the pitch tuner at two levels: the note table and window sizes of `Tuner`, then the whole
 * `GuitarTuner` fed with synthetic tones. The helpers compute the expected note and band position
 * from the frequency alone, so results are not compared with the tuner's own arithmetic. A tuner
 * starts bypassed, so the audio tests first set rate, block size and status, then feed blocks and
 * read the result back. A reading changes only when a full window is analysed and accepted, which
 * is why many checks depend on how many samples were fed.
 */
#include "dsp/GuitarTuner.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace Pyrane;

namespace
{
constexpr double pi = std::numbers::pi;

// Note k of the table is 13.75 Hz * 2^(k / 12) at the default calibration.
int expectedIndex(double f)
{
    // Rounds to the nearest semitone: 440 gives 12 * log2(32) = 60, and 430 gives about 59.6, also
    // 60. Below the table's lowest band the result would be negative, so callers pass frequencies
    // inside the table.
    return static_cast<int>(std::lround(12.0 * std::log2(f / 13.75)));
}

// Signed distance in hundredths of a semitone, positive when f is above the reference.
double cents(double f, double reference)
{
    return 1200.0 * std::log2(f / reference);
}

// The position within the note's band, worked out here from the note's edges.
double expectedDeviation(double f)
{
    const int k = expectedIndex(f);
    const double lower = 13.75 * std::pow(2.0, (k - 0.5) / 12.0);
    const double upper = 13.75 * std::pow(2.0, (k + 0.5) / 12.0);
    const double nominal = 13.75 * std::pow(2.0, k / 12.0);
    // The midpoint of the edges lies slightly above the nominal pitch, so f is scaled by midpoint
    // / nominal to put an exact note at 0.5. For 445 Hz the edges are 427.47 and 452.89, f scales
    // to 445.19, and the result is 17.71 / 25.42 = 0.697. Nothing is clamped, as f lies in its own
    // band by the choice of k.
    return (f * (lower + upper) / 2.0 / nominal - lower) / (upper - lower);
}

// The sine is the plain case; the pluck adds strong harmonics that could tempt a detector into an
// octave error.
enum class Signal
{
    sine,
    pluck
};

// A sine, or a decaying pluck with six harmonics of falling level, each decaying faster than
// the one below (as a plucked string does).
std::vector<double> tone(Signal kind, double f, double rate, double seconds, double amplitude = 0.5)
{
    // The cast drops a fractional sample.
    std::vector<double> x(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        if (kind == Signal::sine)
        {
            x[i] = amplitude * std::sin(2.0 * pi * f * t);
            continue;
        }
        double v = 0.0;
        // The levels add up to 3.35, so with the default amplitude the peak stays under 0.5 * 0.4
        // * 3.35 = 0.67 and cannot clip.
        const double levels[6] = {1.0, 0.8, 0.6, 0.45, 0.3, 0.2};
        // Decay rates run from 2.3 per second for the fundamental to 6.3 for the sixth harmonic.
        // The phase offset of 0.3 * h keeps the partials from all starting at zero together.
        for (int h = 1; h <= 6; ++h)
            v += levels[h - 1] * std::exp(-t * (1.5 + 0.8 * h)) * std::sin(2.0 * pi * f * h * t + 0.3 * h);
        x[i] = amplitude * 0.4 * v;
    }
    return x;
}

// Built at 44.1 kHz as the processor does, then moved to the rate and switched on.
void prepare(GuitarTuner& tuner, float rate)
{
    // Status comes last but is essential: it defaults to off, and a bypassed tuner does not
    // analyse. The block size of 512 covers the 256-sample blocks that the tests send.
    tuner.setSampleRate(rate);
    tuner.setBlockSize(512);
    tuner.setParameterValue(GuitarTuner::status, 1.0f);
}

// Feeds x in blocks of 256 through the float mono entry, as the processor does, and calls
// `after(samplesFed)` after each block.
template <typename After> void feed(GuitarTuner& tuner, const std::vector<double>& x, After&& after)
{
    std::vector<float> block(256);
    for (std::size_t at = 0; at < x.size(); at += block.size())
    {
        // The last block may be shorter than 256.
        const int n = static_cast<int>(std::min(block.size(), x.size() - at));
        for (int i = 0; i < n; ++i)
            block[static_cast<std::size_t>(i)] = static_cast<float>(x[at + static_cast<std::size_t>(i)]);
        // Processing is in place on the float copy, so x stays intact and can be fed again.
        tuner.processMono(block.data(), block.data(), n);
        after(at + static_cast<std::size_t>(n));
    }
}

// For tests that look at the reading only after the whole signal.
void feed(GuitarTuner& tuner, const std::vector<double>& x)
{
    feed(tuner, x, [](std::size_t) {});
}
} // namespace

TEST(Tuner, NoteTableFollowsTheCalibration)
{
    const Tuner<double> tuner(44100.0f, 13.75);
    // Index 60 is five octaves above the base: 13.75 * 32 = 440.
    EXPECT_NEAR(tuner.getNote(60).frequency, 440.0, 1e-4);
    EXPECT_NEAR(tuner.getNote(31).frequency, 82.41, 0.01);
    EXPECT_NEAR(tuner.getNote(87).frequency, 2093.0, 0.01);
    // The table's outer limits, half a semitone beyond its first and last notes. Frequencies
    // outside them are clamped, as the next test shows.
    EXPECT_NEAR(tuner.getNote(0).frequencyBand.lower, 13.36, 0.01);
    EXPECT_NEAR(tuner.getNote(87).frequencyBand.upper, 2154.3, 0.05);
    // Consecutive bands touch.
    for (int k = 0; k + 1 < Tuner<double>::numNotes; ++k)
        ASSERT_DOUBLE_EQ(tuner.getNote(k).frequencyBand.upper, tuner.getNote(k + 1).frequencyBand.lower);
    // The octave number steps at C, not at A, and the sharp sign follows the digit. Counting from
    // 13.75 Hz as A0 makes 440 Hz A5 and the low E string E3, one octave number above scientific
    // pitch notation.
    const struct
    {
        int index;
        const char* name;
    } names[] = {{0, "A0"}, {1, "A0#"}, {2, "B0"}, {3, "C1"}, {4, "C1#"}, {31, "E3"}, {60, "A5"}, {87, "C8"}};
    for (const auto& n : names)
        EXPECT_STREQ(tuner.getNote(n.index).name.toUTF8(), n.name);
}

TEST(Tuner, DeviationAndIndexOfKnownFrequencies)
{
    const Tuner<double> tuner(44100.0f, 13.75);
    // The last three rows lie outside the table: 3000 and 2154.4 are above the top edge near
    // 2154.3 and stick at note 87 with deviation 1, while 10 is below the bottom edge and sticks
    // at note 0 with deviation 0.
    const struct
    {
        double f;
        double deviation;
        int index;
        int pitchClass;
    } cases[] = {
        {440.0, 0.5, 60, 0},  {430.0, 0.1064, 60, 0}, {445.0, 0.6968, 60, 0}, {82.4069, 0.5, 31, 7},
        {3000.0, 1.0, 87, 3}, {2154.4, 1.0, 87, 3},   {10.0, 0.0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.f);
        EXPECT_NEAR(tuner.deviationOf(c.f), c.deviation, 2e-4);
        EXPECT_EQ(tuner.getNoteIndex(c.f), c.index);
        EXPECT_EQ(Tuner<double>::pitchClassOf(tuner.getNoteIndex(c.f)), c.pitchClass);
    }
    // An index outside the table gives class 0, not its remainder: 88 % 12 would be 4.
    EXPECT_EQ(Tuner<double>::pitchClassOf(88), 0);
    EXPECT_EQ(Tuner<double>::pitchClassOf(-1), 0);
}

TEST(Tuner, WindowGrowsWithTheRateAsAPowerOfTwo)
{
    // Doubling the window with the rate keeps its length between 85 and 93 ms from 44.1 kHz up
    // (128 ms at 32 kHz), about seven periods of the low E string. The hop of a quarter window
    // gives a new analysis roughly every 21 to 23 ms at those rates.
    const struct
    {
        float rate;
        int window;
    } cases[] = {{32000.0f, 4096}, {44100.0f, 4096},   {48000.0f, 4096},  {88200.0f, 8192},
                 {96000.0f, 8192}, {176400.0f, 16384}, {192000.0f, 16384}};
    for (const auto& c : cases)
    {
        Tuner<double> tuner(c.rate, 13.75);
        EXPECT_EQ(tuner.getAnalyser().getWindowLength(), c.window) << c.rate;
        EXPECT_EQ(tuner.getAnalyser().getHop(), c.window / 4) << c.rate;
    }
}

// The open strings and a few cents around them, as sines and as plucks, at four rates: the
// reading names the right note with no octave error, and its raw deviation settles within a cent.
TEST(GuitarTuner, ReadsGuitarStringsAtEveryRate)
{
    // Standard tuning from low E to high E. With three offsets, two signals and four rates this
    // makes 144 cases.
    const double strings[] = {82.41, 110.0, 146.8, 196.0, 246.9, 329.6};
    const double offsets[] = {0.0, -8.0, 13.0};
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
        for (Signal kind : {Signal::sine, Signal::pluck})
            for (double string : strings)
                for (double offset : offsets)
                {
                    const double f = string * std::pow(2.0, offset / 1200.0);
                    SCOPED_TRACE(::testing::Message()
                                 << rate << " Hz, " << (kind == Signal::sine ? "sine " : "pluck ") << f << " Hz");
                    // A new tuner for each case, so no reading can be left over from the one
                    // before.
                    GuitarTuner tuner("Guitar Tuner", 44100.0f);
                    prepare(tuner, rate);
                    const std::vector<double> x = tone(kind, f, rate, 0.7);
                    int checked = 0;
                    bool failed = false;
                    feed(tuner, x,
                         [&](std::size_t fed)
                         {
                             // The first 0.3 s are not judged. At 44.1 kHz that is 13230 samples,
                             // more than three windows, so the reading has had time to settle on
                             // the tone.
                             if (static_cast<double>(fed) < 0.3 * rate || failed)
                                 return;
                             // One report per case is enough.
                             failed = true;
                             // A failed ASSERT returns from this lambda only, not from the test.
                             // The flag is therefore raised first and lowered only after every
                             // check has passed; a failure leaves it up and later blocks return
                             // early.
                             TunerReading reading;
                             tuner.getReading(reading);
                             ASSERT_EQ(reading.noteIndex, expectedIndex(f));
                             ASSERT_EQ(reading.pitchClass, expectedIndex(f) % 12);
                             ASSERT_NEAR(cents(reading.frequency, f), 0.0, 1.0);
                             // One cent is a hundredth of a band 100 cents wide, so this limit
                             // agrees with the one-cent limit on the frequency.
                             ASSERT_NEAR(reading.deviation, expectedDeviation(f), 0.01);
                             ++checked;
                             failed = false;
                         });
                    // Without this, a callback that returned early every time would pass
                    // unnoticed.
                    EXPECT_GT(checked, 0);
                }
}

// After a note, silence and a whisper below -70 dBFS leave the reading where the note put it
// (not at the longest lag, as an unguarded analysis of silence would), and windows of plain
// noise, where no correlation peak passes the threshold, never change it.
TEST(GuitarTuner, SilenceAndNoiseKeepTheLastReading)
{
    // The smallest and the largest analysis window among the usual rates.
    for (float rate : {44100.0f, 192000.0f})
    {
        SCOPED_TRACE(rate);
        GuitarTuner tuner("Guitar Tuner", 44100.0f);
        prepare(tuner, rate);
        const auto second = static_cast<std::size_t>(rate);
        feed(tuner, tone(Signal::sine, 110.0, rate, 0.5));
        feed(tuner, std::vector<double>(second, 0.0));
        TunerReading before;
        // Taken after the second of silence, so the two checks below already show that silence
        // left the 110 Hz reading in place. Index 36 is three octaves above 13.75 Hz.
        tuner.getReading(before);
        EXPECT_NEAR(before.frequency, 110.0, 0.5);
        EXPECT_EQ(before.noteIndex, 36);

        // The whisper is at 300 Hz, so if it were analysed the reading would visibly leave 110 Hz.
        std::vector<double> whisper(second);
        for (std::size_t i = 0; i < whisper.size(); ++i)
            whisper[i] = 1e-4 * std::sin(2.0 * pi * 300.0 * static_cast<double>(i) / rate); // -83 dBFS
        feed(tuner, whisper);
        TunerReading after;
        tuner.getReading(after);
        // Exact equality is meant: the value must be untouched, not measured again and found
        // close.
        EXPECT_EQ(after.frequency, before.frequency);

        // A fixed seed makes the run repeatable. A deviation of 0.1 is about -20 dBFS, far above
        // the level gate, so only the correlation threshold can reject this signal.
        std::mt19937 generator(11);
        std::normal_distribution<double> normal(0.0, 0.1);
        std::vector<double> noise(2 * second);
        for (double& v : noise)
            v = normal(generator);
        // The first half second holds the windows that still overlap the silence.
        feed(tuner, std::vector<double>(noise.begin(), noise.begin() + static_cast<long>(second / 2)));
        // Read again because windows holding part silence, part noise may have been accepted; only
        // pure noise is judged from here on.
        tuner.getReading(before);
        feed(tuner, std::vector<double>(noise.begin() + static_cast<long>(second / 2), noise.end()));
        tuner.getReading(after);
        EXPECT_EQ(after.frequency, before.frequency);
    }
}

TEST(GuitarTuner, NothingBeforeTheFirstAnalysisOrAfterReset)
{
    GuitarTuner tuner("Guitar Tuner", 44100.0f);
    prepare(tuner, 44100.0f);
    // 4000 samples fall just short of the 4096-sample window, so no analysis has run yet.
    feed(tuner, tone(Signal::sine, 440.0, 44100.0, 4000.0 / 44100.0));
    TunerReading reading;
    tuner.getReading(reading);
    EXPECT_EQ(reading.frequency, 0.0);
    EXPECT_EQ(reading.deviation, 0.0);
    EXPECT_EQ(reading.noteIndex, 0);
    // This tone starts at phase zero again, which breaks the sine at the join. Its 8820 samples
    // span more than two windows, so the last analyses see only the unbroken part.
    feed(tuner, tone(Signal::sine, 440.0, 44100.0, 0.2));
    tuner.getReading(reading);
    EXPECT_EQ(reading.noteIndex, 60);
    tuner.reset();
    tuner.getReading(reading);
    EXPECT_EQ(reading.frequency, 0.0);
    EXPECT_EQ(reading.pitchClass, 0);
    // The smoother must be cleared too, or it would glide down from the old deviation.
    EXPECT_EQ(tuner.getSmoothedDeviation(), 0.0);
}

TEST(GuitarTuner, StatusAndMuteChooseTheState)
{
    // Status is decided first: when it is off, mute has no effect. For both switches 0.5 already
    // counts as on.
    const struct
    {
        float status, mute;
        int state;
    } cases[] = {{0.0f, 0.0f, AudioProcessor::Bypass},  {0.0f, 1.0f, AudioProcessor::Bypass},
                 {1.0f, 0.0f, AudioProcessor::Process}, {1.0f, 1.0f, AudioProcessor::Silence},
                 {0.5f, 0.5f, AudioProcessor::Silence}, {0.49f, 1.0f, AudioProcessor::Bypass}};
    for (const auto& c : cases)
    {
        GuitarTuner tuner("Guitar Tuner", 44100.0f);
        tuner.setParameterValue(GuitarTuner::status, c.status);
        tuner.setParameterValue(GuitarTuner::mute, c.mute);
        EXPECT_EQ(tuner.getProcessingState(), c.state) << c.status << " " << c.mute;
    }
    EXPECT_EQ(GuitarTuner("Guitar Tuner", 44100.0f).getProcessingState(), AudioProcessor::Bypass);
}

// Muted, the output is silent while the reading still follows the input; bypassed, the input
// passes and the reading stays where it was.
TEST(GuitarTuner, MuteKeepsAnalysingAndBypassFreezes)
{
    GuitarTuner tuner("Guitar Tuner", 44100.0f);
    prepare(tuner, 48000.0f);
    tuner.setParameterValue(GuitarTuner::mute, 1.0f);
    const std::vector<double> x = tone(Signal::sine, 196.0, 48000.0, 0.4);
    std::vector<float> block(256);
    // Peak over every block, the first included, so not even a short fade into the mute may be
    // heard.
    float loudest = 0.0f;
    for (std::size_t at = 0; at + 256 <= x.size(); at += 256)
    {
        for (std::size_t i = 0; i < 256; ++i)
            block[i] = static_cast<float>(x[at + i]);
        tuner.processMono(block.data(), block.data(), 256);
        for (float v : block)
            loudest = std::max(loudest, std::abs(v));
    }
    EXPECT_EQ(loudest, 0.0f);
    TunerReading reading;
    tuner.getReading(reading);
    EXPECT_NEAR(reading.frequency, 196.0, 0.2);

    // Mute is still on here, so the input passing through also shows that bypass wins over mute.
    tuner.setParameterValue(GuitarTuner::status, 0.0f);
    const std::vector<double> other = tone(Signal::sine, 329.6, 48000.0, 0.4);
    for (std::size_t i = 0; i < 256; ++i)
        block[i] = static_cast<float>(other[i]);
    // Copied before the in-place call, to compare the output bit for bit with the input.
    std::vector<float> copy(block);
    tuner.processMono(block.data(), block.data(), 256);
    EXPECT_EQ(block, copy);
    // 0.4 s of another string would be ample for a new reading if the bypassed tuner were still
    // analysing.
    feed(tuner, other);
    TunerReading frozen;
    tuner.getReading(frozen);
    EXPECT_EQ(frozen.frequency, reading.frequency);
}

TEST(GuitarTuner, CalibrationMovesTheBands)
{
    const struct
    {
        float normalised;
        double hz;
    } cases[] = {{0.0f, 200.0}, {0.6f, 440.0}, {1.0f, 600.0}};
    for (const auto& c : cases)
    {
        GuitarTuner tuner("Guitar Tuner", 44100.0f);
        tuner.setParameterValue(GuitarTuner::calibrationFrequency, c.normalised);
        EXPECT_NEAR(tuner.getCalibrationFrequency(), c.hz, 1e-3);
        // The calibration is the pitch of note 60, and the table scales with it: at 200 Hz the
        // lowest note is 200 / 32 = 6.25 Hz.
        EXPECT_NEAR(tuner.getTuner().getNote(60).frequency, c.hz, 1e-3);
    }
}

// Sensitivity sets the smoother's corner: a = w / (w + 1), w = 2 pi s / rate; the smoothed
// value approaches a constant deviation d as d (1 - (1 - a)^k).
TEST(GuitarTuner, SensitivitySetsTheSmoothing)
{
    // The range is 200 to 800 Hz, so 0.5 means s = 500: w = 2 pi * 500 / 44100 = 0.0712 and a =
    // 0.0712 / 1.0712 = 0.0665.
    const struct
    {
        float normalised;
        double a;
    } cases[] = {{0.0f, 0.0277}, {0.5f, 0.0665}, {1.0f, 0.1023}};
    for (const auto& c : cases)
    {
        GuitarTuner tuner("Guitar Tuner", 44100.0f);
        tuner.setParameterValue(GuitarTuner::sensitivity, c.normalised);
        EXPECT_NEAR(tuner.getSmoothingCoefficient(), c.a, 1e-4);
    }
    GuitarTuner tuner("Guitar Tuner", 44100.0f);
    prepare(tuner, 44100.0f);
    feed(tuner, tone(Signal::sine, 445.0, 44100.0, 0.3));
    // The raw deviation, which does not move the smoother. No audio is processed after this, so d
    // stays constant through the loop.
    const double d = tuner.getTuner().getDeviation();
    const double a = tuner.getSmoothingCoefficient();
    double smoothed = 0.0;
    // Each call to getSmoothedDeviation advances the smoother by one step, so reading it changes
    // its state. After 30 calls from zero it has covered about 87 % of the way to d.
    for (int k = 1; k <= 30; ++k)
        smoothed = tuner.getSmoothedDeviation();
    EXPECT_NEAR(smoothed, d * (1.0 - std::pow(1.0 - a, 30)), 1e-9);
    // The smoother keeps its corner when the rate changes.
    tuner.setSampleRate(88200.0f);
    // 500 Hz is the default sensitivity; at twice the rate the coefficient drops to about 0.034.
    const double w = 2.0 * pi * 500.0 / 88200.0;
    EXPECT_NEAR(tuner.getSmoothingCoefficient(), w / (w + 1.0), 1e-5);
}

TEST(GuitarTuner, ProcessingAllocatesNothing)
{
    GuitarTuner tuner("Guitar Tuner", 44100.0f);
    // The highest rate has the largest window, 16384 samples. The 57600 samples of x fill it
    // several times, so full analyses run while allocations are counted.
    prepare(tuner, 192000.0f);
    const std::vector<double> x = tone(Signal::pluck, 82.41, 192000.0, 0.3);
    std::vector<float> block(256);
    tuner.setParameterValue(GuitarTuner::mute, 1.0f);
    // One muted block runs before counting begins, so the loop starts from the muted state.
    tuner.processMono(block.data(), block.data(), 256);
    AllocationCounter allocations;
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t at = 0; at + 256 <= x.size(); at += 256)
        {
            for (std::size_t i = 0; i < 256; ++i)
                block[i] = static_cast<float>(x[at + i]);
            tuner.processMono(block.data(), block.data(), 256);
            // The first pass unmutes after its first block and the second mutes again, so both
            // changes of state fall inside the counted stretch.
            if (at == 0)
                tuner.setParameterValue(GuitarTuner::mute, static_cast<float>(pass));
        }
    if (AllocationCounter::available())
    {
        EXPECT_EQ(allocations.count(), 0);
    }
}

// The four local parameters the editor drives, and a calibration set by its real value in hertz.
TEST(GuitarTuner, DeclaresItsFourLocalParameters)
{
    GuitarTuner tuner("Guitar Tuner", 44100.0f);
    EXPECT_EQ(tuner.getComponentName(), String("Guitar Tuner"));
    EXPECT_EQ(tuner.getNumInputs(), 2);
    EXPECT_EQ(tuner.getNumOutputs(), 2);
    ASSERT_EQ(tuner.getNumParameters(), 4);
    // Defaults are normalised: 0.5 of 200 to 800 is a sensitivity of 500 Hz, and 0.6 of 200 to 600
    // is a calibration of 440 Hz.
    const struct
    {
        int index;
        const char* id;
        float minimum, maximum, normalisedDefault;
    } table[] = {{GuitarTuner::status, "Status", 0.0f, 1.0f, 0.0f},
                 {GuitarTuner::mute, "Mute", 0.0f, 1.0f, 0.0f},
                 {GuitarTuner::sensitivity, "Sensitivity", 200.0f, 800.0f, 0.5f},
                 {GuitarTuner::calibrationFrequency, "CalibrationFrequency", 200.0f, 600.0f, 0.6f}};
    for (const auto& p : table)
    {
        EXPECT_EQ(tuner.getParameter(p.index).getId(), String(p.id)) << p.id;
        EXPECT_EQ(tuner.getParameterRange(p.index), ParameterRange(p.minimum, p.maximum, 0)) << p.id;
        EXPECT_EQ(tuner.getParameterDefault(p.index), p.normalisedDefault) << p.id;
        EXPECT_EQ(tuner.getParameterValue(p.index), p.normalisedDefault) << p.id;
    }
    // 432 Hz is stored as (432 - 200) / 400 = 0.58, and the getter must return it in hertz within
    // float rounding.
    ASSERT_TRUE(tuner.setParameterRealValue(GuitarTuner::calibrationFrequency, 432.0f));
    EXPECT_NEAR(tuner.getCalibrationFrequency(), 432.0, 1e-3);
}
