#pragma once

// Indexed colour for the film strips: 256 colours (alpha included) are plenty for a knob, and one
// byte per pixel keeps a whole frame inside deflate's window, so the parts that stay put from
// frame to frame cost almost nothing.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace SkinPalette
{

struct Indexed
{
    std::vector<std::array<std::uint8_t, 4>> colours; // straight (not premultiplied) RGBA
    std::vector<std::uint8_t> pixels;                 // row by row
};

// The image's own colours when it has at most 256 of them.
bool exact(const juce::Image& image, Indexed& out);
// The nearest 256 colours: median cut of the premultiplied colours weighted by their pixel
// counts, refined by a few rounds of k-means; fully transparent pixels keep an entry of their own.
Indexed reduced(const juce::Image& image);

} // namespace SkinPalette
