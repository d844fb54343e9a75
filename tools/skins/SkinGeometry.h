#pragma once

// Where a control's image lands on its canvas, pixel by pixel, so that placements can be checked:
// inside the canvas, and clear of every other control shown at the same time.

#include "panels/PanelLayouts.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>
#include <vector>

namespace SkinGeometry
{

// The design-unit cells of a canvas a control covers (its image's opaque pixels, over every
// frame), or all of its rectangle when JUCE draws it or a button background lies under it.
struct Footprint
{
    std::string label;
    juce::Rectangle<float> bounds; // design units
    juce::Rectangle<int> cells;    // the cells sampled
    std::vector<std::uint8_t> covered;
    bool solid = false; // every cell of `cells` covered

    bool covers(int x, int y) const;
};

// The size of one frame of `strip`, for a control of `frames` frames.
juce::Rectangle<float> placedBounds(const PanelLayouts::Control& control, const juce::Image& strip);
// `strip` may be null for areas and invisible click areas.
Footprint footprint(const PanelLayouts::Control& control, const juce::Image& strip, juce::Point<float> offset = {});
Footprint rectangle(std::string label, juce::Rectangle<float> bounds);

bool overlap(const Footprint& a, const Footprint& b);
// Two controls of one canvas that never show together, or may lie over each other by design.
bool exempt(const PanelLayouts::Control& a, const PanelLayouts::Control& b);

// Every opaque pixel of every frame of a strip, as one frame-sized mask.
std::vector<std::uint8_t> frameUnion(const juce::Image& strip, int frames);

} // namespace SkinGeometry
