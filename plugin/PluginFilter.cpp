// The processor of the three deliverables, given the product's GUI.
#include "editor/QZVCorvantaOTAudioProcessorEditor.h"
#include "editor/style/ZorvikLookAndFeel.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"

#include <new>

namespace
{
// Hands out the shared look-and-feel by reference, but a new editor on each call, which the caller
// owns.
class ProductEditorFactory final : public EditorFactory
{
public:
    juce::LookAndFeel& getLookAndFeel() override { return ZorvikLookAndFeel::getInstance(); }
    juce::AudioProcessorEditor* createEditor(QZVCorvantaOTAudioProcessor& processor) override
    {
        return new QZVCorvantaOTAudioProcessorEditor(processor);
    }
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Static, so the pointer each processor receives stays valid after this call returns.
    static ProductEditorFactory factory;
    // A failed allocation gives the host null instead of throwing.
    return new (std::nothrow) QZVCorvantaOTAudioProcessor(&factory);
}
