/*
 * Paints panel hardware (knobs, lamps, switches, buttons, screws) and text as vector shapes on a
 * JUCE graphics context. A control is built back to front: shadow or glow, then fill, then bevel
 * and highlights, because later paint covers earlier paint. The control painters share small
 * helpers for those steps, and these take their light and shadow directions from SkinStyle, so the
 * parts look lit from one place. Nothing is kept between calls: sizes, values and on/off states
 * come in as arguments. Painters leave the context's colour or gradient changed, except inside a
 * ScopedSaveState.
 */
#include "tools/skins/SkinDrawing.h"

#include "tools/skins/SkinTextures.h"

#include <algorithm>
#include <cmath>

namespace SkinDrawing
{

namespace
{

// The gradient's second point matters just for its distance from the first, so stepping sideways
// by radius sets where the outer colour is reached. Beyond that the outer colour continues.
void fillRadial(juce::Graphics& g, const juce::Path& shape, juce::Colour inner, Point from, juce::Colour outer,
                float radius)
{
    g.setGradientFill(juce::ColourGradient(inner, from, outer, from + Point(radius, 0.0f), true));
    g.fillPath(shape);
}

// Runs the gradient through the centre of the bounds along the light direction. Its length follows
// the shorter side, so a 100 by 40 shape gets k = 20 and the long ends hold the plain end colours.
void fillDiagonal(juce::Graphics& g, const juce::Path& shape, juce::Colour light, juce::Colour dark)
{
    const Rect b = shape.getBounds();
    const float k = 0.5f * std::min(b.getWidth(), b.getHeight());
    const Point c = b.getCentre();
    g.setGradientFill(
        juce::ColourGradient(light, c + SkinStyle::towardsLight * k, dark, c - SkinStyle::towardsLight * k, false));
    g.fillPath(shape);
}

int pixels(float v)
{
    return std::max(1, static_cast<int>(std::lround(v)));
}

} // namespace

juce::Path roundedRect(Rect area, float corner)
{
    juce::Path p;
    p.addRoundedRectangle(area, corner);
    return p;
}

// The first point opens the sub-path and the rest extend it. The path is left open, and an empty
// list gives an empty path.
juce::Path polyline(std::initializer_list<Point> points)
{
    juce::Path p;
    bool first = true;
    for (const Point& point : points)
    {
        if (first)
            p.startNewSubPath(point);
        else
            p.lineTo(point);
        first = false;
    }
    return p;
}

juce::Path disc(Point c, float r)
{
    juce::Path p;
    p.addEllipse(c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    return p;
}

// Paints a blurred copy of the shape, shifted in proportion to height, so a greater height looks
// further off the surface. The shadow also lies under the shape itself, so call this before
// filling the shape.
void castShadow(juce::Graphics& g, const juce::Path& shape, float height, float blur, float opacity)
{
    juce::Path moved(shape);
    moved.applyTransform(
        juce::AffineTransform::translation(height * SkinStyle::shadowDx, height * SkinStyle::shadowDy));
    juce::DropShadow(juce::Colours::black.withAlpha(opacity), pixels(blur), {}).drawForPath(g, moved);
}

// A shadow with a colour and no offset spreads evenly around the shape. It covers the shape too,
// so callers fill the shape afterwards to keep its edge crisp.
void glow(juce::Graphics& g, const juce::Path& shape, juce::Colour colour, float radius)
{
    juce::DropShadow(colour, pixels(radius), {}).drawForPath(g, shape);
}

// Draws an inner shadow: the surroundings of the shape cast a shadow into it while the clip keeps
// paint inside. Call it after the shape's fill, which would otherwise cover the shadow.
void recess(juce::Graphics& g, const juce::Path& shape, float depth, float opacity)
{
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(shape);
    juce::Path outside;
    // The margin keeps the rectangle's own outer edge, once shifted and blurred, away from the
    // clipped area; a depth of 5 gives 40 units on each side.
    outside.addRectangle(shape.getBounds().expanded(4.0f * depth + 20.0f));
    outside.addPath(shape);
    // Even-odd filling turns the shape into a hole in the rectangle. It also suits shapes that
    // have a hole themselves, such as the footswitch ring, whose middle becomes solid again and
    // casts a shadow too.
    outside.setUsingNonZeroWinding(false);
    outside.applyTransform(
        juce::AffineTransform::translation(depth * SkinStyle::shadowDx, depth * SkinStyle::shadowDy));
    juce::DropShadow(juce::Colours::black.withAlpha(opacity), pixels(depth), {}).drawForPath(g, outside);
}

// The texture is neither scaled nor tiled, so it must cover the shape's bounds from the
// rounded-down corner: a shape from 10.6 to 50.2 starts at 10 and needs 41 pixels. JUCE draws
// images at the context's current opacity, so set an opaque fill first.
void fillWith(juce::Graphics& g, const juce::Path& shape, const juce::Image& texture)
{
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(shape);
    const Rect b = shape.getBounds();
    g.drawImageAt(texture, static_cast<int>(std::floor(b.getX())), static_cast<int>(std::floor(b.getY())));
}

// Lightens the top and left edges and darkens the bottom and right ones in four strokes. These
// sides are fixed here and do not follow SkinStyle::towardsLight. Call it after the fill.
void bevel(juce::Graphics& g, const juce::Path& shape, float width, float light, float shade)
{
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(shape);
    const Rect b = shape.getBounds();
    // Distance over which an edge's tint fades out, held to the shape's height: a width of 2 gives
    // 18, but a shape 10 high gets 10.
    const float reach = std::min(b.getHeight(), 3.0f * width + 12.0f);
    juce::ColourGradient vertical(juce::Colours::white.withAlpha(light), 0.0f, b.getY(),
                                  juce::Colours::white.withAlpha(0.0f), 0.0f, b.getY() + reach, false);
    g.setGradientFill(vertical);
    // The stroke straddles the outline and the clip removes its outer half, so doubling the width
    // leaves a visible band of the requested width.
    g.strokePath(shape, juce::PathStrokeType(2.0f * width));
    juce::ColourGradient below(juce::Colours::black.withAlpha(0.0f), 0.0f, b.getBottom() - reach,
                               juce::Colours::black.withAlpha(shade), 0.0f, b.getBottom(), false);
    g.setGradientFill(below);
    g.strokePath(shape, juce::PathStrokeType(2.0f * width));
    const float side = std::min(b.getWidth(), 3.0f * width + 12.0f);
    juce::ColourGradient left(juce::Colours::white.withAlpha(light * 0.5f), b.getX(), 0.0f,
                              juce::Colours::white.withAlpha(0.0f), b.getX() + side, 0.0f, false);
    g.setGradientFill(left);
    g.strokePath(shape, juce::PathStrokeType(2.0f * width));
    juce::ColourGradient right(juce::Colours::black.withAlpha(0.0f), b.getRight() - side, 0.0f,
                               juce::Colours::black.withAlpha(shade * 0.6f), b.getRight(), 0.0f, false);
    g.setGradientFill(right);
    g.strokePath(shape, juce::PathStrokeType(2.0f * width));
}

// The colours land exactly on the top and bottom of the shape's bounds, so the blend stretches
// with its height.
void fillVertical(juce::Graphics& g, const juce::Path& shape, juce::Colour top, juce::Colour bottom)
{
    const Rect b = shape.getBounds();
    g.setGradientFill(juce::ColourGradient(top, 0.0f, b.getY(), bottom, 0.0f, b.getBottom(), false));
    g.fillPath(shape);
}

// Lays the line out from the origin, turns it into an outline and then moves it to the centre.
// Tracking is extra spacing as a proportion of the font height, set on a copy of the font.
juce::Path textShape(const juce::String& words, Point centre, const juce::Font& font, float tracking)
{
    juce::Font f(font);
    f.setExtraKerningFactor(tracking);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(f, words, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath(path);
    // Centre on the capitals (ascent to baseline), so words with and without descenders line up.
    const float width = glyphs.getBoundingBox(0, -1, false).getWidth();
    // The capitals' height is estimated as 0.76 of the ascent: an ascent of 20 gives 15.2, which
    // puts the baseline 7.6 below the centre.
    const float capHeight = f.getAscent() * 0.76f;
    path.applyTransform(juce::AffineTransform::translation(centre.x - width / 2.0f, centre.y + capHeight / 2.0f));
    return path;
}

// Returns the bounds of the drawn outlines, not of the font's line box, so the result changes with
// the letters used.
Rect text(juce::Graphics& g, const juce::String& words, Point centre, const juce::Font& font, juce::Colour colour,
          float tracking)
{
    const juce::Path path = textShape(words, centre, font, tracking);
    g.setColour(colour);
    g.fillPath(path);
    return path.getBounds();
}

// Builds the same path as text() without painting, so the measured bounds match what text()
// returns for equal arguments.
Rect textBounds(const juce::String& words, Point centre, const juce::Font& font, float tracking)
{
    return textShape(words, centre, font, tracking).getBounds();
}

// Maps 0..1 onto a 270 degree sweep, in radians, with zero pointing straight up: 0.5 gives 0 and
// 0.75 gives 67.5 degrees. Values outside the range stop at the ends.
float knobAngle(float value)
{
    return (-135.0f + 270.0f * std::clamp(value, 0.0f, 1.0f)) * pi / 180.0f;
}

// Angles run clockwise from the top, as in JUCE's arcs and pie segments, hence sine for x and
// minus cosine for y, which grows downwards. A quarter turn, pi / 2, gives the rightmost point.
Point onCircle(Point centre, float radius, float angle)
{
    return {centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle)};
}

// The radii and widths in the style are fractions of size, so the knob scales as a whole. Parts
// that use the angle "at" turn with the value; fills, bevels and highlights do not, as the light
// stays put.
void knob(juce::Graphics& g, const KnobStyle& s, Point c, float size, float value)
{
    const float start = knobAngle(0.0f), end = knobAngle(1.0f), at = knobAngle(value);
    // The stroke is centred between the two radii: an inner 0.4 and outer 0.5 at size 100 give a
    // radius of 45 and a width of 10.
    const float ringRadius = 0.5f * (s.ringInner + s.ringOuter) * size;
    const float ringWidth = (s.ringOuter - s.ringInner) * size;

    // The ring the value lights, sunk into the surface.
    juce::Path track;
    track.addCentredArc(c.x, c.y, ringRadius, ringRadius, 0.0f, start, end, true);
    juce::Path trackShape;
    juce::PathStrokeType(ringWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath(trackShape, track);
    g.setColour(s.ringTrack);
    g.fillPath(trackShape);
    recess(g, trackShape, 0.012f * size, 0.8f);
    g.setColour(juce::Colours::white.withAlpha(0.10f));
    // Eleven dots mark the tenths of the sweep, 27 degrees apart. They are drawn before the lit
    // arc, which covers those it has passed.
    for (int i = 0; i <= 10; ++i)
    {
        const Point p = onCircle(c, ringRadius, knobAngle(static_cast<float>(i) / 10.0f));
        g.fillEllipse(p.x - 0.011f * size, p.y - 0.011f * size, 0.022f * size, 0.022f * size);
    }
    // The rounded stroke ends would make even a tiny arc show as a dot, so the ring stays dark
    // below 0.0005, about 0.135 degrees of the sweep.
    if (value > 0.0005f)
    {
        juce::Path lit;
        lit.addCentredArc(c.x, c.y, ringRadius, ringRadius, 0.0f, start, at, true);
        juce::Path litShape;
        // The lit stroke is narrower than the track, so a dark rim stays visible on both sides;
        // the paler core on top is narrower again.
        juce::PathStrokeType(ringWidth * 0.62f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath(litShape, lit);
        glow(g, litShape, s.ringLit.withAlpha(0.75f), 0.03f * size);
        g.setColour(s.ringLit);
        g.fillPath(litShape);
        juce::Path core;
        juce::PathStrokeType(ringWidth * 0.22f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath(core, lit);
        g.setColour(s.ringLit.interpolatedWith(juce::Colours::white, 0.55f));
        g.fillPath(core);
    }

    // The knob itself, standing off the panel.
    const float rs = s.skirtRadius * size;
    juce::Path skirt;
    if (s.fluted)
    {
        constexpr int flutes = 18;
        for (int i = 0; i <= 360; ++i)
        {
            const float a = static_cast<float>(i) * pi / 180.0f;
            // The radius ripples between 0.955 and 1 times rs, so the flutes never reach past the
            // skirt radius. Subtracting "at" turns them with the value and keeps a groove under
            // the pointer, where the cosine is 1.
            const float r = rs * (1.0f - 0.045f * (0.5f + 0.5f * std::cos(static_cast<float>(flutes) * (a - at))));
            const Point p = onCircle(c, r, a);
            if (i == 0)
                skirt.startNewSubPath(p);
            else
                skirt.lineTo(p);
        }
        skirt.closeSubPath();
    }
    else
        skirt = disc(c, rs);
    // Two shadows work together: a wide one for the height above the panel and a tight, close one
    // that anchors the skirt to it.
    castShadow(g, skirt, 0.07f * size, 0.05f * size, 0.6f);
    castShadow(g, skirt, 0.015f * size, 0.015f * size, 0.5f);
    fillDiagonal(g, skirt, s.skirtLight, s.skirtDark);
    if (s.metalSkirt)
    {
        // Bands of reflected light facing the light and the room behind.
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(skirt);
        // Inverse of onCircle: turns the light direction into a clockwise angle from the top. A
        // direction of (-1, -1) gives -45 degrees, the upper left.
        const float lightAngle = std::atan2(SkinStyle::towardsLight.x, -SkinStyle::towardsLight.y);
        for (const auto& [angle, alpha] : {std::pair{lightAngle, 0.55f}, std::pair{lightAngle + pi, 0.18f},
                                           std::pair{lightAngle + 0.5f * pi, 0.08f}})
        {
            juce::Path wedge;
            wedge.addPieSegment(c.x - rs, c.y - rs, 2.0f * rs, 2.0f * rs, angle - 0.35f, angle + 0.35f, 0.0f);
            // A band is 0.7 radians wide. Along the rim it holds full strength up to its middle
            // and then fades clockwise, with the gradient ending beyond the wedge.
            g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(alpha), onCircle(c, rs, angle),
                                                   juce::Colours::white.withAlpha(0.0f), onCircle(c, rs, angle + 0.5f),
                                                   false));
            g.fillPath(wedge);
        }
    }
    if (s.knurls > 0)
    {
        for (int i = 0; i < s.knurls; ++i)
        {
            // Starting from "at" makes the grooves turn with the knob.
            const float a = at + 2.0f * pi * static_cast<float>(i) / static_cast<float>(s.knurls);
            const Point inner = onCircle(c, rs * 0.84f, a), outer = onCircle(c, rs * 0.985f, a);
            g.setColour(juce::Colours::black.withAlpha(0.42f));
            g.drawLine({inner, outer}, std::max(1.0f, 0.012f * size));
            // The pale line follows its dark one by 0.3 of the spacing, so the pair reads as a cut
            // edge: with 36 knurls, 10 degrees apart, it sits 3 degrees further on.
            const float b = a + 0.6f * pi / static_cast<float>(s.knurls);
            g.setColour(juce::Colours::white.withAlpha(0.10f));
            g.drawLine({onCircle(c, rs * 0.84f, b), onCircle(c, rs * 0.985f, b)}, std::max(1.0f, 0.008f * size));
        }
    }
    bevel(g, skirt, 0.012f * size, 0.35f, 0.45f);
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    g.strokePath(skirt, juce::PathStrokeType(std::max(1.0f, 0.008f * size)));

    // The cap, with its highlight facing the light.
    const float rc = s.capRadius * size;
    const juce::Path cap = disc(c, rc);
    // A cap that almost fills the skirt has no visible step, so it gets no shadow: with rs = 40, a
    // cap of 39.7 goes without.
    if (rc < rs - 0.5f)
        castShadow(g, cap, 0.012f * size, 0.012f * size, 0.45f);
    fillDiagonal(g, cap, s.capLight, s.capDark);
    if (s.brushing > 0.0f)
    {
        // The two spare pixels keep the cap covered when the image's position is rounded to whole
        // pixels: rc = 20.3 gives 41 + 2 = 43.
        const int side = static_cast<int>(std::ceil(2.0f * rc)) + 2;
        const juce::Image rings = SkinTextures::concentric(side, s.brushing, 17u);
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(cap);
        g.drawImageAt(rings, static_cast<int>(std::lround(c.x - static_cast<float>(side) / 2.0f)),
                      static_cast<int>(std::lround(c.y - static_cast<float>(side) / 2.0f)));
    }
    {
        const Point spot = c + SkinStyle::towardsLight * (0.45f * rc);
        // The enclosing block ends this clip before the pointer is drawn; otherwise a pointer
        // reaching past the cap would be cut off at its edge.
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(cap);
        g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.22f), spot,
                                               juce::Colours::white.withAlpha(0.0f), spot + Point(rc * 1.1f, 0.0f),
                                               true));
        g.fillPath(cap);
    }
    bevel(g, cap, 0.01f * size, 0.4f, 0.35f);

