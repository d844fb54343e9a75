#pragma once

// Pictures to look at: a contact sheet of every image (each knob at 0, 0.5 and 1, each switch in
// both states, every skin at full size) and the editor's pages put together from the placement
// tables, with the controls JUCE draws shown as plain boxes.

#include "panels/PanelLayouts.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace SkinSheets
{

// An image by archive and entry name (null when missing).
using Loader = std::function<juce::Image(std::string_view archive, std::string_view name)>;

// Draws a canvas with its origin at `origin`: its skin (when `skin`), then its controls at rest
// (knobs at 0.5, switches off; in their other state when `on`), and the controls JUCE draws as
// plain boxes (when `areas`).
void drawCanvas(juce::Graphics& g, const PanelLayouts::Canvas& canvas, juce::Point<float> origin, const Loader& load,
                bool on, bool skin, bool areas);

struct Listed
{
    std::string archive, name;
    int frames;
};

// The controls and small images, archive by archive.
juce::Image contactSheet(const std::vector<Listed>& images, const Loader& load);
// The full-size skins, canvas by canvas (the panel skins, the background, the shadow, the
// overlays), each over the editor's background.
juce::Image skinSheet(const Loader& load);
// One of the editor's pages at design size: "Amp1", "Amp2", "Amp3", "Pedals", "Effects",
// "Cabinet", "Mixer", "Tuner"; `on` shows the switches in their other state.
juce::Image page(std::string_view name, const Loader& load, bool on = false);
std::vector<std::string> pageNames();

} // namespace SkinSheets
