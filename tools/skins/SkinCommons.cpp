// The archive "Commons": the editor's background and shadow, the footers' buttons, the shared
// knobs and footswitch, icons, the tuner's face, the microphone and the cabinet pictures.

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

constexpr int width = PanelLayouts::headWidth, height = PanelLayouts::headHeight;
// Both painters of the room use these edges, so the wall between them is 676 px high and the shade
// in BackgroundShadow.png meets the bands drawn in Background.png. Moving an edge here moves it in
// both pictures.
constexpr float toolbarBottom = 84.0f, footerTop = 760.0f;

// A glyph drawn as strokes, with a dark rim so it reads on any button.
void strokeGlyph(Graphics& g, const Path& path, Colour colour, float thickness)
{
    // The rim is the same stroke made 2.5 px wider and laid down first, so 1.25 px of it shows on
    // each side. A 4 px glyph therefore takes up 6.5 px, which has to fit inside the frame.
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    g.strokePath(path,
                 juce::PathStrokeType(thickness + 2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour(colour);
    g.strokePath(path, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// The glyph of an icon button that turns green when on: light at rest, dark on the green.
void toggleGlyph(Graphics& g, const Path& path, bool on, float thickness)
{
    if (!on)
    {
        strokeGlyph(g, path, Style::glyph, thickness);
        return;
    }
    // There is no rim here, as the glyph itself is dark. Its lines therefore come out 2.5 px
    // narrower than those of the same glyph at rest.
    g.setColour(Style::glyphDark);
    g.strokePath(path, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void fillGlyph(Graphics& g, const Path& path, Colour colour)
{
    // The stroke is centred on the outline and the fill then covers its inner half, which leaves a
    // rim of 1.25 px outside the shape. In a path with a hole the rim also reaches 1.25 px into
    // the hole.
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    g.strokePath(path, juce::PathStrokeType(2.5f));
    g.setColour(colour);
    g.fillPath(path);
}

// Unit-square glyphs, scaled into `box`.
Path fitted(Path p, Rect box)
{
    // Scaling comes first, then the move; the other way round the box's position would be scaled
    // too. In the 44 px box at (38, 30) the point (0.5, 0.5) lands on (60, 52). Strokes are
    // applied after this, so their thickness stays in pixels.
    p.applyTransform(juce::AffineTransform::scale(box.getWidth(), box.getHeight()).translated(box.getPosition()));
    return p;
}

Path tunerGlyph()
{
    Path p;
    // The dial's arc spans 1.05 radians to each side of the top. Its centre lies low in the
    // square, at y = 0.8, so the dial fills the part above.
    p.addCentredArc(0.5f, 0.8f, 0.46f, 0.46f, 0.0f, -1.05f, 1.05f, true);
    for (int i = -2; i <= 2; ++i)
    {
        // Five ticks at -1, -0.5, 0, 0.5 and 1 radian, just inside the ends of the arc. Each runs
        // inwards from the arc, and the middle one is longer, 0.16 against 0.10.
        const float a = static_cast<float>(i) * 0.5f;
        const Point outer = onCircle({0.5f, 0.8f}, 0.46f, a), inner = onCircle({0.5f, 0.8f}, i == 0 ? 0.3f : 0.36f, a);
        p.startNewSubPath(inner);
        p.lineTo(outer);
    }
    // The needle stops at 0.4, short of the arc at 0.46, and leans to one side so that it does not
    // cover the middle tick.
    p.startNewSubPath(0.5f, 0.8f);
    p.lineTo(onCircle({0.5f, 0.8f}, 0.4f, -0.32f));
    return p;
}

Path stompGlyph()
{
    Path p;
    p.addRoundedRectangle(0.24f, 0.04f, 0.52f, 0.92f, 0.08f);
    // The page buttons stroke these outlines at 4 px. A circle 0.14 wide is 6.2 px across on the
    // 44 px glyph, so only about 2 px of its hole stays open; a smaller one would close up.
    p.addEllipse(0.32f, 0.17f, 0.14f, 0.14f);
    p.addEllipse(0.54f, 0.17f, 0.14f, 0.14f);
    p.addEllipse(0.39f, 0.58f, 0.22f, 0.22f);
    return p;
}

Path ampGlyph()
{
    Path p;
    p.addRoundedRectangle(0.04f, 0.14f, 0.92f, 0.72f, 0.08f);
    p.startNewSubPath(0.04f, 0.62f);
    p.lineTo(0.96f, 0.62f);
    for (int i = 0; i < 3; ++i)
    {
        // The lines lie at y = 0.28, 0.38 and 0.48, all above the divider at 0.62.
        const float y = 0.28f + 0.1f * static_cast<float>(i);
        p.startNewSubPath(0.18f, y);
        p.lineTo(0.82f, y);
    }
    // The centres run from x = 0.2 to 0.72. On the 44 px glyph each circle is only 2.2 px across,
    // less than the 4 px stroke, so it closes up into a solid dot.
    for (int i = 0; i < 5; ++i)
        p.addEllipse(0.2f + 0.13f * static_cast<float>(i) - 0.025f, 0.715f, 0.05f, 0.05f);
    return p;
}

Path cabGlyph()
{
    Path p;
    p.addRoundedRectangle(0.14f, 0.04f, 0.72f, 0.92f, 0.08f);
    // Both circles are centred on (0.5, 0.5). addEllipse() takes the top-left corner, so a change
    // of size has to move the corner by half as much.
    p.addEllipse(0.22f, 0.22f, 0.56f, 0.56f);
    p.addEllipse(0.43f, 0.43f, 0.14f, 0.14f);
    return p;
}

Path fxGlyph()
{
    Path p;
    for (int wave = 0; wave < 2; ++wave)
    {
        const float amplitude = wave == 0 ? 0.3f : 0.14f, y0 = wave == 0 ? 0.42f : 0.78f;
        for (int i = 0; i <= 48; ++i)
        {
            const float x = static_cast<float>(i) / 48.0f;
            // Three half waves fit the width, and their height fades to 40 percent at the right
            // end. Y grows downwards, so the minus sign makes the curve start upwards: the first
            // wave peaks at x = 1/6 with y = 0.42 - 0.3 * 0.9 = 0.15.
            const float y = y0 - amplitude * std::sin(x * 3.0f * pi) * (1.0f - 0.6f * x);
            if (i == 0)
                p.startNewSubPath(0.04f + 0.92f * x, y);
            else
                p.lineTo(0.04f + 0.92f * x, y);
        }
    }
    return p;
}

Path midiGlyph()
{
    Path p;
    p.addEllipse(0.08f, 0.04f, 0.84f, 0.84f);
    for (int i = 0; i < 5; ++i)
    {
        // Five pins 45 degrees apart. With pi added the angles run from 1.5 pi to 2.5 pi, so the
        // pins fill one half of a circle of radius 0.24 round the socket's centre at (0.5, 0.46).
        const float a = pi * (0.5f + 0.25f * static_cast<float>(i));
        const Point pin = onCircle({0.5f, 0.46f}, 0.24f, a + pi);
        p.addEllipse(pin.x - 0.05f, pin.y - 0.05f, 0.1f, 0.1f);
    }
    p.addRectangle(0.44f, 0.04f, 0.12f, 0.08f);
    return p;
}

// A footer page button: a plate with its page's glyph; on, a lit bar and a green glyph.
SkinCatalogue::SkinImage moduleButton(std::string name, Path (*glyph)())
{
    // The glyph function is kept as a pointer and called when a frame is painted, so both frames
    // build their path afresh from the same unit-square shape.
    return twoFrames("Commons", std::move(name), 120, 96,
                     [glyph](Graphics& g, bool on)
                     {
                         // The plate stays 8 px inside the 120 by 96 frame; whatever its shadow
                         // draws beyond that margin is cut off by the clip in strip().
                         const Rect plateArea(8.0f, 8.0f, 104.0f, 80.0f);
                         Path plate;
                         plate.addRoundedRectangle(plateArea, 14.0f);
                         castShadow(g, plate, 5.0f, 5.0f, 0.6f);
                         fillVertical(g, plate, on ? Colour(60, 63, 68) : Colour(47, 49, 53),
                                      on ? Colour(33, 35, 38) : Colour(26, 27, 30));
                         bevel(g, plate, 1.5f, 0.3f, 0.5f);
                         g.setColour(juce::Colours::black.withAlpha(0.7f));
                         g.strokePath(plate, juce::PathStrokeType(1.0f));
                         Path bar;
                         bar.addRoundedRectangle(38.0f, 15.0f, 44.0f, 5.0f, 2.5f);
                         if (on)
                         {
                             // The glow goes under the bar. The colour is set after it, so the bar
                             // is filled with the accent whatever brush the glow left behind.
                             glow(g, bar, Style::accent.withAlpha(0.9f), 5.0f);
                             g.setColour(Style::accent);
                         }
                         else
                             g.setColour(Colour(14, 26, 17));
                         g.fillPath(bar);
                         const Path shape = fitted(glyph(), {38.0f, 30.0f, 44.0f, 44.0f});
                         if (on)
                             glow(g, shape, Style::accent.withAlpha(0.35f), 4.0f);
                         strokeGlyph(g, shape, on ? Style::accent : Colour(172, 177, 184), 4.0f);
                     });
}

// The knob of the editor's own controls: graphite, a green ring.
KnobStyle defaultKnob()
{
    // Fields not set here keep the defaults of KnobStyle. The style is returned by value, so the
    // painter of KnobTuner.png can change its copy without touching KnobDefault.png.
    KnobStyle s;
    s.skirtLight = Colour(70, 73, 79);
    s.skirtDark = Colour(18, 19, 22);
    s.knurls = 40;
    s.capLight = Colour(62, 65, 70);
    s.capDark = Colour(27, 29, 32);
    s.capRadius = 0.285f;
    s.brushing = 0.1f;
    s.pointerFrom = 0.07f;
    s.pointerTo = 0.335f;
    return s;
}

void paintBackground(Graphics& g)
{
    // Covers the whole picture first, so it is opaque and the gaps between the panels show this
    // dark tone.
    g.fillAll(Colour(18, 19, 21));
    // The studio wall: fabric-covered absorber panels.
    const juce::Image fabric = SkinTextures::brushed(width, height, Colour(31, 32, 35), 0.10f, 71u, true);
    // Made once, before the loop, at the size of the whole picture. Each panel shows the part of
    // the grain that lies under it, so the pattern runs on across the wall instead of starting
    // again in every panel.
    const juce::Image grain = SkinTextures::tolex(width, height, Colour(255, 255, 255), 2.2f, 0.5f, 72u);
    constexpr float panelWidth = 196.0f, gap = 8.0f;
    // Panels repeat every 204 px. The first begins 40 px left of the picture and is cut by its
    // edge. Vertically they run from 94 to 754, which leaves 10 px below the toolbar and 6 px
    // above the console.
    for (float x = -40.0f; x < static_cast<float>(width); x += panelWidth + gap)
    {
        Path panel;
        panel.addRoundedRectangle(x, toolbarBottom + 10.0f, panelWidth, footerTop - toolbarBottom - 16.0f, 6.0f);
        castShadow(g, panel, 4.0f, 6.0f, 0.6f);
        fillWith(g, panel, fabric);
        {
            // The saved state brings back the full clip and opacity after the grain. Without it
            // the clip of this panel would stay, and the next panel, which does not overlap it,
            // would not appear.
            juce::Graphics::ScopedSaveState saved(g);
            g.reduceClipRegion(panel);
            g.setOpacity(0.05f);
            g.drawImageAt(grain, 0, 0);
        }
        bevel(g, panel, 1.5f, 0.12f, 0.35f);
    }
    // The key light from the upper left, falling off across the room.
    g.setGradientFill(juce::ColourGradient(Colour(255, 250, 240).withAlpha(0.075f), 360.0f, 90.0f,
                                           Colour(255, 250, 240).withAlpha(0.0f), 1500.0f, 900.0f, true));
    // The gradient is radial, centred on (360, 90), and reaches zero about 1398 px away. It is
    // laid over panels and gaps alike, and the rectangle keeps it to the wall.
    g.fillRect(0.0f, toolbarBottom, static_cast<float>(width), footerTop - toolbarBottom);

    // The toolbar along the top and the console along the bottom.
    const juce::Image bandTexture = SkinTextures::brushed(width, 160, Colour(30, 31, 34), 0.18f, 73u);
    Path toolbar;
    toolbar.addRectangle(0.0f, 0.0f, static_cast<float>(width), toolbarBottom);
    // The bands are painted after the wall so that their shadows fall on the panels and the light.
    castShadow(g, toolbar, 10.0f, 14.0f, 0.7f);
    fillWith(g, toolbar, bandTexture);
    fillVertical(g, toolbar, Colour(255, 255, 255).withAlpha(0.05f), Colour(0, 0, 0).withAlpha(0.25f));
    g.setColour(Colour(8, 8, 9));
    g.fillRect(0.0f, toolbarBottom - 1.0f, static_cast<float>(width), 1.0f);

    Path console;
    console.addRectangle(0.0f, footerTop, static_cast<float>(width), static_cast<float>(height) - footerTop);
    castShadow(g, console, 4.0f, 10.0f, 0.5f);
    {
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(console);
        // The texture is shared with the toolbar, so here it is placed with its top row at the
        // console's top edge; its 160 rows reach down to y = 920. The clip limits it to the
        // console.
        g.drawImageAt(bandTexture, 0, static_cast<int>(footerTop));
    }
    fillVertical(g, console, Colour(255, 255, 255).withAlpha(0.035f), Colour(0, 0, 0).withAlpha(0.35f));
    // The light row at 760 is the console's first and the dark row at 759 is the wall's last;
    // together they draw the console's front edge.
    g.setColour(Colour(70, 73, 78));
    g.fillRect(0.0f, footerTop, static_cast<float>(width), 1.0f);
    g.setColour(Colour(6, 6, 7));
    g.fillRect(0.0f, footerTop - 1.0f, static_cast<float>(width), 1.0f);

    // The product's name in the free stretch of the toolbar.
    const Rect name =
        text(g, "CORVANTA", {770.0f, 31.0f}, Style::font(Style::Face::extraBold, 26.0f), Colour(214, 216, 219), 0.34f);
    // text() returns the area of the ink. Registering it is a side effect of painting: the list
    // holds these boxes only once the background has been drawn, and a second painting would add
    // them again. strip() paints once and keeps the result, which avoids that.
    SkinCatalogue::registerText("Toolbar", name);
    const Rect pack =
        text(g, "ORSK TALVO", {770.0f, 57.0f}, Style::font(Style::Face::semiBold, 13.0f), Style::accent, 0.62f);
    SkinCatalogue::registerText("Toolbar", pack);
}

void paintBackgroundShadow(Graphics& g)
{
    // This picture holds nothing but black of varying opacity. strip() starts from a cleared
    // image, so the rest stays transparent and the picture can be laid over others to darken them.
    const float w = static_cast<float>(width);
    // Shade under the toolbar.
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.5f), 0.0f, toolbarBottom,
                                           juce::Colours::black.withAlpha(0.0f), 0.0f, toolbarBottom + 56.0f, false));
    g.fillRect(0.0f, toolbarBottom, w, 56.0f);
    // The room darkens towards its corners and towards the console.
    juce::Graphics::ScopedSaveState saved(g);
    // The clip keeps the room's darkening off the toolbar and the console. The shade above needs
    // none, because its rectangle, y 84 to 140, lies between them already.
    g.reduceClipRegion(0, static_cast<int>(toolbarBottom), width, static_cast<int>(footerTop - toolbarBottom));
    juce::ColourGradient vignette(juce::Colours::black.withAlpha(0.0f), 760.0f, 430.0f,
                                  juce::Colours::black.withAlpha(0.62f), 1800.0f, 430.0f, true);
    // The gradient's radius is 1040 px. Without this stop the darkening would begin at the centre;
    // with it the first 42 percent, about 437 px, stay clear, and the opacity then rises to 0.62
    // at the end.
    vignette.addColour(0.42, juce::Colours::black.withAlpha(0.0f));
    g.setGradientFill(vignette);
    // Without an argument fillAll() uses the current gradient and fills the clip, so only the wall
    // is touched.
    g.fillAll();
    // This second gradient covers the last 70 px above the console, y 690 to 760, and comes on top
    // of the vignette, so the lower corners get the darkness of both.
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.0f), 0.0f, footerTop - 70.0f,
                                           juce::Colours::black.withAlpha(0.4f), 0.0f, footerTop, false));
    g.fillRect(0.0f, footerTop - 70.0f, w, 70.0f);
}

