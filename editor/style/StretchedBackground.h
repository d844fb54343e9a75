#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Whole-canvas images (a skin, a shadow over it) drawn stretched over a component. They are
// composed at the component's size whenever it is resized or shown, and let go while it is
// hidden, so that painting only copies pixels: resampling a whole canvas on every repaint costs
// milliseconds at every scale but 1. Message thread; owned by the component it draws.
class StretchedBackground
{
public:
    // Bottom first; null images are left out.
    void addLayer(const juce::Image& image);
    bool isEmpty() const noexcept { return layers.empty(); }

    // After a resize or a change of visibility of the owner.
    void update(const juce::Component& owner);
    void draw(juce::Graphics& g) const;

    const juce::Image& getComposed() const noexcept { return composed; }

private:
    std::vector<juce::Image> layers;
    juce::Image composed;
};
