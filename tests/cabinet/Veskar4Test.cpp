/*
 * Checks the engine's parameter table, the crossfade between its two cores when the microphone
 * position changes, and its handling of bypass, pan, cabinet responses and allocation. The tests
 * build a rig that feeds one fixed block of impulses through the engine and keeps the last stereo
 * output. A position set on the engine is picked up by the next processed block, which starts a
 * fade; the active and idle cores are then read through the crossfader. In real time the new
 * position must also be rendered off the audio thread before its fade can advance.
 */
#include "cabinet/Veskar4.h"

#include "SyntheticIRSet.h"
#include "dsp/RealTimeScope.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Pyrane;
using PyraneTest::SyntheticIRSet;

namespace
{
constexpr int block = 512;

struct Engine
{
    explicit Engine(float rate = 44100.0f, int ns = 256) : data(ns), engine(*data.set, rate)
    {
        engine.setBlockSize(block);
        engine.reset();
        // An impulse of 0.5 every 37 samples gives 14 per block, at 0, 37 and so on up to 481. The
        // block is replayed unchanged on each run, so engines compared with each other get
        // identical input.
        in.assign(block, 0.0f);
        for (int i = 0; i < block; i += 37)
            in[static_cast<std::size_t>(i)] = 0.5f;
        left.assign(block, 0.0f);
        right.assign(block, 0.0f);
    }
    // Each block overwrites the output buffers, so after several blocks they hold the last one,
    // while the engine's state carries over.
    void run(int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b)
            engine.processMonoToStereo(in.data(), left.data(), right.data(), block);
    }
    SpecializedAudioProcessorCrossfader<float>& fader() { return engine.getCrossfader(); }
    // Reads the value held by the core in use, which lags behind the engine's own parameter until
    // a fade to it has finished.
    float activeValue(int index) { return fader().getActiveChild().getParameterValue(index); }

    // Declaration order matters: the engine is constructed from *data.set, so data must come
    // first, and it is then destroyed after the engine.
    SyntheticIRSet data;
    Veskar4 engine;
    std::vector<float> in, left, right;
};
} // namespace

TEST(Veskar4, DeclaresTheParameterTable)
{
    struct Row
    {
        int index;
        const char* id;
        float min, max;
        int curve;
        float defaultValue;
    };
    // Defaults are normalised, not in the units of min and max: X at 0.5 over -1 to 1 means 0.
    const Row rows[] = {
        {0, "Status", 0, 1, 0, 1},
        {1, "X", -1, 1, 0, 0.5f},
        {2, "Y", -1, 1, 0, 0.5f},
        {3, "Z", 0, 1, 0, 0},
        {4, "W", 0, 1, 0, 0},
        {5, "Resonance", 0, 1, 0, 0},
        {6, "HPF", 10, 400, 0, 0},
        {7, "Peak 1 Freq", 40, 4000, 0, 0.5f},
        {8, "Peak 1 Gain", -18, 18, 0, 0.5f},
        {9, "Peak 1 Q", 0.1f, 20, 0, 0.045f},
        {10, "Peak 2 Freq", 1000, 10000, 0, 0.5f},
        {11, "Peak 2 Gain", -18, 18, 0, 0.5f},
        {12, "Peak 2 Q", 0.1f, 20, 0, 0.045f},
        {13, "Peak 3 Freq", 4000, 22000, 0, 0.5f},
        {14, "Peak 3 Gain", -18, 18, 0, 0.5f},
        {15, "Peak 3 Q", 0.1f, 20, 0, 0.045f},
        {16, "LPF", 6000, 22050, 0, 1},
        {17, "Delay", 0, 20, 1, 0},
        {18, "Phase", 0, 1, 0, 0},
        {19, "Level", -18, 18, 0, 0.5f},
        {20, "Panning", 0, 1, 0, 0.5f},
        {21, "Late Reflections", 0, 1, 0, 0},
    };
    Engine e;
    ASSERT_EQ(e.engine.getNumParameters(), 22);
    EXPECT_EQ(e.engine.getComponentName(), String("Veskar4"));
    EXPECT_EQ(e.engine.getCore(0).getComponentName(), String("Veskar4 Core"));
    EXPECT_EQ(e.engine.getNumInputs(), 1);
    EXPECT_EQ(e.engine.getNumOutputs(), 2);
    // The engine and a core are held to the same rows, so a parameter that differs between them
    // fails here.
    for (const Row& row : rows)
        for (ProgrammableComponent* c : {static_cast<ProgrammableComponent*>(&e.engine),
                                         static_cast<ProgrammableComponent*>(&e.engine.getCore(1))})
        {
            EXPECT_EQ(c->getParameter(row.index).getId(), String(row.id)) << row.index;
            EXPECT_FLOAT_EQ(c->getParameterDefault(row.index), row.defaultValue) << row.id;
            EXPECT_FLOAT_EQ(c->getParameterRange(row.index).fromNormalised(0.0f), row.min) << row.id;
            EXPECT_FLOAT_EQ(c->getParameterRange(row.index).fromNormalised(1.0f), row.max) << row.id;
        }
    // Curve type 1 with skew 9: x / (9 - 8x).
    EXPECT_NEAR(e.engine.getParameterRange(17).fromNormalised(0.5f), 20.0f * 0.5f / 5.0f, 1e-4f);
}

