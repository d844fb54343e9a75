#include "processor/HostParameter.h"
#include "tests/editor/EditorSession.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockCounter.h"
#include "tests/support/MidiBindingsJson.h"
#include "tests/support/ParameterLocks.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using Pyrane::Variant;
using PyraneTest::pumpMessages;

namespace
{

// Controllers the audio thread moves while the editor writes the same parameters.
const PyraneTest::MidiBindingEntry controllers[] = {{20, "Mixer Mode"}, {7, "Output Level"}, {25, "Amp A Model"}};

// The editor on the screen, its timer refreshing it and a person working its toolbar, while the
// host's audio thread plays and moves bound controllers. The audio thread allocates nothing and
// takes no lock but JUCE's parameter listener lock; sanitizer builds (ThreadSanitizer among them)
// run the same traffic uncounted, watching the two threads meet.
TEST(EditorConcurrency, TheAudioThreadNeitherAllocatesNorLocksWhileTheEditorTicks)
{
    const bool counting = AllocationCounter::available() && LockCounter::available();
    TempHome home;
    PyraneTest::EditorSession session(juce::AudioProcessor::wrapperType_Standalone);
    QZVCorvantaOTAudioProcessor& processor = *session.processor;
    constexpr int blockSize = 256;
    processor.prepareToPlay(48000.0, blockSize);
    ASSERT_TRUE(processor.getMidiLearnHandler()->loadPresetBindings(PyraneTest::midiBindingsJson(controllers)).ok);
    const PyraneTest::ParameterLocks acceptedLocks(processor);
    auto& editor = session.openInWindow();
    ASSERT_TRUE(editor.isShowing());
    auto& t = editor.getToolbar();

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, allocations{0}, strayLocks{0}, parameterLocks{0};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize(1024);
            for (long block = 0; !stop.load(); ++block)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample(c, i, 0.3f * std::sin(0.03f * static_cast<float>(block * blockSize + i)));
                midi.clear();
                if (block % 7 == 0)
                    midi.addEvent(juce::MidiMessage::controllerEvent(1, controllers[block % 3].first,
                                                                     static_cast<int>(block * 37 % 128)),
                                  static_cast<int>(block % blockSize));
                AllocationCounter allocated;
                LockCounter locks;
                processor.processBlock(buffer, midi);
                allocations += allocated.count();
                for (long k = 0; k < locks.count() && k < static_cast<long>(LockCounter::maximumAddresses); ++k)
                    (acceptedLocks.contains(locks.address(k)) ? parameterLocks : strayLocks) += 1;
                if (locks.count() > static_cast<long>(LockCounter::maximumAddresses))
                    ++strayLocks;
                ++blocks;
                std::this_thread::yield();
            }
        });

    // What a person does on the toolbar, over and over, between the editor's ticks.
    const std::vector<std::function<void()>> actions = {
        [&] { editor.getMixerModeButton().triggerClick(); },
        [&] { t.resizeButton.triggerClick(); },
        [&] { t.routingBox.setSelectedId(3, juce::sendNotificationSync); },
        [&] { t.routingLockButton.triggerClick(); },
        [&] { t.tempoLabel.setText("97.5", juce::sendNotificationSync); },
        [&] { t.tapButton.triggerClick(); },
        [&] { editor.showView(QZVCorvantaOTAudioProcessorEditor::cabBView); },
        [&] { t.routingBox.setSelectedId(1, juce::sendNotificationSync); },
        [&] { t.tempoLabel.setText("not a tempo", juce::sendNotificationSync); },
        [&] { editor.showView(QZVCorvantaOTAudioProcessorEditor::effectsView); },
    };
    // Every action several times over, and until the editor has ticked and the audio thread
    // played for a while, however slowly the machine runs.
    const auto ticksBefore = editor.getTickCount();
    const auto ranEnough = [&] { return editor.getTickCount() - ticksBefore >= 30 && blocks.load() >= 100; };
    for (int round = 0; round < 60 || (!ranEnough() && round < 6000); ++round)
    {
        actions[static_cast<std::size_t>(round) % actions.size()]();
        pumpMessages(35);
    }
    stop = true;
    audio.join();

    EXPECT_TRUE(ranEnough()) << editor.getTickCount() - ticksBefore << " ticks, " << blocks.load() << " blocks";
    if (!counting)
        return;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(strayLocks.load(), 0);
    EXPECT_GT(parameterLocks.load(), 0) << "the bound controllers never moved a parameter";
}

} // namespace
