// The archives of the stomp boxes and the studio effects: "Overdrive", "Malvorn", "Routing",
// "Delay", "Reverb" and "Lofi". Each is its own box, seen from above: its own size, finish and
// printing, lit from the upper left like everything else.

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

// What sets one pedal apart from the next; the painters below share the drawing of the body and
// add their own printing. Coordinates are those of the 550 by 550 skin, which the panel's controls
// use too, so moving a box means moving its layout as well.
struct Box
{
    // The key for looking up captions and registering printed words. It must name an existing
    // canvas, because the lookup's result is dereferenced at once.
    std::string_view canvas;
    Rect area;
    Colour top, bottom;
    float sparkle;
    std::uint32_t seed;
    // Used for the lettering and line work, so it has to stand out from `top` and `bottom`: light
    // on the dark boxes, dark on the pale reverb and the yellow lo-fi.
    Colour print;
};

const Box overdrive{
    "Overdrive View",     {110.0f, 6.0f, 332.0f, 538.0f}, Colour(222, 112, 38), Colour(160, 66, 20), 0.06f, 51u,
    Colour(252, 240, 214)};
// The widest box, from x 38 to 512. With 18 units of jack on either side it reaches from 20 to
// 530, still inside the 550 of the skin.
const Box malvorn{
    "Malvorn View",       {38.0f, 6.0f, 474.0f, 538.0f}, Colour(86, 52, 140), Colour(44, 24, 80), 0.08f, 52u,
    Colour(226, 220, 240)};
const Box routing{
    "Routing Pedal View", {172.0f, 6.0f, 208.0f, 538.0f}, Colour(66, 70, 76), Colour(34, 36, 40), 0.04f, 53u,
    Colour(214, 218, 222)};
const Box delay{"Delay Pedal", {100.0f, 6.0f, 350.0f, 538.0f}, Colour(28, 112, 126), Colour(12, 62, 74), 0.06f,
                54u,           Colour(222, 244, 244)};
const Box reverb{
    "Reverb View",     {100.0f, 6.0f, 350.0f, 538.0f}, Colour(204, 213, 221), Colour(150, 162, 174), 0.05f, 55u,
    Colour(32, 40, 52)};
const Box lofi{
    "Lofi View",       {170.0f, 6.0f, 210.0f, 538.0f}, Colour(204, 164, 58), Colour(146, 110, 28), 0.07f, 56u,
    Colour(44, 34, 14)};

// A jack socket on the box's side.
void jack(Graphics& g, Point at, bool left)
{
    // `at` lies on the box's edge and the barrel points away from it: a left jack at x 100 fills
    // 82 to 100, a right one at 450 fills 450 to 468.
    const Rect barrel(left ? at.x - 18.0f : at.x, at.y - 13.0f, 18.0f, 26.0f);
    const Path p = roundedRect(barrel, 3.0f);
    castShadow(g, p, 4.0f, 5.0f, 0.6f);
    juce::ColourGradient chrome(Colour(236, 238, 242), 0.0f, barrel.getY(), Colour(70, 74, 80), 0.0f,
                                barrel.getBottom(), false);
    chrome.addColour(0.4, Colour(150, 154, 160));
    g.setGradientFill(chrome);
    g.fillPath(p);
    g.setColour(juce::Colours::black.withAlpha(0.4f));
    // Grooves across the barrel, stopping short of its outer end: a barrel from 100 to 118 gets
    // them at 104, 108 and 112.
    for (float x = barrel.getX() + 4.0f; x < barrel.getRight() - 2.0f; x += 4.0f)
        g.drawLine(x, barrel.getY() + 2.0f, x, barrel.getBottom() - 2.0f, 1.0f);
}