void paintTunerView(Graphics& g)
{
    // These have to match the size given to single() in addCommons() and that of the texture
    // below. All positions in this painter are pixels of that frame.
    constexpr float w = 1000.0f, h = 331.0f;
    const juce::Image face = SkinTextures::brushed(1000, 331, Colour(33, 34, 37), 0.12f, 81u);
    Path all;
    all.addRectangle(0.0f, 0.0f, w, h);
    fillWith(g, all, face);
    fillVertical(g, all, Colour(255, 255, 255).withAlpha(0.03f), Colour(0, 0, 0).withAlpha(0.3f));
    // Title strip.
    Path header;
    header.addRectangle(0.0f, 0.0f, w, 48.0f);
    fillVertical(g, header, Colour(44, 46, 50), Colour(30, 31, 34));
    g.setColour(Colour(8, 8, 9));
    g.fillRect(0.0f, 48.0f, w, 1.0f);
    g.setColour(Colour(60, 63, 68));
    g.fillRect(0.0f, 49.0f, w, 1.0f);
    g.setColour(Colour(62, 65, 70));
    g.drawRect(all.getBounds(), 1.0f);

    // The deviation scale over the meter: a tick every ten cents, the centre in green.
    constexpr float left = 60.0f, span = 880.0f;
    Path channel;
    // The channel reaches 14 px beyond the first and the last tick, from x = 46 to 954. That is
    // more than its corner radius of 10, so the end ticks stand over its straight edge.
    channel.addRoundedRectangle(left - 14.0f, 96.0f, span + 28.0f, 50.0f, 10.0f);
    g.setColour(Colour(9, 10, 11));
    g.fillPath(channel);
    recess(g, channel, 4.0f, 0.9f);
    bevel(g, channel, 1.0f, 0.0f, 0.0f);
    g.setColour(Colour(255, 255, 255).withAlpha(0.08f));
    g.strokePath(channel, juce::PathStrokeType(1.0f));
    Path inTune;
    // The zone runs from x = 456 to 544, one tick distance of 88 px centred on 500. At ten cents a
    // tick that is 5 cents to either side.
    inTune.addRoundedRectangle(left + 0.45f * span, 101.0f, 0.1f * span, 40.0f, 6.0f);
    g.setColour(Style::accent.withAlpha(0.12f));
    g.fillPath(inTune);
    for (int i = 0; i <= 10; ++i)
    {
        // The ticks are 88 px apart: i = 0 lies at x = 60, i = 5 at 500, the middle of the view,
        // and i = 10 at 940.
        const float x = left + span * static_cast<float>(i) / 10.0f;
        const bool centre = i == 5, major = i == 0 || i == 10;
        const float length = centre ? 18.0f : major ? 14.0f : 9.0f;
        g.setColour(centre ? Style::accent : Colour(150, 155, 160));
        // All ticks stand on y = 90, 6 px above the channel, and grow upwards by their length.
        // Half the width is taken off x so that each is centred on its position.
        g.fillRoundedRectangle(x - (centre ? 2.0f : 1.25f), 90.0f - length, centre ? 4.0f : 2.5f, length, 1.0f);
    }
    // Windows for the note and the reference, and wells for the mute button and the knob.
    auto window = [&](Rect r)
    {
        Path p;
        p.addRoundedRectangle(r, 10.0f);
        g.setColour(Colour(7, 9, 8));
        g.fillPath(p);
        recess(g, p, 5.0f, 0.95f);
        // The state is restored when the call ends. Without that the clip of the first window
        // would remain, and the second, which does not overlap it, would lose its fill.
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(p);
        // A faint reflection that fades out at half the window's height; the gradient stays at
        // zero below that, so the lower half keeps its dark fill.
        g.setGradientFill(juce::ColourGradient(Colour(255, 255, 255).withAlpha(0.07f), r.getX(), r.getY(),
                                               Colour(255, 255, 255).withAlpha(0.0f), r.getX(), r.getCentreY(), false));
        g.fillPath(p);
    };
    // This window is centred on x = 500, right under the green centre tick.
    window({414.0f, 194.0f, 172.0f, 108.0f});
    window({816.0f, 212.0f, 132.0f, 64.0f});
    Path muteWell;
    // The well is centred on (120, 244). The round well at (306, 244) and the smaller window share
    // that height, so a change to one row position concerns all three.
    muteWell.addRoundedRectangle(76.0f, 200.0f, 88.0f, 88.0f, 14.0f);
    g.setColour(Colour(14, 15, 16));
    g.fillPath(muteWell);
    recess(g, muteWell, 4.0f, 0.8f);
    Path knobWell;
    knobWell.addEllipse(306.0f - 50.0f, 244.0f - 50.0f, 100.0f, 100.0f);
    g.setColour(Colour(16, 17, 18));
    g.fillPath(knobWell);
    recess(g, knobWell, 4.0f, 0.8f);
}

