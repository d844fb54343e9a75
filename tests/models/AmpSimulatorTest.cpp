/*
 * Drives the whole amplifier block with short synthetic signals and checks how its parameters,
 * pedal states, alignment delays and audio fit together. A test builds a Block, changes it mostly
 * through setParameterValue, then reads the outcome from a slot's amplifier model, from a pedal or
 * from the samples that run returns. Slots 0 to 2 hold the three amplifier models, each with a
 * delay line whose mix says whether the delay is in use. Audio is judged against a twin, either a
 * bare circuit or a second Block. Since models keep state between calls, the twin has to see
 * matching samples in matching order.
 */
#include "models/AmpSimulator.h"
#include "models/CircuitModelAdapters.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Pyrane::AmpSimulator;

namespace
{
// A decaying sine that starts at exactly 0. The decay makes successive stretches differ: after
// 1024 samples the envelope has fallen to about 0.13 of its start, so a model that resumes from
// the wrong state cannot match by chance.
std::vector<double> pluck(int n, double amplitude = 0.4)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = amplitude * std::sin(0.07 * i) * std::exp(-0.002 * i);
    return x;
}

// Passes the whole vector in one call, whatever its length, and writes to a separate buffer so the
// caller can still compare against the input. The amp's state carries over into the next call.
std::vector<double> run(AmpSimulator& amp, const std::vector<double>& in)
{
    std::vector<double> out(in.size());
    amp.processMono(in.data(), out.data(), static_cast<int>(in.size()));
    return out;
}

// Gives each test an amp that already has its block size and rate applied. The default of 44100 Hz
// is the rate at which the alignment delays are 4 samples in slot 0 and 3 in slot 2.
struct Block
{
    explicit Block(float rate = 44100.0f) : amp(rate)
    {
        amp.setBlockSize(512);
        amp.setSampleRate(rate);
    }
    AmpSimulator amp;
};

double delayMix(AmpSimulator& amp, int slot)
{
    return amp.getAmplifierModel(slot).getDelayMix();
}
int delayOf(AmpSimulator& amp, int slot)
{
    return amp.getAmplifierModel(slot).getDelayLine().getDelay();
}
// Reads the value stored in the circuit inside a slot, so a match proves that a block parameter
// arrived there. The index counts within that circuit, and one control can sit at different
// places: the routing mode is record 12 in slot 0 but 13 in slots 1 and 2.
float record(AmpSimulator& amp, int slot, int index)
{
    return amp.getAmplifierModel(slot).getCircuit().parameters[static_cast<std::size_t>(index)].value;
}
} // namespace

TEST(AmpSimulator, FreshBlockPlaysTheFirstAmplifierFourSamplesLate)
{
    Block block;
    EXPECT_FALSE(block.amp.getOverdrive().isActive());
    EXPECT_FALSE(block.amp.getDistortion().isActive());
    EXPECT_EQ(block.amp.getCurrentAmplifier(), &block.amp.getAmplifierModel(0));
    EXPECT_EQ(delayOf(block.amp, 0), 4);
    EXPECT_EQ(delayMix(block.amp, 0), 1.0);
    EXPECT_EQ(delayMix(block.amp, 1), 0.0);
    EXPECT_EQ(delayOf(block.amp, 2), 3);

    // The same circuit on its own, with the values the block gives it.
    Pyrane::EVH5150III reference(44100.0f);
    reference.sampleRate = 44100.0f;
    reference.prepare(44100.0f);
    // These controls have to equal what a fresh block sends to its first amplifier, otherwise the
    // sample comparison below fails. Both the record and the circuit are given the value.
    for (int index : {1, 2, 3, 4, 5, 6, 7, 8, 11})
    {
        reference.parameters[static_cast<std::size_t>(index)].value = 0.5f;
        reference.setParameter(index, 0.5f);
    }
    // Record 0 is the status, here on. Record 12 is the circuit mode, and 0 is its value while the
    // pedals are not routed to the power amp.
    reference.setParameter(0, 1.0f);
    reference.setParameter(12, 0.0f);
    const std::vector<double> in = pluck(2048);
    std::vector<double> expected(in.size());
    reference.process(in.data(), expected.data(), static_cast<int>(in.size()));
    const std::vector<double> out = run(block.amp, in);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[static_cast<std::size_t>(i)], 0.0);
    // Output sample i is the circuit's sample i - 4, so out[4] pairs with expected[0]. The
    // tolerance has a fixed part as well as a relative one, because a purely relative bound
    // shrinks to nothing where the signal crosses zero.
    for (std::size_t i = 4; i < out.size(); ++i)
        ASSERT_NEAR(out[i], expected[i - 4], 1e-9 + 1e-9 * std::fabs(expected[i - 4])) << i;
}

