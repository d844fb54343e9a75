#include <gtest/gtest.h>

#include "core/JSON.h"
#include "framework/MidiLearnHandler.h"
#include "processor/ParameterTable.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"
#include "tests/support/MidiBindingsJson.h"
#include "tests/support/ParameterLocks.h"
#include "tests/support/TempHome.h"

#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Pyrane;

namespace
{

// A fixed-seed generator, so a failure replays.
class Random
{
public:
    std::uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    float unit() { return static_cast<float>(next()) / 16777216.0f; }

private:
    std::uint32_t state = 2024u;
};

// The CC numbers bound below, with what they drive.
const PyraneTest::MidiBindingEntry ccBindings[] = {
    {7, "Output Level"},      {20, "Mixer Mode"},      {21, "Delay Status"},   {22, "Delay Position"},
    {23, "Reverb Status"},    {24, "Reverb Position"}, {25, "Amp A Model"},    {26, "Amp 1A Gain"},
    {27, "Cab A Mic X"},      {28, "Mixer Level"},     {29, "Delay BPM Sync"}, {30, "Stomps Status"},
    {31, "Tuner - Show/Hide"}};
const PyraneTest::MidiBindingEntry pcBindings[] = {{1, "Preset - Next"}, {2, "Preset - Previous"}};

// A thread of its own that stands in for the host's audio thread: the test thread is JUCE's
// message thread, where the processor may do what the audio thread must not. Each job runs there
// while the caller waits.
class AudioThread
{
public:
    AudioThread()
        : thread(
              [this]
              {
                  std::unique_lock<std::mutex> lock(mutex);
                  for (;;)
                  {
                      wake.wait(lock, [this] { return job != nullptr || stopping; });
                      if (job == nullptr)
                          return;
                      job();
                      job = nullptr;
                      finished.notify_all();
                  }
              })
    {
    }

    ~AudioThread()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    void run(std::function<void()> work)
    {
        std::unique_lock<std::mutex> lock(mutex);
        job = std::move(work);
        wake.notify_all();
        finished.wait(lock, [this] { return job == nullptr; });
    }

private:
    std::mutex mutex;
    std::condition_variable wake, finished;
    std::function<void()> job;
    bool stopping = false;
    std::thread thread;
};

} // namespace

// The whole audio path, driven as a host drives it: thousands of blocks of changing sizes (some
// longer than announced), host automation on the audio thread, MIDI short messages that reach
// parameter and feature bindings, and routing switches between blocks. Nothing on that thread
// may allocate or lock. The one accepted lock is JUCE's own, uncontended listener lock that
// AudioProcessorParameter::setValueNotifyingHost takes around its listener calls; host
// automation and the MIDI CC bindings must go through that call, so every lock seen must be
// that one, inside a host parameter.
TEST(ProcessorRealTimeSafety, AudioPathNeverAllocatesOrLocksBeyondJuceParameterListeners)
{
    // Sanitizer builds keep their own allocator and lock interceptors: there the blocks still run
    // under the sanitizer's eyes, uncounted.
    const bool counting = AllocationCounter::available() && LockCounter::available();
    TempHome home;
    auto processor = std::make_unique<QZVCorvantaOTAudioProcessor>();
    QZVCorvantaOTAudioProcessor& p = *processor;
    constexpr int announced = 256;
    p.prepareToPlay(48000.0, announced);
    ASSERT_NE(p.getMidiLearnHandler(), nullptr);
    ASSERT_TRUE(p.getMidiLearnHandler()->loadPresetBindings(PyraneTest::midiBindingsJson(ccBindings, pcBindings)).ok);
    ASSERT_TRUE(p.getMidiLearnHandler()->hasCCBinding(7));

    const PyraneTest::ParameterLocks acceptedLocks(p);

    // The lock check itself must see both kinds of lock the path could take.
    if (counting)
    {
        std::mutex mutex;
        juce::CriticalSection section;
        LockCounter counter;
        {
            const std::lock_guard<std::mutex> guard(mutex);
        }
        {
            const juce::ScopedLock guard(section);
        }
        ASSERT_EQ(counter.count(), 2) << "the lock hook does not see the locks";
    }

    const char* routings[] = {"Mono", "Mono/Stereo", "Stereo"};
    const int sizes[] = {1, 17, 64, 128, 255, 256, 300, 512, 777};
    constexpr int blocks = 3000;
    juce::AudioBuffer<float> buffer(2, 1024);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    Random random;
    AudioThread audioThread;
    long parameterLocks = 0;
    int routingSwitches = 0;
    for (int block = 0; block < blocks; ++block)
    {
        // Message-thread work between blocks: what the posts asked for, and the preset's routing.
        if (block % 10 == 0)
        {
            p.getCallQueue().runPending();
            p.serviceMessageThreadWork();
        }
        if (block % 97 == 0)
        {
            ASSERT_TRUE(p.setProgramMetadata("Routing", Variant(String(routings[routingSwitches % 3]))).ok);
            ++routingSwitches;
        }
        const int n = sizes[random.below(static_cast<int>(std::size(sizes)))];
        buffer.setSize(2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample(c, i, 0.4f * std::sin(0.02f * static_cast<float>(block * 131 + i * (c + 1))));
        midi.clear();
        const int events = random.below(4);
        for (int e = 0; e < events; ++e)
        {
            const int at = random.below(n);
            const int kind = random.below(10);
            if (kind < 6)
            {
                const int cc = ccBindings[random.below(static_cast<int>(std::size(ccBindings)))].first;
                midi.addEvent(juce::MidiMessage::controllerEvent(1, cc, random.below(128)), at);
            }
            else if (kind < 7)
                midi.addEvent(juce::MidiMessage::programChange(1, 1 + random.below(2)), at);
            else if (kind < 8)
                midi.addEvent(juce::MidiMessage::controllerEvent(1, 90, 64), at); // bound to nothing
            else
                midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), at);
        }

        long allocated = 0;
        long taken = 0;
        std::array<const void*, LockCounter::maximumAddresses> seen{};
        const bool automate = block % 3 == 0;
        const int automated = random.below(ProductParameters::numParameters);
        const float automatedValue = random.unit();
        audioThread.run(
            [&]
            {
                AllocationCounter allocations;
                LockCounter locks;
                // Host automation arrives on the audio thread.
                if (automate)
                    p.getParameters()[automated]->setValueNotifyingHost(automatedValue);
                p.processBlock(buffer, midi);
                allocated = allocations.count();
                taken = locks.count();
                for (long k = 0; k < taken && k < static_cast<long>(seen.size()); ++k)
                    seen[static_cast<std::size_t>(k)] = locks.address(k);
            });
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(c, i))) << "block " << block;
        if (!counting)
            continue;
        ASSERT_EQ(allocated, 0) << "block " << block << " of " << n << " samples";
        ASSERT_LE(taken, static_cast<long>(seen.size())) << "block " << block;
        for (long k = 0; k < taken; ++k)
            ASSERT_TRUE(acceptedLocks.contains(seen[static_cast<std::size_t>(k)]))
                << "block " << block << ": a lock outside JUCE's parameter listeners";
        parameterLocks += taken;
    }
    // The run did reach the accepted lock, so the check above had something to judge.
    EXPECT_TRUE(!counting || parameterLocks > 0);
    EXPECT_GE(routingSwitches, 30);
}