// The microphone seen from the front: its grille at the centre of the frame, the body hanging
// below it and swinging out with the angle.
void paintMicrophone(Graphics& g, float degrees)
{
    constexpr float size = static_cast<float>(PanelLayouts::microphoneSize);
    const Point c(size / 2.0f, size / 2.0f);
    const float a = degrees * pi / 180.0f;
    // dir points along the body and across lies at right angles to it, both of length 1. At 0
    // degrees dir is (0, 1), straight down because y grows downwards; at 45 degrees it is (0.71,
    // 0.71), down and to the right.
    const Point dir(std::sin(a), std::cos(a)), across(std::cos(a), -std::sin(a));
    auto along = [&](float d, float side) { return c + dir * d + across * side; };

    Path body;
    // The body starts at the centre, under the grille, which is painted later and hides its first
    // 29 px. It narrows from 32 to 24 px and ends in a curve whose tip is 57 px out, halfway
    // between 54 and the control point at 60.
    body.startNewSubPath(along(0.0f, -16.0f));
    body.lineTo(along(54.0f, -12.0f));
    body.quadraticTo(along(60.0f, 0.0f), along(54.0f, 12.0f));
    body.lineTo(along(0.0f, 16.0f));
    body.closeSubPath();
    const float headRadius = 29.0f;
    Path head;
    head.addEllipse(c.x - headRadius, c.y - headRadius, 2.0f * headRadius, 2.0f * headRadius);
    // Body and head are joined for the shadow, so they cast one outline and the head throws no
    // shadow on the body.
    Path whole(body);
    whole.addPath(head);
    castShadow(g, whole, 9.0f, 7.0f, 0.6f);

    // The gradient runs across the body, so its bright line turns with the microphone. That line
    // lies at 0.3 of the 32 px width, 6.4 px to one side of the axis.
    juce::ColourGradient metal(Colour(40, 42, 46), along(0.0f, -16.0f), Colour(20, 21, 23), along(0.0f, 16.0f), false);
    metal.addColour(0.3, Colour(150, 154, 160));
    metal.addColour(0.45, Colour(78, 82, 88));
    g.setGradientFill(metal);
    g.fillPath(body);
    // The connector end and a band near the grille.
    for (const auto& [d, w, tone] : {std::tuple{47.0f, 8.0f, 0.9f}, std::tuple{33.0f, 3.0f, 0.5f}})
    {
        // The bands cover 47 to 55 px and 33 to 36 px along the body, both clear of the grille's
        // radius of 29. The tone is the opacity of the highlight, so the band near the grille
        // shines less.
        Path band;
        band.startNewSubPath(along(d, -14.0f));
        band.lineTo(along(d + w, -13.5f));
        band.lineTo(along(d + w, 13.5f));
        band.lineTo(along(d, 14.0f));
        band.closeSubPath();
        juce::ColourGradient chrome(Colour(90, 94, 100), along(d, -14.0f), Colour(40, 42, 46), along(d, 14.0f), false);
        chrome.addColour(0.3, Colour(235, 237, 240).withAlpha(tone));
        g.setGradientFill(chrome);
        g.fillPath(band);
    }
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.strokePath(body, juce::PathStrokeType(1.0f));

    // The grille: a ball of mesh.
    g.setGradientFill(juce::ColourGradient(Colour(226, 228, 232), c + Point(-9.0f, -11.0f), Colour(58, 60, 66),
                                           c + Point(headRadius, headRadius * 0.8f), true));
    g.fillPath(head);
    {
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(head);
        g.setColour(juce::Colours::black.withAlpha(0.33f));
        // Twelve lines each way, shifted by 5 px at a time, cross the square round the head at 45
        // degrees; the clip trims them to the circle.
        for (float k = -headRadius; k <= headRadius; k += 5.0f)
        {
            g.drawLine(c.x + k - headRadius, c.y - headRadius, c.x + k + headRadius, c.y + headRadius, 1.0f);
            g.drawLine(c.x + k + headRadius, c.y - headRadius, c.x + k - headRadius, c.y + headRadius, 1.0f);
        }
        g.setColour(juce::Colours::white.withAlpha(0.45f));
        g.fillEllipse(c.x - 19.0f, c.y - 21.0f, 18.0f, 11.0f);
    }
    // Drawn once the clip is gone: this rim reaches a radius of 29.3 px, and the clip would cut it
    // at 29.
    g.setColour(Colour(30, 31, 34));
    g.drawEllipse(head.getBounds().reduced(0.5f), 1.6f);
    g.setColour(Colour(255, 255, 255).withAlpha(0.35f));
    g.drawEllipse(head.getBounds().reduced(2.0f), 1.0f);
    // A green dot where the microphone aims, so its position reads at any size.
    g.setColour(Style::accent);
    // The dot sits at the point the body turns about, so it stays in the same place in every
    // frame, whatever the angle.
    g.fillEllipse(c.x - 4.0f, c.y - 4.0f, 8.0f, 8.0f);
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.drawEllipse(c.x - 4.5f, c.y - 4.5f, 9.0f, 9.0f, 1.2f);
}

