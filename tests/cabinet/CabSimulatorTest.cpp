/*
 * Tests the cabinet block from outside: its declared parameters and metadata, what it refuses, and
 * the sound of its two cabinets, which play either an engine or a convolver on each of two
 * channels and meet in one merger per channel. Sound is mostly checked by running the same noise
 * through the block and through a lone engine or convolver set up alike, then comparing sample by
 * sample. Model and balance changes are looked for after the next processed block, so the tests
 * process before they ask.
 */
#include "ResponseFiles.h"

#include "cabinet/CabSimulator.h"
#include "cabinet/CabinetHandler.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Pyrane;

namespace
{
constexpr float rate = 48000.0f;
constexpr int frames = 256;

struct Prepared : CabSimulator
{
    Prepared() : CabSimulator(rate) { setBlockSize(frames); }
};

// Repeatable noise in [-1, 1): each call starts from the same seed, so calls of equal length
// return equal signals. The state wraps modulo 2^32; its upper 24 bits fit a float exactly and are
// scaled by 2^23. The first step leaves 342300 in them, giving 342300 / 8388608 - 1, about -0.959.
std::vector<float> noise(std::size_t n)
{
    std::vector<float> x(n);
    std::uint32_t s = 12345u;
    for (float& v : x)
    {
        s = s * 1664525u + 1013904223u;
        v = static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
    }
    return x;
}

// Works in place on its own copy, so the caller's input stays intact for a comparison. The last
// piece may be short: 600 samples go as 256, 256 and 88.
template <typename Block> std::vector<float> runMono(Block& block, std::vector<float> x)
{
    for (std::size_t done = 0; done < x.size(); done += frames)
        block.processMono(x.data() + done, x.data() + done,
                          static_cast<int>(std::min<std::size_t>(frames, x.size() - done)));
    return x;
}

// ASSERT leaves just this function, at the first differing sample; the calling test goes on. A
// tolerance of 0 demands equal samples.
void expectSame(const std::vector<float>& a, const std::vector<float>& b, float tolerance)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], tolerance) << "at " << i;
}

double energy(const std::vector<float>& x)
{
    double e = 0.0;
    for (float v : x)
        e += static_cast<double>(v) * v;
    return e;
}

// A lone engine set up as the block sets up its engines by default, with the given cabinet.
std::vector<float> referenceEngine(const char* cabinet, const std::vector<float>& x)
{
    const CabinetHandler& handler = CabinetHandler::getInstance();
    Veskar4 engine(*handler.getIRSet(), rate);
    engine.setBlockSize(frames);
    // With this range a level of 0.5 comes to -18, halfway between -36 and 0. The three values set
    // below equal the block's defaults for Cab Mic X, Cab Mic Y and Cab Level.
    engine.setParameterRange(Veskar4::Level, ParameterRange(-36.0f, 0.0f, 0));
    engine.setParameterValue(Veskar4::X, 0.3f);
    engine.setParameterValue(Veskar4::Y, 0.5f);
    engine.setParameterValue(Veskar4::Level, 0.5f);
    engine.setCabinetImpulseResponse(handler.getCorrectionTable(cabinet), handler.getIRSet()->ns);
    return runMono(engine, x);
}

std::vector<float> referenceConvolver(const std::filesystem::path& file, const std::vector<float>& x)
{
    CabSimulator::Convolver convolver("Reference", rate);
    ResponseFiles::neutral(convolver);
    convolver.setBlockSize(frames);
    EXPECT_TRUE(ResponseFiles::setPath(convolver, file).ok);
    return runMono(convolver, x);
}

Variant pathOf(const std::filesystem::path& file)
{
    return Variant(String(file.c_str()));
}

// Counts change notices for the two path keys and ignores other keys, so that a test can tell one
// notice from none or several.
struct MetadataCounter : ProgrammableComponent::ParameterChangeListener
{
    void parameterValueChanged(ProgrammableComponent*, int, float) override {}
    void metadataValueChanged(ProgrammableComponent*, const String& key, const Variant&) override
    {
        if (key.equals("IRPath"))
            ++path1;
        if (key.equals("IRPath2"))
            ++path2;
    }
    int path1 = 0, path2 = 0;
};
} // namespace