    // The pointer, turning with the value.
    const float w = std::max(1.5f, s.pointerWidth * size);
    if (s.pointerDot)
    {
        const Point p = onCircle(c, rc * 0.72f, at);
        const juce::Path dot = disc(p, w * 0.85f);
        glow(g, dot, juce::Colours::black.withAlpha(0.5f), w * 0.6f);
        g.setColour(s.pointer);
        g.fillPath(dot);
    }
    else
    {
        // Both ends are measured in fractions of size, not of the cap, so the line can run on to
        // the skirt. The dot form ignores these two settings.
        const juce::Line<float> line(onCircle(c, s.pointerFrom * size, at), onCircle(c, s.pointerTo * size, at));
        juce::Path centreLine;
        centreLine.startNewSubPath(line.getStart());
        centreLine.lineTo(line.getEnd());
        juce::Path rounded;
        juce::PathStrokeType(w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath(rounded, centreLine);
        g.setColour(juce::Colours::black.withAlpha(0.45f));
        // The dark outline goes first, and the pointer's fill then covers its inner half, leaving
        // a thin edge that separates the pointer from the cap.
        g.strokePath(rounded, juce::PathStrokeType(std::max(1.0f, 0.012f * size)));
        g.setColour(s.pointer);
        g.fillPath(rounded);
    }
}

// r is the lens radius. The bezel is added outside it, so r = 10 with a bezel of 0.3 takes up a
// radius of 13.
void lamp(juce::Graphics& g, const LampStyle& s, Point c, float r, bool lit)
{
    const float rb = r * (1.0f + s.bezel);
    const juce::Path bezelShape = disc(c, rb);
    castShadow(g, bezelShape, 0.25f * r, 0.2f * r, 0.55f);
    fillDiagonal(g, bezelShape, s.bezelLight, s.bezelDark);
    bevel(g, bezelShape, 0.06f * r, 0.4f, 0.4f);
    const juce::Path lens = disc(c, r);
    g.setColour(juce::Colours::black);
    // A black disc slightly larger than the lens leaves a thin dark seam between lens and bezel.
    // It has to come before the lens fill.
    g.fillPath(disc(c, r * 1.06f));
    if (lit)
    {
        fillRadial(g, lens, s.lit.interpolatedWith(juce::Colours::white, 0.75f), c, s.lit.darker(0.25f), r);
        g.setGradientFill(
            juce::ColourGradient(s.lit.withAlpha(0.5f), c, s.lit.withAlpha(0.0f), c + Point(r * 2.1f, 0.0f), true));
        // The halo is painted over the bezel and reaches 2.1 times r without a clip, so a lit lamp
        // also tints the panel around it.
        g.fillEllipse(c.x - 2.1f * r, c.y - 2.1f * r, 4.2f * r, 4.2f * r);
    }
    else
        fillRadial(g, lens, s.unlit.brighter(0.5f), c + SkinStyle::towardsLight * (0.3f * r), s.unlit.darker(0.6f),
                   r * 1.2f);
    if (s.jewel)
    {
        // Facets: alternate wedges catch more or less of the light; lit, the light comes from
        // inside and the facets only ripple it.
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(lens);
        // Keep this number even: with an odd count the first and last wedges would have the same
        // tint side by side.
        constexpr int facets = 10;
        for (int i = 0; i < facets; ++i)
        {
            juce::Path wedge;
            const float a = 2.0f * pi * static_cast<float>(i) / facets;
            // The wedges start at 0.45 of the radius, which leaves the middle to the octagon drawn
            // below.
            wedge.addPieSegment(c.x - r, c.y - r, 2.0f * r, 2.0f * r, a, a + 2.0f * pi / facets, 0.45f);
            g.setColour((i % 2 == 0 ? juce::Colours::white : juce::Colours::black).withAlpha(lit ? 0.07f : 0.18f));
            g.fillPath(wedge);
        }
        juce::Path table;
        table.addPolygon(c, 8, r * 0.45f, pi / 8.0f);
        g.setColour(juce::Colours::white.withAlpha(lit ? 0.25f : 0.08f));
        g.fillPath(table);
    }
    const Point spot = c + SkinStyle::towardsLight * (0.45f * r);
    g.setColour(juce::Colours::white.withAlpha(lit ? 0.7f : 0.45f));
    g.fillEllipse(spot.x - 0.22f * r, spot.y - 0.15f * r, 0.44f * r, 0.3f * r);
}

void footswitch(juce::Graphics& g, Point c, float r, bool on, juce::Colour cap)
{
    if (on)
    {
        juce::Path ring = disc(c, r * 1.2f);
        ring.addPath(disc(c, r * 1.04f));
        // Even-odd filling makes the smaller disc a hole; otherwise the two discs would fill as
        // one solid disc.
        ring.setUsingNonZeroWinding(false);
        glow(g, ring, SkinStyle::accent.withAlpha(0.8f), 0.25f * r);
        g.setColour(SkinStyle::accent);
        g.fillPath(ring);
        juce::Path inner = disc(c, r * 1.15f);
        inner.addPath(disc(c, r * 1.09f));
        inner.setUsingNonZeroWinding(false);
        g.setColour(SkinStyle::accent.interpolatedWith(juce::Colours::white, 0.6f));
        g.fillPath(inner);
    }
    else
    {
        juce::Path ring = disc(c, r * 1.2f);
        ring.addPath(disc(c, r * 1.04f));
        ring.setUsingNonZeroWinding(false);
        g.setColour(juce::Colour(16, 30, 20));
        g.fillPath(ring);
        recess(g, ring, 0.06f * r, 0.7f);
    }
    // The nut: a chrome hexagon.
    juce::Path nut;
    // The start angle of 30 degrees puts flat sides at the top and bottom. The corners reach r,
    // just inside the ring, which begins at 1.04 times r.
    nut.addPolygon(c, 6, r, pi / 6.0f);
    castShadow(g, nut, 0.12f * r, 0.12f * r, 0.6f);
    fillDiagonal(g, nut, juce::Colour(236, 238, 240), juce::Colour(96, 100, 106));
    bevel(g, nut, 0.05f * r, 0.5f, 0.4f);
    g.setColour(juce::Colours::black.withAlpha(0.4f));
    g.strokePath(nut, juce::PathStrokeType(std::max(1.0f, 0.03f * r)));
    // The plunger's cap; pressed, it sits lower and catches less light.
    const float rc = r * (on ? 0.6f : 0.64f);
    const juce::Path top = disc(c + Point(0.0f, on ? 0.04f * r : 0.0f), rc);
    castShadow(g, top, (on ? 0.04f : 0.14f) * r, 0.1f * r, 0.6f);
    fillDiagonal(g, top, cap.brighter(on ? 0.6f : 1.0f), cap.darker(on ? 0.9f : 0.6f));
    const Point spot = c + SkinStyle::towardsLight * (0.3f * rc);
    {
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(top);
        g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(on ? 0.35f : 0.6f), spot,
                                               juce::Colours::white.withAlpha(0.0f), spot + Point(rc, 0.0f), true));
        g.fillPath(top);
    }
    bevel(g, top, 0.05f * r, 0.5f, 0.5f);
}