// One built-in cabinet: a closed-back 1x12 with its baffle bare, the speaker where the
// positioner's pad is.
void paintCabinet(Graphics& g, Point speaker, int number)
{
    // The speaker's centre is the anchor of the whole drawing; box, rings and marks are all placed
    // from it. Round (582, 506) the box covers x 382 to 782 and y 296 to 716, so it ends 44 px
    // above the console.
    const Rect box = Rect(400.0f, 420.0f).withCentre(speaker);
    Path shell;
    shell.addRoundedRectangle(box, 16.0f);
    castShadow(g, shell, 18.0f, 22.0f, 0.75f);
    // The textures are made at the size of the shape they fill: 400 by 420 here, and 360 by 380
    // for the baffle, which lies 20 px further in on each side. A new box size has to be carried
    // into both calls.
    fillWith(g, shell,
             SkinTextures::tolex(400, 420, Colour(34, 34, 36), 3.2f, 1.1f, 90u + static_cast<std::uint32_t>(number)));
    bevel(g, shell, 3.0f, 0.25f, 0.5f);
    // Piping round the front.
    Path piping;
    piping.addRoundedRectangle(box.reduced(11.0f), 10.0f);
    g.setColour(Colour(150, 152, 156).withAlpha(0.7f));
    g.strokePath(piping, juce::PathStrokeType(2.0f));
    // The baffle.
    Path baffle;
    baffle.addRoundedRectangle(box.reduced(20.0f), 8.0f);
    fillWith(g, baffle, SkinTextures::tolex(360, 380, Colour(20, 20, 21), 1.4f, 0.6f, 95u));
    recess(g, baffle, 6.0f, 0.9f);

    // The speaker: frame, surround, cone, dust cap.
    auto ring = [&](float r) { return disc(speaker, r); };
    // The discs are painted from the largest to the smallest, with radii of 176, 164, 150 and 42
    // px, so each leaves only a ring of the one before in view. The frame fits the 360 px wide
    // baffle with 4 px to spare at either side.
    const Path frame = ring(176.0f);
    castShadow(g, frame, 5.0f, 6.0f, 0.6f);
    g.setGradientFill(juce::ColourGradient(Colour(112, 116, 122), speaker + Point(-150.0f, -150.0f), Colour(30, 31, 34),
                                           speaker + Point(150.0f, 150.0f), false));
    g.fillPath(frame);
    // Eight screws 45 degrees apart, starting at 22.5, so none lies on the horizontal or vertical
    // axis. Their circle of 169 px runs within the 12 px of frame that the surround leaves in
    // view.
    for (int i = 0; i < 8; ++i)
        screw(g, onCircle(speaker, 169.0f, pi / 8.0f + static_cast<float>(i) * pi / 4.0f), 4.0f,
              static_cast<float>(i) * 0.7f);
    const Path surround = ring(164.0f);
    g.setGradientFill(juce::ColourGradient(Colour(58, 57, 56), speaker + Point(-90.0f, -120.0f), Colour(10, 10, 10),
                                           speaker + Point(110.0f, 130.0f), false));
    g.fillPath(surround);
    {
        // The roll of the surround catches a rim of light on its upper-left side.
        Path roll = ring(158.0f);
        g.setGradientFill(juce::ColourGradient(Colour(255, 255, 255).withAlpha(0.22f),
                                               speaker + Point(-110.0f, -110.0f), Colour(255, 255, 255).withAlpha(0.0f),
                                               speaker, false));
        // The 6 px stroke covers radii 155 to 161, inside the strip from 150 to 164 that stays in
        // view once the cone is painted.
        g.strokePath(roll, juce::PathStrokeType(6.0f));
    }
    const Path cone = ring(150.0f);
    g.setGradientFill(juce::ColourGradient(Colour(92, 86, 78), speaker + Point(-60.0f, -80.0f), Colour(22, 21, 20),
                                           speaker + Point(150.0f, 150.0f), true));
    g.fillPath(cone);
    {
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(cone);
        // Paper ribs and corrugations.
        for (int i = 0; i < 96; ++i)
        {
            // The 96 ribs are 3.75 degrees apart and start 2 px outside the dust cap. Their
            // opacity varies through hash(), which gets only the rib's index and constants, not a
            // random source.
            const float a = static_cast<float>(i) * 2.0f * pi / 96.0f;
            g.setColour(juce::Colours::black.withAlpha(0.06f + 0.05f * SkinTextures::hash(i, 3, 7u)));
            g.drawLine({onCircle(speaker, 44.0f, a), onCircle(speaker, 150.0f, a)}, 1.2f);
        }
        for (float r : {70.0f, 104.0f, 132.0f})
        {
            g.setColour(juce::Colours::black.withAlpha(0.35f));
            g.drawEllipse(Rect(2.0f * r, 2.0f * r).withCentre(speaker), 2.0f);
            g.setColour(juce::Colours::white.withAlpha(0.06f));
            // The light ring is 2 px smaller in radius and shifted 1 px up and left, so it shows
            // beside the dark one like a lit edge. For r = 70 its radius is 68.
            g.drawEllipse(Rect(2.0f * r - 4.0f, 2.0f * r - 4.0f).withCentre(speaker.translated(-1.0f, -1.0f)), 1.5f);
        }
    }
    recess(g, cone, 10.0f, 0.55f);
    const Path cap = ring(42.0f);
    castShadow(g, cap, 4.0f, 6.0f, 0.6f);
    g.setGradientFill(juce::ColourGradient(Colour(96, 92, 88), speaker + Point(-16.0f, -18.0f), Colour(18, 17, 17),
                                           speaker + Point(42.0f, 42.0f), true));
    g.fillPath(cap);
    g.setColour(juce::Colours::white.withAlpha(0.12f));
    g.fillEllipse(speaker.x - 26.0f, speaker.y - 30.0f, 26.0f, 16.0f);

    // Where the microphone can go: a dashed circle on the pad's rim, and the axis.
    Path rim = ring(160.0f);
    Path dashed;
    const float dashes[] = {10.0f, 8.0f};
    // Dashes of 10 px with gaps of 8. createDashedStroke() gives the outline of the dashes as a
    // path, so the result is filled, not stroked again.
    juce::PathStrokeType(1.6f).createDashedStroke(dashed, rim, dashes, 2);
    g.setColour(Style::accent.withAlpha(0.35f));
    g.fillPath(dashed);
    g.setColour(juce::Colours::white.withAlpha(0.25f));
    g.drawLine(speaker.x - 10.0f, speaker.y, speaker.x + 10.0f, speaker.y, 1.2f);
    g.drawLine(speaker.x, speaker.y - 10.0f, speaker.x, speaker.y + 10.0f, 1.2f);

    // The cabinet's number on a small badge in its lower corner.
    const Rect badge = Rect(30.0f, 24.0f).withCentre({box.getRight() - 44.0f, box.getBottom() - 38.0f});
    // For the left cabinet the badge is centred on (738, 678). It stays on the baffle, and its
    // nearest corner is about 213 px from the speaker's centre, clear of the 176 px frame.
    Path plate;
    plate.addRoundedRectangle(badge, 4.0f);
    castShadow(g, plate, 2.0f, 2.0f, 0.6f);
    fillVertical(g, plate, Colour(210, 212, 215), Colour(120, 124, 130));
    text(g, juce::String(number), badge.getCentre(), Style::font(Style::Face::bold, 17.0f), Colour(24, 25, 27));
}