TEST(CabSimulator, DeclaresItsParametersAndMetadata)
{
    CabSimulator block(44100.0f);
    EXPECT_EQ(block.getComponentName().toStdString(), "CabSimulator");
    ASSERT_EQ(block.getNumParameters(), 22);
    const char* names[] = {"Cab Status",     "Cab Model",  "Cab Mic X",     "Cab Mic Y",  "Cab Mic Z", "Cab Mic W",
                           "Cab HPF",        "Cab LPF",    "Cab Resonance", "Cab Phase",  "Cab Level", "Cab2 Model",
                           "Cab2 Mic X",     "Cab2 Mic Y", "Cab2 Mic Z",    "Cab2 Mic W", "Cab2 HPF",  "Cab2 LPF",
                           "Cab2 Resonance", "Cab2 Phase", "Cab2 Level",    "Balance"};
    // Positions between 0 and 1, not real values: the default 1 of Cab LPF stands for the top of
    // its 4000 to 22050 range. Entries 1 to 10 belong to cabinet 1 and 11 to 20 to cabinet 2 with
    // the same defaults, so index 2 and index 12 both hold 0.3.
    const float defaults[] = {1, 0, 0.3f, 0.5f, 0, 0, 0, 1, 0, 0, 0.5f, 0, 0.3f, 0.5f, 0, 0, 0, 1, 0, 0, 0.5f, 0};
    for (int i = 0; i < 22; ++i)
    {
        EXPECT_EQ(block.getParameter(i).getId().toStdString(), names[i]);
        EXPECT_FLOAT_EQ(block.getParameterDefault(i), defaults[i]) << names[i];
        const bool hpf = i == 6 || i == 16, lpf = i == 7 || i == 17;
        EXPECT_EQ(block.getParameterRange(i), ParameterRange(hpf   ? 20.0f
                                                             : lpf ? 4000.0f
                                                                   : 0.0f,
                                                             hpf   ? 400.0f
                                                             : lpf ? 22050.0f
                                                                   : 1.0f,
                                                             0))
            << names[i];
    }
    for (const char* key : {"IRPath", "IRPath2"})
        EXPECT_EQ(block.getMetadataValue(key).getString().toStdString(), "") << key;
    for (const char* key : {"InternalCabinet", "InternalCabinet2"})
        EXPECT_EQ(block.getMetadataValue(key).getString().toStdString(), "Cab 1") << key;
    for (const char* key : {"AmpLock", "CabsLinkDistance", "CabsLinkHPF", "CabsLinkLPF"})
    {
        EXPECT_TRUE(block.getMetadataValue(key).isBool()) << key;
        EXPECT_FALSE(block.getMetadataValue(key).getBool()) << key;
    }
}

TEST(CabSimulator, EngineLevelSpansMinus36To0AndConvolverInputMinus18To18)
{
    CabSimulator block(44100.0f);
    for (int cabinet = 0; cabinet < 2; ++cabinet)
        for (int channel = 0; channel < 2; ++channel)
        {
            Veskar4& engine = block.getEngine(cabinet, channel);
            EXPECT_EQ(engine.getParameterRange(Veskar4::Level), ParameterRange(-36.0f, 0.0f, 0));
            // Halfway between -36 and 0, which is what the default level of 0.5 comes to. The
            // convolver's 0 below is likewise the middle of its range.
            EXPECT_FLOAT_EQ(engine.getParameterRealValue(Veskar4::Level), -18.0f);
            auto& convolver = block.getConvolver(cabinet, channel);
            EXPECT_EQ(convolver.getParameterRange(CabSimulator::Convolver::inputLevel),
                      ParameterRange(-18.0f, 18.0f, 0));
            EXPECT_FLOAT_EQ(convolver.getParameterRealValue(CabSimulator::Convolver::inputLevel), 0.0f);
        }
    EXPECT_EQ(block.getConvolver(1, 1).getComponentName().toStdString(), "Convolver2R");
}

