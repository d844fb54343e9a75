#pragma once

#include "framework/juce_ext/ComponentResizeHelper.h"
#include "panels/PanelLayouts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <span>

// Puts children where their rows of a placement table say: at construction each takes its row's
// transform and, when the row gives one, its design size (an image control keeps the size of one
// frame); every layout then centres it on the row's design point, scaled with the canvas.
namespace CanvasPlacement
{
struct Placed
{
    juce::Component* child;
    const PanelLayouts::Control* control;
};

void prepare(std::span<const Placed> children);
void place(Pyrane::juce_ext::ComponentResizeHelper& helper, std::span<const Placed> children);
} // namespace CanvasPlacement