juce::Image cabinetPicture(bool left)
{
    // The cabinet gets a picture of its own because blur() works on an image, not on a Graphics.
    // It has the size of the background, so it can be laid over it at (0, 0) with no offset to
    // keep in step.
    juce::Image picture(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        // The braces end the Graphics before blur() works on the pixels.
        Graphics g(picture);
        // The two centres lie 218 px either side of x = 800. With boxes 400 px wide, the cabinets
        // stand 36 px apart when both pictures are laid over each other.
        paintCabinet(g, {left ? 582.0f : 1018.0f, 506.0f}, left ? 1 : 2);
    }
    // A touch of softness, as a lens would give the room behind the microphone.
    SkinTextures::blur(picture, 1, 1);
    return picture;
}

} // namespace

void addCommons(std::vector<SkinCatalogue::SkinImage>& images)
{
    // Nothing is drawn here: each entry only stores its painter, and textures and pictures are
    // made when strip() first needs that image. The entries have to follow one another without a
    // break, because archives() drops only neighbouring repeats. find() matches the names exactly,
    // including upper and lower case.
    images.push_back(single("Commons", "Background.png", width, height, paintBackground));
    images.push_back(single("Commons", "BackgroundShadow.png", width, height, paintBackgroundShadow));
    images.push_back(single("Commons", "TunerView.png", 1000, 331, paintTunerView));

    images.push_back(knobStrip("Commons", "KnobDefault.png", 128,
                               [](Graphics& g, float v) {
                                   // The centre and the size repeat the 128 px given to
                                   // knobStrip(), so these numbers change together.
                                   knob(g, defaultKnob(), {64.0f, 64.0f}, 128.0f, v);
                               }));
    images.push_back(knobStrip("Commons", "KnobTuner.png", 128,
                               [](Graphics& g, float v)
                               {
                                   // Starts from a copy of the shared knob and makes the cap
                                   // light, so the pointer is turned dark to stand out from it.
                                   KnobStyle s = defaultKnob();
                                   s.capLight = Colour(214, 217, 221);
                                   s.capDark = Colour(118, 122, 128);
                                   s.brushing = 0.22f;
                                   s.pointer = Colour(22, 23, 25);
                                   s.pointerDot = true;
                                   s.pointerWidth = 0.045f;
                                   knob(g, s, {64.0f, 64.0f}, 128.0f, v);
                               }));
    images.push_back({"Commons", "KnobMicrophone.png", PanelLayouts::microphoneFrames, PanelLayouts::microphoneSize,
                      PanelLayouts::microphoneSize, true, [](Graphics& g, int frame) {
                          // Built without knobStrip(), because this strip has its own frame count
                          // and its painter wants degrees. The first frame stands at 0 degrees and
                          // the last at 45.
                          paintMicrophone(g, 45.0f * SkinCatalogue::knobValue(frame, PanelLayouts::microphoneFrames));
                      }});
    images.push_back(knobStrip("Commons", "knobPedalsDefault.png", 96,
                               [](Graphics& g, float v)
                               {
                                   // Starts from the KnobStyle defaults and not from
                                   // defaultKnob(), so changes to the editor's own knob do not
                                   // reach this strip.
                                   KnobStyle s;
                                   s.ringInner = 0.41f;
                                   s.ringOuter = 0.475f;
                                   s.skirtLight = Colour(58, 58, 62);
                                   s.skirtDark = Colour(8, 8, 10);
                                   s.skirtRadius = 0.35f;
                                   s.knurls = 30;
                                   s.capLight = Colour(52, 52, 57);
                                   s.capDark = Colour(10, 10, 12);
                                   s.capRadius = 0.28f;
                                   s.pointerFrom = 0.09f;
                                   s.pointerTo = 0.335f;
                                   s.pointerWidth = 0.04f;
                                   knob(g, s, {48.0f, 48.0f}, 96.0f, v);
                               }));
    images.push_back(twoFrames("Commons", "buttonFootswitchAlternating.png", 120, 150,
                               [](Graphics& g, bool on)
                               {
                                   // Lamp and switch get the same flag, so each frame shows both
                                   // in the same state. They share x = 60, with the lamp's centre
                                   // 74 px above the switch's.
                                   LampStyle led;
                                   lamp(g, led, {60.0f, 22.0f}, 8.5f, on);
                                   footswitch(g, {60.0f, 96.0f}, 38.0f, on, Colour(150, 154, 160));
                               }));

    images.push_back(moduleButton("ButtonTunerModule.png", tunerGlyph));
    images.push_back(moduleButton("ButtonStompModule.png", stompGlyph));
    images.push_back(moduleButton("ButtonAmpModule.png", ampGlyph));
    images.push_back(moduleButton("ButtonCabModule.png", cabGlyph));
    images.push_back(moduleButton("ButtonFxModule.png", fxGlyph));
    images.push_back(moduleButton("ButtonMidiSettingsModule.png", midiGlyph));

    images.push_back(twoFrames("Commons", "ButtonLock.png", 48, 48,
                               [](Graphics& g, bool on)
                               {
                                   Path body;
                                   body.addRoundedRectangle(12.0f, 22.0f, 24.0f, 19.0f, 4.0f);
                                   Path shackle;
                                   // On is the closed lock. Off raises the shackle by 6 px, which
                                   // puts the top of its arc at y = 2, still inside the frame.
                                   const float lift = on ? 0.0f : 6.0f;
                                   shackle.startNewSubPath(17.0f, 22.0f - lift * 0.3f);
                                   shackle.lineTo(17.0f, 15.0f - lift);
                                   shackle.addCentredArc(24.0f, 15.0f - lift, 7.0f, 7.0f, 0.0f, -0.5f * pi, 0.5f * pi,
                                                         false);
                                   // Closed, this leg comes down to y = 22, the top of the body.
                                   // Open, it ends at 11 and hangs free, while the left leg still
                                   // starts at 20.2, close to the body.
                                   shackle.lineTo(31.0f, on ? 22.0f : 17.0f - lift);
                                   const Colour colour = on ? Style::accent : Colour(160, 165, 172);
                                   strokeGlyph(g, shackle, colour, 3.4f);
                                   // The body is painted after the shackle so that it covers the
                                   // ends of the closed legs.
                                   fillGlyph(g, body, colour);
                                   g.setColour(juce::Colours::black.withAlpha(0.7f));
                                   g.fillEllipse(21.5f, 28.0f, 5.0f, 5.0f);
                                   g.fillRect(23.0f, 31.0f, 2.0f, 5.0f);
                               }));
    images.push_back(twoFrames("Commons", "ButtonSolo.png", 48, 48,
                               [](Graphics& g, bool on)
                               {
                                   Path square;
                                   square.addRoundedRectangle(4.0f, 4.0f, 40.0f, 40.0f, 8.0f);
                                   if (on)
                                   {
                                       // The square stands 4 px inside the frame, which leaves the
                                       // glow some room before the clip in strip() cuts it off.
                                       glow(g, square, Style::accent.withAlpha(0.6f), 3.0f);
                                       fillVertical(g, square, Style::accent.brighter(0.3f),
                                                    Style::accent.darker(0.3f));
                                   }
                                   else
                                   {
                                       fillVertical(g, square, Colour(50, 52, 56), Colour(28, 29, 32));
                                       g.setColour(Colour(120, 125, 132));
                                       g.strokePath(square, juce::PathStrokeType(2.0f));
                                   }
                                   text(g, "S", {24.0f, 24.0f}, Style::font(Style::Face::extraBold, 32.0f),
                                        on ? Style::glyphDark : Colour(170, 175, 182));
                               }));
    images.push_back(twoFrames("Commons", "ButtonMute.png", 96, 96,
                               [](Graphics& g, bool on)
                               {
                                   Path speaker;
                                   speaker.startNewSubPath(18.0f, 38.0f);
                                   speaker.lineTo(32.0f, 38.0f);
                                   speaker.lineTo(50.0f, 22.0f);
                                   speaker.lineTo(50.0f, 74.0f);
                                   speaker.lineTo(32.0f, 58.0f);
                                   speaker.lineTo(18.0f, 58.0f);
                                   speaker.closeSubPath();
                                   const Colour colour = on ? juce::Colours::white : Colour(165, 170, 177);
                                   fillGlyph(g, speaker, colour);
                                   Path marks;
                                   // On means muted, so a cross replaces the sound waves. The
                                   // waves are arcs round (50, 48), the middle of the speaker's
                                   // right edge, from 45 to 135 degrees clockwise from the top, so
                                   // they open to the right. Each starts its own subpath, or a
                                   // line would join them.
                                   if (on)
                                   {
                                       marks.startNewSubPath(60.0f, 36.0f);
                                       marks.lineTo(80.0f, 60.0f);
                                       marks.startNewSubPath(80.0f, 36.0f);
                                       marks.lineTo(60.0f, 60.0f);
                                   }
                                   else
                                       for (float r : {14.0f, 26.0f})
                                           marks.addCentredArc(50.0f, 48.0f, r, r, 0.0f, 0.25f * pi, 0.75f * pi, true);
                                   strokeGlyph(g, marks, colour, 6.0f);
                               }));
    images.push_back(twoFrames("Commons", "ButtonPhase.png", 48, 48,
                               [](Graphics& g, bool on)
                               {
                                   Path p;
                                   p.addEllipse(12.0f, 12.0f, 24.0f, 24.0f);
                                   // The slash passes through the circle's centre at (24, 24) and
                                   // sticks out about 6 px at either end.
                                   p.startNewSubPath(33.0f, 8.0f);
                                   p.lineTo(15.0f, 40.0f);
                                   toggleGlyph(g, p, on, 3.4f);
                               }));
    images.push_back(twoFrames("Commons", "ButtonLink.png", 48, 48,
                               [](Graphics& g, bool on)
                               {
                                   // On, the links cover x 5 to 27 and 21 to 43 and overlap by 6
                                   // px. Off, each moves 4 px outwards, and their outlines lie 2
                                   // px apart before the stroke's width is counted.
                                   const float gap = on ? 0.0f : 4.0f;
                                   Path left, right;
                                   left.addRoundedRectangle(5.0f - gap, 17.0f, 22.0f, 14.0f, 7.0f);
                                   right.addRoundedRectangle(21.0f + gap, 17.0f, 22.0f, 14.0f, 7.0f);
                                   Path both(left);
                                   both.addPath(right);
                                   // Both links are turned together about the frame's centre, so
                                   // the gap stays on the chain's own axis. A negative angle turns
                                   // anticlockwise, which puts the right link higher.
                                   both.applyTransform(juce::AffineTransform::rotation(-0.6f, 24.0f, 24.0f));
                                   toggleGlyph(g, both, on, 3.4f);
                               }));
    images.push_back(twoFrames("Commons", "ButtonPowerBW.png", 48, 48,
                               [](Graphics& g, bool on)
                               {
                                   Path p;
                                   // The angles run clockwise from the top, so the arc leaves a
                                   // gap of 0.44 pi there, about 79 degrees. The upright line
                                   // passes through it down to y = 24.
                                   p.addCentredArc(24.0f, 25.0f, 13.0f, 13.0f, 0.0f, 0.22f * pi, 1.78f * pi, true);
                                   p.startNewSubPath(24.0f, 8.0f);
                                   p.lineTo(24.0f, 24.0f);
                                   toggleGlyph(g, p, on, 3.6f);
                               }));

    images.push_back(single("Commons", "IconClose.png", 48, 48,
                            [](Graphics& g)
                            {
                                Path p = polyline({{14.0f, 14.0f}, {34.0f, 34.0f}});
                                p.addPath(polyline({{34.0f, 14.0f}, {14.0f, 34.0f}}));
                                strokeGlyph(g, p, Style::glyph, 4.0f);
                            }));
    images.push_back(single("Commons", "IconGear.png", 48, 48,
                            [](Graphics& g)
                            {
                                Path gear;
                                constexpr int teeth = 8;
                                for (int i = 0; i < teeth * 4; ++i)
                                {
                                    // Four points make one tooth: two at the outer radius of 20
                                    // and two at 14.5, all 11.25 degrees apart. For i = 0 to 3 the
                                    // angles are -5.6, 5.6, 16.9 and 28.1 degrees, so tooth tops
                                    // and gaps are equally wide.
                                    const float a = static_cast<float>(i) * 2.0f * pi / (teeth * 4) - pi / (teeth * 4);
                                    const float r = (i % 4 == 1 || i % 4 == 2) ? 20.0f : 14.5f;
                                    const Point p = onCircle({24.0f, 24.0f}, r, a);
                                    if (i == 0)
                                        gear.startNewSubPath(p);
                                    else
                                        gear.lineTo(p);
                                }
                                gear.closeSubPath();
                                gear.addEllipse(17.0f, 17.0f, 14.0f, 14.0f);
                                // With the even-odd rule the inner circle becomes a hole whatever
                                // direction it was drawn in.
                                gear.setUsingNonZeroWinding(false);
                                fillGlyph(g, gear, Style::glyph);
                            }));
    images.push_back(
        single("Commons", "IconNext.png", 48, 48,
               [](Graphics& g) {
                   strokeGlyph(g, polyline({{18.0f, 10.0f}, {32.0f, 24.0f}, {18.0f, 38.0f}}), Style::glyph, 5.0f);
               }));
    images.push_back(
        single("Commons", "IconPrev.png", 48, 48,
               [](Graphics& g) {
                   // The mirror image of IconNext.png about x = 24: 18 becomes 30 and 32 becomes
                   // 16. Change both together.
                   strokeGlyph(g, polyline({{30.0f, 10.0f}, {16.0f, 24.0f}, {30.0f, 38.0f}}), Style::glyph, 5.0f);
               }));
    images.push_back(single("Commons", "IconResize.png", 48, 48,
                            [](Graphics& g)
                            {
                                Path p;
                                for (const auto& [x, y] : {std::pair{1.0f, 1.0f}, std::pair{-1.0f, 1.0f},
                                                           std::pair{1.0f, -1.0f}, std::pair{-1.0f, -1.0f}})
                                {
                                    // The signs mirror one corner into all four. For (1, 1) the
                                    // corner is (40, 40), its arms run 9 px back to (31, 40) and
                                    // (40, 31), and the diagonal goes in to (30, 30).
                                    const Point corner(24.0f + 16.0f * x, 24.0f + 16.0f * y);
                                    p.startNewSubPath(corner.translated(-9.0f * x, 0.0f));
                                    p.lineTo(corner);
                                    p.lineTo(corner.translated(0.0f, -9.0f * y));
                                    p.startNewSubPath(corner);
                                    p.lineTo(24.0f + 6.0f * x, 24.0f + 6.0f * y);
                                }
                                strokeGlyph(g, p, Style::glyph, 3.6f);
                            }));
    images.push_back(single("Commons", "IconWarning.png", 48, 48,
                            [](Graphics& g)
                            {
                                Path triangle;
                                triangle.addTriangle(24.0f, 5.0f, 44.0f, 41.0f, 4.0f, 41.0f);
                                // createPathWithRoundedCorners() returns a new path and leaves the
                                // old one as it was, hence the assignment.
                                triangle = triangle.createPathWithRoundedCorners(4.0f);
                                castShadow(g, triangle, 2.0f, 2.0f, 0.5f);
                                fillVertical(g, triangle, Style::warning.brighter(0.3f), Style::warning.darker(0.25f));
                                g.setColour(Colour(30, 22, 8));
                                // Bar and dot are both 5 px wide and centred on x = 24, with 2.5
                                // px between them, from y = 30 to 32.5.
                                g.fillRoundedRectangle(21.5f, 15.0f, 5.0f, 15.0f, 2.5f);
                                g.fillEllipse(21.5f, 32.5f, 5.0f, 5.0f);
                            }));

    // The painter builds and blurs a full-size picture at every call; strip() keeps the finished
    // image, so this happens once for each cabinet.
    images.push_back(single("Commons", "CabStudio2001LeftBlur2.png", width, height,
                            [](Graphics& g) { g.drawImageAt(cabinetPicture(true), 0, 0); }));
    images.push_back(single("Commons", "CabStudio2001RightBlur2.png", width, height,
                            [](Graphics& g) { g.drawImageAt(cabinetPicture(false), 0, 0); }));
}

} // namespace SkinArt