TEST(CabSimulator, ValidatorsAnswerWithTheirMessages)
{
    CabSimulator block(44100.0f);
    struct Case
    {
        const char* key;
        Variant value;
        const char* message;
    };
    // Cab 20 and Cab 21 sit on either side of the limit for cabinet names. The link keys want
    // booleans, so even the number 1.0 is refused, while AmpLock and an unknown key accept what
    // they are given.
    const Case cases[] = {
        {"InternalCabinet", Variant("Cab 20"), "OK"},
        {"InternalCabinet2", Variant("Cab 3"), "OK"},
        {"InternalCabinet", Variant("Cab 21"), "Cabinet named 'Cab 21' does not exist"},
        {"InternalCabinet2", Variant(""), "Cabinet named '' does not exist"},
        {"InternalCabinet", Variant(), "InternalCabinet metadata value must be a string value"},
        {"InternalCabinet2", Variant(int32_t(2)), "InternalCabinet2 metadata value must be a string value"},
        {"CabsLinkHPF", Variant(1.0), "CabsLinkHPF metadata value must be a boolean value"},
        {"CabsLinkDistance", Variant("yes"), "CabsLinkDistance metadata value must be a boolean value"},
        {"CabsLinkLPF", Variant(), "CabsLinkLPF metadata value must be a boolean value"},
        {"CabsLinkLPF", Variant(true), "OK"},
        {"AmpLock", Variant("anything"), "OK"},
        {"SomethingElse", Variant(int32_t(3)), "OK"},
        {"IRPath", Variant(""), "OK"},
    };
    for (const Case& c : cases)
    {
        const Result r = block.validateMetadata(c.key, c.value);
        EXPECT_EQ(r.message.toStdString(), c.message) << c.key;
        // The expected flag follows from the message: OK means accepted, other text refused. The
        // code stays 0 even for a refusal.
        EXPECT_EQ(r.ok, std::string(c.message) == "OK") << c.key;
        EXPECT_EQ(r.code, 0);
    }
    // A path is the convolver's to judge.
    for (const char* key : {"IRPath", "IRPath2"})
    {
        const Variant missing("/nonexistent/cabinet.wav");
        const Result mine = block.validateMetadata(key, missing);
        const Result theirs = block.getConvolver(0, 0).validateMetadata("IRPath0", missing);
        EXPECT_FALSE(mine.ok);
        EXPECT_EQ(mine.message.toStdString(), theirs.message.toStdString());
    }
}

TEST(CabSimulator, ANewBlockPlaysCabinetOneOnEngineOneLeftAlone)
{
    Prepared block;
    const std::vector<float> x = noise(4096);
    // Balance starts at 0, so cabinet 1 has gain 1 and cabinet 2 gain 0, and the merger runs index
    // 0 alone.
    expectSame(runMono(block, x), referenceEngine("Cab 1", x), 1e-6f);
    EXPECT_TRUE(block.getMerger(0).runsSingle());
    EXPECT_EQ(block.getMerger(0).getSingleIndex(), 0);
}

TEST(CabSimulator, RefusedCabinetNamesLeaveStoreAndEnginesAsTheyWere)
{
    for (const Variant& refused : {Variant(), Variant(int32_t(4)), Variant("Cab 21")})
    {
        Prepared block;
        // Cab 7 is not the default, so a refusal that fell back to Cab 1 would show in both the
        // stored name and the sound. The three refusals cover no value, a wrong type and an
        // unknown name.
        ASSERT_TRUE(block.setMetadataValue("InternalCabinet", Variant("Cab 7")).ok);
        EXPECT_FALSE(block.setMetadataValue("InternalCabinet", refused).ok);
        EXPECT_EQ(block.getMetadataValue("InternalCabinet").getString().toStdString(), "Cab 7");
        const std::vector<float> x = noise(4096);
        expectSame(runMono(block, x), referenceEngine("Cab 7", x), 1e-6f);
    }
}

TEST(CabSimulator, AmpLockTakesAnyValueAndChangesNothingAudible)
{
    Prepared block, plain;
    ASSERT_TRUE(block.setMetadataValue("AmpLock", Variant(int32_t(9))).ok);
    EXPECT_EQ(block.getMetadataValue("AmpLock").getInt(), 9);
    const std::vector<float> x = noise(2048);
    expectSame(runMono(block, x), runMono(plain, x), 0.0f);
}

TEST(CabSimulator, StatusBelowHalfPassesTheInputUnchanged)
{
    const std::vector<float> x = noise(1024);
    Prepared bypassed, active;
    // The switch point is 0.5: 0.49 must return the very same samples, and 0.5 itself already
    // counts as on.
    bypassed.setParameterValue(CabSimulator::CabStatus, 0.49f);
    expectSame(runMono(bypassed, x), x, 0.0f);
    active.setParameterValue(CabSimulator::CabStatus, 0.5f);
    EXPECT_GT(std::fabs(runMono(active, x)[100] - x[100]), 0.0f);
}

