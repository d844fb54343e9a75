/*
 * Ties a popup's modal state and its dimming layer to its visibility. Each change of visibility
 * passes through one handler, which either takes both away or sets both up. The dimmer is a member
 * of the popup but a child of the popup's parent.
 */
#include "panels/BasePopupComponent.h"

BasePopupComponent::BasePopupComponent(Pyrane::juce_ext::AudioApplication& processor, const juce::String& name)
    : AudioApplicationEditor(processor, name)
{
}

BasePopupComponent::~BasePopupComponent()
{
    if (auto* parent = dimmer.getParentComponent())
        parent->removeChildComponent(&dimmer);
}

void BasePopupComponent::BackgroundDimmer::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0, 0, 0).withAlpha(static_cast<juce::uint8>(128)));
}

void BasePopupComponent::afterVisibilityChanged()
{
    if (!isVisible())
    {
        if (auto* parent = dimmer.getParentComponent())
            parent->removeChildComponent(&dimmer);
        exitModalState(0);
        return;
    }
    // Focus can only go to a popup on the screen (not yet, inside an editor still being built).
    if (!isCurrentlyModal(false))
        enterModalState(isShowing(), nullptr, false);
    juce::Component* editor = nullptr;
    // The walk goes on to the top, so with nested editors the outermost one wins.
    for (auto* ancestor = getParentComponent(); ancestor != nullptr; ancestor = ancestor->getParentComponent())
        if (dynamic_cast<juce::AudioProcessorEditor*>(ancestor) != nullptr)
            editor = ancestor;
    auto* parent = getParentComponent();
    if (editor == nullptr || parent == nullptr)
        return;
    parent->addAndMakeVisible(dimmer);
    dimmer.setSize(editor->getWidth(), editor->getHeight());
    dimmer.setCentrePosition(editor->getWidth() / 2, editor->getHeight() / 2);
    // Adding the dimmer puts it in front of its siblings, the popup included, so it has to go
    // behind afterwards.
    dimmer.toBehind(this);
}
