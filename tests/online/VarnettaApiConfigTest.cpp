#include <gtest/gtest.h>

#include "online/VarnettaApiConfig.h"
#include "online/VarnettaPluginInterface.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/TempHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
class ServiceConfiguration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings.settings.defaultServiceUrl = "https://default.example.invalid";
        settings.settings.fallbackServiceUrl = "https://fallback.example.invalid";
        settings.apply();
    }

    TempHome home;
    OnlineTest::ScopedSettings settings;
};

// A processor with nothing in it, for its wrapper type.
class BareProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "bare"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};
} // namespace

TEST_F(ServiceConfiguration, NamesTheProductItsEndpointsAndItsFiles)
{
    const VarnettaApiConfig config = VarnettaApiConfig::create("info");
    EXPECT_EQ(config.productId, "corvanta_orsk_talvo");
    EXPECT_EQ(config.productName, "QZV Corvanta - Orsk Talvo");
    EXPECT_EQ(config.productVersion, "2.0.0");
    EXPECT_EQ(config.presetApiVersion, "2.0.0");
    EXPECT_EQ(config.systemInformation, "info");
    EXPECT_EQ(config.timeoutMs, 10000);

    const char* const paths[] = {"/v1/register",
                                 "/v1/login",
                                 "/v1/login_v2",
                                 "/v1/presets",
                                 "/v1/presets/multiple",
                                 "/v1/presets/folders",
                                 "/v1/presets/folders_one_shot",
                                 "/v1/actions/download",
                                 "/v1/actions/like",
                                 "/v1/user_actions/follow",
                                 "/v1/user_info",
                                 "/v1/user_following/followers",
                                 "/v1/user_following/followees",
                                 "/v1/sonvila_jobs",
                                 "/v1/usage_reports",
                                 "/v1/search_user"};
    ASSERT_EQ(config.endpoints.size(), std::size(paths));
    for (std::size_t i = 0; i < std::size(paths); ++i)
        EXPECT_EQ(config.endpoints[i], juce::String("https://default.example.invalid") + paths[i]) << i;
    EXPECT_EQ(config.getEndpoint(VarnettaApiConfig::loginV2), "https://default.example.invalid/v1/login_v2");
    EXPECT_EQ(config.getEndpoint(VarnettaApiConfig::usageReports), "https://default.example.invalid/v1/usage_reports");

    // The shared files lie in the user's data folder, which nothing here creates.
    const std::string shared = OnlineTest::sharedFolder(home.path()).string();
    EXPECT_EQ(config.sessionFile.getFullPathName().toStdString(), shared + "/.vn");
    EXPECT_EQ(config.databaseFile.getFullPathName().toStdString(), shared + "/.dbvn");
    EXPECT_EQ(config.imageCacheFolder.getFullPathName().toStdString(), shared + "/img_cache");
    EXPECT_FALSE(std::filesystem::exists(OnlineTest::sharedFolder(home.path())));
}

TEST_F(ServiceConfiguration, TheOverrideFileIsTrimmedAndAcceptedOnlyAsHttpsOrLoopbackHttp)
{
    const struct
    {
        std::string text;
        std::string base;
    } cases[] = {
        {"https://api.example.com", "https://api.example.com"},
        {"  https://api.example.com:8443/base/ \n", "https://api.example.com:8443/base"},
        {"http://127.0.0.1:5000", "http://127.0.0.1:5000"},
        {"http://localhost:5000\r\n", "http://localhost:5000"},
        {"http://127.1.2.3", "http://127.1.2.3"},
        // Everything else takes the fallback.
        {"http://api.example.com", "https://fallback.example.invalid"},
        {"http://128.0.0.1:5000", "https://fallback.example.invalid"},
        {"api.example.com", "https://fallback.example.invalid"}, // no scheme, however short its last part
        {"api.example.info", "https://fallback.example.invalid"},
        {"has a blank.com", "https://fallback.example.invalid"},
        {"ftp://api.example.com", "https://fallback.example.invalid"},
        {"https://api.example.com/a b", "https://fallback.example.invalid"},
        {"https://api.example.com\nhttps://other.example.com", "https://fallback.example.invalid"},
        {"https://user:secret@api.example.com", "https://fallback.example.invalid"},
        {"https://api.example.com/?q=1", "https://fallback.example.invalid"},
        {"https://api.example.com:0", "https://fallback.example.invalid"},
        {"https://api.example.com:99999", "https://fallback.example.invalid"},
        {"https://", "https://fallback.example.invalid"},
        {"", "https://fallback.example.invalid"},
        {"\xff\xfe", "https://fallback.example.invalid"},
        {"https://" + std::string(3000, 'a') + ".com", "https://fallback.example.invalid"},
    };
    for (const auto& c : cases)
    {
        OnlineTest::writeOverride(home.path(), c.text);
        EXPECT_EQ(getVarnettaServiceUrl().toStdString(), c.base) << "override: " << c.text;
        // Every configuration reads the file again.
        EXPECT_EQ(VarnettaApiConfig::create({}).getEndpoint(VarnettaApiConfig::loginV2).toStdString(),
                  c.base + "/v1/login_v2")
            << "override: " << c.text;
    }
}

TEST_F(ServiceConfiguration, WithoutAnOverrideFileTheDefaultServes)
{
    EXPECT_EQ(getVarnettaServiceUrl(), "https://default.example.invalid");
    // A folder where the file would be is no override file.
    std::filesystem::create_directories(OnlineTest::productFolder(home.path(), "Documents") /
                                        "varnetta_service_url.txt");
    EXPECT_EQ(getVarnettaServiceUrl(), "https://default.example.invalid");
}

TEST_F(ServiceConfiguration, TheBuildsDefaultsLieUnderTheReservedDomain)
{
    const OnlineSettings defaults;
    EXPECT_TRUE(defaults.defaultServiceUrl.startsWith("https://")) << defaults.defaultServiceUrl;
    EXPECT_TRUE(defaults.defaultServiceUrl.endsWith(".invalid")) << defaults.defaultServiceUrl;
    EXPECT_TRUE(defaults.fallbackServiceUrl.startsWith("https://")) << defaults.fallbackServiceUrl;
    EXPECT_TRUE(defaults.fallbackServiceUrl.endsWith(".invalid")) << defaults.fallbackServiceUrl;
}

TEST_F(ServiceConfiguration, SystemInformationNamesTheRunningWrapper)
{
    const std::pair<juce::AudioProcessor::WrapperType, const char*> cases[] = {
        {juce::AudioProcessor::wrapperType_VST3, "VST3"},
        {juce::AudioProcessor::wrapperType_LV2, "LV2"},
        {juce::AudioProcessor::wrapperType_Standalone, "Standalone"},
    };
    const juce::String rest =
        "||" + juce::SystemStats::getOperatingSystemName() + "||" + juce::PluginHostType().getHostDescription();
    for (const auto& [wrapper, name] : cases)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
        BareProcessor processor;
        VarnettaPluginImpl plugin(&processor);
        EXPECT_EQ(plugin.getConfiguration().systemInformation, name + rest);
    }
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_EQ(VarnettaPluginImpl(nullptr).getConfiguration().systemInformation, "Undefined" + rest);
}
