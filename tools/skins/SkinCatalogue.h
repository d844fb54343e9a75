#pragma once

// Every image of the editor's archives: which archive holds it, its frames, and how to draw one
// frame. The order of the list is the order of the entries in each archive.

#include "panels/PanelLayouts.h"
#include "tools/skins/SkinSheets.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace SkinCatalogue
{

struct SkinImage
{
    std::string archive, name;
    int frames = 1;
    int frameWidth = 0, frameHeight = 0;
    // Many-frame strips are stored with 256 colours (see SkinArchive::encodePng).
    bool reduceColours = false;
    // Draws frame `frame` with its top-left corner at the origin.
    std::function<void(juce::Graphics&, int frame)> paint;
};

// All of them, Commons first, each archive's entries together.
const std::vector<SkinImage>& images();
// The archives in the order they are written.
std::vector<std::string> archives();
const SkinImage* find(std::string_view archive, std::string_view name);

// The whole strip of an image, drawn once and kept.
const juce::Image& strip(const SkinImage& image);
// A frame's value for a knob strip: 0 at frame 0, 1 at the last.
float knobValue(int frame, int frames);

// The style of the words a skin prints for its controls.
struct CaptionStyle
{
    juce::Font font;
    juce::Colour colour;
    float tracking = 0.08f;
    juce::Colour shade = juce::Colours::transparentBlack; // a letterpress line under the words
};

struct Caption
{
    juce::String words;
    juce::Point<float> centre;
};

// Where a canvas's control captions go: "OFF/ON" words under the two ends of their switch.
std::vector<Caption> captions(const PanelLayouts::Canvas& canvas);
// Prints them (and returns where their ink lies, for the checks).
void printCaptions(juce::Graphics& g, const PanelLayouts::Canvas& canvas, const CaptionStyle& style);
// The caption style each canvas uses.
const CaptionStyle& captionStyle(std::string_view canvas);

// The catalogue's own images, drawn on first use.
SkinSheets::Loader loader();

// The whole skin of a canvas with its controls laid on at rest (knobs at 0.5, switches off unless
// `on`): the picture the guides are made from and the contact sheet shows.
juce::Image composed(const PanelLayouts::Canvas& canvas, bool on = false);

// Font, colour and printing of the text the skins carry beyond control captions, registered so
// the checks see it.
void registerText(std::string_view canvas, juce::Rectangle<float> ink);
const std::vector<std::pair<std::string, juce::Rectangle<float>>>& registeredText();

} // namespace SkinCatalogue
