#include "core/AudioFile.h"

#include "tests/core/ExternalTool.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Two sox-made files of different lengths, so every reload replaces the sample array.
std::vector<std::vector<std::uint8_t>> makeFiles(const TempHome& home)
{
    ExternalTool::run(home.path(), "sox -D -n -r 48000 -c 2 -b 16 long.wav synth 2000s sine 440 && "
                                   "sox -D -n -r 44100 -c 1 -b 24 short.wav synth 300s square 100");
    return {ExternalTool::readBytes(home.path() / "long.wav"), ExternalTool::readBytes(home.path() / "short.wav")};
}
} // namespace

// Readers keep reading the samples they were handed (without hold, as the cabinet code asks
// for them) while another thread reloads the record; the sanitizers see any freed array read.
TEST(AudioFileConcurrency, ReloadNeverFreesSamplesStillBeingRead)
{
    TempHome home;
    const auto files = makeFiles(home);
    Pyrane::AudioFile file;
    ASSERT_EQ(file.openMemory(files[0].data(), static_cast<std::uint32_t>(files[0].size()), 0, 0, false), 0);

    std::atomic<bool> done{false};
    std::atomic<long> reads{0};
    std::thread reader(
        [&]
        {
            while (!done.load())
                if (const float* data = file.getChannelData(0, false))
                {
                    float sum = 0.0f;
                    for (int i = 0; i < 250; ++i) // both files hold at least 250 frames
                        sum += data[i];
                    ++reads;
                    ASSERT_TRUE(sum == sum);
                }
        });
    for (int round = 0; round < 400 || reads.load() < 100; ++round)
    {
        const auto& bytes = files[static_cast<std::size_t>(round % 2)];
        ASSERT_EQ(file.openMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0, 0, round % 7 == 3), 0);
    }
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
}

// A reader that holds the samples makes a reload wait until it lets go.
TEST(AudioFileConcurrency, HeldSamplesStayUntilReleased)
{
    TempHome home;
    const auto files = makeFiles(home);
    Pyrane::AudioFile file;
    ASSERT_EQ(file.openMemory(files[0].data(), static_cast<std::uint32_t>(files[0].size()), 0, 0, false), 0);
    const float* held = file.getChannelData(1, true);
    ASSERT_NE(held, nullptr);
    const float firstValue = held[1];

    std::atomic<bool> reloaded{false};
    std::thread loader(
        [&]
        {
            file.openMemory(files[1].data(), static_cast<std::uint32_t>(files[1].size()), 0, 0, false);
            reloaded = true;
        });
    while (file.isReady()) // the reload clears ready before it waits for the hold
        std::this_thread::yield();
    for (int i = 0; i < 1000; ++i)
    {
        EXPECT_FALSE(reloaded.load());
        EXPECT_EQ(held[1], firstValue);
        std::this_thread::yield();
    }
    file.getChannelData(0, false);
    loader.join();
    EXPECT_TRUE(reloaded.load());
    EXPECT_EQ(file.getNumChannels(), 1);
}