// The blocks where the old code did its heavy work, each on the audio thread under both hooks:
// the first block after prepareToPlay, which takes up the resets and moves that the preset left
// waiting, and a block whose NaN makes the processor reset every block, with the block after it.
// The default preset, and the heaviest routing with every pedal and effect on, at two block sizes.
TEST(ProcessorRealTimeSafety, FirstBlockAndResetBlocksNeitherAllocateNorLock)
{
    const bool counting = AllocationCounter::available() && LockCounter::available();
    struct Case
    {
        const char* name;
        bool heaviest;
        int block;
    };
    const Case cases[] = {
        {"default preset, 64", false, 64}, {"default preset, 256", false, 256}, {"heaviest setting, 64", true, 64}};
    TempHome home;
    AudioThread audioThread;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto processor = std::make_unique<QZVCorvantaOTAudioProcessor>();
        QZVCorvantaOTAudioProcessor& p = *processor;
        if (c.heaviest)
        {
            ASSERT_TRUE(p.setProgramMetadata("Routing", Variant("Stereo")).ok);
            // Mixer, both cabinets of both chains, delay, reverb, lo-fi and both pedals.
            for (const auto& [index, value] : {std::pair<int, float>{109, 1.0f},
                                               {155, 0.5f},
                                               {156, 0.5f},
                                               {6, 1.0f},
                                               {17, 1.0f},
                                               {26, 1.0f},
                                               {29, 1.0f},
                                               {31, 1.0f}})
                p.getHostParameter(index)->setValueNotifyingHost(value);
            p.serviceMessageThreadWork();
        }
        p.prepareToPlay(48000.0, c.block);
        juce::AudioBuffer<float> buffer(2, c.block);
        juce::MidiBuffer midi;
        const auto play = [&](bool faulty, const char* which)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.block; ++i)
                    buffer.setSample(ch, i, 0.3f * std::sin(0.05f * static_cast<float>(i + ch)));
            if (faulty)
                buffer.setSample(0, c.block / 2, std::numeric_limits<float>::quiet_NaN());
            long allocated = 0, taken = 0;
            audioThread.run(
                [&]
                {
                    AllocationCounter allocations;
                    LockCounter locks;
                    p.processBlock(buffer, midi);
                    allocated = allocations.count();
                    taken = locks.count();
                });
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.block; ++i)
                    ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i))) << which;
            if (counting)
            {
                EXPECT_EQ(allocated, 0) << which;
                EXPECT_EQ(taken, 0) << which;
            }
        };
        play(false, "the first block");
        for (int k = 0; k < 40; ++k)
            play(false, "a playing block");
        play(true, "the block that resets");
        play(false, "the block after the reset");
    }
}
