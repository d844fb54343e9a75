/*
 * Supplies the skins' type by reading seven Inter files from the system font folder once and
 * handing out fonts from the kept typefaces.
 */
#include "tools/skins/SkinStyle.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace SkinStyle
{

namespace
{

juce::Typeface::Ptr load(const char* file)
{
    const juce::File path = juce::File("/usr/share/fonts/opentype/inter").getChildFile(file);
    juce::MemoryBlock data;
    if (!path.loadFileAsData(data) || data.getSize() == 0)
    {
        std::fprintf(stderr, "cannot read %s (install fonts-inter)\n", path.getFullPathName().toRawUTF8());
        std::exit(2);
    }
    return juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
}

} // namespace

juce::Font font(Face face, float height)
{
    // Keep this list in the order of Face, whose value is the index. The first call loads all
    // seven, so one unreadable file ends the program.
    static const std::array<juce::Typeface::Ptr, 7> faces{
        load("Inter-Regular.otf"),   load("Inter-Medium.otf"), load("Inter-SemiBold.otf"),  load("Inter-Bold.otf"),
        load("Inter-ExtraBold.otf"), load("Inter-Italic.otf"), load("Inter-BoldItalic.otf")};
    return juce::Font(faces[static_cast<std::size_t>(face)]).withHeight(height);
}

} // namespace SkinStyle