TEST(Veskar4, MovingXAndYInOneBlockStartsOneFadeOf200Milliseconds)
{
    Engine e;
    e.run(2);
    ASSERT_FALSE(e.fader().isFading());
    EXPECT_EQ(e.fader().getFadeLength(), 8820); // ceil(44100 x 0.2)

    e.engine.setParameterValue(Veskar4::X, 0.8f);
    e.engine.setParameterValue(Veskar4::Y, 0.3f);
    int blocks = 0;
    // This block starts the fade and is already part of it, hence the blocks + 1 below: 8820 / 512
    // is 17.2, rounded up to 18.
    e.run();
    ASSERT_TRUE(e.fader().isFading());
    while (e.fader().isFading())
    {
        e.run();
        ++blocks;
        ASSERT_LT(blocks, 100);
    }
    // A whole number of blocks covering at least 200 ms: 18 blocks of 512.
    EXPECT_EQ(blocks + 1, 18);
    EXPECT_FLOAT_EQ(e.activeValue(Veskar4::X), 0.8f);
    EXPECT_FLOAT_EQ(e.activeValue(Veskar4::Y), 0.3f);
    // The core that the fade left has taken the new position too, so nothing remains to start
    // another fade on the next block.
    EXPECT_FLOAT_EQ(e.fader().getIdleChild().getParameterValue(Veskar4::X), 0.8f);
    e.run();
    EXPECT_FALSE(e.fader().isFading()); // both coordinates went in the one fade
}

TEST(Veskar4, AMoveDuringAFadeWaitsAndTakesTheLatestValue)
{
    Engine e;
    e.run();
    e.engine.setParameterValue(Veskar4::X, 0.8f);
    e.run();
    ASSERT_TRUE(e.fader().isFading());
    const int position = e.fader().getFadePosition();
    // Both moves land between two blocks of the running fade. The 0.2 replaces the 0.1 before a
    // block sees it, so only 0.2 may take effect later.
    e.engine.setParameterValue(Veskar4::X, 0.1f);
    e.engine.setParameterValue(Veskar4::X, 0.2f);
    e.run();
    EXPECT_EQ(e.fader().getFadePosition(), position + block); // the running fade goes on
    while (e.fader().isFading())
        e.run();
    // The running fade ends on its own target, 0.8. The waiting 0.2 is picked up by the next
    // block, which starts a second fade.
    EXPECT_FLOAT_EQ(e.activeValue(Veskar4::X), 0.8f);
    e.run();
    ASSERT_TRUE(e.fader().isFading());
    while (e.fader().isFading())
        e.run();
    EXPECT_FLOAT_EQ(e.activeValue(Veskar4::X), 0.2f);
}

TEST(Veskar4, AnUnchangedCoordinateStartsNoFade)
{
    Engine e;
    e.run();
    for (int index : {Veskar4::X, Veskar4::Y, Veskar4::Z, Veskar4::W})
    {
        e.engine.setParameterValue(index, e.activeValue(index));
        e.run();
        EXPECT_FALSE(e.fader().isFading()) << index;
    }
    // The counterpart: Z really moves, from 0 to 0.5, which shows that the checks above did not
    // pass merely because fades never start.
    e.engine.setParameterValue(Veskar4::Z, 0.5f);
    e.run();
    EXPECT_TRUE(e.fader().isFading());
}

TEST(Veskar4, LateReflectionsLeaveTheOutputUnchanged)
{
    Engine a, b;
    b.engine.setParameterValue(Veskar4::LateReflections, 1.0f);
    for (int i = 0; i < 4; ++i)
    {
        a.run();
        b.run();
        for (int k = 0; k < block; ++k)
        {
            // Compared exactly, with no tolerance: the parameter at 1 must not alter a single
            // sample against an engine left at the default 0.
            ASSERT_EQ(a.left[static_cast<std::size_t>(k)], b.left[static_cast<std::size_t>(k)]);
            ASSERT_EQ(a.right[static_cast<std::size_t>(k)], b.right[static_cast<std::size_t>(k)]);
        }
    }
}

