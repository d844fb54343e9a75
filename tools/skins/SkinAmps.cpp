// The archives "Amp 1", "Amp 2" and "Amp 3": three amplifier heads of our own, each with its
// colour, covering and grille, their knobs, switches and lamps, and their guide pictures.
//
//   Amp 1: black grain, a perforated steel grille glowing red, a graphite panel, chrome knobs.
//   Amp 2: midnight-blue grain, louvred steel, a brushed aluminium panel, silver-capped knobs.
//   Amp 3: oxblood grain with cream piping, a woven cloth grille, a black panel printed in gold,
//          ivory knobs.

#include "tools/skins/SkinArt.h"
#include "tools/skins/SkinDrawing.h"
#include "tools/skins/SkinTextures.h"

#include <cmath>

namespace SkinArt
{

namespace
{

using namespace SkinDrawing;
using juce::Colour;
using juce::Graphics;
using juce::Path;
namespace Style = SkinStyle;

// The measurements and covering of one amplifier, in pixels of the 1600 x 900 canvas that its skin
// is painted on. The three constants below fill it by position, so the order of the fields
// matters: a field moved or inserted here shifts their values without warning wherever the types
// still fit.
struct Head
{
    // The outer edge of the shell. The handle, the corner caps and the crop of the guide picture
    // are all placed from it, so moving the box moves them too.
    Rect box;
    Colour tolex;
    float grain;
    // Passed to the covering's texture together with the grain. Each head has its own value.
    std::uint32_t seed;
    // Both lie inside the box with the panel below the grille. recessFront joins them into one
    // black opening, so the strip between them shows as a dark gap: for amp1 the grille ends at y
    // = 524 and the panel starts at 546, leaving 22 pixels.
    Rect grille, panel;
};

// The label, button and lamp positions in the paint functions are written as plain canvas numbers
// and do not follow these rectangles. If a panel here is moved, the groupLabel calls and the
// channel buttons have to be moved by hand.
const Head amp1{{240.0f, 206.0f, 1220.0f, 530.0f}, Colour(27, 27, 29), 2.6f, 11u, {272.0f, 238.0f, 1156.0f, 286.0f},
                {272.0f, 546.0f, 1156.0f, 170.0f}};
const Head amp2{{250.0f, 214.0f, 1200.0f, 490.0f}, Colour(28, 38, 64), 3.0f, 12u, {282.0f, 246.0f, 1136.0f, 236.0f},
                {282.0f, 512.0f, 1136.0f, 168.0f}};
const Head amp3{{398.0f, 222.0f, 934.0f, 494.0f}, Colour(96, 22, 32), 3.4f, 13u, {432.0f, 256.0f, 866.0f, 258.0f},
                {432.0f, 532.0f, 866.0f, 162.0f}};

// The shell: covered box, its shadow on the wall and where it stands.
void shell(Graphics& g, const Head& head)
{
    const Path outline = roundedRect(head.box, 18.0f);
    Path floor;
    // The ellipse starts 30 pixels in from the left and ends 10 beyond the right edge, so the
    // shadow leans to the right. It runs from 12 pixels above the bottom of the box to 18 below.
    // The upper part is hidden once the covering is painted over it.
    floor.addEllipse(head.box.getX() + 30.0f, head.box.getBottom() - 12.0f, head.box.getWidth() - 20.0f, 30.0f);
    juce::DropShadow(juce::Colours::black.withAlpha(0.7f), 16, {10, 2}).drawForPath(g, floor);
    castShadow(g, outline, 26.0f, 30.0f, 0.75f);
    // The cast to int drops any fraction of a pixel, and the 2 added makes the texture larger than
    // the box on both sides: 1220 x 530 gives 1222 x 532. The other textures in these paint
    // functions are sized the same way.
    fillWith(g, outline,
             SkinTextures::tolex(static_cast<int>(head.box.getWidth()) + 2, static_cast<int>(head.box.getHeight()) + 2,
                                 head.tolex, head.grain, 1.2f, head.seed));
    // The covering wraps round the edges: lighter on top, darker at the bottom.
    bevel(g, outline, 5.0f, 0.22f, 0.55f);
    // The dark outline comes last, so that it lies on top of both the covering and the bevel and
    // closes the edge.
    g.setColour(juce::Colours::black.withAlpha(0.8f));
    g.strokePath(outline, juce::PathStrokeType(1.5f));
}

// A strap handle lying on top of the shell, seen edge-on, held by two end caps.
void handle(Graphics& g, const Head& head, Colour strap, Colour caps)
{
    const float cx = head.box.getCentreX(), top = head.box.getY();
    // The strap spans from 11 pixels above the top of the shell to 1 pixel below it, so no gap
    // shows between the two. The shell must already be painted, or it would cover that overlap and
    // the shadows that fall on it.
    const Rect strapArea(cx - 120.0f, top - 11.0f, 240.0f, 12.0f);
    const Path band = roundedRect(strapArea, 6.0f);
    castShadow(g, band, 5.0f, 6.0f, 0.6f);
    fillVertical(g, band, strap.brighter(0.9f), strap.darker(0.7f));
    // Stitching along the strap's edge.
    Path stitches, seam;
    // Five pixels of thread, then four of gap.
    const float dashes[] = {5.0f, 4.0f};
    seam.startNewSubPath(strapArea.getX() + 10.0f, strapArea.getY() + 3.5f);
    seam.lineTo(strapArea.getRight() - 10.0f, strapArea.getY() + 3.5f);
    // The dashes come back as closed outlines in stitches, not as a line, which is why they are
    // filled below and not stroked.
    juce::PathStrokeType(1.0f).createDashedStroke(stitches, seam, dashes, 2);
    g.setColour(strap.brighter(1.6f).withAlpha(0.6f));
    g.fillPath(stitches);
    // The caps are 24 wide and centred 128 from the middle, so they reach from 116 to 140. The
    // strap ends at 120, so each cap hides its last 4 pixels, and they have to be painted after
    // it.
    for (float x : {cx - 128.0f, cx + 128.0f})
    {
        const Path cap = roundedRect(Rect(x - 12.0f, top - 13.0f, 24.0f, 15.0f), 4.0f);
        castShadow(g, cap, 4.0f, 5.0f, 0.6f);
        fillVertical(g, cap, caps.brighter(0.6f), caps.darker(0.6f));
        bevel(g, cap, 1.2f, 0.5f, 0.4f);
        // The last argument depends on x, so the two screws do not come out identical.
        screw(g, {x, top - 5.5f}, 3.0f, x * 0.01f);
    }
}

// Corner protectors: rounded metal caps over each corner of the shell.
void corners(Graphics& g, const Head& head, Colour light, Colour dark, float size)
{
    // Two pixels larger than the shell on every side, so the metal stands slightly proud of the
    // covering.
    const Rect b = head.box.expanded(2.0f);
    for (int i = 0; i < 4; ++i)
    {
        // The index counts through the corners as two bits: 0 is top left, 1 top right, 2 bottom
        // left and 3 bottom right.
        const bool right = i % 2 == 1, bottom = i >= 2;
        const float x0 = right ? b.getRight() : b.getX(), y0 = bottom ? b.getBottom() : b.getY();
        // These signs point from the corner towards the middle of the shell. Every offset below is
        // multiplied by them, so one description of the cap serves all four corners, mirrored as
        // needed.
        const float sx = right ? -1.0f : 1.0f, sy = bottom ? -1.0f : 1.0f;
        Path cap;
        cap.startNewSubPath(x0, y0 + sy * 18.0f);
        // The corner point itself is only the control point, so the outer edge is rounded and
        // starts and ends 18 pixels from it.
        cap.quadraticTo(x0, y0, x0 + sx * 18.0f, y0);
        cap.lineTo(x0 + sx * size, y0);
        // The inner edge runs back to the other side of the shell. With the control point at 0.55
        // of the size, its middle lies at 0.525 of the size from both edges, just past the 0.5 of
        // a straight cut: 30.45 pixels for the 58 of Amp 1.
        cap.quadraticTo(x0 + sx * size * 0.55f, y0 + sy * size * 0.55f, x0, y0 + sy * size);
        cap.closeSubPath();
        castShadow(g, cap, 4.0f, 5.0f, 0.6f);
        fillVertical(g, cap, light, dark);
        {
            // The clip to the cap is needed only for the highlight. Closing this block restores
            // the old clip, so the bevel and the outline that follow are not cut at the edge of
            // the cap.
            juce::Graphics::ScopedSaveState saved(g);
            g.reduceClipRegion(cap);
            // A radial gradient: the first point is the centre, and the distance to the second is
            // the radius at which the white has faded out. For a size of 58 the points lie 6 and
            // 23.2 pixels in along each axis, a radius of about 24.
            g.setGradientFill(juce::ColourGradient(Colour(255, 255, 255).withAlpha(0.45f), x0 + sx * 6.0f,
                                                   y0 + sy * 6.0f, Colour(255, 255, 255).withAlpha(0.0f),
                                                   x0 + sx * size * 0.4f, y0 + sy * size * 0.4f, true));
            g.fillPath(cap);
        }
        bevel(g, cap, 1.5f, 0.45f, 0.5f);
        g.setColour(juce::Colours::black.withAlpha(0.6f));
        g.strokePath(cap, juce::PathStrokeType(1.0f));
        screw(g, {x0 + sx * size * 0.26f, y0 + sy * size * 0.26f}, 3.4f, static_cast<float>(i));
    }
}

// The front's frame: the grille and the panel sit in a recess of the shell.
void recessFront(Graphics& g, const Head& head)
{
    // For amp1 the union runs from y = 238 to 716, and 8 more on each side gives 230 to 724, still
    // inside the box that ends at 736. The grille and the panel are painted over this black
    // afterwards, so it remains as a frame round them and between them.
    const Rect front = head.grille.getUnion(head.panel).expanded(8.0f);
    const Path p = roundedRect(front, 10.0f);
    g.setColour(juce::Colours::black);
    g.fillPath(p);
    recess(g, p, 6.0f, 0.9f);
}

// A perforated steel sheet over a glowing back.
void perforated(Graphics& g, Rect area, Colour glowColour)
{
    const Path plate = roundedRect(area, 8.0f);
    fillWith(g, plate,
             SkinTextures::brushed(static_cast<int>(area.getWidth()) + 2, static_cast<int>(area.getHeight()) + 2,
                                   Colour(30, 31, 34), 0.25f, 21u));
    // The clip cuts off holes that reach over the rounded corners of the plate. It lasts until the
    // function returns, so the closing bevel is confined to the plate as well.
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(plate);
    // The hole is a radius. Each hole is 9.2 across, which leaves 4.8 of steel between neighbours
    // in a row.
    constexpr float pitch = 14.0f, hole = 4.6f;
    // 0.866 is half the square root of 3. With every second row shifted by half a pitch, each hole
    // is 14 pixels from its neighbours in the next row too, the same as within its own row.
    const float rowStep = pitch * 0.866f;
    int row = 0;
    for (float y = area.getY() + 10.0f; y < area.getBottom() - 4.0f; y += rowStep, ++row)
        for (float x = area.getX() + 10.0f + (row % 2 == 1 ? pitch / 2.0f : 0.0f); x < area.getRight() - 4.0f;
             x += pitch)
        {
            // The back glows most at the centre, as if lit by the valves.
            const float dx = (x - area.getCentreX()) / (0.55f * area.getWidth());
            const float dy = (y - area.getCentreY()) / (0.7f * area.getHeight());
            // Beyond the ellipse the sum passes 1 and the difference would turn negative. The
            // clamp is needed because light is squared below, which would otherwise make the far
            // corners bright again.
            const float light = std::max(0.0f, 1.0f - (dx * dx + dy * dy));
            // The 0.15 keeps a little glow in the darkest holes. In the centre light is 1 and the
            // full glow colour is used. Halfway up the left or right edge, light is about 0.17 and
            // the mix about 0.18. In the corners light is 0 and the mix stays at 0.15.
            g.setColour(Colour(6, 4, 4).interpolatedWith(glowColour, 0.15f + 0.85f * light * light));
            g.fillEllipse(x - hole, y - hole, 2.0f * hole, 2.0f * hole);
            // The hole's upper-left wall hides the back.
            g.setColour(juce::Colours::black.withAlpha(0.6f));
            g.drawEllipse(x - hole + 0.8f, y - hole + 0.8f, 2.0f * hole - 1.6f, 2.0f * hole - 1.6f, 1.4f);
        }
    bevel(g, plate, 2.0f, 0.25f, 0.6f);
}

// Horizontal louvres of painted steel.
void louvres(Graphics& g, Rect area)
{
    // The dark back is painted first and stays visible in the gaps between the slats.
    const Path back = roundedRect(area, 6.0f);
    g.setColour(Colour(6, 7, 9));
    g.fillPath(back);
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(back);
    constexpr float slat = 18.0f, gap = 8.0f;
    // Only slats that fit completely are drawn. For the grille of Amp 2, from 246 to 482, they
    // start at 252 and follow every 26 pixels. The ninth starts at 460 and ends at 478, and a
    // tenth would pass the edge.
    for (float y = area.getY() + 6.0f; y + slat < area.getBottom(); y += slat + gap)
    {
        // Each bar is 4 pixels longer than the opening at both ends. Its rounded ends therefore
        // fall outside the clip, and the slats seem to run on behind the frame.
        const Path bar = roundedRect(Rect(area.getX() - 4.0f, y, area.getWidth() + 8.0f, slat), 3.0f);
        castShadow(g, bar, 3.0f, 3.0f, 0.8f);
        // The gradient has to be made anew for each slat, because its end points are canvas
        // positions and not relative to the bar.
        juce::ColourGradient steel(Colour(112, 118, 130), 0.0f, y, Colour(20, 22, 28), 0.0f, y + slat, false);
        steel.addColour(0.18, Colour(72, 78, 90));
        steel.addColour(0.6, Colour(36, 40, 48));
        g.setGradientFill(steel);
        g.fillPath(bar);
        g.setColour(juce::Colours::white.withAlpha(0.25f));
        g.drawLine(area.getX(), y + 1.0f, area.getRight(), y + 1.0f, 1.0f);
    }
    // Painted over the finished slats, so the shade of the opening falls on them as well as on the
    // back.
    recess(g, back, 5.0f, 0.8f);
}

// Woven cloth stretched on a baffle.
void cloth(Graphics& g, Rect area)
{
    const Path p = roundedRect(area, 6.0f);
    fillWith(g, p,
             SkinTextures::cloth(static_cast<int>(area.getWidth()) + 2, static_cast<int>(area.getHeight()) + 2,
                                 Colour(128, 118, 104), Colour(104, 96, 86), 6.0f, 31u));
    // The cloth sags a little light at the top and falls into shade below.
    fillVertical(g, p, Colour(255, 240, 210).withAlpha(0.08f), Colour(0, 0, 0).withAlpha(0.35f));
    recess(g, p, 6.0f, 0.8f);
}

// A badge with the product's name and the model's numeral.
void badge(Graphics& g, Point centre, Colour plate, Colour edge, Colour ink, Colour numeralColour,
           const juce::String& numeral, std::string_view canvas, bool pill)
{
    const juce::Font nameFont = Style::font(Style::Face::extraBold, 40.0f);
    // The words are measured before anything is painted, since the size of the plate follows from
    // them while the plate has to lie beneath them. The font and the spacing of 0.18 must match
    // the call that prints the name below.
    const Rect words = textBounds("CORVANTA", centre, nameFont, 0.18f);
    // expanded adds 34 on the left and right, and withWidth keeps the left edge, so the last 60
    // pixels are added on the right only, as room for the numeral. The name thus stays on the
    // given centre, while the plate reaches further to the right.
    const Rect area = words.expanded(34.0f, 20.0f).withWidth(words.getWidth() + 68.0f + 60.0f);
    // A pill, or a plate with cut corners.
    const float corner = pill ? area.getHeight() / 2.0f : 6.0f;
    const Path p = roundedRect(area, corner);
    castShadow(g, p, 8.0f, 10.0f, 0.7f);
    fillVertical(g, p, edge.brighter(0.6f), edge.darker(0.6f));
    // Five pixels of the edge colour stay visible as a rim. The inner corner is 5 smaller so that
    // both curves run parallel. For the plate this would give 6 - 5 = 1, which is raised to 2.
    const Path inner = roundedRect(area.reduced(5.0f), std::max(2.0f, corner - 5.0f));
    fillVertical(g, inner, plate.brighter(0.25f), plate.darker(0.5f));
    recess(g, inner, 3.0f, 0.7f);
    const Rect name = text(g, "CORVANTA", centre, nameFont, ink, 0.18f);
    SkinCatalogue::registerText(canvas, name);
    // The plate ends 94 pixels after the words, so the numeral's centre is 52 after them. With a
    // radius of 19, the disc leaves 33 pixels to the name and 23 to the edge.
    const Point numeralAt(area.getRight() - 42.0f, centre.y);
    const Path numeralDisc = disc(numeralAt, 19.0f);
    fillVertical(g, numeralDisc, numeralColour.brighter(0.4f), numeralColour.darker(0.5f));
    bevel(g, numeralDisc, 1.5f, 0.5f, 0.5f);
    text(g, numeral, numeralAt, Style::font(Style::Face::extraBold, 24.0f), Colour(250, 250, 250));
    bevel(g, p, 1.5f, 0.5f, 0.5f);
}

// One screw near each corner of the panel, 16 pixels in from both edges. The last argument mixes x
// and y, so it varies from screw to screw.
void panelScrews(Graphics& g, Rect panel)
{
    for (float x : {panel.getX() + 16.0f, panel.getRight() - 16.0f})
        for (float y : {panel.getY() + 16.0f, panel.getBottom() - 16.0f})
            screw(g, {x, y}, 5.0f, x * 0.013f + y * 0.021f);
}

// Printed words that are not control captions: group names and their brackets.
void groupLabel(Graphics& g, std::string_view canvas, const juce::String& words, float left, float right, float y,
                Colour colour, float size, bool below)
{
    const juce::Font f = Style::font(Style::Face::bold, size);
    // Measured first because the line is either broken round the words or placed just above them.
    // The text call further down uses the same centre, font and spacing, so this is also the area
    // to register.
    const Rect ink = textBounds(words, {(left + right) / 2.0f, y}, f, 0.2f);
    g.setColour(colour.withAlpha(0.8f));
    // With below set, the line runs 6 pixels above the words and its ends turn up, towards
    // controls above. Otherwise the line is level with the middle of the words and its ends turn
    // down, towards controls below.
    const float lineY = below ? ink.getY() - 6.0f : ink.getCentreY();
    const float tick = below ? -6.0f : 6.0f;
    Path bracket;
    bracket.startNewSubPath(left, lineY + tick);
    bracket.lineTo(left, lineY);
    // In the broken form the line stops 8 pixels before the words and starts again 8 pixels after
    // them. The words must therefore be more than 16 pixels narrower than the span from left to
    // right, or the line would run back past its own start.
    bracket.lineTo(below ? right : ink.getX() - 8.0f, lineY);
    if (!below)
    {
        bracket.startNewSubPath(ink.getRight() + 8.0f, lineY);
        bracket.lineTo(right, lineY);
    }
    // Both forms have reached the right end by now, so they share this last tick.
    bracket.lineTo(right, lineY + tick);
    g.strokePath(bracket, juce::PathStrokeType(1.5f));
    text(g, words, {(left + right) / 2.0f, y}, f, colour, 0.2f);
    SkinCatalogue::registerText(canvas, ink);
}

// Paints from back to front: shell, handle, recess, grille, panel, printing, badge and corner
// caps. Each step paints over what came before, so changing the order hides parts. The other two
// heads follow the same order, except that Amp 3 has no corner caps or badge plate.
void paintAmp1(Graphics& g)
{
    const Head& h = amp1;
    shell(g, h);
    handle(g, h, Colour(30, 30, 32), Colour(180, 184, 190));
    recessFront(g, h);
    perforated(g, h.grille, Colour(196, 36, 26));
    // The panel: graphite, brushed, with red rules along its edges.
    const Path panel = roundedRect(h.panel, 8.0f);
    fillWith(g, panel,
             SkinTextures::brushed(static_cast<int>(h.panel.getWidth()) + 2, static_cast<int>(h.panel.getHeight()) + 2,
                                   Colour(46, 47, 51), 0.3f, 41u));
    // Two nearly transparent colours over the metal: a faint light at the top that turns to shade
    // at the bottom, while the brushed texture still shows through.
    fillVertical(g, panel, Colour(255, 255, 255).withAlpha(0.06f), Colour(0, 0, 0).withAlpha(0.3f));
    bevel(g, panel, 2.0f, 0.35f, 0.6f);
    g.setColour(Colour(214, 48, 38));
    // The red lines lie 8 pixels inside the top and bottom edges. Starting 36 pixels in keeps them
    // clear of the screws, which reach no further than 21.
    g.fillRect(h.panel.getX() + 36.0f, h.panel.getY() + 8.0f, h.panel.getWidth() - 72.0f, 2.0f);
    g.fillRect(h.panel.getX() + 36.0f, h.panel.getBottom() - 10.0f, h.panel.getWidth() - 72.0f, 2.0f);
    panelScrews(g, h.panel);
    // The result is used without a test, so the name must be one that PanelLayouts knows. The same
    // holds for the other two heads and for paintGuide.
    const PanelLayouts::Canvas& canvas = *PanelLayouts::findCanvas("Amp1");
    groupLabel(g, "Amp1", "POWER TUBES", 304.0f, 462.0f, 567.0f, Colour(236, 62, 52), 12.0f, false);
    SkinCatalogue::printCaptions(g, canvas, SkinCatalogue::captionStyle("Amp1"));
    badge(g, {h.grille.getCentreX(), h.grille.getCentreY()}, Colour(22, 22, 24), Colour(190, 194, 200),
          Colour(236, 232, 226), Colour(200, 40, 32), "I", "Amp1", true);
    // Last of all, so that the metal lies over the covering and its outline.
    corners(g, h, Colour(104, 107, 112), Colour(22, 23, 25), 58.0f);
}

void paintAmp2(Graphics& g)
{
    const Head& h = amp2;
    shell(g, h);
    handle(g, h, Colour(22, 30, 52), Colour(220, 224, 230));
    recessFront(g, h);
    louvres(g, h.grille);
    // The panel: brushed aluminium with black printing.
    const Path panel = roundedRect(h.panel, 6.0f);
    fillWith(g, panel,
             SkinTextures::brushed(static_cast<int>(h.panel.getWidth()) + 2, static_cast<int>(h.panel.getHeight()) + 2,
                                   Colour(190, 195, 202), 0.16f, 42u));
    fillVertical(g, panel, Colour(255, 255, 255).withAlpha(0.12f), Colour(0, 0, 0).withAlpha(0.22f));
    bevel(g, panel, 2.0f, 0.6f, 0.5f);
    g.setColour(Colour(30, 34, 42));
    // The line lies at the height of the lower screws, y = 666 to 669. It begins 24 pixels in and
    // the screws end at 21, so 3 pixels stay free between them.
    g.fillRect(h.panel.getX() + 24.0f, h.panel.getBottom() - 14.0f, h.panel.getWidth() - 48.0f, 3.0f);
    panelScrews(g, h.panel);
    groupLabel(g, "Amp2", "POWER TUBES", 376.0f, 537.0f, 532.0f, Colour(26, 28, 32), 11.0f, false);
    SkinCatalogue::printCaptions(g, *PanelLayouts::findCanvas("Amp2"), SkinCatalogue::captionStyle("Amp2"));
    badge(g, {h.grille.getCentreX(), h.grille.getCentreY()}, Colour(30, 64, 128), Colour(214, 218, 224),
          Colour(238, 242, 248), Colour(60, 150, 230), "II", "Amp2", false);
    corners(g, h, Colour(236, 238, 242), Colour(96, 100, 106), 52.0f);
}

void paintAmp3(Graphics& g)
{
    const Head& h = amp3;
    shell(g, h);
    handle(g, h, Colour(70, 16, 24), Colour(214, 190, 120));
    // Cream piping round the front.
    const Path piping = roundedRect(h.box.reduced(14.0f), 12.0f);
    g.setColour(Colour(0, 0, 0).withAlpha(0.5f));
    // The shadow is the same line, one pixel wider and shifted down and to the right. It must come
    // before the cream line, which then leaves only its edge visible.
    g.strokePath(piping, juce::PathStrokeType(4.5f), juce::AffineTransform::translation(1.5f, 2.0f));
    g.setColour(Colour(226, 212, 178));
    g.strokePath(piping, juce::PathStrokeType(3.5f));
    // Has to follow the piping: at the bottom both reach y = 702, and the black opening covers the
    // inner half of the line there.
    recessFront(g, h);
    cloth(g, h.grille);
    // The panel: black gloss with a gold rule.
    const Path panel = roundedRect(h.panel, 6.0f);
    fillVertical(g, panel, Colour(34, 32, 32), Colour(10, 10, 11));
    {
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(panel);
        // A straight gradient from the top left corner of the panel to a point 300 pixels along
        // its bottom edge. The gloss therefore lies on the left part only, and the rest stays
        // plain black.
        g.setGradientFill(juce::ColourGradient(Colour(255, 255, 255).withAlpha(0.12f), h.panel.getX(), h.panel.getY(),
                                               Colour(255, 255, 255).withAlpha(0.0f), h.panel.getX() + 300.0f,
                                               h.panel.getBottom(), false));
        g.fillPath(panel);
    }
    bevel(g, panel, 2.0f, 0.3f, 0.6f);
    const Path rule = roundedRect(h.panel.reduced(9.0f), 4.0f);
    g.setColour(Colour(200, 160, 82));
    g.strokePath(rule, juce::PathStrokeType(1.5f));
    // Two pixels further in than on the other heads. The gold rule runs 9 pixels inside the edge,
    // and the screws now start at 13, clear of the line.
    panelScrews(g, h.panel.reduced(2.0f));
    const Colour gold(226, 186, 104);
    groupLabel(g, "Amp3", "TREMOLO", 812.0f, 936.0f, 676.0f, gold, 12.0f, true);
    // The two channel buttons the invisible mode areas lie over.
    for (const auto& [y, words] : {std::pair{580.0f, "HI"}, std::pair{640.0f, "LO"}})
    {
        // Painted unlit here. The lit button is a separate picture from paintAmp3Mode laid over
        // this one, so position, size, corner and cap colour must agree in both places.
        pushButton(g, Rect(40.0f, 40.0f).withCentre({491.0f, y}), false, Colour(212, 198, 164), SkinStyle::amber, 5.0f);
        text(g, words, {491.0f, y - 1.0f}, Style::font(Style::Face::extraBold, 14.0f), Colour(40, 28, 18), 0.05f);
    }
    SkinCatalogue::printCaptions(g, *PanelLayouts::findCanvas("Amp3"), SkinCatalogue::captionStyle("Amp3"));
    // The name in gold straight on the cloth.
    const Point at(h.grille.getCentreX(), h.grille.getCentreY() - 6.0f);
    const juce::Font script = Style::font(Style::Face::boldItalic, 58.0f);
    // The dark copy goes down first, shifted by 2 and 3 pixels, and gives the gold letters a
    // shadow on the cloth.
    text(g, "Corvanta", at.translated(2.0f, 3.0f), script, Colour(0, 0, 0).withAlpha(0.55f), 0.02f);
    // The returned area places the line and the numeral below, so both move along if the font or
    // the name changes.
    const Rect name = text(g, "Corvanta", at, script, gold, 0.02f);
    SkinCatalogue::registerText("Amp3", name);
    g.setColour(gold);
    g.fillRoundedRectangle(name.getX() + 10.0f, name.getBottom() + 10.0f, name.getWidth() - 20.0f, 3.0f, 1.5f);
    text(g, "III", {at.x, name.getBottom() + 34.0f}, Style::font(Style::Face::extraBold, 20.0f), gold, 0.3f);
}

// The channel lamp lit in one of the two buttons; nothing else on the canvas.
void paintAmp3Mode(Graphics& g, bool hi)
{
    // The same two heights as the unlit buttons in paintAmp3. This picture covers the whole
    // canvas, so its coordinates are those of the skin itself.
    const float y = hi ? 580.0f : 640.0f;
    const Rect button = Rect(40.0f, 40.0f).withCentre({491.0f, y});
    pushButton(g, button, true, Colour(212, 198, 164), SkinStyle::amber, 5.0f);
    // One pixel lower than on the unlit button.
    text(g, hi ? "HI" : "LO", {491.0f, y}, Style::font(Style::Face::extraBold, 14.0f), Colour(60, 30, 8), 0.05f);
    // The amber light leaks round the cap onto the panel.
    Path halo;
    halo.addRoundedRectangle(button.expanded(3.0f), 8.0f);
    Path ring(halo);
    ring.addRoundedRectangle(button.reduced(1.0f), 6.0f);
    // Even-odd filling turns the inner rectangle into a hole and leaves a ring 4 pixels wide, from
    // 3 outside the button to 1 inside it. With non-zero winding, both rectangles would fill as
    // one solid shape and the amber would cover the button and its letters.
    ring.setUsingNonZeroWinding(false);
    glow(g, ring, SkinStyle::amber.withAlpha(0.8f), 6.0f);
    g.setColour(SkinStyle::amber.withAlpha(0.9f));
    g.fillPath(ring);
}

// Fields that are not set here keep the defaults of KnobStyle, among them the pointer's colour,
// which the other two styles do set. A change to those defaults therefore shows on this knob.
KnobStyle amp1Knob()
{
    KnobStyle s;
    s.ringLit = Colour(240, 52, 42);
    s.skirtLight = Colour(236, 238, 242);
    s.skirtDark = Colour(66, 68, 74);
    s.metalSkirt = true;
    s.knurls = 36;
    s.capLight = Colour(52, 52, 56);
    s.capDark = Colour(8, 8, 9);
    s.capRadius = 0.26f;
    s.pointerFrom = 0.08f;
    s.pointerTo = 0.345f;
    return s;
}

// The reverse of the first style in its tones: a dark skirt with a light cap, so the pointer needs
// a dark colour of its own to stand out.
KnobStyle amp2Knob()
{
    KnobStyle s;
    s.ringLit = Colour(70, 190, 255);
    s.skirtLight = Colour(60, 62, 68);
    s.skirtDark = Colour(8, 8, 10);
    s.knurls = 44;
    s.capLight = Colour(234, 237, 241);
    s.capDark = Colour(126, 131, 138);
    s.capRadius = 0.27f;
    s.brushing = 0.25f;
    s.pointer = Colour(20, 22, 26);
    s.pointerFrom = 0.1f;
    s.pointerTo = 0.3f;
    s.pointerWidth = 0.036f;
    return s;
}

// Skirt and cap are both ivory here, so it is the fluting and the dark brown pointer that set the
// parts off from each other.
KnobStyle amp3Knob()
{
    KnobStyle s;
    s.ringLit = Colour(255, 186, 64);
    s.skirtLight = Colour(246, 238, 216);
    s.skirtDark = Colour(146, 132, 104);
    s.fluted = true;
    s.capLight = Colour(250, 244, 228);
    s.capDark = Colour(176, 162, 132);
    s.capRadius = 0.25f;
    s.pointer = Colour(70, 34, 22);
    s.pointerFrom = 0.05f;
    s.pointerTo = 0.34f;
    s.pointerWidth = 0.04f;
    return s;
}

// Adds one strip of frames for each name, all with the same size and look. The style is passed as
// a function and called for each frame. Size and style are captured by value, so the stored
// painter does not depend on the arguments of this call.
void addKnobs(std::vector<SkinCatalogue::SkinImage>& images, const char* archive, int size, KnobStyle (*style)(),
              std::initializer_list<const char*> names)
{
    for (const char* name : names)
        images.push_back(knobStrip(archive, name, size,
                                   [size, style](Graphics& g, float v)
                                   {
                                       const float half = static_cast<float>(size) / 2.0f;
                                       knob(g, style(), {half, half}, static_cast<float>(size), v);
                                   }));
}

// A guide picture for the model selector: the head with its controls, shrunk.
void paintGuide(Graphics& g, std::string_view canvasName, const Head& head)
{
    // Starts from the whole canvas put together by SkinCatalogue, not from the bare skin.
    const juce::Image full = SkinCatalogue::composed(*PanelLayouts::findCanvas(canvasName));
    const float heightShown = head.box.getHeight() + 70.0f;
    // The width follows from the height in the proportions of the guide, so the picture is not
    // stretched. For Amp 1 the height is 530 + 70 = 600 and the width 600 * 740 / 308, about 1442,
    // which is then reduced to 740 x 308.
    const float widthShown = heightShown * 740.0f / 308.0f;
    const juce::Rectangle<int> crop = Rect(widthShown, heightShown)
                                          .withCentre(head.box.getCentre().translated(6.0f, 6.0f))
                                          .getSmallestIntegerContainer();
    // The crop is limited to the canvas, so no empty border from outside it can get into the
    // picture. With the present heads the crop already lies within the canvas.
    g.drawImageAt(SkinTextures::reduce(full.getClippedImage(crop.getIntersection(full.getBounds())), 740, 308), 0, 0);
}

// Differs from led only in the jewel flag, which led leaves at its default.
LampStyle jewel(Colour lit, Colour unlit)
{
    LampStyle s;
    s.lit = lit;
    s.unlit = unlit;
    s.jewel = true;
    return s;
}

LampStyle led(Colour lit, Colour unlit)
{
    LampStyle s;
    s.lit = lit;
    s.unlit = unlit;
    return s;
}

} // namespace

// Appends the pictures of the three archives to the list and leaves what is already in it. The
// file names are how a picture is found again, so they must stay as they are. The painters hold
// their colours by value, because the local colours here are gone once this function returns.
void addAmps(std::vector<SkinCatalogue::SkinImage>& images)
{
    using SkinCatalogue::SkinImage;
    const Colour red(238, 46, 36), redDark(60, 14, 12), blue(90, 196, 255), blueDark(16, 40, 60);

    // The size must stay 1600 x 900, as the head rectangles and the printed positions are given in
    // these pixels.
    images.push_back(single("Amp 1", "Amp1Skin.png", 1600, 900, paintAmp1));
    images.push_back(single("Amp 1", "Amp1Guide.png", 740, 308, [](Graphics& g) { paintGuide(g, "Amp1", amp1); }));
    addKnobs(images, "Amp 1", 120, amp1Knob,
             {"knobAmp1Gain.png", "knobAmp1Low.png", "knobAmp1Mid.png", "knobAmp1High.png", "knobAmp1Volume.png",
              "knobAmp1Resonance.png", "knobAmp1Presence.png"});
    // Inverted and following the mouse: frame 1 is the switch at rest, on.
    images.push_back(twoFrames("Amp 1", "buttonAmp1Power.png", 72, 96,
                               [](Graphics& g, bool on) {
                                   // Centred in the frame of 72 x 96, with 12 pixels free at the
                                   // sides and 8 above and below.
                                   rocker(g, {12.0f, 8.0f, 48.0f, 80.0f}, on, Colour(30, 30, 32), Colour(236, 62, 52));
                               }));
    images.push_back(twoFrames("Amp 1", "indicatorAmp1PowerLED.png", 64, 64,
                               [red, redDark](Graphics& g, bool on) {
                                   lamp(g, jewel(red, redDark), {32.0f, 32.0f}, 14.0f, on);
                               }));
    for (const char* name : {"buttonAmp1EL34Crop.png", "buttonAmp16L6Crop.png", "buttonAmp1KT88Crop.png"})
        images.push_back(twoFrames("Amp 1", name, 64, 56,
                                   [red](Graphics& g, bool on) {
                                       // The cap leaves 6 pixels free on every side of the frame,
                                       // as it does on the larger buttons of Amp 2.
                                       pushButton(g, {6.0f, 6.0f, 52.0f, 44.0f}, on, Colour(58, 60, 64), red, 6.0f);
                                   }));
    for (const char* name : {"indicatorAmp1EL34LED.png", "indicatorAmp16L6LED.png", "indicatorAmp1KT88LED.png"})
        images.push_back(twoFrames("Amp 1", name, 40, 40,
                                   [red, redDark](Graphics& g, bool on) {
                                       lamp(g, led(red, redDark), {20.0f, 20.0f}, 8.5f, on);
                                   }));

    images.push_back(single("Amp 2", "Amp2Skin.png", 1600, 900, paintAmp2));
    images.push_back(single("Amp 2", "Amp2Guide.png", 740, 308, [](Graphics& g) { paintGuide(g, "Amp2", amp2); }));
    addKnobs(images, "Amp 2", 136, amp2Knob,
             {"knobAmp2Pre.png", "knobAmp2Low.png", "knobAmp2Mid.png", "knobAmp2High.png", "knobAmp2Post.png",
              "knobAmp2Resonance.png", "knobAmp2Presence.png", "knobAmp2Focus.png"});
    images.push_back(twoFrames("Amp 2", "indicatorAmp2Power.png", 56, 56,
                               [blue, blueDark](Graphics& g, bool on) {
                                   lamp(g, led(blue, blueDark), {28.0f, 28.0f}, 12.0f, on);
                               }));
    images.push_back(twoFrames("Amp 2", "buttonAmp2Power.png", 80, 96,
                               [](Graphics& g, bool on) {
                                   batToggle(g, {8.0f, 4.0f, 64.0f, 88.0f}, on, Colour(200, 204, 210));
                               }));
    for (const char* name : {"indicatorAmp2EL34LED.png", "indicatorAmp26L6LED.png", "indicatorAmp2KT88LED.png"})
        images.push_back(twoFrames("Amp 2", name, 48, 48,
                                   [blue, blueDark](Graphics& g, bool on) {
                                       lamp(g, led(blue, blueDark), {24.0f, 24.0f}, 10.0f, on);
                                   }));
    for (const char* name : {"buttonAmp2EL34.png", "buttonAmp26L6.png", "buttonAmp2KT88.png"})
        images.push_back(twoFrames("Amp 2", name, 88, 64,
                                   [blue](Graphics& g, bool on) {
                                       pushButton(g, {6.0f, 6.0f, 76.0f, 52.0f}, on, Colour(176, 182, 190), blue, 7.0f);
                                   }));

    images.push_back(single("Amp 3", "Amp3Skin.png", 1600, 900, paintAmp3));
    images.push_back(single("Amp 3", "Amp3Guide.png", 740, 308, [](Graphics& g) { paintGuide(g, "Amp3", amp3); }));
    addKnobs(images, "Amp 3", 104, amp3Knob,
             {"knobAmp3VolTB.png", "knobAmp3Treble.png", "knobAmp3Bass.png", "knobAmp3Tone.png", "knobAmp3Depth.png",
              "knobAmp3ToneCut.png", "knobAmp3VolMast.png"});
    images.push_back(twoFrames("Amp 3", "indicatorAmp3PowerLED.png", 64, 64,
                               [](Graphics& g, bool on) {
                                   lamp(g, jewel(SkinStyle::amber, Colour(70, 40, 10)), {32.0f, 32.0f}, 14.0f, on);
                               }));
    // Not inverted: frame 0 is the switch at rest, up.
    images.push_back(twoFrames("Amp 3", "buttonAmp3Power.png", 80, 100,
                               [](Graphics& g, bool pressed) {
                                   // The flag is turned round because this switch counts the other
                                   // way from those of the first two heads: frame 0 has pressed
                                   // false and must show the lever up.
                                   batToggle(g, {8.0f, 4.0f, 64.0f, 92.0f}, !pressed, Colour(240, 230, 204));
                               }));
    // Two pictures as large as the canvas, each empty but for its own button, so they can be laid
    // over the skin without an offset.
    images.push_back(single("Amp 3", "indicatorAmp3Hi.png", 1600, 900, [](Graphics& g) { paintAmp3Mode(g, true); }));
    images.push_back(single("Amp 3", "indicatorAmp3Lo.png", 1600, 900, [](Graphics& g) { paintAmp3Mode(g, false); }));
}

} // namespace SkinArt