TEST(AmpSimulator, AmpModelSelectsByThirds)
{
    Block block;
    struct Case
    {
        float x;
        int slot;
    };
    // The pairs sit on both sides of each boundary: 3 * 0.3333 is 0.9999 and stays in slot 0,
    // while 3 * 0.3334 is 1.0002 and moves to slot 1. At 1.0 the product is 3, which must still
    // land in the last slot, 2.
    for (const Case& c :
         {Case{0.0f, 0}, Case{0.3333f, 0}, Case{0.3334f, 1}, Case{0.6666f, 1}, Case{0.6667f, 2}, Case{1.0f, 2}})
    {
        block.amp.setParameterValue(AmpSimulator::ampModel, c.x);
        EXPECT_EQ(block.amp.getCurrentAmplifier(), &block.amp.getAmplifierModel(c.slot)) << c.x;
    }
}

// A model left and selected again resumes exactly where it stopped: the switch neither resets
// it nor runs it while another model plays.
TEST(AmpSimulator, ReselectedModelResumesWhereItStopped)
{
    const std::vector<double> x = pluck(3 * 1024);
    const auto part = [&](int k) { return std::vector<double>(x.begin() + k * 1024, x.begin() + (k + 1) * 1024); };
    // 0.5 selects slot 1 and 1.0 selects slot 2, so both possible detours away from slot 0 are
    // covered.
    for (const float other : {0.5f, 1.0f})
    {
        Block switched, steady;
        run(switched.amp, part(0));
        run(steady.amp, part(0));
        switched.amp.setParameterValue(AmpSimulator::ampModel, other);
        run(switched.amp, part(1));
        switched.amp.setParameterValue(AmpSimulator::ampModel, 0.0f);
        const std::vector<double> resumed = run(switched.amp, part(2));
        // The steady block never receives part 1. Its first model goes straight from part 0 to
        // part 2, which is what the paused model must do too, so the samples have to be equal bit
        // for bit.
        const std::vector<double> expected = run(steady.amp, part(2));
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(resumed[i], expected[i]) << "sample " << i << " after model " << other;
    }
}

// A pedal is active only while its own status and the common pedals state are both on. The status
// set first survives the pedals being switched off and takes effect again when they return.
TEST(AmpSimulator, PedalsRunOnlyWithBothStatesOn)
{
    Block block;
    block.amp.setParameterValue(AmpSimulator::odStatus, 1.0f);
    block.amp.setPedalsProcessingState(false);
    EXPECT_FALSE(block.amp.getOverdrive().isActive());
    block.amp.setPedalsProcessingState(true);
    EXPECT_TRUE(block.amp.getOverdrive().isActive());
    EXPECT_FALSE(block.amp.getDistortion().isActive());
    block.amp.setParameterValue(AmpSimulator::distStatus, 0.7f);
    EXPECT_TRUE(block.amp.getDistortion().isActive());
    // "OD Model" and "Dist Model" have one pedal each to pick.
    block.amp.setParameterValue(AmpSimulator::odModel, 1.0f);
    block.amp.setParameterValue(AmpSimulator::distModel, 0.4f);
    EXPECT_TRUE(block.amp.getOverdrive().isActive());
}

// Routing the pedals to the power amp changes two things at once: the circuit mode record in all
// three slots, and the delay mix, which drops to 0. The pedals state affects only the second, so
// the delay depends on routing and pedals together while the mode depends on routing alone.
TEST(AmpSimulator, RoutingToThePowerAmpSwitchesModesAndAlignment)
{
    Block block;
    block.amp.setParameterValue(AmpSimulator::pedalsRoutingMode, 1.0f);
    EXPECT_EQ(record(block.amp, 0, 12), 1.0f);
    EXPECT_EQ(record(block.amp, 1, 13), 1.0f);
    EXPECT_EQ(record(block.amp, 2, 13), 1.0f);
    EXPECT_EQ(delayMix(block.amp, 0), 0.0);
    EXPECT_EQ(delayMix(block.amp, 2), 0.0);

    // The pedals switched off restore the delays without touching the modes.
    block.amp.setPedalsProcessingState(false);
    EXPECT_EQ(delayMix(block.amp, 0), 1.0);
    EXPECT_EQ(delayMix(block.amp, 2), 1.0);
    EXPECT_EQ(record(block.amp, 0, 12), 1.0f);
    block.amp.setPedalsProcessingState(true);
    EXPECT_EQ(delayMix(block.amp, 0), 0.0);

    block.amp.setParameterValue(AmpSimulator::pedalsRoutingMode, 0.0f);
    EXPECT_EQ(record(block.amp, 0, 12), 0.0f);
    EXPECT_EQ(delayMix(block.amp, 0), 1.0);
    // Slot 1 has no delay in use in a fresh block either, so leaving the routing must not switch
    // one on.
    EXPECT_EQ(delayMix(block.amp, 1), 0.0);
}

