#pragma once

// The drawings of each group of archives, appended to the catalogue in archive order.

#include "tools/skins/SkinCatalogue.h"

#include <vector>

namespace SkinArt
{

void addCommons(std::vector<SkinCatalogue::SkinImage>& images);
void addAmps(std::vector<SkinCatalogue::SkinImage>& images);
void addPedals(std::vector<SkinCatalogue::SkinImage>& images);

// Shared by the groups: a two-frame image drawn by `paint(g, on)`.
SkinCatalogue::SkinImage twoFrames(std::string archive, std::string name, int width, int height,
                                   std::function<void(juce::Graphics&, bool on)> paint);
SkinCatalogue::SkinImage knobStrip(std::string archive, std::string name, int size,
                                   std::function<void(juce::Graphics&, float value)> paint);
SkinCatalogue::SkinImage single(std::string archive, std::string name, int width, int height,
                                std::function<void(juce::Graphics&)> paint);

} // namespace SkinArt