void batToggle(juce::Graphics& g, Rect b, bool up, juce::Colour tip)
{
    const Point c = b.getCentre();
    // One unit scales the parts in both directions: a 40 by 80 area gives 40, while a 40 by 40
    // area is limited by its height to 30.
    const float u = std::min(b.getWidth(), b.getHeight() * 0.75f);
    const juce::Path washer = disc(c, 0.46f * u);
    castShadow(g, washer, 0.04f * u, 0.04f * u, 0.5f);
    fillDiagonal(g, washer, juce::Colour(120, 124, 130), juce::Colour(40, 42, 46));
    bevel(g, washer, 0.02f * u, 0.4f, 0.4f);
    juce::Path nut;
    nut.addPolygon(c, 6, 0.32f * u, 0.0f);
    fillDiagonal(g, nut, juce::Colour(232, 234, 238), juce::Colour(92, 96, 102));
    bevel(g, nut, 0.02f * u, 0.5f, 0.4f);
    const juce::Path bush = disc(c, 0.17f * u);
    fillDiagonal(g, bush, juce::Colour(90, 94, 100), juce::Colour(24, 26, 28));

    // The lever, foreshortened: it leans out of the panel towards the viewer.
    const float length = 0.5f * b.getHeight() - 0.1f * u;
    const float dir = up ? -1.0f : 1.0f;
    const Point end(c.x, c.y + dir * length);
    juce::Path lever;
    const float w0 = 0.12f * u, w1 = 0.075f * u;
    lever.startNewSubPath(c.x - w0, c.y);
    lever.lineTo(end.x - w1, end.y);
    lever.lineTo(end.x + w1, end.y);
    lever.lineTo(c.x + w0, c.y);
    lever.closeSubPath();
    // The shadow is thrown much further than the washer's, which lifts the lever off the panel.
    // The ball uses the same height so that the two shadows join.
    castShadow(g, lever, 0.3f * u, 0.06f * u, 0.55f);
    // The gradient runs across the lever's width at its pivot. The narrower tip therefore shows
    // just the middle part, from about 0.19 to 0.81, and the bright streak stays parallel to the
    // lever.
    juce::ColourGradient chrome(juce::Colour(80, 84, 90), c.x - w0, 0.0f, juce::Colour(50, 52, 56), c.x + w0, 0.0f,
                                false);
    chrome.addColour(0.3, juce::Colour(245, 246, 248));
    chrome.addColour(0.55, juce::Colour(150, 154, 160));
    g.setGradientFill(chrome);
    g.fillPath(lever);
    const juce::Path ball = disc(end, 0.13f * u);
    castShadow(g, ball, 0.3f * u, 0.06f * u, 0.5f);
    fillDiagonal(g, ball, tip.brighter(0.8f), tip.darker(0.8f));
    const Point spot = end + SkinStyle::towardsLight * (0.05f * u);
    g.setColour(juce::Colours::white.withAlpha(0.7f));
    g.fillEllipse(spot.x - 0.03f * u, spot.y - 0.03f * u, 0.06f * u, 0.06f * u);
}