// The enclosure: a rounded box whose top catches the light, its edge rolled over.
void enclosure(Graphics& g, const Box& box)
{
    const Path outline = roundedRect(box.area, 26.0f);
    // The jacks come before the box's shadow and body, so that the box seems to stand in front of
    // them.
    jack(g, {box.area.getX(), box.area.getY() + 150.0f}, true);
    jack(g, {box.area.getRight(), box.area.getY() + 150.0f}, false);
    castShadow(g, outline, 12.0f, 18.0f, 0.75f);
    fillVertical(g, outline, box.bottom.brighter(0.2f), box.bottom.darker(0.7f));
    const Rect topArea = box.area.reduced(7.0f);
    const Path top = roundedRect(topArea, 20.0f);
    // The texture is made two pixels larger than the truncated size so that a fractional edge is
    // still covered: a box 332 wide has a top of 318 and a texture of 320.
    fillWith(g, top,
             SkinTextures::flake(static_cast<int>(topArea.getWidth()) + 2, static_cast<int>(topArea.getHeight()) + 2,
                                 box.top, box.bottom, box.sparkle, box.seed));
    {
        // The light from the upper left, as a broad sheen.
        juce::Graphics::ScopedSaveState saved(g);
        // The clip belongs to the saved state, so it ends with this block and the bevels and the
        // outline below are drawn in full.
        g.reduceClipRegion(top);
        g.setGradientFill(juce::ColourGradient(Colour(255, 255, 255).withAlpha(0.16f), topArea.getX(), topArea.getY(),
                                               Colour(255, 255, 255).withAlpha(0.0f), topArea.getX() + 260.0f,
                                               topArea.getY() + 300.0f, false));
        g.fillPath(top);
    }
    bevel(g, top, 2.0f, 0.35f, 0.4f);
    bevel(g, outline, 2.5f, 0.45f, 0.6f);
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.strokePath(outline, juce::PathStrokeType(1.2f));
}

// Prints the words twice, first a faint dark copy 1.5 units lower, then the real ones over it.
// Only the second is registered for the canvas, so the shadow doesn't count as lettering.
void printed(Graphics& g, const Box& box, const juce::String& words, Point centre, Style::Face face, float size,
             float tracking, Colour colour)
{
    text(g, words, centre.translated(0.0f, 1.5f), Style::font(face, size), Colour(0, 0, 0).withAlpha(0.35f), tracking);
    SkinCatalogue::registerText(box.canvas, text(g, words, centre, Style::font(face, size), colour, tracking));
}

void captions(Graphics& g, const Box& box)
{
    SkinCatalogue::printCaptions(g, *PanelLayouts::findCanvas(box.canvas), SkinCatalogue::captionStyle(box.canvas));
}

// A window the panel's value fields are typed into.
void fieldWindow(Graphics& g, Point centre)
{
    // The window is placed by its centre, so it has to match the centre of the value field that
    // the layout puts over it.
    const Path p = roundedRect(Rect(86.0f, 26.0f).withCentre(centre), 6.0f);
    g.setColour(Colour(8, 12, 12));
    g.fillPath(p);
    recess(g, p, 3.0f, 0.9f);
    g.setColour(Colour(255, 255, 255).withAlpha(0.18f));
    // The same outline moved down by one unit leaves a light edge under the window, which makes it
    // look sunk into the box.
    g.strokePath(p, juce::PathStrokeType(1.0f), juce::AffineTransform::translation(0.0f, 1.0f));
}

void paintOverdrive(Graphics& g)
{
    const Box& b = overdrive;
    // The enclosure fills the whole face, so in each painter it has to come before any printing.
    enclosure(g, b);
    captions(g, b);
    const float cx = b.area.getCentreX();
    g.setColour(b.print);
    // The rules reach 118 units to either side of the centre at 276, from 158 to 394, and leave a
    // margin of 48 inside the box.
    g.fillRect(cx - 118.0f, 262.0f, 236.0f, 2.0f);
    printed(g, b, "OVERDRIVE", {cx, 285.0f}, Style::Face::extraBold, 34.0f, 0.08f, b.print);
    g.setColour(b.print);
    g.fillRect(cx - 118.0f, 452.0f, 236.0f, 2.0f);
    printed(g, b, "QZV TONES", {cx, 500.0f}, Style::Face::semiBold, 13.0f, 0.5f, b.print.withAlpha(0.85f));
}

void paintMalvorn(Graphics& g)
{
    const Box& b = malvorn;
    enclosure(g, b);
    // A silver frame round the controls and the name below it.
    const Path frame = roundedRect({64.0f, 250.0f, 422.0f, 104.0f}, 12.0f);
    // The frame spans x 64 to 486 and y 250 to 354, so the two lines printed at y 292 and 332 sit
    // inside it.
    g.setColour(b.print.withAlpha(0.6f));
    g.strokePath(frame, juce::PathStrokeType(1.5f));
    captions(g, b);
    printed(g, b, "MALVORN", {275.0f, 292.0f}, Style::Face::extraBold, 46.0f, 0.16f, b.print);
    printed(g, b, "DISTORTION", {275.0f, 332.0f}, Style::Face::semiBold, 14.0f, 0.6f, b.print.withAlpha(0.8f));
}

void paintRouting(Graphics& g)
{
    const Box& b = routing;
    enclosure(g, b);
    captions(g, b);
    const float cx = b.area.getCentreX();
    // Which way the pedals meet the amplifier, drawn between the two lamps' words.
    g.setColour(Style::accent.withAlpha(0.7f));
    g.fillRect(cx - 60.0f, 152.0f, 120.0f, 1.5f);
    printed(g, b, "ROUTING", {cx, 330.0f}, Style::Face::extraBold, 26.0f, 0.2f, b.print);
    g.setColour(Style::accent);
    g.fillRoundedRectangle(cx - 40.0f, 352.0f, 80.0f, 3.0f, 1.5f);
}

