#include <gtest/gtest.h>

#include "processor/QZVCorvantaOTAudioProcessor.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/ServiceServer.h"
#include "tests/support/TempHome.h"

#include <cmath>
#include <fstream>

namespace
{
// The processor's online side without a service: sign-ins are refused at once.
class ProcessorOnline : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OnlineTest::writeOverride(home.path(), "http://127.0.0.1:" + std::to_string(refusing.port()));
    }

    // Plays one block and gives the e-mail of the instance's open row once the handler has it.
    static std::string emailAfterNextBlock(QZVCorvantaOTAudioProcessor& processor)
    {
        ReportHandler& handler = processor.getReportHandler();
        const std::uint64_t before = handler.getRecordsFoldedFor(processor.getInstanceId());
        play(processor, 1);
        EXPECT_TRUE(
            OnlineTest::eventually([&] { return handler.getRecordsFoldedFor(processor.getInstanceId()) > before; }));
        const std::optional<ReportEntry> row = handler.getOpenRow(processor.getInstanceId());
        return row.has_value() ? row->mUserEmail : "(no row)";
    }

    // True when every output sample was finite.
    static bool play(QZVCorvantaOTAudioProcessor& processor, int blocks)
    {
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        bool finite = true;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 64; ++i)
                buffer.setSample(0, i, 0.1f * std::sin(0.05f * static_cast<float>(64 * b + i)));
            buffer.copyFrom(1, 0, buffer, 0, 0, 64);
            processor.processBlock(buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    finite = finite && std::isfinite(buffer.getSample(c, i));
        }
        return finite;
    }

    TempHome home;
    OnlineTest::ScopedSettings settings;
    const RefusingPort refusing;
};
} // namespace

TEST_F(ProcessorOnline, UsageRecordsCarryTheAccountsEmailFromConstructionAndAfterEveryChange)
{
    OnlineTest::ScopedAccount account("player@example.com", OnlineTest::tokenExpiringAt(4000000000000));
    QZVCorvantaOTAudioProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    EXPECT_EQ(emailAfterNextBlock(processor), "player@example.com");
    account->change("second@example.com", account->getAccountToken());
    EXPECT_EQ(emailAfterNextBlock(processor), "second@example.com");
    account->change("", "");
    EXPECT_EQ(emailAfterNextBlock(processor), "");
}

TEST_F(ProcessorOnline, AnEmailLongerThanTheRecordHoldsIsNeverCut)
{
    QZVCorvantaOTAudioProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    const std::string local(250, 'a');
    const std::string tooLong = local + "@example.com"; // cut to 254 bytes it would name another account
    processor.setUserEmail(Pyrane::String(tooLong.c_str()));
    const std::uint64_t folded = processor.getReportHandler().getRecordsFoldedFor(processor.getInstanceId());
    EXPECT_TRUE(play(processor, 5));
    EXPECT_EQ(processor.getUsageRecordsWithheld(), 5u);

    const std::string fits = std::string(242, 'b') + "@example.com"; // exactly 254 bytes
    processor.setUserEmail(Pyrane::String(fits.c_str()));
    EXPECT_EQ(emailAfterNextBlock(processor), fits);
    EXPECT_EQ(processor.getUsageRecordsWithheld(), 5u);
    // Only the one block after the change reached the handler.
    EXPECT_EQ(processor.getReportHandler().getRecordsFoldedFor(processor.getInstanceId()), folded + 1);
}

TEST_F(ProcessorOnline, AProcessorWhoseStoreCannotOpenBuildsAndPlays)
{
    // A regular file where the product's data folder should be: not even root can open below it.
    const std::filesystem::path folder = OnlineTest::sharedFolder(home.path());
    std::filesystem::create_directories(folder.parent_path());
    std::ofstream(folder) << "not a folder";

    QZVCorvantaOTAudioProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    ReportHandler& handler = processor.getReportHandler();
    ASSERT_TRUE(
        OnlineTest::eventually([&] { return handler.getStoreState() == ReportHandler::StoreState::unavailable; }));
    EXPECT_TRUE(play(processor, 20));
    // The records are counted and dropped.
    EXPECT_TRUE(OnlineTest::eventually([&] { return handler.getDroppedRecords() >= 20; }));
    EXPECT_EQ(handler.getRecordsFoldedFor(processor.getInstanceId()), 0u);
}
