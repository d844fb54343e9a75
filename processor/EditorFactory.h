#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QZVCorvantaOTAudioProcessor;

// What the plug-in target hands the processor of the GUI above it: the look-and-feel that
// every component of the process uses and the editor to build. The processor's library never
// includes the GUI libraries; a processor built without a factory (tests, tools, benchmarks)
// keeps JUCE's own look-and-feel and its generic editor. The factory outlives its processors.
class EditorFactory
{
public:
    virtual ~EditorFactory() = default;

    // Installed as JUCE's default look-and-feel whenever a processor is built.
    virtual juce::LookAndFeel& getLookAndFeel() = 0;
    // Message thread.
    virtual juce::AudioProcessorEditor* createEditor(QZVCorvantaOTAudioProcessor& processor) = 0;
};