// Exactly one half is pressed at a time: the upper when upPressed is set, otherwise the lower.
// Corners, margins and marks scale with the width alone.
void rocker(juce::Graphics& g, Rect b, bool upPressed, juce::Colour body, juce::Colour mark)
{
    juce::Path frame;
    frame.addRoundedRectangle(b, 0.12f * b.getWidth());
    castShadow(g, frame, 0.06f * b.getWidth(), 0.06f * b.getWidth(), 0.55f);
    fillDiagonal(g, frame, juce::Colour(70, 72, 76), juce::Colour(20, 21, 23));
    bevel(g, frame, 0.03f * b.getWidth(), 0.35f, 0.4f);
    const Rect face = b.reduced(0.14f * b.getWidth());
    juce::Path well;
    well.addRoundedRectangle(face, 0.08f * b.getWidth());
    g.setColour(juce::Colours::black);
    g.fillPath(well);
    const Rect upper = face.withHeight(face.getHeight() / 2.0f), lower = face.withTrimmedTop(face.getHeight() / 2.0f);
    auto half = [&](Rect r, bool pressed, bool top)
    {
        juce::Path p;
        // Shrinking both halves by one unit lets the black well show as a seam between them.
        p.addRoundedRectangle(r.reduced(1.0f), 0.06f * b.getWidth());
        const juce::Colour lit = body.brighter(pressed ? 0.15f : 0.7f), dark = body.darker(pressed ? 0.9f : 0.3f);
        g.setGradientFill(
            juce::ColourGradient(top ? dark : lit, 0.0f, r.getY(), top ? lit : dark, 0.0f, r.getBottom(), false));
        // A raised half is lit at its top in either position, so this replaces the gradient just
        // set. Dark at the top is left to the pressed upper half alone.
        if (!pressed)
            g.setGradientFill(juce::ColourGradient(lit, 0.0f, r.getY(), dark, 0.0f, r.getBottom(), false));
        g.fillPath(p);
    };
    half(upper, upPressed, true);
    half(lower, !upPressed, false);
    // The marks; the "on" mark lights up while its side is pressed in.
    const float m = 0.05f * b.getWidth();
    juce::Path on, off;
    on.addRoundedRectangle(Rect(m * 1.8f, upper.getHeight() * 0.5f).withCentre(upper.getCentre()), m * 0.9f);
    off.addEllipse(Rect(lower.getHeight() * 0.36f, lower.getHeight() * 0.36f).withCentre(lower.getCentre()));
    // The ellipse is replaced by its own outline, so filling it later draws a ring. The copy keeps
    // the source separate from the path being written.
    juce::PathStrokeType(m).createStrokedPath(off, juce::Path(off));
    if (upPressed)
    {
        // A wide and a tight glow are layered before the mark, giving a bright edge with a soft
        // falloff.
        glow(g, on, mark, 3.5f * m);
        glow(g, on, mark.withAlpha(0.8f), 1.5f * m);
        g.setColour(mark.interpolatedWith(juce::Colours::white, 0.45f));
    }
    else
        g.setColour(mark.darker(0.6f));
    g.fillPath(on);
    g.setColour(upPressed ? mark.darker(0.6f) : mark);
    g.fillPath(off);
}

