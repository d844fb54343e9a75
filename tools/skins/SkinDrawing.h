#pragma once

// The few primitives every skin is made of: shadows and bevels, printed words, knobs, lamps,
// switches and screws. Sizes are in the pixels of the image being drawn; the light is the one of
// SkinStyle.

#include "tools/skins/SkinStyle.h"

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>

namespace SkinDrawing
{

using Point = juce::Point<float>;
using Rect = juce::Rectangle<float>;

inline constexpr float pi = 3.14159265358979f;

juce::Path roundedRect(Rect area, float corner);
juce::Path polyline(std::initializer_list<Point> points);
juce::Path disc(Point centre, float radius);

// A shadow cast by `shape` standing `height` pixels above the surface.
void castShadow(juce::Graphics& g, const juce::Path& shape, float height, float blur, float opacity);
// Light spilling around `shape` in `colour`.
void glow(juce::Graphics& g, const juce::Path& shape, juce::Colour colour, float radius);
// Shading inside a recess: darker along its upper-left rim, where the edge hides the light.
void recess(juce::Graphics& g, const juce::Path& shape, float depth, float opacity);
// An image laid into `shape` (its top-left at the shape's bounds).
void fillWith(juce::Graphics& g, const juce::Path& shape, const juce::Image& texture);
// A raised rim: its upper-left edge catches the light, its lower-right edge falls into shade.
void bevel(juce::Graphics& g, const juce::Path& shape, float width, float light, float shade);
// A vertical gradient fill.
void fillVertical(juce::Graphics& g, const juce::Path& shape, juce::Colour top, juce::Colour bottom);

// Printed words, centred on `centre`; `tracking` spreads the letters (a share of the height).
// Returns where the ink lies.
Rect text(juce::Graphics& g, const juce::String& words, Point centre, const juce::Font& font, juce::Colour colour,
          float tracking = 0.0f);
// The bounds the same words would take, without drawing them.
Rect textBounds(const juce::String& words, Point centre, const juce::Font& font, float tracking = 0.0f);
// The same words as a shape, placed as `text` places them.
juce::Path textShape(const juce::String& words, Point centre, const juce::Font& font, float tracking = 0.0f);

// Angle of a knob position (radians clockwise from twelve o'clock): 0 at seven-thirty, 1 at
// four-thirty.
float knobAngle(float value);
Point onCircle(Point centre, float radius, float angle);

struct KnobStyle
{
    juce::Colour ringTrack{12, 13, 14};
    juce::Colour ringLit = SkinStyle::accent;
    float ringInner = 0.405f, ringOuter = 0.465f; // share of the frame size
    juce::Colour skirtLight, skirtDark;
    float skirtRadius = 0.36f;
    bool metalSkirt = false; // chrome or aluminium: light bands facing the light
    int knurls = 0;          // grip ridges turning with the knob
    juce::Colour capLight, capDark;
    float capRadius = 0.27f;
    float brushing = 0.0f; // concentric brushing of the cap
    juce::Colour pointer = SkinStyle::print;
    float pointerFrom = 0.06f, pointerTo = 0.345f, pointerWidth = 0.032f;
    bool pointerDot = false; // a dot near the cap's edge in place of a line
    bool fluted = false;     // a skirt with scalloped grip, as on old radio knobs
};

// One frame of a knob at `value` (0..1) in a square of `size` centred on `centre`.
void knob(juce::Graphics& g, const KnobStyle& style, Point centre, float size, float value);

struct LampStyle
{
    juce::Colour lit = SkinStyle::accent;
    juce::Colour unlit{22, 48, 28};
    bool jewel = false; // a faceted jewel in place of a plain lens
    juce::Colour bezelLight{210, 214, 218}, bezelDark{70, 74, 78};
    float bezel = 0.32f; // bezel width as a share of the lens radius
};

// A lamp whose lens has `radius`; its glow reaches about 2.1 x radius.
void lamp(juce::Graphics& g, const LampStyle& style, Point centre, float radius, bool lit);

// A chrome footswitch of `radius` (its nut); `on` lays a lit ring around it and presses it in.
void footswitch(juce::Graphics& g, Point centre, float radius, bool on, juce::Colour cap);

// A bat-handle toggle on a hex nut, lever up or down, fitting `bounds`.
void batToggle(juce::Graphics& g, Rect bounds, bool up, juce::Colour tip);

// A rocker switch in `bounds`, its upper half pressed when `upPressed`.
void rocker(juce::Graphics& g, Rect bounds, bool upPressed, juce::Colour body, juce::Colour mark);

// A slide switch in `bounds`, the knob at the right end when `right`.
void slideSwitch(juce::Graphics& g, Rect bounds, bool right, juce::Colour plate);

// A square push button in `bounds`: raised, or pressed in with its lens lit.
void pushButton(juce::Graphics& g, Rect bounds, bool pressed, juce::Colour cap, juce::Colour litColour, float corner);

// A panel screw; `turn` sets the slot's angle.
void screw(juce::Graphics& g, Point centre, float radius, float turn);

} // namespace SkinDrawing
