#include <benchmark/benchmark.h>

#include "editor/QZVCorvantaOTAudioProcessorEditor.h"
#include "editor/style/PluginResourceLoader.h"
#include "editor/style/ZorvikLookAndFeel.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TempHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

// The product editor on a private X server: opening it in a window (construction, layout and the
// first paint) and one tick of its 30 Hz timer (the refresh, then a paint of the whole editor), at
// each of its scales. The skins are the source tree's (PYRANE_SOURCE_DIR in the environment
// names another tree); without them the editor paints its plain background.
namespace
{

juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}

// Made on first use, before JUCE first connects to X, and kept for the program.
class GuiSession
{
public:
    static GuiSession& get()
    {
        static GuiSession session;
        return session;
    }

    QZVCorvantaOTAudioProcessor& processorAt(double scale)
    {
        processor->setSessionMetadata("GUIScalingFactor", Pyrane::Variant(scale));
        return *processor;
    }

    ~GuiSession()
    {
        processor.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

private:
    GuiSession()
    {
        // JUCE's X error handlers, which a display without a window manager needs, come with an
        // application.
        juce::JUCEApplicationBase::createInstance = &noApplication;
        const char* source = std::getenv("PYRANE_SOURCE_DIR");
        PluginResourceLoader::setInstanceFolder(
            juce::File(source != nullptr ? source : PYRANE_SOURCE_DIR).getChildFile("data/skins"));
        juce::LookAndFeel::setDefaultLookAndFeel(&ZorvikLookAndFeel::getInstance());
        processor = std::make_unique<QZVCorvantaOTAudioProcessor>();
    }

    PrivateDisplay display;
    juce::ScopedJuceInitialiser_GUI juce;
    TempHome home;
    std::unique_ptr<QZVCorvantaOTAudioProcessor> processor;
};

void dispatchPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {
    }
}

std::unique_ptr<QZVCorvantaOTAudioProcessorEditor> openInWindow(QZVCorvantaOTAudioProcessor& processor)
{
    auto editor = std::make_unique<QZVCorvantaOTAudioProcessorEditor>(processor);
    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    editor->setVisible(true);
    if (juce::ComponentPeer* peer = editor->getPeer())
        peer->performAnyPendingRepaintsNow();
    return editor;
}

double scaleOf(const benchmark::State& state)
{
    return static_cast<double>(state.range(0)) / 100.0;
}

void BM_EditorOpen(benchmark::State& state)
{
    GuiSession& gui = GuiSession::get();
    QZVCorvantaOTAudioProcessor& processor = gui.processorAt(scaleOf(state));
    for (auto _ : state)
    {
        auto editor = openInWindow(processor);
        benchmark::DoNotOptimize(editor.get());
        state.PauseTiming();
        editor.reset();
        dispatchPendingMessages();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditorOpen)->Arg(50)->Arg(75)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_EditorTick(benchmark::State& state)
{
    GuiSession& gui = GuiSession::get();
    auto editor = openInWindow(gui.processorAt(scaleOf(state)));
    editor->stopTimer();
    dispatchPendingMessages();
    // Painted into an image of the window's size, so that every tick paints everything whatever
    // the X server still has to show.
    juce::Image window(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    for (auto _ : state)
    {
        editor->refreshTick(false);
        juce::Graphics g(window);
        editor->paintEntireComponent(g, true);
    }
}
BENCHMARK(BM_EditorTick)->Arg(50)->Arg(75)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace
