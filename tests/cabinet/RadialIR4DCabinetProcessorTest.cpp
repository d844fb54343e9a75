/*
 * Checks how a RadialIR4DCabinetProcessor turns a position into sound: the blended response, its
 * conversion to the output rate, the distance delay and the input gain. Each test fills a response
 * set first, because the renderer is built from it, then moves the position and reads the result
 * through the getters or by playing an impulse. A change of z or w is followed by updatePosition
 * or setPosition before the result is checked. The last test follows the storage behind the active
 * convolver while the position moves.
 */
#include "cabinet/RadialIR4DCabinetProcessor.h"

#include "SyntheticIRSet.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <vector>

using namespace Pyrane;
using PyraneTest::SyntheticIRSet;

namespace
{
constexpr int block = 64;

// Runs silence long enough for every fade of the chain to settle, then an impulse, and returns
// the index of the largest output magnitude.
int impulsePeak(RadialIR4DCabinetProcessor& renderer, int length = 256)
{
    // The length has to be a multiple of block, because each call hands over a full block; the
    // default 256 makes four calls. The 100 silent blocks come to 6400 samples, about 145 ms at
    // 44.1 kHz.
    std::vector<float> silence(block, 0.0f), out(block);
    for (int i = 0; i < 100; ++i)
        renderer.processMono(silence.data(), out.data(), block);
    std::vector<float> in(static_cast<std::size_t>(length), 0.0f), response(static_cast<std::size_t>(length));
    in[0] = 1.0f;
    for (int i = 0; i < length; i += block)
        renderer.processMono(in.data() + i, response.data() + i, block);
    // Magnitudes are compared, so a peak of inverted polarity is found as well; of equal peaks the
    // first wins.
    return static_cast<int>(std::max_element(response.begin(), response.end(),
                                             [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
                            response.begin());
}

// A set whose every response is the unit impulse: the output shows the delay alone.
struct ImpulseSet
{
    // The slots hold raw pointers into impulse, so the struct has to outlive the renderer that
    // reads them, and a copy would still point at the original's samples. The tests declare it
    // before the renderer, which is therefore destroyed first.
    ImpulseSet() : set(7, 2, 3, 3, 256, 44100.0f), impulse(256, 0.0f)
    {
        impulse[0] = 1.0f;
        for (int s = 0; s < set.slotCount(); ++s)
            set.slot(s) = impulse.data();
        set.distanceDelay = true;
        // With these limits z = 1 lies at 0.04 m and z = 0 at no distance at all, where no delay
        // is due.
        set.zmin = 0.0f;
        set.zmax = 0.04f;
    }
    RadialIRSet set;
    std::vector<float> impulse;
};
} // namespace

TEST(RadialIR4DCabinetProcessor, TimeOfFlightAtTheFarEndIsFiveSamples)
{
    ImpulseSet data;
    RadialIR4DCabinetProcessor renderer(data.set, 44100.0f);
    renderer.setBlockSize(block);
    EXPECT_EQ(impulsePeak(renderer), 0);

    renderer.setZ(1.0f);
    renderer.updatePosition();
    // 0.04 m / 343.1 m/s: 5.1414 samples at 44.1 kHz, asked for in milliseconds.
    EXPECT_NEAR(renderer.timeOfFlightMs(), 0.11658f, 1e-5f);
    // The delay of 5.1414 samples puts the largest output on sample 5. Going back to z = 0 must
    // then take the delay out again.
    EXPECT_EQ(impulsePeak(renderer), 5);

    renderer.setZ(0.0f);
    renderer.updatePosition();
    EXPECT_EQ(impulsePeak(renderer), 0);
}

TEST(RadialIR4DCabinetProcessor, NoDistanceDelayKeepsTheDelayOff)
{
    ImpulseSet data;
    // The flag is cleared before the renderer is built. zmax stays at 0.04 m, so the flag alone
    // has to keep the time of flight at exactly 0.
    data.set.distanceDelay = false;
    RadialIR4DCabinetProcessor renderer(data.set, 44100.0f);
    renderer.setBlockSize(block);
    renderer.setZ(1.0f);
    renderer.updatePosition();
    EXPECT_EQ(renderer.timeOfFlightMs(), 0.0f);
    EXPECT_EQ(impulsePeak(renderer), 0);
}

TEST(RadialIR4DCabinetProcessor, EqualRatesHandOverTheBlendItself)
{
    SyntheticIRSet data;
    RadialIR4DCabinetProcessor renderer(*data.set, 44100.0f);
    EXPECT_EQ(renderer.getRenderedLength(), 2048);
    // This compares pointers: without a rate change the rendered response must be the storage of
    // the blend, not an equal copy of it.
    EXPECT_EQ(renderer.getRendered(), renderer.getMix());
}

TEST(RadialIR4DCabinetProcessor, ResamplingTo48kHzGives2230ScaledSamples)
{
    SyntheticIRSet data;
    RadialIR4DCabinetProcessor renderer(*data.set, 44100.0f);
    renderer.setSampleRate(48000.0f);
    // trunc(2048 x 48000 / 44100) + 1.
    EXPECT_EQ(RadialIR4DCabinetProcessor::renderedLengthAt(2048, 44100.0f, 48000.0f), 2230);
    ASSERT_EQ(renderer.getRenderedLength(), 2230);
    // The expected samples come from a second resampler run over the same blend. The factor 44100
    // / 48000 = 0.91875 makes up for the greater number of samples, which would otherwise raise
    // the level of the convolution.
    WindowedSincResampler resampler;
    ASSERT_TRUE(resampler.prepare(44100.0, 48000.0));
    std::vector<float> expected(2230);
    resampler.process(renderer.getMix(), 2048, expected.data(), 2230);
    for (int i = 0; i < 2230; ++i)
        ASSERT_FLOAT_EQ(renderer.getRendered()[i], expected[static_cast<std::size_t>(i)] * (44100.0f / 48000.0f)) << i;
}

TEST(RadialIR4DCabinetProcessor, InputGainFollowsThePositionLosses)
{
    struct Case
    {
        // The first three are losses in dB at radius 1, z = 1 and w = 1; the other four are the
        // position.
        float rgl, zgl, wgl, x, y, z, w;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 1.0f},  {6.0f, 0.0f, 0.0f, 0.6f, 0.0f, 0.0f, 0.0f},
        {0.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f},  {0.0f, 0.0f, 12.0f, 0.0f, 0.0f, 0.0f, 1.0f},
        {6.0f, 3.0f, 1.5f, 0.0f, 2.0f, 0.5f, 0.25f}, // beyond the edge: radius 1
    };
    for (const Case& c : cases)
    {
        SyntheticIRSet data;
        data.set->rgl = c.rgl;
        data.set->zgl = c.zgl;
        data.set->wgl = c.wgl;
        RadialIR4DCabinetProcessor renderer(*data.set, 44100.0f);
        renderer.setZ(c.z);
        renderer.setW(c.w);
        renderer.setPosition(c.x, c.y);
        // The losses add up in dB before they become a factor. In the last row hypot(0, 2) = 2 is
        // limited to 1, so the loss is 3 x 0.5 + 6 x 1 + 1.5 x 0.25 = 7.875 dB and the gain about
        // 0.404.
        const float r = std::min(1.0f, std::hypot(c.x, c.y));
        const float expected = std::pow(10.0f, -(c.zgl * c.z + c.rgl * r + c.wgl * c.w) / 20.0f);
        EXPECT_NEAR(renderer.getChain().getInputGain(), expected, 1e-5f) << c.rgl << " " << c.zgl << " " << c.wgl;
        // Phase inversion is carried by the sign of the input gain; its magnitude must stay the
        // same.
        renderer.getChain().setPhaseInverted(true);
        renderer.render();
        EXPECT_NEAR(renderer.getChain().getInputGain(), -expected, 1e-5f);
    }
}

TEST(RadialIR4DCabinetProcessor, CorrectionResponseShapesTheBlend)
{
    SyntheticIRSet data(256);
    RadialIR4DCabinetProcessor renderer(*data.set, 44100.0f);
    // Copied before the correction is set, because getMix shows the corrected blend afterwards.
    const std::vector<float> plain(renderer.getMix(), renderer.getMix() + 256);
    std::vector<float> shift(8, 0.0f);
    // A lone 0.5 at index 3 delays by three samples and halves, so sample 10 of the mix must be
    // half of plain sample 7. The first three samples must be 0, so the tail may not wrap round to
    // the start.
    shift[3] = 0.5f;
    renderer.setCorrectionResponse(shift.data(), 8);
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR(renderer.getMix()[i], i < 3 ? 0.0f : 0.5f * plain[static_cast<std::size_t>(i - 3)], 1e-5f) << i;
}

TEST(RadialIR4DCabinetProcessor, ComputeCorrectionRestoresThePosition)
{
    SyntheticIRSet data(256);
    RadialIR4DCabinetProcessor renderer(*data.set, 44100.0f);
    // This position differs from the reference on all four axes, so a coordinate left unrestored
    // would show.
    renderer.setZ(0.5f);
    renderer.setW(0.25f);
    renderer.setPosition(0.2f, -0.3f);
    const std::vector<float> before(renderer.getMix(), renderer.getMix() + 256);

    // The target is the blend at the reference position itself: a flat correction.
    RadialIR4DCabinetProcessor reference(*data.set, 44100.0f);
    reference.setPosition(-0.4f, 0.0f);
    std::vector<float> out(256, 1.0f);
    renderer.computeCorrection(out.data(), reference.getMix(), 256, -0.4f, 0.0f, 0.0f, 0.0f);
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));

    EXPECT_EQ(renderer.getX(), 0.2f);
    EXPECT_EQ(renderer.getY(), -0.3f);
    EXPECT_EQ(renderer.getZ(), 0.5f);
    EXPECT_EQ(renderer.getW(), 0.25f);
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR(renderer.getMix()[i], before[static_cast<std::size_t>(i)], 1e-6f);
}

