/*
 * Tests the device holder without a sound card: its channel configurations, input muting, the
 * restoring of stored state and the alert for a missing device. runBlock() plays the device's
 * part, taking a holder through start, one callback and stop on a FakeAudioDevice. Because the
 * processor changes the sound, expected samples are not written down; they come from a second
 * holder fed the same sequence of blocks. Holders made in one test share the fixture's settings,
 * so a value must be stored before the makeHolder() call it is meant for.
 */
#include <gtest/gtest.h>

#include "standalone/StandalonePluginHolder.h"
#include "tests/standalone/Alerts.h"
#include "tests/standalone/FakeAudioDevice.h"
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
using Configuration = StandalonePluginHolder::ChannelConfiguration;

// Deliberately out of order, so that the sorting test has something to sort.
juce::Array<Configuration> programConfigurations()
{
    juce::Array<Configuration> configurations;
    configurations.add(Configuration{2, 2}, Configuration{1, 2}, Configuration{1, 1});
    return configurations;
}

// Sets environment variables for its lifetime, and puts back what they were.
class ScopedEnvironment
{
public:
    explicit ScopedEnvironment(const std::vector<std::pair<std::string, juce::String>>& values)
    {
        for (const auto& [name, value] : values)
        {
            const char* old = std::getenv(name.c_str());
            // An unset variable is kept as nullopt, apart from one set to an empty string, because
            // the destructor must remove the first and restore the second.
            saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            setenv(name.c_str(), value.toRawUTF8(), 1);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    // A copy would put the old values back a second time, perhaps over newer ones.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Owns the settings that the holders point to, so holders must be gone before the fixture; the
// tests keep theirs in local variables.
class Holder : public ::testing::Test
{
protected:
    void TearDown() override { StandaloneTest::closeAlerts(); }

    std::unique_ptr<StandalonePluginHolder> makeHolder()
    {
        return std::make_unique<StandalonePluginHolder>(&settings, false, juce::String(), nullptr,
                                                        programConfigurations());
    }

    // One device block of a constant input through the holder; returns the first output channel.
    std::vector<float> runBlock(StandalonePluginHolder& holder, float level)
    {
        FakeAudioDevice device(2, 2, 256);
        holder.audioDeviceAboutToStart(&device);
        // The outputs start at -1, so a sample the holder never writes is not mistaken for
        // silence.
        std::vector<float> left(256, level), right(256, level), outLeft(256, -1.0f), outRight(256, -1.0f);
        const float* inputs[] = {left.data(), right.data()};
        float* outputs[] = {outLeft.data(), outRight.data()};
        holder.audioDeviceIOCallbackWithContext(inputs, 2, outputs, 2, 256, {});
        // Ends the run while the device, a local variable, still exists.
        holder.audioDeviceStopped();
        return outLeft;
    }

    TempHome home;
    juce::PropertySet settings;
};
} // namespace

TEST_F(Holder, SortsItsChannelConfigurations)
{
    auto holder = makeHolder();
    const auto& sorted = holder->getChannelConfigurations();
    ASSERT_EQ(sorted.size(), 3);
    EXPECT_EQ(sorted[0].numIns, 1);
    EXPECT_EQ(sorted[0].numOuts, 1);
    EXPECT_EQ(sorted[1].numIns, 1);
    EXPECT_EQ(sorted[1].numOuts, 2);
    EXPECT_EQ(sorted[2].numIns, 2);
    EXPECT_EQ(sorted[2].numOuts, 2);
    EXPECT_TRUE(holder->hasPotentialFeedbackLoop());
    EXPECT_EQ(holder->getProcessor()->getSampleRate(), 44100.0);
    EXPECT_EQ(holder->getProcessor()->getBlockSize(), 512);
}

// The product's chain shapes what it is given, so what reaches the processor shows in how its
// output compares with a second holder given known input: the same history gives the same output.
TEST_F(Holder, MutedInputReachesTheProcessorAsSilence)
{
    auto muted = makeHolder();
    EXPECT_TRUE(muted->isInputMuted()); // the default of a first start
    const std::vector<float> heard = runBlock(*muted, 0.5f);

    settings.setValue("shouldMuteInput", false);
    auto silent = makeHolder();
    // This holder is unmuted and given zeros. Both are new and have played one block, so their
    // outputs can be compared for exact equality.
    EXPECT_EQ(heard, runBlock(*silent, 0.0f));
}

TEST_F(Holder, UnmutedFromTheSettingsPassesInputFromTheFirstBlock)
{
    settings.setValue("shouldMuteInput", false);
    auto holder = makeHolder();
    auto reference = makeHolder();
    EXPECT_FALSE(holder->isInputMuted());
    const std::vector<float> first = runBlock(*holder, 0.5f);
    EXPECT_EQ(first, runBlock(*reference, 0.5f));
    // Guards the comparison above: two holders that both dropped their input would also be equal,
    // so 0.5 must sound different from silence.
    auto silent = makeHolder();
    EXPECT_NE(first, runBlock(*silent, 0.0f));

    // Toggling while running: the next block reaches the processor as silence.
    holder->getMuteInputValue().setValue(true);
    // Notifies the listeners at once, so the flag has changed before the next block without
    // running the message loop.
    holder->getMuteInputValue().getValueSource().sendChangeMessage(true);
    // Both holders have played one block at 0.5, so their histories still match. Now one gets 0.5
    // while muted and the other real zeros, and any difference would be input leaking through.
    EXPECT_EQ(runBlock(*holder, 0.5f), runBlock(*reference, 0.0f));
}

TEST_F(Holder, RestoresTheProcessorStateAndStoresTheMuteFlag)
{
    juce::MemoryBlock state;
    {
        // The first holder is gone before the settings are filled, so nothing it might store at
        // its end can replace them.
        auto first = makeHolder();
        // Parameter values are normalised from 0 to 1. The test relies on 0.25 not being the
        // default, or the check after restoring would prove nothing.
        first->getProcessor()->getParameters()[0]->setValueNotifyingHost(0.25f);
        first->getProcessor()->getStateInformation(state);
    }
    settings.setValue("filterState", state.toBase64Encoding());
    settings.setValue("shouldMuteInput", false);
    {
        auto holder = makeHolder();
        EXPECT_FLOAT_EQ(holder->getProcessor()->getParameters()[0]->getValue(), 0.25f);
        holder->getMuteInputValue().setValue(true);
    }
    // The stored flag was false and the fallback is false too, so true can only come from the
    // holder.
    EXPECT_TRUE(settings.getBoolValue("shouldMuteInput", false));
}

TEST_F(Holder, IgnoresAStateThatIsNotBase64)
{
    settings.setValue("filterState", "not base64 at all!");
    auto holder = makeHolder();
    auto* parameter = holder->getProcessor()->getParameters()[0];
    // The bad text is passed over without stopping the start, and the parameter keeps its default,
    // read from the parameter itself so that a changed default does not break the test.
    EXPECT_FLOAT_EQ(parameter->getValue(), parameter->getDefaultValue());
}

// With no device to open (no JACK server of that name, an ALSA configuration without devices),
// the program says so and points to "I/O Setup", instead of running silent without a word.
TEST_F(Holder, NoAudioDeviceAtStartIsShownInAnAlert)
{
    const juce::File alsa = juce::File(home.path().c_str()).getChildFile("alsa.conf");
    ASSERT_TRUE(alsa.replaceWithText(""));
    // Must be in place before makeHolder(), because the holder looks for a device while it is
    // built. The process id makes it unlikely that a server of this name exists.
    ScopedEnvironment environment({{"ALSA_CONFIG_PATH", alsa.getFullPathName()},
                                   {"JACK_DEFAULT_SERVER", "pyrane-absent-" + juce::String(getpid())},
                                   {"JACK_NO_START_SERVER", "1"}});
    // Clears alerts from earlier code, so that the one found below belongs to this holder.
    StandaloneTest::closeAlerts();
    auto holder = makeHolder();
    ASSERT_EQ(holder->getDeviceManager().getCurrentAudioDevice(), nullptr);
    auto* alert = StandaloneTest::waitForAlert("No audio device");
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->getDescription().contains("No audio device is open")) << alert->getDescription();
    EXPECT_TRUE(alert->getDescription().contains("\"I/O Setup\"")) << alert->getDescription();
    EXPECT_TRUE(StandaloneTest::answer("No audio device", "OK"));
    // The missing device is reported once, not a second time under a general title.
    EXPECT_EQ(StandaloneTest::findAlert("Error"), nullptr);
}
