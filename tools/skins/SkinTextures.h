#pragma once

// Deterministic surface textures: the same seed gives the same pixels on every machine (integer
// hashing, no library random numbers).

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace SkinTextures
{

// 0..1 from a lattice point.
float hash(int x, int y, std::uint32_t seed);
// Smooth value noise, 0..1, one cell per unit.
float noise(float x, float y, std::uint32_t seed);
// Octaves of noise, 0..1.
float fractal(float x, float y, int octaves, std::uint32_t seed);

// Tolex: a leather grain lit from the upper left. `grain` is the size of the pebbles in pixels.
juce::Image tolex(int width, int height, juce::Colour base, float grain, float depth, std::uint32_t seed);
// Brushed metal with streaks along x (or along y when vertical).
juce::Image brushed(int width, int height, juce::Colour base, float strength, std::uint32_t seed,
                    bool vertical = false);
// Painted metal with a fine sparkle (pedal enclosures).
juce::Image flake(int width, int height, juce::Colour top, juce::Colour bottom, float sparkle, std::uint32_t seed);
// A woven grille cloth: a plain weave of two yarn colours, `pitch` pixels per thread, with slubs.
juce::Image cloth(int width, int height, juce::Colour warp, juce::Colour weft, float pitch, std::uint32_t seed);
// Concentric brushing around the centre of a square image, as an alpha-only highlight.
juce::Image concentric(int size, float strength, std::uint32_t seed);

// Box blur of an ARGB image, `passes` times with the given radius (premultiplied, so edges stay clean).
void blur(juce::Image& image, int radius, int passes);

// Area-averaging reduction of an ARGB image (premultiplied) to the given size.
juce::Image reduce(const juce::Image& image, int width, int height);

} // namespace SkinTextures
