#pragma once

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "panels/AmpComponents.h"
#include "panels/ModelSelectorComponent.h"

#include <memory>
#include <vector>

class QZVCorvantaOTAudioProcessor;

// The page of one chain's amplifier: the panel of the model that the chain's model parameter
// selects (the other two hidden and not refreshed), and a button naming the model that opens the
// model selector over the page.
class BaseAmpViewComponent : public Pyrane::juce_ext::AudioApplicationEditor, public juce::ChangeListener
{
public:
    ~BaseAmpViewComponent() override;

    // True while the amplifier-model selector covers the page.
    bool isModelSelectorOpen() const { return modelSelector.isVisible(); }

    void slowRefresh() override;
    void layoutChildren() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // 0..2, in model order.
    BaseAmpComponent& getPanel(int model) const { return *panels[static_cast<std::size_t>(model)]; }
    juce::TextButton& getModelButton() { return modelButton; }
    ModelSelectorComponent& getModelSelector() { return modelSelector; }

protected:
    // The model parameter is the chain's "Amp A Model" or "Amp B Model".
    BaseAmpViewComponent(QZVCorvantaOTAudioProcessor& processor, int modelParameter, const juce::String& name);

private:
    const int modelParameter;
    juce::TextButton modelButton;
    ModelSelectorComponent modelSelector;
    std::vector<std::unique_ptr<BaseAmpComponent>> panels;
};
