#include <gtest/gtest.h>

#include "processor/HostParameter.h"
#include "tests/host/HostState.h"
#include "tests/host/Lv2Host.h"
#include "tests/host/OutputCheck.h"
#include "tests/support/TempHome.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <tuple>

namespace
{
const char* const bundle = PYRANE_LV2_BUNDLE;
const char* const pluginUri = PYRANE_LV2_URI;

std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Lv2Run : public testing::TestWithParam<std::tuple<double, uint32_t>>
{
protected:
    TempHome home;
};
} // namespace

TEST_P(Lv2Run, TenSecondsComeOutAsExpected)
{
    const auto [sampleRate, blockLength] = GetParam();
    Lv2Host host(bundle, pluginUri, sampleRate, blockLength);
    ASSERT_EQ(host.audioInputs(), 2);
    ASSERT_EQ(host.audioOutputs(), 2);

    const Signal input = makeTestSignal(host.audioInputs(), sampleRate, 10.0);
    const Signal output = host.process(input, blockLength);
    EXPECT_EQ(findOutputFault(input, output), "");
    EXPECT_NE(output.front(), input.front()) << "the chain left the signal as it was";
}

// Host rates where the amplifiers run at four and at two times the rate, at block lengths from 32 to
// 2048 frames and two that are no power of two.
INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, Lv2Run,
                         testing::Combine(testing::Values(44100.0, 48000.0, 96000.0),
                                          testing::Values(32u, 64u, 128u, 256u, 512u, 1000u, 1024u, 2048u, 333u)),
                         [](const auto& info)
                         {
                             return std::to_string(static_cast<int>(std::get<0>(info.param))) + "Hz_" +
                                    std::to_string(std::get<1>(info.param)) + "frames";
                         });

// A parameter set through a patch:Set message survives a state save into a fresh instance:
// the restored plug-in reports the value back on its output port.
TEST(Lv2State, ParameterSurvivesSaveAndRestore)
{
    TempHome home;
    const Signal block = makeTestSignal(2, 48000.0, 256.0 / 48000.0);

    Lv2Host original(bundle, pluginUri, 48000.0, 256);
    original.setParameter("Output", 0.25f);
    original.process(block, 256);
    const std::string state = original.saveState();

    Lv2Host fresh(bundle, pluginUri, 48000.0, 256);
    EXPECT_NE(fresh.saveState(), state) << "the parameter change did not reach the state";
    fresh.restoreState(state);
    const Signal output = fresh.process(block, 256);

    const auto& reported = fresh.reportedParameters();
    ASSERT_TRUE(reported.contains("Output")) << "the restored instance reported no parameter values";
    EXPECT_FLOAT_EQ(reported.at("Output"), 0.25f);
    EXPECT_EQ(findOutputFault(block, output), "");
}

// The plug-in's description lists the parameters in index order with their names, and the
// host finds each under its id.
TEST(Lv2Plugin, ShowsEveryParameterInOrderWithItsName)
{
    TempHome home;
    const auto parameters = HostState::productParameters();
    const std::string ttl = readText(std::filesystem::path(bundle) / "dsp.ttl");
    const std::regex declaration("plug:(\\S+)\\s+a lv2:Parameter ;\\s+rdfs:label \"([^\"]*)\"");
    std::vector<HostState::Parameter> declared;
    for (auto it = std::sregex_iterator(ttl.begin(), ttl.end(), declaration); it != std::sregex_iterator(); ++it)
        declared.push_back({(*it)[1].str(), (*it)[2].str()});
    ASSERT_EQ(declared.size(), parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        EXPECT_EQ(declared[i].id, HostState::lv2Name(parameters[i].id)) << i;
        EXPECT_EQ(declared[i].name, parameters[i].name) << i;
    }

    Lv2Host host(bundle, pluginUri, 48000.0, 256);
    const auto labels = host.parameterLabelsByName();
    ASSERT_EQ(labels.size(), parameters.size());
    for (const auto& parameter : parameters)
    {
        const auto found = labels.find(HostState::lv2Name(parameter.id));
        ASSERT_NE(found, labels.end()) << parameter.id;
        EXPECT_EQ(found->second, parameter.name) << parameter.id;
    }
}

// The editor that JUCE's build step opened without a display stays resizable, so hosts let the
// window be resized (the product editor's own constrainer keeps it in shape).
TEST(Lv2Plugin, TheUserInterfaceOffersResizing)
{
    const std::string ttl = readText(std::filesystem::path(bundle) / "ui.ttl");
    std::smatch features;
    ASSERT_TRUE(std::regex_search(ttl, features, std::regex("lv2:optionalFeature([^;]*);"))) << ttl;
    EXPECT_NE(features[1].str().find("ui:resize"), std::string::npos) << features[1].str();
    EXPECT_EQ(features[1].str().find("ui:noUserResize"), std::string::npos) << features[1].str();
}