// Both cabinets on their empty-path convolvers (a unit response), cabinet 2 inverted: the block
// plays (1 - 2b) times what one cabinet plays.
TEST(CabSimulator, BalanceMixesLinearlyInAmplitude)
{
    const std::vector<float> x = noise(2048);
    std::vector<float> one;
    // 0 has to come first, because its run fills the signal the others are measured against. At
    // 0.25 the gains 0.75 and 0.25 with cabinet 2 inverted leave 0.75 - 0.25 = 0.5 of it; at 1 it
    // comes back with its sign turned.
    for (float b : {0.0f, 0.25f, 0.75f, 1.0f})
    {
        Prepared block;
        block.setParameterValue(CabSimulator::CabModel, 1.0f);
        block.setParameterValue(CabSimulator::Cab2Model, 1.0f);
        block.setParameterValue(CabSimulator::Cab2Phase, 1.0f);
        block.setParameterValue(CabSimulator::Balance, b);
        std::vector<float> y = runMono(block, x);
        if (b == 0.0f)
        {
            one = y;
            // Silence would satisfy the comparison below at any balance, so the first run must
            // carry more than a tenth of the input's energy.
            ASSERT_GT(energy(one), 0.1 * energy(x));
        }
        for (std::size_t i = 0; i < y.size(); ++i)
            ASSERT_NEAR(y[i], (1.0f - 2.0f * b) * one[i], 1e-5f) << "b " << b << " at " << i;
        const auto& merger = block.getMerger(0);
        EXPECT_EQ(merger.gains[0], 1.0f - b);
        EXPECT_EQ(merger.gains[1], b);
        EXPECT_EQ(merger.runsSingle(), b == 0.0f || b == 1.0f);
        if (b == 1.0f)
        {
            EXPECT_EQ(merger.getSingleIndex(), 1);
        }
        EXPECT_EQ(block.getMerger(1).gains, merger.gains);
    }
}

TEST(CabSimulator, QuarterBalanceGivesExactlyThreeQuartersAndOneQuarter)
{
    Prepared block;
    block.setParameterValue(CabSimulator::Balance, 0.25f);
    // Silence is enough here, since the test reads gains and not sound.
    std::vector<float> x(64, 0.0f);
    block.processMono(x.data(), x.data(), 64);
    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_EQ(block.getMerger(channel).gains[0], 0.75f);
        EXPECT_EQ(block.getMerger(channel).gains[1], 0.25f);
        EXPECT_FALSE(block.getMerger(channel).runsSingle());
    }
}

TEST(CabSimulator, AModelSwitchIsTakenUpAtTheNextBlock)
{
    Prepared block;
    block.setParameterValue(CabSimulator::Cab2Model, 0.5f);
    // Setting the parameter alone changes nothing yet; the block goes over to the convolver in the
    // next call. 0.5 selects it and 0.49 selects the engine again.
    EXPECT_FALSE(block.playsConvolver(1));
    std::vector<float> x(64, 0.0f);
    block.processMono(x.data(), x.data(), 64);
    EXPECT_TRUE(block.playsConvolver(1));
    EXPECT_FALSE(block.playsConvolver(0));
    block.setParameterValue(CabSimulator::Cab2Model, 0.49f);
    block.processMono(x.data(), x.data(), 64);
    EXPECT_FALSE(block.playsConvolver(1));
}

// Cabinet 1 or 2, built-in or user, on both channels of a stereo call: each channel plays what
// a lone engine or convolver plays for it.
TEST(CabSimulator, BuiltInAndUserCabinetsPlayInBothSlots)
{
    TempHome home;
    const auto file = ResponseFiles::write(home.path(), "cab", "wav", 48000, {ResponseFiles::response(600, 3)});
    const std::vector<float> left = noise(4096);
    // The right channel is the left one reversed, so swapped or mixed channels would fail the
    // comparison.
    std::vector<float> right = left;
    std::reverse(right.begin(), right.end());
    for (int cabinet = 0; cabinet < 2; ++cabinet)
        for (bool user : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "cabinet " << cabinet + 1 << (user ? " user" : " built-in"));
            Prepared block;
            block.setParameterValue(cabinet == 0 ? CabSimulator::CabModel : CabSimulator::Cab2Model,
                                    user ? 1.0f : 0.0f);
            // Balance 0 or 1 leaves just the cabinet under test, so the other one cannot colour
            // the result.
            block.setParameterValue(CabSimulator::Balance, static_cast<float>(cabinet));
            // Both the file and the built-in name are set in either case; the model parameter
            // alone decides which is heard.
            ASSERT_TRUE(block.setMetadataValue(cabinet == 0 ? "IRPath" : "IRPath2", pathOf(file)).ok);
            ASSERT_TRUE(
                block.setMetadataValue(cabinet == 0 ? "InternalCabinet" : "InternalCabinet2", Variant("Cab 4")).ok);
            std::vector<float> l = left, r = right;
            for (std::size_t done = 0; done < l.size(); done += frames)
                block.processStereo(l.data() + done, r.data() + done, l.data() + done, r.data() + done, frames);
            EXPECT_EQ(block.playsConvolver(cabinet), user);
            if (user)
            {
                expectSame(l, referenceConvolver(file, left), 1e-5f);
                expectSame(r, referenceConvolver(file, right), 1e-5f);
            }
            else
            {
                expectSame(l, referenceEngine("Cab 4", left), 1e-6f);
                expectSame(r, referenceEngine("Cab 4", right), 1e-6f);
            }
        }
}

