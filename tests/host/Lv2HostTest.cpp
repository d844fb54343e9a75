#include <gtest/gtest.h>

#include "tests/host/Lv2Host.h"
#include "tests/host/OutputCheck.h"
#include "tests/support/TempHome.h"

#include <tuple>

namespace
{
const char* const bundle = PYRANE_LV2_BUNDLE;
const char* const pluginUri = PYRANE_LV2_URI;

class Lv2Run : public testing::TestWithParam<std::tuple<double, uint32_t>>
{
protected:
    TempHome home;
};
}

TEST_P(Lv2Run, TenSecondsComeOutAsExpected)
{
    const auto [sampleRate, blockLength] = GetParam();
    Lv2Host host(bundle, pluginUri, sampleRate, blockLength);
    ASSERT_EQ(host.audioInputs(), 2);
    ASSERT_EQ(host.audioOutputs(), 2);

    const Signal input = makeTestSignal(host.audioInputs(), sampleRate, 10.0);
    const Signal output = host.process(input, blockLength);
    EXPECT_EQ(findOutputMismatch(input, output), "");
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, Lv2Run,
                         testing::Combine(testing::Values(44100.0, 48000.0), testing::Values(64u, 256u, 1000u)),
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
    original.setParameter("Output Level", 0.25f);
    original.process(block, 256);
    const std::string state = original.saveState();

    Lv2Host fresh(bundle, pluginUri, 48000.0, 256);
    EXPECT_NE(fresh.saveState(), state) << "the parameter change did not reach the state";
    fresh.restoreState(state);
    const Signal output = fresh.process(block, 256);

    const auto& reported = fresh.reportedParameters();
    ASSERT_TRUE(reported.contains("Output Level")) << "the restored instance reported no parameter values";
    EXPECT_FLOAT_EQ(reported.at("Output Level"), 0.25f);
    EXPECT_EQ(findOutputMismatch(block, output), "");
}