// A first start in an empty home writes the three factory banks and plays the first one.
TEST(Lv2Plugin, FirstStartWritesTheFactoryBanksAndSelectsTheFirst)
{
    TempHome home;
    Lv2Host host(bundle, pluginUri, 48000.0, 256);
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path()))
        if (entry.is_regular_file() && entry.path().extension() == ".bank")
            found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, HostState::factoryBankFiles());

    const std::string state = HostState::decodeLv2State(host.saveState());
    EXPECT_EQ(HostState::textAfter(state, "Bank"), HostState::firstFactoryBank());
}

// Every parameter and the session values survive a saved state into a fresh instance; session
// values from outside their ranges come back pinned to them.
TEST(Lv2State, EveryParameterAndTheSessionSurviveSaveAndRestore)
{
    TempHome home;
    const auto parameters = HostState::productParameters();
    const Signal block = makeTestSignal(2, 48000.0, 256.0 / 48000.0);

    Lv2Host original(bundle, pluginUri, 48000.0, 256);
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        original.setParameterByName(HostState::lv2Name(parameters[i].id), HostState::testValue(static_cast<int>(i)));
        if (i % 32 == 31)
            original.process(block, 256); // a few changes a block, as the atom buffer holds them
    }
    original.process(block, 256);
    const std::string saved = original.saveState();
    std::string json = HostState::decodeLv2State(saved);
    for (size_t i = 0; i < parameters.size(); ++i)
        ASSERT_NEAR(HostState::numberAfter(json, parameters[i].id).value_or(-1.0),
                    HostState::testValue(static_cast<int>(i)), 1e-6)
            << parameters[i].id << " did not reach the saved state";
    json = HostState::replaceNumberAfter(json, "InputLevel", 0.8);
    json = HostState::replaceNumberAfter(json, "TunerFrequency", 432.0);
    json = HostState::replaceNumberAfter(json, "GUIScalingFactor", 3.0);

    Lv2Host fresh(bundle, pluginUri, 48000.0, 256);
    fresh.restoreState(HostState::encodeLv2State(saved, json));
    const Signal output = fresh.process(block, 256);
    EXPECT_EQ(findOutputFault(block, output), "");

    const std::string restored = HostState::decodeLv2State(fresh.saveState());
    for (size_t i = 0; i < parameters.size(); ++i)
        EXPECT_NEAR(HostState::numberAfter(restored, parameters[i].id).value_or(-1.0),
                    HostState::testValue(static_cast<int>(i)), 1e-6)
            << parameters[i].id;
    EXPECT_NEAR(HostState::numberAfter(restored, "InputLevel").value_or(-1.0), 0.8, 1e-6);
    EXPECT_NEAR(HostState::numberAfter(restored, "TunerFrequency").value_or(-1.0), 432.0, 1e-6);
    EXPECT_NEAR(HostState::numberAfter(restored, "GUIScalingFactor").value_or(-1.0), 1.0, 1e-6);
    const auto& reported = fresh.reportedParametersByName();
    EXPECT_NEAR(reported.count("Output_20Level") != 0 ? reported.at("Output_20Level") : -1.0f,
                HostState::testValue(HostParameter::outputLevel), 1e-6);
}

// guitarix's amplifier (a benchmark peer, installed by the setup script) cannot be instantiated
// without a worker; the host does the work it schedules and the plug-in then plays.
TEST(Lv2Host, DoesTheWorkAPluginSchedules)
{
    // Its statics hold on to memory it takes when instantiated; unloaded with the instance, that
    // memory would look leaked at exit, so the plug-in stays mapped for the life of the process.
    [[maybe_unused]] static void* const peer = dlopen("/usr/lib/lv2/gx_amp.lv2/gx_amp.so", RTLD_NOW | RTLD_NODELETE);
    Lv2Host host("/usr/lib/lv2/gx_amp.lv2", "http://guitarix.sourceforge.net/plugins/gx_amp#GUITARIX", 48000.0, 256);
    ASSERT_EQ(host.audioInputs(), 1);
    const Signal input = makeTestSignal(1, 48000.0, 1.0);
    const Signal output = host.process(input, 256);
    EXPECT_GT(host.workDone(), 0);
    ASSERT_EQ(output.size(), 1u);
    double energy = 0.0;
    for (const float x : output.front())
    {
        ASSERT_TRUE(std::isfinite(x));
        energy += static_cast<double>(x) * x;
    }
    EXPECT_GT(energy, 0.0);
    EXPECT_NE(output.front(), input.front());
}