void slideSwitch(juce::Graphics& g, Rect b, bool right, juce::Colour plate)
{
    juce::Path body;
    body.addRoundedRectangle(b, b.getHeight() * 0.3f);
    castShadow(g, body, 0.08f * b.getHeight(), 0.08f * b.getHeight(), 0.5f);
    fillDiagonal(g, body, plate.brighter(0.5f), plate.darker(0.6f));
    bevel(g, body, 0.04f * b.getHeight(), 0.35f, 0.4f);
    const Rect slot = b.reduced(b.getHeight() * 0.2f);
    juce::Path slotShape;
    slotShape.addRoundedRectangle(slot, slot.getHeight() * 0.3f);
    g.setColour(juce::Colour(8, 8, 9));
    g.fillPath(slotShape);
    recess(g, slotShape, 0.08f * b.getHeight(), 0.9f);
    // A lit stripe on the side the slider has left open.
    const Rect slider =
        slot.withWidth(slot.getWidth() * 0.48f).translated(right ? slot.getWidth() * 0.52f : 0.0f, 0.0f);
    // The stripe belongs to the right-hand position; with the slider at the left, the open part of
    // the slot stays dark.
    if (right)
    {
        // In a 100 by 20 slot the stripe becomes 32 by 8: 44 wide less 6 on each side, and 20 high
        // less the same.
        const Rect litStripe = slot.withWidth(slot.getWidth() * 0.44f).reduced(slot.getHeight() * 0.3f);
        juce::Path stripe;
        stripe.addRoundedRectangle(litStripe.translated(slot.getHeight() * 0.08f, 0.0f), litStripe.getHeight() * 0.5f);
        glow(g, stripe, SkinStyle::accent.withAlpha(0.8f), 0.1f * b.getHeight());
        g.setColour(SkinStyle::accent);
        g.fillPath(stripe);
    }
    juce::Path knobShape;
    knobShape.addRoundedRectangle(slider.reduced(1.0f), slider.getHeight() * 0.25f);
    castShadow(g, knobShape, 0.06f * b.getHeight(), 0.05f * b.getHeight(), 0.6f);
    fillDiagonal(g, knobShape, juce::Colour(238, 240, 242), juce::Colour(110, 114, 120));
    g.setColour(juce::Colours::black.withAlpha(0.35f));
    // Five grip lines spaced symmetrically about the slider's centre, covering 56 percent of its
    // width.
    for (int i = -2; i <= 2; ++i)
    {
        const float x = slider.getCentreX() + static_cast<float>(i) * slider.getWidth() * 0.14f;
        g.drawLine(x, slider.getY() + slider.getHeight() * 0.22f, x, slider.getBottom() - slider.getHeight() * 0.22f,
                   std::max(1.0f, 0.05f * slider.getHeight()));
    }
    bevel(g, knobShape, 0.04f * b.getHeight(), 0.5f, 0.4f);
}