// A reset and a move render on the audio thread: into the storage reserved by the rate hook, with
// the convolver taken from the spares prepared then.
TEST(RadialIR4DCabinetProcessor, RendersAllocateNothingAfterTheRateIsSet)
{
    // The first rate is the set's own and needs no conversion; the other two do, so both ways of
    // rendering are covered.
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
    {
        SyntheticIRSet data;
        RadialIR4DCabinetProcessor renderer(*data.set, 44100.0f);
        renderer.setBlockSize(block);
        renderer.setSampleRate(rate);
        std::vector<float> in(block, 0.0f), out(block);
        in[0] = 1.0f;
        renderer.processMono(in.data(), out.data(), block);

        // Gathers the addresses of the responses that the active convolver uses over six moves.
        // Later renders have to come back to one of them; another address would mean storage that
        // was not in use before.
        std::set<const float*> reserved;
        for (int i = 0; i < 6; ++i)
        {
            renderer.setPosition(0.1f * static_cast<float>(i), 0.05f);
            renderer.processMono(in.data(), out.data(), block);
            reserved.insert(renderer.getChain().getConvolvers().getActive().getResponse());
        }
        // Counting starts only here, after the buffers, the renderer and the address set have made
        // their own allocations.
        AllocationCounter counter;
        for (int i = 0; i < 20; ++i)
        {
            renderer.setZ(0.05f * static_cast<float>(i));
            renderer.setPosition(-0.04f * static_cast<float>(i), 0.3f);
            renderer.processMono(in.data(), out.data(), block);
            EXPECT_TRUE(reserved.count(renderer.getChain().getConvolvers().getActive().getResponse()) == 1)
                << rate << " " << i << " " << renderer.getChain().getConvolvers().getActive().getResponseLength();
        }
        renderer.reset();
        renderer.processMono(in.data(), out.data(), block);
        EXPECT_TRUE(reserved.count(renderer.getChain().getConvolvers().getActive().getResponse()) == 1) << rate;
        if (AllocationCounter::available())
        {
            EXPECT_EQ(counter.count(), 0) << rate;
        }
    }
}