void paintDelay(Graphics& g)
{
    const Box& b = delay;
    enclosure(g, b);
    // The windows lie 99 units to either side of the box's centre at 275. They are drawn before
    // the captions so that no caption is covered.
    fieldWindow(g, {176.0f, 42.0f});
    fieldWindow(g, {374.0f, 42.0f});
    captions(g, b);
    printed(g, b, "DELAY", {275.0f, 322.0f}, Style::Face::extraBold, 44.0f, 0.14f, b.print);
    // Its repeats, fading away.
    for (int repeat = 0; repeat < 6; ++repeat)
    {
        // From the first dot to the sixth the radius falls from 6 to 2.5 and the opacity from 0.9
        // to 0.2, while x runs from 205 to 345, centred on 275 like the name above.
        const float r = 6.0f - 0.7f * static_cast<float>(repeat);
        const float x = 205.0f + 28.0f * static_cast<float>(repeat);
        g.setColour(b.print.withAlpha(0.9f - 0.14f * static_cast<float>(repeat)));
        g.fillEllipse(x - r, 362.0f - r, 2.0f * r, 2.0f * r);
    }
}

void paintReverb(Graphics& g)
{
    const Box& b = reverb;
    enclosure(g, b);
    captions(g, b);
    // Ripples spreading from the name.
    for (int i = 1; i <= 4; ++i)
    {
        // The radii run from 96 to 174, so the widest ripple spans x 101 to 449 and just fits the
        // box's 100 to 450. A fifth one would spill over its edge.
        const float r = 70.0f + 26.0f * static_cast<float>(i);
        Path arc;
        // Angles count clockwise from the top, so each arc passes over the name and ends a little
        // below its middle on both sides.
        arc.addCentredArc(275.0f, 330.0f, r, r * 0.42f, 0.0f, -0.55f * pi, 0.55f * pi, true);
        g.setColour(b.print.withAlpha(0.22f - 0.04f * static_cast<float>(i)));
        g.strokePath(arc, juce::PathStrokeType(2.0f));
    }
    printed(g, b, "REVERB", {275.0f, 330.0f}, Style::Face::extraBold, 42.0f, 0.14f, b.print);
}

void paintLofi(Graphics& g)
{
    const Box& b = lofi;
    enclosure(g, b);
    captions(g, b);
    printed(g, b, "LO-FI", {275.0f, 316.0f}, Style::Face::extraBold, 40.0f, 0.1f, b.print);
    // A wave cut into steps, as a lo-fi filter hears it.
    Path steps;
    constexpr int n = 16;
    for (int i = 0; i <= n; ++i)
    {
        const float x = 215.0f + 120.0f * static_cast<float>(i) / n;
        // Rounds the sine to thirds: at i = 1 it is 0.38, which times 3 is 1.15, rounded to 1,
        // giving a level of 1/3 and y of about 357.3.
        const float level = std::round(3.0f * std::sin(2.0f * pi * static_cast<float>(i) / n)) / 3.0f;
        const float y = 362.0f - 14.0f * level;
        if (i == 0)
            steps.startNewSubPath(x, y);
        else
        {
            // Across at the old height first, then up or down to the new one; a single line to the
            // new point would give slopes in place of steps.
            steps.lineTo(x, steps.getCurrentPosition().y);
            steps.lineTo(x, y);
        }
    }
    g.setColour(b.print.withAlpha(0.85f));
    g.strokePath(steps, juce::PathStrokeType(2.5f));
}

// The large and the small drive knob share everything but the cap's radius, so a change here
// alters both.
KnobStyle driveKnob(float capShare)
{
    KnobStyle s;
    s.ringInner = 0.41f;
    s.ringOuter = 0.47f;
    s.skirtLight = Colour(64, 62, 60);
    s.skirtDark = Colour(10, 9, 9);
    s.skirtRadius = 0.35f;
    s.knurls = 28;
    s.capLight = Colour(250, 242, 224);
    s.capDark = Colour(184, 170, 142);
    s.capRadius = capShare;
    s.pointer = Colour(36, 24, 16);
    s.pointerFrom = 0.04f;
    s.pointerTo = 0.33f;
    s.pointerWidth = 0.04f;
    return s;
}