TEST(Veskar4, StatusBelowHalfBypassesBothCores)
{
    Engine e;
    // With 0.4 the cores are bypassed while the engine itself keeps processing, so the mono input
    // still reaches both outputs, at full level rather than the half that the default pan gives.
    e.engine.setParameterValue(Veskar4::Status, 0.4f);
    EXPECT_EQ(e.engine.getCore(0).getProcessingState(), AudioProcessor::Bypass);
    EXPECT_EQ(e.engine.getCore(1).getProcessingState(), AudioProcessor::Bypass);
    EXPECT_EQ(e.engine.getProcessingState(), AudioProcessor::Process);
    e.run(2);
    for (int k = 0; k < block; ++k)
    {
        ASSERT_EQ(e.left[static_cast<std::size_t>(k)], e.in[static_cast<std::size_t>(k)]);
        ASSERT_EQ(e.right[static_cast<std::size_t>(k)], e.in[static_cast<std::size_t>(k)]);
    }
    // The threshold itself counts as on.
    e.engine.setParameterValue(Veskar4::Status, 0.5f);
    EXPECT_EQ(e.engine.getCore(0).getProcessingState(), AudioProcessor::Process);
}

TEST(Veskar4, PanSendsEverythingToOneSide)
{
    for (float pan : {0.0f, 1.0f})
    {
        Engine e;
        e.engine.setParameterValue(Veskar4::Panning, pan);
        e.run(2);
        float leftEnergy = 0.0f, rightEnergy = 0.0f;
        for (int k = 0; k < block; ++k)
        {
            leftEnergy += e.left[static_cast<std::size_t>(k)] * e.left[static_cast<std::size_t>(k)];
            rightEnergy += e.right[static_cast<std::size_t>(k)] * e.right[static_cast<std::size_t>(k)];
        }
        // The far side must be exactly zero. The near side must carry signal, so an engine that
        // outputs nothing cannot pass.
        EXPECT_GT(pan == 0.0f ? leftEnergy : rightEnergy, 0.0f);
        EXPECT_EQ(pan == 0.0f ? rightEnergy : leftEnergy, 0.0f);
    }
}

TEST(Veskar4, DefaultPanSplitsTheMonoSignalInHalves)
{
    Engine e;
    std::vector<float> mono(block);
    e.run(2);
    Engine f;
    // One block first, so that processMono handles the second block with the same history as e,
    // whose buffers also hold its second block.
    f.run();
    f.engine.processMono(f.in.data(), mono.data(), block);
    for (int k = 0; k < block; ++k)
    {
        ASSERT_NEAR(e.left[static_cast<std::size_t>(k)], 0.5f * mono[static_cast<std::size_t>(k)], 1e-6f);
        ASSERT_NEAR(e.right[static_cast<std::size_t>(k)], 0.5f * mono[static_cast<std::size_t>(k)], 1e-6f);
    }
}

TEST(Veskar4, ALongCabinetResponseUsesItsFirstSamples)
{
    Engine a, b;
    // The response has 556 samples while the set is built with 256. If the 1.0 at index 266 were
    // used, a's mix would differ from b's, which is given just the first 256.
    std::vector<float> response(256 + 300, 0.0f);
    response[0] = 0.5f;
    response[2] = 0.25f;
    response[256 + 10] = 1.0f; // past ns: ignored
    a.engine.setCabinetImpulseResponse(response.data(), static_cast<int>(response.size()));
    b.engine.setCabinetImpulseResponse(response.data(), 256);
    for (int core : {0, 1})
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(a.engine.getCore(core).getRenderer().getMix()[i],
                      b.engine.getCore(core).getRenderer().getMix()[i]);
    const float* mix = a.engine.getCore(0).getRenderer().getMix();
    // Guards against two all-zero mixes comparing equal.
    EXPECT_NE(mix[0], 0.0f);
}

