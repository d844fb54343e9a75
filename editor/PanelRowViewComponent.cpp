/*
 * Shows three panels side by side over a background shadow. showPanels takes the row and lays it
 * out at once; later refreshes and layouts go through the stored pointers and skip null ones. The
 * shadow is brought up to date on layout and on visibility changes, and paint only draws it.
 */
#include "editor/PanelRowViewComponent.h"

#include "editor/DesignCanvas.h"
#include "editor/style/PluginResourceLoader.h"
#include "panels/PanelLayouts.h"

PanelRowViewComponent::PanelRowViewComponent(Pyrane::juce_ext::AudioApplication& processor, const juce::String& name)
    : AudioApplicationEditor(processor, name)
{
    shadow.addLayer(PluginResourceLoader::getCommonResource("BackgroundShadow.png"));
    createResizeHelper(DesignCanvas::width, DesignCanvas::height);
}

// All three pointers must be non-null here. They are kept as plain pointers, so the panels must
// outlive their use.
void PanelRowViewComponent::showPanels(const std::array<Pyrane::juce_ext::AudioApplicationEditor*, 3>& row)
{
    panels = row;
    for (auto* panel : panels)
        addAndMakeVisible(*panel);
    layoutChildren();
}

void PanelRowViewComponent::paint(juce::Graphics& g)
{
    shadow.draw(g);
}

void PanelRowViewComponent::afterVisibilityChanged()
{
    shadow.update(*this);
}

void PanelRowViewComponent::slowRefresh()
{
    for (auto* panel : panels)
        if (panel != nullptr)
            panel->refreshTick(false);
}

void PanelRowViewComponent::layoutChildren()
{
    shadow.update(*this);
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    for (std::size_t i = 0; i < panels.size(); ++i)
        if (panels[i] != nullptr)
            helper->setScaledBounds(*panels[i], PanelLayouts::pedalPanelCentresX[i], PanelLayouts::pedalPanelCentreY);
}
