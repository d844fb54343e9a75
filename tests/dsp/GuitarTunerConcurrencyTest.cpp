#include "dsp/GuitarTuner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

using namespace Pyrane;

// The audio thread analyses while the editor reads and a host automates the calibration and
// the sensitivity: every reading is whole (a frequency the input or nothing, a band position,
// a note of the table), and no access races.
TEST(GuitarTunerConcurrency, ReadoutsAndParameterChangesDuringAnalysis)
{
    GuitarTuner tuner("Guitar Tuner", 44100.0f);
    tuner.setBlockSize(256);
    tuner.setParameterValue(GuitarTuner::status, 1.0f);
    std::atomic<bool> running{true};

    std::thread audio(
        [&]
        {
            std::vector<float> block(256);
            long n = 0;
            while (running.load())
            {
                for (float& v : block)
                    v = static_cast<float>(
                        0.5 * std::sin(2.0 * std::numbers::pi * 110.0 * static_cast<double>(n++) / 44100.0));
                tuner.processMono(block.data(), block.data(), 256);
            }
        });
    std::thread host(
        [&]
        {
            for (int i = 0; i < 2000; ++i)
            {
                tuner.setParameterValue(GuitarTuner::calibrationFrequency, (i % 3) * 0.3f + 0.3f);
                tuner.setParameterValue(GuitarTuner::sensitivity, (i % 5) * 0.25f);
            }
        });

    int nonZero = 0;
    for (int i = 0; i < 20000 || nonZero == 0; ++i)
    {
        TunerReading reading;
        tuner.getReading(reading);
        ASSERT_TRUE(reading.frequency == 0.0 || std::abs(reading.frequency - 110.0) < 1.0) << reading.frequency;
        ASSERT_GE(reading.deviation, 0.0);
        ASSERT_LE(reading.deviation, 1.0);
        ASSERT_GE(reading.noteIndex, 0);
        ASSERT_LT(reading.noteIndex, Tuner<double>::numNotes);
        const double smoothed = tuner.getSmoothedDeviation();
        ASSERT_TRUE(smoothed >= 0.0 && smoothed <= 1.0);
        nonZero += reading.frequency > 0.0;
        if (i > 10'000'000)
            break;
    }
    host.join();
    running.store(false);
    audio.join();
    EXPECT_GT(nonZero, 0);
}
