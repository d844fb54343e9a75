#pragma once

// The skins' file formats: images as PNG with fixed settings, and the image archives as ZIP files
// with fixed entry times, so that the same pixels always give the same bytes with one zlib.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>
#include <vector>

namespace SkinArchive
{

// Not interlaced, no ancillary chunks, zlib level 9. An image of at most 256 colours (alpha
// included), or one that may have its colours reduced (the many-frame strips), is written with a
// palette and transparency, unfiltered; any other as 8-bit RGBA (RGB when every pixel is opaque),
// each row taking the filter with the smallest sum of absolute differences.
std::vector<std::uint8_t> encodePng(const juce::Image& image, bool reduceColours = false);

struct Entry
{
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// A ZIP archive of stored entries in the given order, every one dated 1980-01-01 00:00.
std::vector<std::uint8_t> writeZip(const std::vector<Entry>& entries);

// Every entry of an archive file, in its order, read with the reader the editor uses; false when
// the file is missing or an entry does not extract.
bool readZip(const std::string& path, std::vector<Entry>& entries);

// An entry's image (null when it does not decode).
juce::Image decode(const std::vector<std::uint8_t>& bytes);

} // namespace SkinArchive