void pushButton(juce::Graphics& g, Rect b, bool pressed, juce::Colour cap, juce::Colour litColour, float corner)
{
    juce::Path well;
    well.addRoundedRectangle(b, corner * 1.2f);
    g.setColour(juce::Colour(8, 8, 9));
    g.fillPath(well);
    recess(g, well, 0.05f * b.getHeight(), 0.8f);
    const float inset = 0.1f * std::min(b.getWidth(), b.getHeight());
    // The face moves inside a fixed well: for a 60 by 40 button the inset is 4, so it sits 1 lower
    // when pressed and 0.6 higher when released. Its shadow shortens to match.
    const Rect top = b.reduced(inset).translated(0.0f, pressed ? 0.25f * inset : -0.15f * inset);
    juce::Path face;
    face.addRoundedRectangle(top, corner);
    castShadow(g, face, (pressed ? 0.2f : 0.6f) * inset, 0.4f * inset, 0.6f);
    fillVertical(g, face, cap.brighter(pressed ? 0.1f : 0.45f), cap.darker(pressed ? 0.7f : 0.35f));
    if (pressed)
    {
        // The light appears only while pressed and takes the middle 56 percent of the face's width
        // and 28 percent of its height.
        const Rect lens = top.reduced(top.getWidth() * 0.22f, top.getHeight() * 0.36f);
        juce::Path lensShape;
        lensShape.addRoundedRectangle(lens, lens.getHeight() * 0.5f);
        glow(g, lensShape, litColour.withAlpha(0.9f), 0.35f * inset);
        g.setColour(litColour);
        g.fillPath(lensShape);
        g.setColour(litColour.interpolatedWith(juce::Colours::white, 0.6f));
        g.fillRoundedRectangle(lens.reduced(lens.getHeight() * 0.3f), lens.getHeight() * 0.2f);
    }
    bevel(g, face, 0.3f * inset, pressed ? 0.15f : 0.45f, 0.45f);
}

void screw(juce::Graphics& g, Point c, float r, float turn)
{
    const juce::Path head = disc(c, r);
    castShadow(g, head, 0.2f * r, 0.25f * r, 0.5f);
    fillDiagonal(g, head, juce::Colour(214, 216, 220), juce::Colour(70, 72, 78));
    juce::Path slot;
    // The slot is built around the origin so that the rotation, in radians, turns it about its own
    // middle before it is moved to the screw's centre. Its corners stay within about 0.81 of r,
    // inside the head.
    slot.addRectangle(-0.8f * r, -0.14f * r, 1.6f * r, 0.28f * r);
    slot.applyTransform(juce::AffineTransform::rotation(turn).translated(c));
    g.setColour(juce::Colour(30, 31, 34));
    g.fillPath(slot);
    bevel(g, head, 0.1f * r, 0.5f, 0.4f);
}

} // namespace SkinDrawing
