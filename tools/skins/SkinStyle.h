#pragma once

// The one palette, light and type of every skin: a dark studio lit from the upper left. Shadows
// fall down and to the right, bevels catch the light on their upper-left edges, and "on" is the
// editor's accent green.

#include <juce_graphics/juce_graphics.h>

namespace SkinStyle
{

// The editor's own colours (its look-and-feel uses the same values).
inline const juce::Colour background{23, 24, 25};
inline const juce::Colour panelGrey{30, 30, 30};
inline const juce::Colour outlineGrey{39, 39, 39};
inline const juce::Colour accent{19, 235, 65};

inline const juce::Colour ink{12, 13, 14};
inline const juce::Colour graphite{44, 47, 51};
inline const juce::Colour steel{132, 138, 145};
inline const juce::Colour silver{206, 210, 214};
inline const juce::Colour print{232, 233, 230};  // light printing on dark panels
inline const juce::Colour glyph{208, 211, 215};  // icons at rest
inline const juce::Colour glyphDark{24, 26, 28}; // icons on a lit (green) button
inline const juce::Colour amber{255, 168, 38};
inline const juce::Colour warning{255, 176, 32};

// Direction the light comes from (a unit vector pointing towards the light) and the offset of a
// cast shadow per unit of height above the surface.
inline const juce::Point<float> towardsLight{-0.6f, -0.8f};
inline constexpr float shadowDx = 0.45f, shadowDy = 0.65f;

// Inter from Debian's fonts-inter, read straight from the system's font folder.
enum class Face
{
    regular,
    medium,
    semiBold,
    bold,
    extraBold,
    italic,
    boldItalic
};

juce::Font font(Face face, float height);

} // namespace SkinStyle