// A slot's own status shows up in its enabled state and in record 0 of its circuit, and leaves the
// other slots alone. The status of the amp stage instead sets the processing state of all three
// slots.
TEST(AmpSimulator, AmplifierStatusesBypassAsBlocks)
{
    Block block;
    block.amp.setParameterValue(28, 0.9f);
    block.amp.setParameterValue(AmpSimulator::amp2Status, 0.0f);
    EXPECT_EQ(block.amp.getAmplifierModel(1).getEnabledState(), Pyrane::AudioProcessor::Bypass);
    EXPECT_EQ(record(block.amp, 1, 0), 0.0f);
    EXPECT_EQ(block.amp.getAmplifierModel(0).getEnabledState(), Pyrane::AudioProcessor::Process);

    block.amp.setParameterValue(AmpSimulator::ampStatus, 0.0f);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(block.amp.getAmplifierModel(slot).getProcessingState(), Pyrane::AudioProcessor::Bypass) << slot;
    // Bypassed as a block, the amp stage passes its input (the pedals copy too).
    const std::vector<double> in = pluck(256);
    // Exact equality also shows that the alignment delay is skipped in bypass, since a shift of 4
    // samples would already break it.
    EXPECT_EQ(run(block.amp, in), in);
}

TEST(AmpSimulator, UnnamedIndicesReachTheirModelParameters)
{
    Block block;
    struct Case
    {
        int index, slot, model;
    };
    // Each case maps a block index to a slot and a record of that slot's circuit. The order is not
    // uniform: 32 goes to record 4 of slot 1 while 31 goes to record 5, so a plain offset cannot
    // replace the table.
    for (const Case& c : {Case{23, 0, 7}, Case{26, 0, 11}, Case{36, 1, 12}, Case{38, 2, 1}, Case{44, 2, 11},
                          Case{45, 2, 12}, Case{32, 1, 4}, Case{31, 1, 5}})
    {
        block.amp.setParameterValue(c.index, 0.81f);
        EXPECT_EQ(record(block.amp, c.slot, c.model), 0.81f) << c.index;
    }
    EXPECT_EQ(block.amp.getOverdrive().parameters[1].value, 0.0f);
    block.amp.setParameterValue(7, 0.3f);
    EXPECT_EQ(block.amp.getOverdrive().parameters[1].value, 0.3f);
    block.amp.setParameterValue(11, 1.0f);
    EXPECT_EQ(block.amp.getDistortion().parameters[7].value, 1.0f);
    // Bias Main sits at -45 V.
    EXPECT_EQ(record(block.amp, 0, 8), 0.5f);
    EXPECT_EQ(record(block.amp, 1, 9), 0.5f);
}

// Each length must be worked out from the 44.1 kHz base, not from the previous length. At 48 kHz,
// 4 samples become 4.35 and round up to 5; scaling that 5 back to 44.1 kHz gives 4.59, which would
// round up to 5 again and never return to 4.
TEST(AmpSimulator, AlignmentDelaysFollowEachRateWithoutRatcheting)
{
    Block block;
    auto expectDelays = [&](float rate, int first, int third)
    {
        block.amp.setSampleRate(rate);
        EXPECT_EQ(delayOf(block.amp, 0), first) << rate;
        EXPECT_EQ(delayOf(block.amp, 2), third) << rate;
    };
    expectDelays(88200.0f, 8, 6);
    expectDelays(88200.0f, 8, 6);
    // A host toggling between 48 and 44.1 kHz, and the oversampled rates of 44.1 to 96 kHz.
    for (int round = 0; round < 4; ++round)
    {
        expectDelays(48000.0f, 5, 4);
        expectDelays(44100.0f, 4, 3);
    }
    // At 192000 Hz the first delay is 17.41 rounded up to 18, and at 176400 Hz it is exactly 16.
    // Subtracting 1e-9 keeps a rounding error in such an exact multiple from pushing it up to the
    // next integer.
    for (float rate : {176400.0f, 192000.0f, 176400.0f, 192000.0f, 96000.0f, 176400.0f})
        expectDelays(rate, static_cast<int>(std::ceil(4.0 * rate / 44100.0 - 1e-9)),
                     static_cast<int>(std::ceil(3.0 * rate / 44100.0 - 1e-9)));
}