TEST(CabSimulator, AMonoCallLeavesTheRightChannelUntouched)
{
    Prepared block, fresh;
    const std::vector<float> x = noise(2048);
    runMono(block, x);
    std::vector<float> l(x), r(x), fl(x), fr(x);
    block.processStereo(l.data(), r.data(), l.data(), r.data(), frames);
    // A mono run that had disturbed the right channel's history would make the first block differ
    // from this fresh one. The left sides are not compared, as their histories do differ.
    fresh.processStereo(fl.data(), fr.data(), fl.data(), fr.data(), frames);
    expectSame(r, fr, 0.0f);
}

TEST(CabSimulator, ARateChangeReappliesBothPaths)
{
    TempHome home;
    const auto file = ResponseFiles::write(home.path(), "cab", "wav", 48000, {ResponseFiles::response(600, 5)});
    Prepared block;
    ASSERT_TRUE(block.setMetadataValue("IRPath", pathOf(file)).ok);
    ASSERT_TRUE(block.setMetadataValue("IRPath2", pathOf(file)).ok);
    // Cabinet 1 plays its convolvers; cabinet 2's sit outside the mergers.
    block.setParameterValue(CabSimulator::CabModel, 1.0f);
    std::vector<float> x(64, 0.0f);
    // Processing a block makes the model switch take effect, so that the rate change meets
    // convolvers both inside and outside the mergers.
    block.processMono(x.data(), x.data(), 64);
    const std::size_t before = block.getConvolver(0, 0).getImpulseResponse().size();
    ASSERT_GT(before, 0u);

    MetadataCounter counter;
    // Added after the paths were set, so that just the notices caused by the rate change are
    // counted.
    block.addListener(&counter);
    block.setSampleRate(96000.0f);
    EXPECT_EQ(counter.path1, 1);
    EXPECT_EQ(counter.path2, 1);
    for (int cabinet = 0; cabinet < 2; ++cabinet)
        for (int channel = 0; channel < 2; ++channel)
        {
            const std::size_t after = block.getConvolver(cabinet, channel).getImpulseResponse().size();
            // Twice the rate needs about twice the samples for the same duration: a length of 600
            // would have to become 1200, give or take 4.
            EXPECT_NEAR(static_cast<double>(after), 2.0 * static_cast<double>(before), 4.0);
            EXPECT_EQ(block.getConvolver(cabinet, channel).getSampleRate(), 96000.0f);
            EXPECT_EQ(block.getEngine(cabinet, channel).getSampleRate(), 96000.0f);
        }
    // A file that has gone keeps the path and the response.
    std::filesystem::remove(file);
    block.setSampleRate(44100.0f);
    EXPECT_EQ(block.getMetadataValue("IRPath").getString().toStdString(), file.string());
    EXPECT_FALSE(block.getConvolver(0, 0).getImpulseResponse().empty());
    // The counter was declared after the block and is destroyed first, so it must not stay
    // registered.
    block.removeListener(&counter);
}

TEST(CabSimulator, TheAudioPathAllocatesNothing)
{
    Prepared block;
    std::vector<float> l = noise(frames), r = noise(frames);
    // One call before counting starts, so that first-call work stays out of the count.
    block.processStereo(l.data(), r.data(), l.data(), r.data(), frames);
    AllocationCounter counter;
    for (int i = 0; i < 40; ++i)
    {
        // Changes the host may automate on the audio thread.
        block.setParameterValue(CabSimulator::Balance, static_cast<float>(i % 5) / 4.0f);
        // The switches run on different periods, 5 steps for the balance, 6 and 8 for the models
        // and 7 for the status, so that changes fall together in varying combinations.
        block.setParameterValue(CabSimulator::CabModel, (i / 3) % 2 == 0 ? 0.0f : 1.0f);
        block.setParameterValue(CabSimulator::Cab2Model, (i / 4) % 2 == 0 ? 1.0f : 0.0f);
        block.setParameterValue(CabSimulator::CabStatus, i % 7 == 6 ? 0.0f : 1.0f);
        if (i % 2 == 0)
            block.processStereo(l.data(), r.data(), l.data(), r.data(), frames);
        else
            block.processMono(l.data(), l.data(), frames);
        if (i % 11 == 10)
            block.reset();
    }
    if (AllocationCounter::available())
    {
        EXPECT_EQ(counter.count(), 0);
    }
    // The left buffer has been fed back through the block on each pass, so a value that ran away
    // would show here.
    for (float v : l)
        ASSERT_TRUE(std::isfinite(v));
}
