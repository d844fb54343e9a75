#include "circuits/InstructionSet.h"
#include "dsp/PolyphaseIIROversamplerWrapper.h"
#include "dsp/PolyphaseIIRPrototype.h"
#include "models/AmpSimulator.h"
#include "tests/support/GuitarRiff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace Pyrane;
using PyraneLib::allowAvx;
using PyraneLib::allowFma;
using PyraneLib::processorHasAvx;
using PyraneLib::processorHasFma;

namespace
{

// An amplifier chain as the processor runs one: the oversampler holding a left and a right amp
// stage, the pedals on so that they run too.
struct Chain
{
    Chain(float rate, float ampModel, float gain) : oversampler(builtInPolyphaseIIRPrototypes(), rate)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            auto amp = std::make_unique<AmpSimulator>(rate);
            amp->setParameterValue(AmpSimulator::ampModel, ampModel);
            amp->setParameterValue(AmpSimulator::odStatus, 1.0f);
            amp->setParameterValue(AmpSimulator::distStatus, 1.0f);
            for (const int gainIndex : {19, 28, 39}) // "Amp 1/2/3 Gain"
                amp->setParameterValue(gainIndex, gain);
            oversampler.addProcessor(std::move(amp));
        }
        oversampler.setOversamplingFactor(rate > 50000.0f ? 2 : 4);
        oversampler.setBlockSize(256);
    }

    // The riff in blocks of varying length, mono and then stereo.
    std::vector<double> play(const std::vector<float>& riff)
    {
        std::vector<double> in(riff.begin(), riff.end()), left(in.size()), right(in.size());
        const int lengths[] = {256, 64, 1, 200, 256, 13};
        int block = 0;
        for (std::size_t at = 0; at < in.size(); ++block)
        {
            const int n = static_cast<int>(std::min<std::size_t>(lengths[block % 6], in.size() - at));
            if (at < in.size() / 2)
                oversampler.processMono(in.data() + at, left.data() + at, n);
            else
                oversampler.processStereo(in.data() + at, in.data() + at, left.data() + at, right.data() + at, n);
            at += static_cast<std::size_t>(n);
        }
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }

    PolyphaseIIROversamplerWrapper<double, 1> oversampler;
};

struct Case
{
    float rate, ampModel, gain;
};
// Every amplifier, clean and at full gain, at the rates that run them at four and two times.
const Case cases[] = {{48000.0f, 0.0f, 0.2f}, {48000.0f, 0.5f, 1.0f}, {48000.0f, 1.0f, 1.0f},
                      {96000.0f, 0.0f, 1.0f}, {96000.0f, 0.5f, 0.2f}, {44100.0f, 1.0f, 0.2f}};

double energy(const std::vector<double>& x)
{
    double sum = 0.0;
    for (const double v : x)
        sum += v * v;
    return sum;
}

// The case's chain played by the builds allowed now, and by the plain build.
struct Played
{
    std::vector<double> allowed, plain;
};
Played playBothWays(const Case& c)
{
    const std::vector<float> riff = GuitarRiff::make(c.rate, 0.5);
    Chain allowedBuilds(c.rate, c.ampModel, c.gain), plainBuild(c.rate, c.ampModel, c.gain);
    Played played;
    played.allowed = allowedBuilds.play(riff);
    allowAvx(false);
    played.plain = plainBuild.play(riff);
    allowAvx(true);
    return played;
}

// Leaves every build allowed again however a test ends.
struct BuildsAllowedAfterwards
{
    ~BuildsAllowedAfterwards()
    {
        allowAvx(true);
        allowFma(true);
    }
};

} // namespace

// The kernels that run an AVX build where the processor has one give the plain build's results
// bit for bit: every amplifier chain through both pedals, the slot filters and the oversampler.
TEST(InstructionSetBuilds, EveryAmplifierChainPlaysTheSameWithAndWithoutAvx)
{
    if (!processorHasAvx())
        GTEST_SKIP() << "this processor has no AVX: only the plain builds run";
    const BuildsAllowedAfterwards restore;
    allowFma(false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, model " << c.ampModel << ", gain " << c.gain);
        const auto [fast, slow] = playBothWays(c);
        ASSERT_EQ(fast.size(), slow.size());
        EXPECT_EQ(std::memcmp(fast.data(), slow.data(), fast.size() * sizeof(double)), 0);
        EXPECT_GT(energy(slow), 0.0) << "the chain played nothing";
    }
}

// The fused build rounds each product with its sum once, so it parts from the plain build at the
// rounding's level, which the float lanes' solves and the high-gain stages after them amplify (to
// about -100 dB on these chains): it must stay 40 dB inside what solving ten times tighter changes.
TEST(InstructionSetBuilds, EveryAmplifierChainPlaysAsThePlainBuildWithFusedMultiplyAdd)
{
    if (!processorHasFma())
        GTEST_SKIP() << "this processor has no AVX2 with fused multiply-add";
    const BuildsAllowedAfterwards restore;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, model " << c.ampModel << ", gain " << c.gain);
        const auto [withFma, slow] = playBothWays(c);
        ASSERT_EQ(withFma.size(), slow.size());
        std::vector<double> difference(slow.size());
        for (std::size_t i = 0; i < slow.size(); ++i)
            difference[i] = withFma[i] - slow[i];
        const double relativeDb = 10.0 * std::log10(energy(difference) / energy(slow));
        EXPECT_LT(relativeDb, -90.0);
    }
}
