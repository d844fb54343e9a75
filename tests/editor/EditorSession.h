#pragma once

// The product's processor as a deliverable builds it (createPluginFilter, in the wrapper type a
// test asks for) with its editor opened as a host opens it, and closed as a host closes it.

#include "editor/QZVCorvantaOTAudioProcessorEditor.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace PyraneTest
{

class EditorSession
{
public:
    explicit EditorSession(juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(type);
        processor.reset(dynamic_cast<QZVCorvantaOTAudioProcessor*>(createPluginFilter()));
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    }

    ~EditorSession()
    {
        close();
        processor.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    QZVCorvantaOTAudioProcessorEditor& open()
    {
        close();
        editor.reset(dynamic_cast<QZVCorvantaOTAudioProcessorEditor*>(processor->createEditorIfNeeded()));
        EXPECT_NE(editor, nullptr);
        return *editor;
    }

    void close()
    {
        if (editor == nullptr)
            return;
        processor->editorBeingDeleted(editor.get());
        editor.reset();
    }

    // On the private display, so that it shows and its timer refreshes it.
    QZVCorvantaOTAudioProcessorEditor& openInWindow()
    {
        open();
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editor->setVisible(true);
        pumpMessages(100);
        return *editor;
    }

    // One timer tick's work, also while the editor is not on the screen.
    void refresh() { editor->refreshTick(true); }

    std::unique_ptr<QZVCorvantaOTAudioProcessor> processor;
    std::unique_ptr<QZVCorvantaOTAudioProcessorEditor> editor;
};

} // namespace PyraneTest