TEST(Veskar4, CabinetCorrectionIsTakenAtThePositionMappedThroughTheRanges)
{
    Engine e;
    RadialIR4DCabinetProcessor reference(*e.data.set, 44100.0f);
    reference.setPosition(-0.4f, 0.0f);
    std::vector<float> viaEngine(256), direct(256);
    // The engine takes normalised positions and the renderer mapped ones: 0.3 over -1 to 1 is -1 +
    // 0.3 x 2 = -0.4, and 0.5 is 0. The last two range from 0 to 1, so their 0 stays 0.
    e.engine.computeCabinetCorrection(viaEngine.data(), reference.getMix(), 256, 0.3f, 0.5f, 0.0f, 0.0f);
    RadialIR4DCabinetProcessor renderer(*e.data.set, 44100.0f);
    renderer.computeCorrection(direct.data(), reference.getMix(), 256, -0.4f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR(viaEngine[static_cast<std::size_t>(i)], direct[static_cast<std::size_t>(i)], 1e-6f);
}

// A drag across the pad and a reset: every render runs on the audio thread, in reserved storage.
TEST(Veskar4, MicrophoneMovesAndResetsAllocateNothing)
{
    for (float rate : {44100.0f, 48000.0f})
    {
        Engine e(rate, 2048);
        e.run(2);
        for (int step = 0; step < 3; ++step)
        {
            // Step 0 writes the defaults again, X 0.5 and Z 0, so the moves come with steps 1 and
            // 2. Setting parameters stays outside the counted scope.
            e.engine.setParameterValue(Veskar4::X, 0.5f + 0.1f * static_cast<float>(step));
            e.engine.setParameterValue(Veskar4::Z, 0.2f * static_cast<float>(step));
            {
                AllocationCounter counter;
                // 25 blocks are 12800 samples, longer than the fade at either rate (8820 at 44100,
                // 9600 at 48000), so the whole move is counted, followed by a reset and one more
                // block.
                e.run(25);
                e.engine.reset();
                e.run();
                if (AllocationCounter::available())
                {
                    EXPECT_EQ(counter.count(), 0) << rate << " " << step;
                }
            }
            EXPECT_FALSE(e.fader().isFading());
        }
    }
}

// Playing in real time, a move renders nothing on the audio thread: the engine plays on exactly as
// before, its fade waiting, until the service renders off the audio thread; then the fade runs its
// 200 ms and the engine ends where one that rendered at once ends. A reset there asks for no render
// either: both cores stay settled.
TEST(Veskar4, PlayingInRealTimeAMoveWaitsForTheServiceThenFades)
{
    Engine moved, still, atOnce;
    for (Engine* e : {&moved, &still, &atOnce})
        e->run(2);
    moved.engine.setParameterValue(Veskar4::X, 0.8f);
    atOnce.engine.setParameterValue(Veskar4::X, 0.8f);
    // Outside a RealTimeScope the block renders at once, so this engine's fade begins straight
    // away.
    atOnce.run();
    ASSERT_TRUE(atOnce.fader().isFading());
    {
        const RealTimeScope audioThread(true);
        for (int b = 0; b < 5; ++b)
        {
            moved.run();
            still.run();
            ASSERT_EQ(moved.left, still.left) << "block " << b;
            ASSERT_EQ(moved.right, still.right) << "block " << b;
            // A fade position held at 0 and an idle core that is not settled together mark a move
            // still waiting for its render.
            EXPECT_EQ(moved.fader().getFadePosition(), 0);
            EXPECT_FALSE(moved.fader().getIdleChild().settle());
        }
    }
    moved.engine.renderPending();
    int blocks = 0;
    {
        const RealTimeScope audioThread(true);
        EXPECT_TRUE(moved.fader().getIdleChild().settle());
        // The fade is already pending on entry and none of its blocks has run, so this count needs
        // no + 1.
        while (moved.fader().isFading() && blocks < 100)
        {
            moved.run();
            ++blocks;
        }
        EXPECT_EQ(blocks, 18); // a whole number of blocks covering 200 ms
        // The core the fade left brings itself to the new position: that render waits too.
        EXPECT_FALSE(moved.fader().getIdleChild().settle());
    }
    // Gives the idle core its outstanding render, which the settle checks after the reset rely on.
    moved.engine.renderPending();
    {
        const RealTimeScope audioThread(true);
        moved.engine.reset();
        EXPECT_TRUE(moved.fader().getIdleChild().settle());
        EXPECT_TRUE(moved.fader().getActiveChild().settle());
    }
    while (atOnce.fader().isFading())
        atOnce.run();
    // The two engines have run different numbers of blocks, so both are reset before their outputs
    // are compared.
    atOnce.engine.reset();
    // Both at the new position, from rest, on the same input.
    for (int b = 0; b < 3; ++b)
    {
        moved.run();
        atOnce.run();
    }
    EXPECT_FLOAT_EQ(moved.activeValue(Veskar4::X), 0.8f);
    for (std::size_t i = 0; i < moved.left.size(); ++i)
    {
        ASSERT_NEAR(moved.left[i], atOnce.left[i], 1e-6f) << i;
        ASSERT_NEAR(moved.right[i], atOnce.right[i], 1e-6f) << i;
    }
}