// Before or after the amplifier: a slide switch, right for after.
SkinCatalogue::SkinImage prePostSwitch(std::string archive, std::string name, Colour plate)
{
    // The plate colour is captured by value, so the painter doesn't depend on this call's
    // parameters still existing when it runs.
    return twoFrames(std::move(archive), std::move(name), 80, 44,
                     [plate](Graphics& g, bool after) {
                         slideSwitch(g, {4.0f, 6.0f, 72.0f, 32.0f}, after, plate);
                     });
}

} // namespace

// Appends each archive's images to the list. Layouts refer to an image by archive and file name,
// so neither can be changed here alone, and the pixel sizes and frame counts must agree with the
// layout too.
void addPedals(std::vector<SkinCatalogue::SkinImage>& images)
{
    images.push_back(single("Overdrive", "808DriveSkin.png", 550, 550, paintOverdrive));
    images.push_back(knobStrip("Overdrive", "knob808DriveLarge.png", 110,
                               [](Graphics& g, float v) {
                                   // The knob's centre and size repeat the frame size given above,
                                   // 55 being half of 110; the three numbers have to change
                                   // together.
                                   knob(g, driveKnob(0.24f), {55.0f, 55.0f}, 110.0f, v);
                               }));
    images.push_back(knobStrip("Overdrive", "knob808DriveSmall.png", 80,
                               [](Graphics& g, float v) {
                                   knob(g, driveKnob(0.25f), {40.0f, 40.0f}, 80.0f, v);
                               }));
    images.push_back(twoFrames("Overdrive", "button808DriveFootswitch.png", 170, 150,
                               [](Graphics& g, bool on) {
                                   footswitch(g, {85.0f, 74.0f}, 52.0f, on, Colour(56, 56, 60));
                               }));
    images.push_back(twoFrames("Overdrive", "indicator808DriveLedBright.png", 40, 40,
                               [](Graphics& g, bool on)
                               {
                                   LampStyle s;
                                   s.lit = Colour(255, 52, 40);
                                   s.unlit = Colour(70, 16, 12);
                                   lamp(g, s, {20.0f, 20.0f}, 8.5f, on);
                               }));

    images.push_back(single("Malvorn", "MalvornSkin.png", 550, 550, paintMalvorn));
    images.push_back(twoFrames("Malvorn", "buttonMalvonShape.png", 40, 80,
                               [](Graphics& g, bool on) {
                                   batToggle(g, {2.0f, 2.0f, 36.0f, 76.0f}, on, Colour(210, 214, 220));
                               }));

    images.push_back(single("Routing", "RoutingSkin.png", 550, 550, paintRouting));
    images.push_back(twoFrames("Routing", "buttonFootswitchRouting.png", 140, 140,
                               [](Graphics& g, bool on) {
                                   footswitch(g, {70.0f, 70.0f}, 46.0f, on, Colour(150, 154, 160));
                               }));
    images.push_back(twoFrames("Routing", "indicatorRoutingLEDBright.png", 48, 48,
                               [](Graphics& g, bool on) {
                                   lamp(g, LampStyle(), {24.0f, 24.0f}, 10.0f, on);
                               }));

    images.push_back(single("Delay", "DelaySkin.png", 550, 550, paintDelay));
    // A latching button whose legend lights when the delay follows the tempo.
    images.push_back(twoFrames(
        "Delay", "buttonDelayBPMSync.png", 80, 44,
        [](Graphics& g, bool on)
        {
            const Rect area(4.0f, 3.0f, 72.0f, 38.0f);
            // The button is drawn unpressed in both frames; the state shows only in the legend's
            // colour and glow.
            pushButton(g, area, false, Colour(54, 58, 62), Style::accent, 6.0f);
            const Point at = area.getCentre().translated(0.0f, -1.5f);
            const juce::Font legend = Style::font(Style::Face::extraBold, 19.0f);
            // The glow goes under the letters to keep them crisp, and takes the same place, font
            // and tracking as the text so that the two line up.
            if (on)
                glow(g, textShape("BPM", at, legend, 0.06f), Style::accent.withAlpha(0.9f), 4.0f);
            text(g, "BPM", at, legend,
                 on ? Style::accent.interpolatedWith(juce::Colours::white, 0.35f) : Colour(120, 126, 132), 0.06f);
        }));
    images.push_back(prePostSwitch("Delay", "buttonDelayPrePost.png", Colour(40, 44, 48)));

    images.push_back(single("Reverb", "ReverbSkin.png", 550, 550, paintReverb));
    images.push_back(prePostSwitch("Reverb", "buttonReverbPrePostSwitch.png", Colour(120, 128, 138)));

    images.push_back(single("Lofi", "LofiSkin.png", 550, 550, paintLofi));
}

} // namespace SkinArt
