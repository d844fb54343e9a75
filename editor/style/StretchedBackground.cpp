/*
 * Caches a stack of images as one bitmap of the owner's size: update builds or drops it, and draw
 * merely copies it, painting nothing until update has run.
 */
#include "editor/style/StretchedBackground.h"

void StretchedBackground::addLayer(const juce::Image& image)
{
    if (image.isValid())
        layers.push_back(image);
}

void StretchedBackground::update(const juce::Component& owner)
{
    const auto size = owner.getLocalBounds();
    if (layers.empty() || !owner.isVisible() || size.isEmpty())
    {
        composed = {};
        return;
    }
    // Only the size is compared, so layers must all be added before the bitmap is built.
    if (composed.isValid() && composed.getBounds() == size)
        return;
    composed = juce::Image(juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
    juce::Graphics g(composed);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    for (const juce::Image& layer : layers)
        g.drawImage(layer, size.toFloat(), juce::RectanglePlacement::stretchToFit);
}

void StretchedBackground::draw(juce::Graphics& g) const
{
    if (composed.isValid())
        g.drawImageAt(composed, 0, 0);
}
