#include <gtest/gtest.h>

#include "processor/QZVCorvantaOTAudioProcessor.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/ServiceServer.h"
#include "tests/support/TempHome.h"

namespace
{
// The e-mail of the record that the processor's next block hands to its usage sink.
std::string emailOfNextRecord(QZVCorvantaOTAudioProcessor& processor)
{
    StandIn::ReportHandler& sink = processor.getReportHandler();
    PluginProcReport record;
    while (sink.takeReport(record))
    {
    }
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    EXPECT_TRUE(sink.takeReport(record));
    return std::string(record.mUserEmail.view());
}
} // namespace

TEST(ProcessorAccount, UsageRecordsCarryTheAccountsEmailFromConstructionAndAfterEveryChange)
{
    TempHome home;
    OnlineTest::ScopedSettings settings;
    // Sign-ins are refused at once; the e-mail comes from the account, not the session.
    const RefusingPort refusing;
    OnlineTest::writeOverride(home.path(), "http://127.0.0.1:" + std::to_string(refusing.port()));
    OnlineTest::ScopedAccount account("player@example.com", OnlineTest::tokenExpiringAt(4000000000000));

    QZVCorvantaOTAudioProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    EXPECT_EQ(emailOfNextRecord(processor), "player@example.com");
    account->change("second@example.com", account->getAccountToken());
    EXPECT_EQ(emailOfNextRecord(processor), "second@example.com");
    account->change("", "");
    EXPECT_EQ(emailOfNextRecord(processor), "");
}
