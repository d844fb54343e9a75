/*
 * Builds catalogue entries from simpler drawing callbacks and holds the caption style of each
 * canvas. Each builder wraps its callback in one that takes a frame number, so the catalogue can
 * paint on/off images, knob strips and single pictures through the same function. The wrapper
 * keeps the callback and runs it only when a frame is painted, so anything captured by reference
 * must still exist then. captionStyle() stands apart from this: it is a lookup in a fixed table.
 */
#include "tools/skins/SkinArt.h"

#include "tools/skins/SkinStyle.h"

#include <map>
#include <string>

namespace SkinArt
{

SkinCatalogue::SkinImage twoFrames(std::string archive, std::string name, int width, int height,
                                   std::function<void(juce::Graphics&, bool on)> paint)
{
    // Frame 0 is off and frame 1 is on; strip() stacks them in that order from top to bottom.
    return {std::move(archive), std::move(name), 2, width, height, false, [paint](juce::Graphics& g, int frame) {
                paint(g, frame == 1);
            }};
}

SkinCatalogue::SkinImage knobStrip(std::string archive, std::string name, int size,
                                   std::function<void(juce::Graphics&, float value)> paint)
{
    // Frames are square, and reduceColours is true here, unlike in the two other builders.
    return {std::move(archive),
            std::move(name),
            PanelLayouts::knobFrames,
            size,
            size,
            true,
            [paint](juce::Graphics& g, int frame)
            { paint(g, SkinCatalogue::knobValue(frame, PanelLayouts::knobFrames)); }};
}

SkinCatalogue::SkinImage single(std::string archive, std::string name, int width, int height,
                                std::function<void(juce::Graphics&)> paint)
{
    return {
        std::move(archive), std::move(name), 1, width, height, false, [paint](juce::Graphics& g, int) { paint(g); }};
}

} // namespace SkinArt

namespace SkinCatalogue
{

const CaptionStyle& captionStyle(std::string_view canvas)
{
    using SkinStyle::Face;
    using SkinStyle::font;
    // std::less<> lets find() compare a string_view with the keys without building a std::string.
    static const std::map<std::string, CaptionStyle, std::less<>> styles{
        {"Amp1", {font(Face::bold, 16.0f), juce::Colour(236, 62, 52), 0.12f, juce::Colours::black.withAlpha(0.6f)}},
        {"Amp2", {font(Face::bold, 13.5f), juce::Colour(26, 28, 32), 0.05f, juce::Colours::white.withAlpha(0.45f)}},
        {"Amp3", {font(Face::bold, 14.5f), juce::Colour(226, 186, 104), 0.07f, juce::Colours::black.withAlpha(0.6f)}},
        {"Overdrive View",
         {font(Face::extraBold, 16.0f), juce::Colour(252, 240, 214), 0.14f, juce::Colours::black.withAlpha(0.35f)}},
        {"Malvorn View",
         {font(Face::bold, 14.5f), juce::Colour(226, 220, 240), 0.12f, juce::Colours::black.withAlpha(0.5f)}},
        {"Routing Pedal View",
         {font(Face::bold, 14.5f), juce::Colour(214, 218, 222), 0.1f, juce::Colours::black.withAlpha(0.5f)}},
        {"Delay Pedal",
         {font(Face::bold, 14.5f), juce::Colour(222, 244, 244), 0.12f, juce::Colours::black.withAlpha(0.45f)}},
        {"Reverb View",
         {font(Face::bold, 14.5f), juce::Colour(32, 40, 52), 0.12f, juce::Colours::white.withAlpha(0.5f)}},
        {"Lofi View",
         {font(Face::bold, 14.5f), juce::Colour(44, 34, 14), 0.12f, juce::Colours::white.withAlpha(0.35f)}},
    };
    // The empty shade is transparent black, so printCaptions() prints no line under these words.
    static const CaptionStyle plain{font(Face::regular, 12.0f), juce::Colours::white, 0.0f, {}};
    const auto found = styles.find(canvas);
    return found != styles.end() ? found->second : plain;
}

} // namespace SkinCatalogue
