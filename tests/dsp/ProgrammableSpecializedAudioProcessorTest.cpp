/*
 * Drives one gain block through two of its base interfaces. Parameters set through the
 * ProgrammableComponent reference arrive in parameterChanged, which updates the gain or the
 * processing state; float samples sent through the AudioProcessor reference then pass the double
 * kernel. Both references name the same object, so what one sets shows in the other's output.
 */
#include <gtest/gtest.h>

#include "dsp/ProgrammableSpecializedAudioProcessor.h"

#include <cmath>
#include <vector>

using Pyrane::AudioProcessor;
using Pyrane::ParameterRange;
using Pyrane::ProgrammableComponent;
using Pyrane::ProgrammableSpecializedAudioProcessor;

namespace
{
// A gain block on double samples: "Status" switches it between processing and bypass the way
// the effect blocks do, "Gain" is read in dB through its range.
class GainBlock : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    GainBlock() : ProgrammableSpecializedAudioProcessor<double>("Gain Block", 2, 1, 1, 48000.0f)
    {
        addParameter(0, "Status", 1.0f, ParameterRange());
        addParameter(1, "Gain", 0.5f, ParameterRange(0.0f, 12.0f, 0));
        applyAll();
    }

    void parameterChanged(int index, float value) override
    {
        // Status switches at 0.5. For the gain the passed value is not in dB, so the real value is
        // read back and turned into a factor: 6 dB gives about 1.995.
        if (index == 0)
            setProcessingState(value >= 0.5f ? Process : Bypass);
        else if (index == 1)
            gain = std::pow(10.0, getParameterRealValue(1) / 20.0);
    }

protected:
    void processKernelMono(const double* in, double* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = in[i] * gain;
    }

private:
    double gain = 1.0;
};
} // namespace

TEST(ProgrammableSpecializedAudioProcessor, ParametersDriveTheProcessingThroughEitherInterface)
{
    GainBlock block;
    block.setBlockSize(16);
    AudioProcessor& processor = block;
    ProgrammableComponent& parameters = block;
    EXPECT_EQ(parameters.getComponentName().toStdString(), "Gain Block");
    EXPECT_EQ(processor.getSampleRate(), 48000.0f);

    const std::vector<float> input(16, 0.25f);
    std::vector<float> output(16, 0.0f);
    const struct
    {
        float status;
        float gainDb;
        double expected;
    } cases[] = {
        {1.0f, 6.0f, 0.25 * std::pow(10.0, 6.0 / 20.0)},
        {1.0f, 12.0f, 0.25 * std::pow(10.0, 12.0 / 20.0)},
        {0.0f, 12.0f, 0.25}, // bypassed: the input passes unchanged
        {1.0f, 0.0f, 0.25},
    };
    // The cases share one block and run in order. The bypass case keeps 12 dB set, so an output of
    // 0.25 rather than about 0.995 shows that the gain was skipped. The last case switches Status
    // on again, which the final state check relies on.
    for (const auto& c : cases)
    {
        ASSERT_TRUE(parameters.setParameterValue(0, c.status));
        ASSERT_TRUE(parameters.setParameterRealValue(1, c.gainDb));
        processor.processMono(input.data(), output.data(), 16); // float samples through the double kernel
        for (float sample : output)
            ASSERT_NEAR(sample, c.expected, 1e-6) << c.status << " " << c.gainDb;
    }
    EXPECT_EQ(processor.getProcessingState(), AudioProcessor::Process);
}