TEST(AmpSimulator, ResetClearsTheAlignmentDelay)
{
    Block block;
    run(block.amp, pluck(1024));
    block.amp.reset();
    // The constant input is nonzero from its first sample, so the four zeros can only come from an
    // emptied delay line, and out[4] is the first sample that carries the new signal.
    const std::vector<double> out = run(block.amp, std::vector<double>(64, 0.3));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[static_cast<std::size_t>(i)], 0.0) << i;
    EXPECT_NE(out[4], 0.0);
}

TEST(AmpSimulator, IndicesOutsideTheTableChangeNothing)
{
    Block a, b;
    // Both values lie just outside the valid range, one below the first index and one above the
    // last.
    b.amp.setParameterValue(-1, 1.0f);
    b.amp.setParameterValue(AmpSimulator::parameterTotal, 1.0f);
    const std::vector<double> in = pluck(1024);
    EXPECT_EQ(run(a.amp, in), run(b.amp, in));
}

TEST(AmpSimulator, EveryModelStaysFiniteAtFullScaleAndDoesNotAllocate)
{
    for (float rate : {88200.0f, 176400.0f, 192000.0f})
    {
        Block block(rate);
        block.amp.setPedalsProcessingState(true);
        block.amp.setParameterValue(AmpSimulator::odStatus, 1.0f);
        block.amp.setParameterValue(AmpSimulator::distStatus, 1.0f);
        std::vector<double> buffer(512);
        long allocations = 0;
        for (int step = 0; step < 60; ++step)
        {
            // Gives 0.1, 0.43 and 0.77 in turn, one value inside each third, so the slots 0, 1 and
            // 2 alternate from step to step.
            block.amp.setParameterValue(AmpSimulator::ampModel, static_cast<float>(step % 3) / 3.0f + 0.1f);
            // Walks through the parameters from index 7 upward and wraps at the end of the table,
            // while the values cycle through 0, 0.25, 0.5, 0.75 and 1.
            const int index = 7 + step % (AmpSimulator::parameterTotal - 7);
            block.amp.setParameterValue(index, static_cast<float>(step % 5) / 4.0f);
            for (std::size_t i = 0; i < buffer.size(); ++i)
                buffer[i] = (i / 40) % 2 == 0 ? 1.0 : -1.0;
            // Created after the parameter changes and read straight after processMono, which here
            // works in place on one buffer.
            AllocationCounter counter;
            block.amp.processMono(buffer.data(), buffer.data(), 512);
            allocations += counter.count();
            for (double v : buffer)
                ASSERT_TRUE(std::isfinite(v)) << rate << " step " << step;
        }
        if (AllocationCounter::available())
        {
            EXPECT_EQ(allocations, 0) << rate;
        }
    }
}

// A block that takes another's pedals plays that block's pedal output through its own amplifier:
// with the distortion on only in the source, it sounds exactly like a block whose own distortion
// is on. When the source has not run just before (or ran a call of another length) it runs its
// own pedals instead, so with its distortion off it sounds clean.
TEST(AmpSimulator, ABlockThatTakesAnothersPedalsHearsThemThroughItsAmplifier)
{
    struct Case
    {
        const char* name;
        bool sourceRuns;
        int sourceLength;
        bool hearsSource;
    };
    const Case cases[] = {{"source ran just before", true, 512, true},
                          {"source did not run", false, 512, false},
                          {"source ran another length", true, 300, false}};
    const std::vector<double> x = pluck(512);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The source is declared before the taker and is therefore destroyed after it, so it
        // outlives the block that draws on its pedals.
        Block source, taker, distorted, clean;
        for (Block* b : {&source, &distorted})
            b->amp.setParameterValue(AmpSimulator::distStatus, 1.0f);
        taker.amp.takePedalsFrom(source.amp);
        // Repeated passes show that the choice is made anew for each call. All blocks keep their
        // state from pass to pass, so the twins must run every time as well.
        for (int pass = 0; pass < 3; ++pass)
        {
            if (c.sourceRuns)
            {
                std::vector<double> part(x.begin(), x.begin() + c.sourceLength);
                run(source.amp, part);
            }
            const std::vector<double> heard = run(taker.amp, x);
            const std::vector<double> expected = run(distorted.amp, x);
            const std::vector<double> own = run(clean.amp, x);
            // Without a difference between the two twins, the check below could not tell whose
            // pedals were heard.
            ASSERT_NE(expected, own) << "the distortion changes nothing";
            EXPECT_EQ(heard, c.hearsSource ? expected : own) << "pass " << pass;
        }
    }
}
