#include "cabinet/RadialIR4DCabinetProcessor.h"

#include "SyntheticIRSet.h"
#include "dsp/RealTimeScope.h"
#include "tests/support/HeldOnAnotherThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using namespace Pyrane;
using PyraneTest::SyntheticIRSet;
using ControlHeld = PyraneTest::HeldOnAnotherThread<ConvolverExchange::ControlHold, ConvolverExchange>;

// The audio thread drags the microphone while the control thread installs new corrections and
// computes one. Each move renders on the audio thread, or, playing in real time, only asks for a
// render that a service thread makes. Renders never overlap, and once all stop and the leftover
// render has landed (the next block's, or the service's) the renderer holds the response of the
// last position with the last correction.
TEST(RadialIR4DCabinetProcessorConcurrency, MovesAndNewCorrectionsNeverOverlap)
{
    for (const bool realTime : {false, true})
    {
        SCOPED_TRACE(realTime ? "renders left to a service thread" : "renders on the audio thread");
        SyntheticIRSet data(512);
        RadialIR4DCabinetProcessor renderer(*data.set, 44100.0f);
        renderer.setBlockSize(64);
        renderer.setSampleRate(48000.0f);

        std::atomic<bool> stop{false};
        std::thread audio(
            [&]
            {
                const RealTimeScope playing(realTime);
                std::vector<float> in(64, 0.0f), out(64);
                in[0] = 1.0f;
                for (int i = 0; !stop.load() || i < 200; ++i)
                {
                    renderer.setZ(0.01f * static_cast<float>(i % 100));
                    renderer.setPosition(-0.9f + 0.009f * static_cast<float>(i % 200), 0.1f);
                    renderer.processMono(in.data(), out.data(), 64);
                    for (float v : out)
                        ASSERT_TRUE(std::isfinite(v));
                }
            });
        std::thread service(
            [&]
            {
                while (realTime && !stop.load())
                {
                    renderer.renderPending();
                    std::this_thread::yield();
                }
            });
        std::vector<float> correction(600), computed(512);
        for (int round = 0; round < 30; ++round)
        {
            for (std::size_t i = 0; i < correction.size(); ++i)
                correction[i] = std::exp(-0.05f * static_cast<float>(i)) * (round % 2 == 0 ? 1.0f : -0.5f);
            renderer.setCorrectionResponse(correction.data(), static_cast<int>(correction.size()));
            if (round % 10 == 0)
                renderer.computeCorrection(computed.data(), data.responses[3].data(), 512, -0.4f, 0.0f, 0.0f, 0.0f);
        }
        renderer.setCorrectionResponse(correction.data(), static_cast<int>(correction.size()));
        stop.store(true);
        audio.join();
        service.join();
        // A render left over (a call renders a bounded number of times) lands with the next block,
        // or with the service's next call.
        if (realTime)
            renderer.renderPending();
        else
        {
            std::vector<float> in(64, 0.0f), out(64);
            renderer.processMono(in.data(), out.data(), 64);
        }
        EXPECT_TRUE(renderer.settle());

        const std::vector<float> settled(renderer.getMix(), renderer.getMix() + 512);
        renderer.render();
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(renderer.getMix()[i], settled[static_cast<std::size_t>(i)]) << i;
    }
}

// A move on the audio thread while a control call holds the chain's convolvers comes back at
// once and changes nothing the chain plays; once they are free, the next block renders the
// latest position.
TEST(RadialIR4DCabinetProcessorConcurrency, AudioThreadMovesNeverWaitForTheConvolvers)
{
    SyntheticIRSet data(512);
    auto makeRenderer = [&]
    {
        auto renderer = std::make_unique<RadialIR4DCabinetProcessor>(*data.set, 44100.0f);
        renderer->setBlockSize(64);
        renderer->setSampleRate(48000.0f);
        return renderer;
    };
    auto renderer = makeRenderer();
    std::vector<float> in(64, 0.0f), out(64);
    in[0] = 1.0f;
    renderer->setPosition(-0.3f, 0.2f);
    renderer->processMono(in.data(), out.data(), 64);
    ConvolverExchange& convolvers = renderer->getChain().getConvolvers();
    const ConvolverExchange::Convolver& before = convolvers.getActive();
    const std::vector<float> played(before.getResponse(), before.getResponse() + before.getResponseLength());
    const float gain = renderer->getChain().getInputGain();

    {
        ControlHeld hold(convolvers);
        EXPECT_TRUE(PyraneTest::returnsWhileHeld(hold,
                                                 [&]
                                                 {
                                                     renderer->setPosition(0.7f, -0.2f);
                                                     renderer->processMono(in.data(), out.data(), 64);
                                                     renderer->setZ(0.6f);
                                                     renderer->setPosition(0.5f, 0.4f);
                                                     renderer->processMono(in.data(), out.data(), 64);
                                                 }));
    }
    const ConvolverExchange::Convolver& during = convolvers.getActive();
    ASSERT_EQ(during.getResponseLength(), static_cast<int32_t>(played.size()));
    EXPECT_TRUE(std::equal(played.begin(), played.end(), during.getResponse()));
    EXPECT_EQ(renderer->getChain().getInputGain(), gain);

    renderer->processMono(in.data(), out.data(), 64);
    auto reference = makeRenderer();
    reference->setZ(0.6f);
    reference->setPosition(0.5f, 0.4f);
    reference->processMono(in.data(), out.data(), 64);
    const ConvolverExchange::Convolver& landed = convolvers.getActive();
    const ConvolverExchange::Convolver& expected = reference->getChain().getConvolvers().getActive();
    ASSERT_EQ(landed.getResponseLength(), expected.getResponseLength());
    EXPECT_TRUE(std::equal(expected.getResponse(), expected.getResponse() + expected.getResponseLength(),
                           landed.getResponse()));
    EXPECT_EQ(renderer->getChain().getInputGain(), reference->getChain().getInputGain());
    EXPECT_EQ(renderer->timeOfFlightMs(), reference->timeOfFlightMs());
}
