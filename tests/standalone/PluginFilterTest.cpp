/*
 * Builds the processor through the plugin's factory function and checks its type, its default look
 * and feel and that it can make an editor.
 */
#include <gtest/gtest.h>

#include "editor/style/ZorvikLookAndFeel.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"
#include "tests/support/TempHome.h"

#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// The processor every deliverable builds draws with the product's look.
TEST(PluginFilter, BuildsTheProcessorWithTheProductsLookAndFeel)
{
    TempHome home;
    {
        std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
        ASSERT_NE(dynamic_cast<QZVCorvantaOTAudioProcessor*>(processor.get()), nullptr);
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &ZorvikLookAndFeel::getInstance());
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditorIfNeeded());
        EXPECT_NE(editor, nullptr);
        // The processor must forget the editor before it is deleted, which happens at the closing
        // brace, ahead of the processor.
        processor->editorBeingDeleted(editor.get());
    }
    // The default is global, so it is reset for later tests.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
} // namespace
