#pragma once

#include "editor/style/StretchedBackground.h"
#include "framework/juce_ext/AudioApplicationEditor.h"

#include <array>

// A page of three 550 x 550 panels side by side over the editor's shadow: the pedals and the
// effects views. The subclass owns the panels and hands them over once built.
class PanelRowViewComponent : public Pyrane::juce_ext::AudioApplicationEditor
{
public:
    void paint(juce::Graphics& g) override;
    void slowRefresh() override;
    void layoutChildren() override;
    void afterVisibilityChanged() override;

protected:
    PanelRowViewComponent(Pyrane::juce_ext::AudioApplication& processor, const juce::String& name);

    // Left to right; added visible.
    void showPanels(const std::array<Pyrane::juce_ext::AudioApplicationEditor*, 3>& panels);

private:
    StretchedBackground shadow;
    std::array<Pyrane::juce_ext::AudioApplicationEditor*, 3> panels{};
};
