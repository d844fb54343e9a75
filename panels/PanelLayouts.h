/*
 * Builds, at compile time, constant tables of Control rows and gathers them into the canvases
 * list. Small helpers in detail make a basic row (knob, toggle, sized, area, overlay), and
 * wrappers such as labelled, titled and dimmed take a row, change a field or two and hand it back,
 * so calls nest from the inside out. Each table is a lambda run on the spot whose std::array
 * deduces its own length. A Canvas then views its table through a span, and findCanvas picks a
 * canvas by name. Nothing changes at run time, so there is no order of calls to keep, but rows are
 * identified by their position, most strictly in the cabinet table, where CabinetRow gives the
 * indices.
 */
#pragma once

// Where every skinned control of the editor sits: one table per canvas (panel, footer, page,
// popup, toolbar), in the canvas's design units. The panels place their controls from these
// tables, the skins generator draws and checks its images against them, and the layout tests
// compose them into the editor's views. Plain data, free of JUCE.

#include <array>
#include <span>
#include <string_view>

namespace PanelLayouts
{

// How a control shows its image.
enum class Kind
{
    knob,       // FilmStripKnob: one frame per position, frame 0 at the minimum
    toggle,     // FilmStripToggleButton: frame 0 off, frame 1 on
    iconToggle, // FilmStripIconButton: a two-frame icon drawn over a button, inside its design size
    icon,       // IconButton: one image drawn over a button, inside its design size
    image,      // juce::ImageComponent, shown as it is
    area,       // a control drawn by JUCE (combo box, slider, label, meter): only its size counts
    text        // words the program writes (a label): only its size counts, and the sheets leave it out
};

// Frames run from 0 to 110, so a strip has an exact middle frame, 55, with 55 frames on either
// side of it. knob() puts this count in its rows, so a strip drawn with another number of frames
// needs its own value in Control::frames.
inline constexpr int knobFrames = 111;
inline constexpr int microphoneFrames = 45;
inline constexpr int switchFrames = 2;

// The value box of a knob, shown while the knob is dragged: where its centre sits and how it
// writes the knob's position (minimum + (maximum - minimum) x curve(position), the decimals and
// the unit).
struct ValueLabel
{
    int x = 0, y = 0; // 0, 0: the knob has none
    // These defaults match the default arguments of labelled(), so a knob given only a label
    // height shows 0.0 to 10.0. With the linear curve, position 0.5 reads 0 + (10 - 0) x 0.5 =
    // 5.0.
    float minimum = 0.0f, maximum = 10.0f;
    int curve = 0; // 0 linear, 1 the framework's skewed curve
    int decimals = 1;
    // A view, not a copy: the text has to outlive the table. The literals passed here do, because
    // string literals last for the whole program. The same holds for the string views in Control
    // and Canvas.
    std::string_view unit;
};

// The helpers fill this aggregate by position, so the order of the fields is part of their code.
// Several neighbours share a type, the four flags above all, and swapping two of them would still
// compile while changing the meaning of the rows. A new field is best added at the end with a
// default value, as label and unbound are, so that the existing initialisers stay valid.
struct Control
{
    std::string_view image;   // entry name; empty for an area or an invisible click area
    std::string_view archive; // archive the image comes from
    Kind kind;
    // The same number means different things in different tables. Index 8 is the tube choice on
    // Amp 1, VOLUME on Amp 2 and DEPTH on Amp 3, while in the pedal tables it is a host parameter.
    int parameter;          // host parameter index, the panel-local index on the amp heads, or -1
    // Positions are centres, not top left corners. A meter written as area(40, 830, 8, 112) covers
    // x 36 to 44 and y 774 to 886.
    int x, y;               // visual centre
    float scale;            // the control's transform
    int width, height;      // design size when the control is sized explicitly; 0 x 0: one frame
    // The helpers set 111 for knobs, 2 for toggles and icon toggles, 1 for single images, and 0
    // for areas and texts, which have no strip.
    int frames;             // frames in the strip
    std::string_view title; // accessibility title; empty: the host parameter's name (or none)
    // The words printed on the skin for it (empty: none); a two-position switch's words are
    // written "OFF/ON" and printed under its two ends.
    std::string_view caption;
    int captionY;      // centre line of the printed words
    // The numbers count within one canvas: Amp 3 and the delay pedal both use 1 for unrelated
    // groups. Zero means that the control shares its spot with nothing.
    int place;         // controls with the same non-zero place share it by design and never show together
    bool inverted;     // shows frame 1 when off
    bool showsPressed; // shows frame 1 while held, whatever its state
    bool dimmed;       // takes part in the amp heads' preamp dimming
    bool overlay;      // whole-canvas art laid over the skin: exempt from the overlap rule
    ValueLabel label{};
    // Bound to no parameter and learns no MIDI: the panel sets it from its parameter and handles
    // its clicks itself.
    bool unbound = false;
};

// Pairs a table with the skin it lies on. It does not own the rows, so a Canvas must be built on
// an array that lives at least as long; the tables in this namespace have static storage and
// qualify, a temporary array would not.
struct Canvas
{
    std::string_view name;
    std::string_view archive; // the archive of its skin ("" when it has none)
    std::string_view skin;    // the image painted stretched over the canvas ("" when none)
    int width, height;
    // A span hides the length of the array, which lets tables with different numbers of rows sit
    // in the same list.
    std::span<const Control> controls;
};

namespace detail
{
// Width and height stay 0 x 0, so the size comes from one frame of the strip. The label is left at
// its default, which means no value box until labelled() adds one.
constexpr Control knob(std::string_view image, std::string_view archive, int parameter, int x, int y, float scale,
                       std::string_view caption = {}, int captionY = 0)
{
    // After the caption and its height come place 0 and then the flags inverted, showsPressed,
    // dimmed and overlay, all off. The wrappers turn them on afterwards.
    return {image,      archive, Kind::knob, parameter, x, y,     scale, 0,     0,
            knobFrames, {},      caption,    captionY,  0, false, false, false, false};
}

constexpr Control toggle(std::string_view image, std::string_view archive, int parameter, int x, int y, float scale,
                         std::string_view caption = {}, int captionY = 0)
{
    return {image,        archive, Kind::toggle, parameter, x, y,     scale, 0,     0,
            switchFrames, {},      caption,      captionY,  0, false, false, false, false};
}

// For art from the "Commons" archive that needs an explicit design size. The archive is fixed
// here, so an image from another archive has to go through another helper or have the field
// changed afterwards.
constexpr Control sized(Kind kind, std::string_view image, int parameter, int x, int y, int width, int height,
                        float scale = 1.0f, std::string_view title = {})
{
    // Toggles and icon toggles get two frames and other kinds get one: ButtonSolo.png gets 2,
    // IconWarning.png gets 1. A knob made here would also get 1 instead of 111, so knobs belong in
    // knob().
    const int frames = kind == Kind::iconToggle || kind == Kind::toggle ? switchFrames : 1;
    return {image,  "Commons", kind, parameter, x, y,     scale, width, height,
            frames, title,     {},   0,         0, false, false, false, false};
}

// Has no image and no parameter. A click area that stands for a parameter, as on Amp 3, must have
// its index written into the returned row.
constexpr Control area(int x, int y, int width, int height, std::string_view title = {}, int place = 0)
{
    return {{}, {}, Kind::area, -1, x, y, 1.0f, width, height, 0, title, {}, 0, place, false, false, false, false};
}

constexpr Control text(int x, int y, int width, int height)
{
    // Starts from an area and changes the kind alone, so the size still counts in the layout while
    // the sheets skip the row.
    Control c = area(x, y, width, height);
    c.kind = Kind::text;
    return c;
}

// Like the other wrappers, it takes its row by value and returns the changed copy. That is what
// lets the calls nest inside a constant expression.
constexpr Control dimmed(Control c)
{
    c.dimmed = true;
    return c;
}

constexpr Control titled(Control c, std::string_view title)
{
    c.title = title;
    return c;
}

// y is a height on the canvas, not a distance from the knob, so moving a knob means moving its
// label too. x may be left at 0 to centre the box on the knob, which also means that a label
// cannot be asked for at x 0.
constexpr Control labelled(Control c, int y, float minimum = 0.0f, float maximum = 10.0f, int decimals = 1,
                           std::string_view unit = {}, int curve = 0, int x = 0)
{
    // The arguments come as decimals, unit, curve, but the struct stores curve, decimals, unit,
    // hence the changed order. The overdrive's DRIVE knob at x 205 with y 25 becomes {205, 25, 0,
    // 10, 0, 1, no unit}.
    c.label = {x != 0 ? x : c.x, y, minimum, maximum, curve, decimals, unit};
    return c;
}

constexpr Control unbound(Control c)
{
    c.unbound = true;
    return c;
}

constexpr Control atPlace(Control c, int place)
{
    c.place = place;
    return c;
}

// The amp heads' power switches and lamps follow the mouse, not a state.
constexpr Control momentary(Control c, bool inverted)
{
    c.showsPressed = true;
    c.inverted = inverted;
    // Clears whatever index the row came with, so the control is tied to no parameter even if
    // toggle() was given one.
    c.parameter = -1;
    return c;
}

// Centres the picture by halving the canvas size: 1600 x 900 gives the centre 800, 450, so at
// scale 1 it covers the canvas from edge to edge. The last flag marks it as overlay art; without
// it the picture would clash with the controls it covers.
constexpr Control overlay(std::string_view image, std::string_view archive, int parameter, int width, int height,
                          int place)
{
    return {image, archive, Kind::image, parameter, width / 2, height / 2, 1.0f,  width, height,
            1,     {},      {},          0,         place,     false,      false, false, true};
}
} // namespace detail

// The footers, the cabinet page and the toolbar use this size as well as the amp heads. The
// overlays follow a change here because they compute their centre from it, but the coordinates
// typed into the tables do not.
inline constexpr int headWidth = 1600, headHeight = 900;
inline constexpr int pedalSize = 550;

// The amp heads address their parameters by panel-local index (the views map them per chain).
inline constexpr auto amp1Controls = []
{
    using namespace detail;
    constexpr float s = 0.75f;
    // On the heads the caption is printed above the knob and the value box opens below it: 568,
    // 633 and 698. The tube column runs from buttons at 597 through captions at 637 to lamps at
    // 671.
    constexpr int row = 633, captions = 568, tubes = 597, lamps = 671, tubeCaptions = 637, labels = 698;
    // Controls on the main row stand 103 units apart, from 536 to 1360. The parameter indices do
    // not follow that order: VOLUME is 7, while RESONANCE and PRESENCE to its right are 5 and 6.
    // Those last two are left out of the dimming. The three tube buttons and their three lamps all
    // carry index 8, so one value has to drive six rows, which is why they are marked unbound.
    return std::array{
        dimmed(labelled(knob("knobAmp1Gain.png", "Amp 1", 1, 536, row, s, "GAIN", captions), labels)),
        dimmed(labelled(knob("knobAmp1Low.png", "Amp 1", 2, 639, row, s, "BASS", captions), labels)),
        dimmed(labelled(knob("knobAmp1Mid.png", "Amp 1", 3, 742, row, s, "MIDS", captions), labels)),
        dimmed(labelled(knob("knobAmp1High.png", "Amp 1", 4, 845, row, s, "TREBLE", captions), labels)),
        dimmed(labelled(knob("knobAmp1Volume.png", "Amp 1", 7, 948, row, s, "VOLUME", captions), labels)),
        labelled(knob("knobAmp1Resonance.png", "Amp 1", 5, 1051, row, s, "RESONANCE", captions), labels),
        labelled(knob("knobAmp1Presence.png", "Amp 1", 6, 1154, row, s, "PRESENCE", captions), labels),
        momentary(toggle("buttonAmp1Power.png", "Amp 1", -1, 1257, row, s, "POWER", captions), true),
        momentary(toggle("indicatorAmp1PowerLED.png", "Amp 1", -1, 1360, row, s), true),
        unbound(
            titled(toggle("buttonAmp1EL34Crop.png", "Amp 1", 8, 331, tubes, s, "EL34", tubeCaptions), "EL34 Button")),
        unbound(titled(toggle("buttonAmp16L6Crop.png", "Amp 1", 8, 383, tubes, s, "6L6", tubeCaptions), "6L6 Button")),
        unbound(
            titled(toggle("buttonAmp1KT88Crop.png", "Amp 1", 8, 434, tubes, s, "KT88", tubeCaptions), "KT88 Button")),
        unbound(toggle("indicatorAmp1EL34LED.png", "Amp 1", 8, 331, lamps, s)),
        unbound(toggle("indicatorAmp16L6LED.png", "Amp 1", 8, 383, lamps, s)),
        unbound(toggle("indicatorAmp1KT88LED.png", "Amp 1", 8, 434, lamps, s)),
    };
}();

inline constexpr auto amp2Controls = []
{
    using namespace detail;
    constexpr float s = 0.54f;
    // The tube captions at 589 lie between the lamps at 562 and the buttons at 616, whereas on Amp
    // 1 the buttons come first and the lamps are at the bottom.
    constexpr int row = 593, captions = 542, tubeCaptions = 589, labels = 658;
    // Knobs stand 81 units apart, from 597 to 1164. Indices differ from Amp 1: VOLUME is 8 here,
    // FOCUS is 5, and the tube choice shared by six rows is 9. Copying a row from one head to the
    // other therefore needs its index checked, not just its image and position.
    return std::array{
        dimmed(labelled(knob("knobAmp2Pre.png", "Amp 2", 1, 597, row, s, "GAIN", captions), labels)),
        dimmed(labelled(knob("knobAmp2Low.png", "Amp 2", 2, 678, row, s, "BASS", captions), labels)),
        dimmed(labelled(knob("knobAmp2Mid.png", "Amp 2", 3, 759, row, s, "MIDS", captions), labels)),
        dimmed(labelled(knob("knobAmp2High.png", "Amp 2", 4, 840, row, s, "TREBLE", captions), labels)),
        dimmed(labelled(knob("knobAmp2Post.png", "Amp 2", 8, 921, row, s, "VOLUME", captions), labels)),
        labelled(knob("knobAmp2Resonance.png", "Amp 2", 6, 1002, row, s, "RESONANCE", captions), labels),
        labelled(knob("knobAmp2Presence.png", "Amp 2", 7, 1083, row, s, "PRESENCE", captions), labels),
        dimmed(labelled(knob("knobAmp2Focus.png", "Amp 2", 5, 1164, row, s, "FOCUS", captions), labels)),
        momentary(toggle("indicatorAmp2Power.png", "Amp 2", -1, 1287, 550, s), true),
        momentary(toggle("buttonAmp2Power.png", "Amp 2", -1, 1287, 595, s, "POWER", 638), true),
        unbound(toggle("indicatorAmp2EL34LED.png", "Amp 2", 9, 402, 562, s)),
        unbound(toggle("indicatorAmp26L6LED.png", "Amp 2", 9, 456, 562, s)),
        unbound(toggle("indicatorAmp2KT88LED.png", "Amp 2", 9, 511, 562, s)),
        unbound(titled(toggle("buttonAmp2EL34.png", "Amp 2", 9, 402, 616, s, "EL34", tubeCaptions), "EL34 Button")),
        unbound(titled(toggle("buttonAmp26L6.png", "Amp 2", 9, 456, 616, s, "6L6", tubeCaptions), "6L6 Button")),
        unbound(titled(toggle("buttonAmp2KT88.png", "Amp 2", 9, 511, 616, s, "KT88", tubeCaptions), "KT88 Button")),
    };
}();

// Shared by the two full-canvas mode pictures, which lie on exactly the same spot and are shown
// one at a time.
inline constexpr int amp3ModePlace = 1;

inline constexpr auto amp3Controls = []
{
    using namespace detail;
    constexpr float s = 0.65f, power = 0.59f;
    constexpr int row = 610, captions = 556, labels = 655;
    // Two invisible click areas of 40 x 40, covering y 560 to 600 and 620 to 660, so they leave a
    // gap of 20 and cannot both be hit. The visible state comes from the two overlay pictures at
    // the end of the table.
    Control hi = titled(area(491, 580, 40, 40), "Hi Mode");
    Control lo = titled(area(491, 640, 40, 40), "Low Mode");
    // area() leaves the index at -1, so it is set here. Both areas and both pictures carry index 1
    // and are unbound, leaving the panel to turn a click on one of them into the matching value.
    hi.parameter = lo.parameter = 1;
    // Only the upper area carries the caption, so that "MODE" is printed once for the pair.
    hi.caption = "MODE";
    hi.captionY = 549;
    hi.dimmed = lo.dimmed = true;
    hi.unbound = lo.unbound = true;
    Control lamp = momentary(toggle("indicatorAmp3PowerLED.png", "Amp 3", -1, 1156, row, power), true);
    // TONE CUT and VOLUME stay out of the dimming here, unlike VOLUME on the other two heads.
    // Index 1 is the mode, so the knobs start at 2, and their order on the panel differs from the
    // order of their indices: TREBLE is 4 and stands before BASS, which is 3.
    return std::array{
        dimmed(labelled(knob("knobAmp3VolTB.png", "Amp 3", 2, 586, row, s, "GAIN", captions), labels)),
        dimmed(labelled(knob("knobAmp3Treble.png", "Amp 3", 4, 664, row, s, "TREBLE", captions), labels)),
        dimmed(labelled(knob("knobAmp3Bass.png", "Amp 3", 3, 742, row, s, "BASS", captions), labels)),
        dimmed(labelled(knob("knobAmp3Tone.png", "Amp 3", 7, 835, row, s, "SPEED", captions), labels)),
        dimmed(labelled(knob("knobAmp3Depth.png", "Amp 3", 8, 913, row, s, "DEPTH", captions), labels)),
        labelled(knob("knobAmp3ToneCut.png", "Amp 3", 6, 1004, row, s, "TONE CUT", captions), labels),
        labelled(knob("knobAmp3VolMast.png", "Amp 3", 5, 1082, row, s, "VOLUME", captions), labels),
        lamp,
        momentary(toggle("buttonAmp3Power.png", "Amp 3", -1, 1219, row, power, "POWER", 662), false),
        hi,
        lo,
        unbound(dimmed(overlay("indicatorAmp3Hi.png", "Amp 3", 1, headWidth, headHeight, amp3ModePlace))),
        unbound(dimmed(overlay("indicatorAmp3Lo.png", "Amp 3", 1, headWidth, headHeight, amp3ModePlace))),
    };
}();

inline constexpr auto overdriveControls = []
{
    using namespace detail;
    constexpr float s = 0.9f;
    // Carries the same index, 29, as the footswitch further down. It is unbound so that it
    // displays the state without being a second control for it.
    Control lamp = unbound(toggle("indicator808DriveLedBright.png", "Overdrive", 29, 276, 51, s));
    return std::array{
        labelled(knob("knob808DriveLarge.png", "Overdrive", 37, 205, 97, s, "DRIVE", 166), 25),
        labelled(knob("knob808DriveLarge.png", "Overdrive", 39, 347, 97, s, "LEVEL", 166), 25),
        labelled(knob("knob808DriveSmall.png", "Overdrive", 38, 276, 193, s, "TONE", 248), 148),
        toggle("button808DriveFootswitch.png", "Overdrive", 29, 276, 375, s),
        lamp,
    };
}();

inline constexpr auto malvornControls = []
{
    using namespace detail;
    constexpr float s = 0.8f;
    // On this pedal the order is the reverse of the amp heads: the value box opens 40 units above
    // the knob and the caption is printed 52 below it. For the top row that gives 22, 62 and 114,
    // for the bottom row 132, 172 and 224. Move a row's three numbers together.
    constexpr int top = 62, bottom = 172, topCaptions = 114, bottomCaptions = 224, topLabels = 22, bottomLabels = 132;
    return std::array{
        labelled(knob("knobPedalsDefault.png", "Commons", 42, 125, top, s, "BASS", topCaptions), topLabels),
        labelled(knob("knobPedalsDefault.png", "Commons", 43, 225, top, s, "LO MIDS", topCaptions), topLabels),
        labelled(knob("knobPedalsDefault.png", "Commons", 44, 325, top, s, "HI MIDS", topCaptions), topLabels),
        labelled(knob("knobPedalsDefault.png", "Commons", 45, 425, top, s, "TREBLE", topCaptions), topLabels),
        labelled(knob("knobPedalsDefault.png", "Commons", 40, 125, bottom, s, "GAIN", bottomCaptions), bottomLabels),
        labelled(knob("knobPedalsDefault.png", "Commons", 47, 425, bottom, s, "VOLUME", bottomCaptions), bottomLabels),
        toggle("buttonMalvonShape.png", "Malvorn", 46, 275, 124, s, "SHAPE", 182),
        toggle("buttonFootswitchAlternating.png", "Commons", 41, 108, 438, s, "FOCUS", 522),
        toggle("buttonFootswitchAlternating.png", "Commons", 31, 444, 438, s),
    };
}();

inline constexpr auto routingControls = []
{
    using namespace detail;
    constexpr float s = 0.9f;
    // The two indicators share one image and have no parameter, so position, caption and row order
    // are what tell them apart.
    return std::array{
        toggle("buttonFootswitchRouting.png", "Routing", 48, 276, 475, s),
        toggle("indicatorRoutingLEDBright.png", "Routing", -1, 276, 80, s, "FULL AMP", 126),
        toggle("indicatorRoutingLEDBright.png", "Routing", -1, 276, 194, s, "POWER AMP ONLY", 240),
    };
}();

// Two numbers because there are two separate spots: the pair of time knobs at 374, 103 and the
// pair of value fields above them at 374, 42. Within each pair one control replaces the other.
inline constexpr int delayTimePlace = 1, delayFieldPlace = 2;

inline constexpr auto delayControls = []
{
    using namespace detail;
    constexpr float s = 0.8f;
    constexpr int top = 103, bottom = 217, topCaptions = 156, bottomCaptions = 270;
    Control tap =
        titled(toggle("buttonFootswitchAlternating.png", "Commons", -1, 374, 476, s, "TAP", 404), "Delay Tap Tempo");
    // Set directly rather than through momentary(), since the index is already -1 and the button
    // is not inverted. It lights while held and keeps no state to show.
    tap.showsPressed = true;
    // The second time knob has no caption, so "TIME" is printed once under the shared spot. The
    // time and MIX knobs have no value box because the fields at y 42 stand above them. The other
    // knobs write real units: MOD RATE at a third of its travel reads 0.1 + (10 - 0.1) / 3 = 3.4
    // Hz.
    return std::array{
        atPlace(knob("knobPedalsDefault.png", "Commons", 7, 374, top, s, "TIME", topCaptions), delayTimePlace),
        atPlace(knob("knobPedalsDefault.png", "Commons", 8, 374, top, s), delayTimePlace),
        knob("knobPedalsDefault.png", "Commons", 11, 176, top, s, "MIX", topCaptions),
        labelled(knob("knobPedalsDefault.png", "Commons", 10, 275, top, s, "FEEDBACK", topCaptions), 43, 0.0f, 100.0f,
                 1, "%"),
        labelled(knob("knobPedalsDefault.png", "Commons", 14, 374, bottom, s, "MOD RATE", bottomCaptions), 157, 0.1f,
                 10.0f, 1, "Hz"),
        labelled(knob("knobPedalsDefault.png", "Commons", 15, 176, bottom, s, "MOD DEPTH", bottomCaptions), 157, 0.0f,
                 100.0f, 1, "%"),
        toggle("buttonDelayBPMSync.png", "Delay", 9, 275, 43, s),
        toggle("buttonDelayPrePost.png", "Delay", 16, 275, 221, s, "PRE/POST", 253),
        toggle("buttonFootswitchAlternating.png", "Commons", 6, 176, 476, s),
        tap,
        area(374, 42, 75, 19, "Delay Time Millisecond Value", delayFieldPlace),
        area(374, 42, 75, 19, "Delay Time Synced Beat Value", delayFieldPlace),
        area(176, 42, 75, 19, "Delay Wet Value"),
    };
}();

inline constexpr auto reverbControls = []
{
    using namespace detail;
    constexpr float s = 0.8f;
    constexpr int top = 75, bottom = 187, topCaptions = 128, bottomCaptions = 240;
    // The number after the range is the count of decimals and the one after the unit is the curve.
    // PRE DELAY at a quarter of its travel reads 0 + 200 x 0.25 = 50 ms. LPF and HPF pass curve 1,
    // so their middle position must not be worked out linearly. TIME keeps the plain scale from
    // 0.0 to 10.0 without a unit.
    return std::array{
        labelled(knob("knobPedalsDefault.png", "Commons", 18, 176, top, s, "WET", topCaptions), 25, 0.0f, 100.0f, 0,
                 "%"),
        labelled(knob("knobPedalsDefault.png", "Commons", 19, 374, top, s, "PRE DELAY", topCaptions), 25, 0.0f, 200.0f,
                 0, "ms"),
        labelled(knob("knobPedalsDefault.png", "Commons", 22, 176, bottom, s, "LPF", bottomCaptions), 137, 1000.0f,
                 22050.0f, 0, "Hz", 1),
        labelled(knob("knobPedalsDefault.png", "Commons", 20, 275, bottom, s, "TIME", bottomCaptions), 137),
        labelled(knob("knobPedalsDefault.png", "Commons", 21, 374, bottom, s, "HPF", bottomCaptions), 137, 20.0f,
                 1000.0f, 0, "Hz", 1),
        toggle("buttonReverbPrePostSwitch.png", "Reverb", 25, 275, 75, s, "PRE/POST", 108),
        toggle("buttonFootswitchAlternating.png", "Commons", 17, 275, 476, s),
    };
}();

inline constexpr auto lofiControls = []
{
    using namespace detail;
    constexpr float s = 0.8f;
    // Both knobs take the default label, so FREQUENCY too is shown as 0.0 to 10.0 and not in
    // hertz.
    return std::array{
        labelled(knob("knobPedalsDefault.png", "Commons", 27, 275, 72, s, "FREQUENCY", 125), 22),
        labelled(knob("knobPedalsDefault.png", "Commons", 28, 275, 187, s, "GAIN", 240), 137),
        toggle("buttonFootswitchAlternating.png", "Commons", 26, 275, 476, s),
    };
}();

// The footers draw no skin: the editor's background lies under them. The four meters, 8 x 112.
inline constexpr auto footerControls = []
{
    using namespace detail;
    constexpr int row = 830;
    // With no host parameter there is no name to fall back on for accessibility, so the title has
    // to be given. The knobs with indices 3 and 116 can go without one.
    Control input = knob("KnobDefault.png", "Commons", -1, 160, row, 0.5f);
    input.title = "Input Level";
    // The meters mirror each other across the 1600 units: 40 pairs with 1560 and 51 with 1549. In
    // each pair a gap of 3 remains, as the first covers 36 to 44 and the second 47 to 55.
    return std::array{
        sized(Kind::icon, "IconGear.png", -1, 220, 808, 24, 24, 1.0f, "Input Level Listener View"),
        titled(toggle("ButtonTunerModule.png", "Commons", -1, 480, row, 0.5f), "Tuner View"),
        titled(toggle("ButtonStompModule.png", "Commons", 4, 640, row, 0.5f), "Pedals View"),
        titled(toggle("ButtonAmpModule.png", "Commons", 33, 800, row, 0.5f), "Amplifier View"),
        titled(toggle("ButtonCabModule.png", "Commons", 105, 960, row, 0.5f), "Cabinet View"),
        titled(toggle("ButtonLock.png", "Commons", -1, 1010, 808, 0.5f), "Cabinet Lock Button"),
        titled(toggle("ButtonFxModule.png", "Commons", 5, 1120, row, 0.5f), "FX View"),
        titled(toggle("ButtonMidiSettingsModule.png", "Commons", -1, 1280, row, 0.5f), "MIDI Settings View"),
        input,
        knob("KnobDefault.png", "Commons", 3, 320, row, 0.36f),
        knob("KnobDefault.png", "Commons", 116, 1440, row, 0.5f),
        area(40, row, 8, 112),
        area(51, row, 8, 112),
        area(1549, row, 8, 112),
        area(1560, row, 8, 112),
    };
}();

inline constexpr auto mixerFooterControls = []
{
    using namespace detail;
    // The upper line holds amp and cabinet A, the lower line B, 60 units apart. Controls on
    // neither line, such as the tuner and pedals buttons, stay centred on row.
    constexpr int row = 830, upper = 775, lower = 835;
    Control input = knob("KnobDefault.png", "Commons", -1, 152, row, 0.5f);
    input.title = "Input Level";
    // Arrows sit evenly around their button: 65 to each side of an amp (663, 728, 793) and 40 to
    // each side of a cabinet (832, 872, 912). Both arrows of an amp carry the same index, 34 for A
    // and 36 for B, so the index does not tell the direction. The cabinet arrows carry none. The
    // locks stand 22 above their line, at 753 and 813.
    return std::array{
        sized(Kind::icon, "IconGear.png", -1, 212, 808, 24, 24, 1.0f, "Input Level Listener View"),
        titled(toggle("ButtonTunerModule.png", "Commons", -1, 440, row, 0.5f), "Tuner View"),
        titled(toggle("ButtonStompModule.png", "Commons", 4, 584, row, 0.5f), "Pedals View"),
        titled(toggle("ButtonAmpModule.png", "Commons", 33, 728, upper, 0.5f), "Amp A View"),
        sized(Kind::icon, "IconPrev.png", 34, 663, upper, 24, 24, 0.75f),
        sized(Kind::icon, "IconNext.png", 34, 793, upper, 24, 24, 0.75f),
        titled(toggle("ButtonAmpModule.png", "Commons", 35, 728, lower, 0.5f), "Amp B View"),
        sized(Kind::icon, "IconPrev.png", 36, 663, lower, 24, 24, 0.75f),
        sized(Kind::icon, "IconNext.png", 36, 793, lower, 24, 24, 0.75f),
        titled(toggle("ButtonCabModule.png", "Commons", 105, 872, upper, 0.5f), "Cabinet A View"),
        sized(Kind::icon, "IconPrev.png", -1, 832, upper, 24, 24, 0.75f),
        sized(Kind::icon, "IconNext.png", -1, 912, upper, 24, 24, 0.75f),
        titled(toggle("ButtonCabModule.png", "Commons", 107, 872, lower, 0.5f), "Cabinet B View"),
        sized(Kind::icon, "IconPrev.png", -1, 832, lower, 24, 24, 0.75f),
        sized(Kind::icon, "IconNext.png", -1, 912, lower, 24, 24, 0.75f),
        titled(toggle("ButtonLock.png", "Commons", -1, 927, 753, 0.4f), "Cabinet A Lock Button"),
        titled(toggle("ButtonLock.png", "Commons", -1, 927, 813, 0.4f), "Cabinet B Lock Button"),
        knob("KnobDefault.png", "Commons", 110, 1016, 780, 0.3f),
        knob("KnobDefault.png", "Commons", 111, 1016, 840, 0.3f),
        sized(Kind::toggle, "ButtonSolo.png", 112, 1056, 780, 24, 24, 0.85f),
        sized(Kind::toggle, "ButtonSolo.png", 113, 1056, 840, 24, 24, 0.85f),
        area(1088, 820, 36, 110),
        titled(toggle("ButtonFxModule.png", "Commons", 5, 1160, row, 0.5f), "FX View"),
        titled(toggle("ButtonMidiSettingsModule.png", "Commons", -1, 1304, row, 0.5f), "MIDI Settings View"),
        input,
        knob("KnobDefault.png", "Commons", 3, 296, row, 0.36f),
        knob("KnobDefault.png", "Commons", 116, 1448, row, 0.5f),
        area(40, row, 8, 112),
        area(51, row, 8, 112),
        area(1549, row, 8, 112),
        area(1560, row, 8, 112),
    };
}();

// The rows of the cabinet page's table. A control that each cabinet has takes two rows, cabinet
// 1's (left) and then cabinet 2's (row + 1).
enum CabinetRow : int
{
    // Values go up in twos to leave room for the second cabinet. For example hpfKnob + 1 is 27,
    // the row with index 140 at x 1401, while row 26 holds index 121 at x 202.
    cabinetPicture = 0, // whole-canvas pictures of the two built-in cabinets, under everything
    builtInBox = 2,
    responseBox = 4,
    previousBuiltIn = 6,
    nextBuiltIn = 8,
    previousResponse = 10,
    nextResponse = 12,
    missingFileWarning = 14,
    internalSwitch = 16,
    externalSwitch = 18,
    phaseSwitch = 20,
    distanceKnob = 22,
    angleKnob = 24,
    hpfKnob = 26,
    lpfKnob = 28,
    resonanceKnob = 30,
    levelSlider = 32,
    // Distance and the two filters have a link button; angle and resonance have none, so link rows
    // cannot be derived from knob rows by a fixed offset.
    distanceLink = 34,
    hpfLink = 36,
    lpfLink = 38,
    microphonePad = 40,
    cabinetName = 42, // the label over the built-in box
    levelValue = 44,
    blendShare = 46,
    internalHeading = 48,
    responseHeading = 50,
    distanceHeading = 52,
    angleHeading = 54,
    hpfHeading = 56,
    lpfHeading = 58,
    resonanceHeading = 60,
    // Being single, it stands at the end, so the pairs before it keep their even starts.
    // cabinetRows then follows as 63, the number of rows. A new pair belongs before this entry,
    // which moves up by two.
    blendSlider = 62, // one for both cabinets
    cabinetRows
};

// The cabinet page of chain A (chain B's differs only in its parameters); cabinet 1 left,
// cabinet 2 right, in the order of CabinetRow.
inline constexpr auto cabinetControls = []
{
    using namespace detail;
    constexpr float s = 0.33f;
    constexpr Kind it = Kind::iconToggle, ic = Kind::icon;
    // Both pictures cover the full canvas and may show together, so they get place 0; the overlay
    // flag is what exempts them from the overlap rule.
    Control left = overlay("CabStudio2001LeftBlur2.png", "Commons", -1, headWidth, headHeight, 0);
    Control right = overlay("CabStudio2001RightBlur2.png", "Commons", -1, headWidth, headHeight, 0);
    // The second cabinet is only roughly a mirror image: 383 and 1216 add up to 1599, but 202 and
    // 1401 to 1603, so its positions are typed out, not computed. Previous stays to the left of
    // Next on both sides (141 and 181, 1418 and 1458). The internal and external switches of one
    // cabinet carry the same index, 106 on the left and 135 on the right.
    return std::array{
        left,
        right,
        area(383, 160, 360, 36),
        area(1216, 160, 360, 36),
        area(383, 740, 360, 36),
        area(1216, 740, 360, 36),
        sized(ic, "IconPrev.png", -1, 141, 160, 36, 36, 1.0f, "Internal Cabinet 1 Previous Microphone"),
        sized(ic, "IconPrev.png", -1, 1418, 160, 36, 36, 1.0f, "Internal Cabinet 2 Previous Microphone"),
        sized(ic, "IconNext.png", -1, 181, 160, 36, 36, 1.0f, "Internal Cabinet 1 Next Microphone"),
        sized(ic, "IconNext.png", -1, 1458, 160, 36, 36, 1.0f, "Internal Cabinet 2 Next Microphone"),
        sized(ic, "IconPrev.png", -1, 141, 740, 36, 36, 1.0f, "External Cabinet 1 Previous Impulse Response"),
        sized(ic, "IconPrev.png", -1, 1418, 740, 36, 36, 1.0f, "External Cabinet 2 Previous Impulse Response"),
        sized(ic, "IconNext.png", -1, 181, 740, 36, 36, 1.0f, "External Cabinet 1 Next Impulse Response"),
        sized(ic, "IconNext.png", -1, 1458, 740, 36, 36, 1.0f, "External Cabinet 2 Next Impulse Response"),
        sized(Kind::image, "IconWarning.png", -1, 61, 740, 32, 32),
        sized(Kind::image, "IconWarning.png", -1, 1538, 740, 32, 32),
        sized(it, "ButtonPowerBW.png", 106, 101, 160, 36, 36, 1.0f, "Internal Cabinet 1 Model"),
        sized(it, "ButtonPowerBW.png", 135, 1498, 160, 36, 36, 1.0f, "Internal Cabinet 2 Model"),
        sized(it, "ButtonPowerBW.png", 106, 101, 740, 36, 36, 1.0f, "External Cabinet 1 Impulse Response"),
        sized(it, "ButtonPowerBW.png", 135, 1498, 740, 36, 36, 1.0f, "External Cabinet 2 Impulse Response"),
        sized(it, "ButtonPhase.png", 131, 101, 629, 36, 36, 1.0f, "Cabinet 1 Phase Switch"),
        sized(it, "ButtonPhase.png", 143, 1498, 629, 36, 36, 1.0f, "Cabinet 2 Phase Switch"),
        titled(knob("KnobDefault.png", "Commons", 119, 202, 309, s), "Cabinet 1 Microphone Distance"),
        titled(knob("KnobDefault.png", "Commons", 138, 1401, 309, s), "Cabinet 2 Microphone Distance"),
        titled(knob("KnobDefault.png", "Commons", 120, 202, 389, s), "Cabinet 1 Microphone Angle"),
        titled(knob("KnobDefault.png", "Commons", 139, 1401, 389, s), "Cabinet 2 Microphone Angle"),
        titled(knob("KnobDefault.png", "Commons", 121, 202, 469, s), "Cabinet 1 High Pass Filter"),
        titled(knob("KnobDefault.png", "Commons", 140, 1401, 469, s), "Cabinet 2 High Pass Filter"),
        titled(knob("KnobDefault.png", "Commons", 122, 202, 549, s), "Cabinet 1 Low Pass Filter"),
        titled(knob("KnobDefault.png", "Commons", 141, 1401, 549, s), "Cabinet 2 Low Pass Filter"),
        titled(knob("KnobDefault.png", "Commons", 123, 202, 629, s), "Cabinet 1 Resonance Level"),
        titled(knob("KnobDefault.png", "Commons", 142, 1401, 629, s), "Cabinet 2 Resonance Level"),
        area(101, 444, 72, 320, "Cabinet 1 Output Level"),
        area(1499, 444, 72, 320, "Cabinet 2 Output Level"),
        sized(it, "ButtonLink.png", -1, 262, 309, 36, 36, 1.0f, "Cabinet 1 Link Distance"),
        sized(it, "ButtonLink.png", -1, 1341, 309, 36, 36, 1.0f, "Cabinet 2 Link Distance"),
        sized(it, "ButtonLink.png", -1, 262, 469, 36, 36, 1.0f, "Cabinet 1 Link High Pass Filter"),
        sized(it, "ButtonLink.png", -1, 1341, 469, 36, 36, 1.0f, "Cabinet 2 Link High Pass Filter"),
        sized(it, "ButtonLink.png", -1, 262, 549, 36, 36, 1.0f, "Cabinet 1 Link Low pass Filter"),
        sized(it, "ButtonLink.png", -1, 1341, 549, 36, 36, 1.0f, "Cabinet 2 Link Low pass Filter"),
        area(582, 506, 400, 400),
        area(1018, 506, 400, 400),
        text(368, 160, 330, 36),
        text(1201, 160, 330, 36),
        text(101, 265, 72, 72),
        text(1499, 265, 72, 72),
        text(616, 160, 72, 36),
        text(984, 160, 72, 36),
        text(320, 198, 480, 18),
        text(1280, 198, 480, 18),
        text(320, 700, 480, 18),
        text(1280, 700, 480, 18),
        text(202, 344, 480, 18),
        text(1401, 344, 480, 18),
        text(202, 424, 480, 18),
        text(1401, 424, 480, 18),
        text(202, 504, 480, 18),
        text(1401, 504, 480, 18),
        text(202, 584, 480, 18),
        text(1401, 584, 480, 18),
        text(202, 664, 480, 18),
        text(1401, 664, 480, 18),
        area(800, 160, 320, 36, "Cabinets Blend"),
    };
}();
// Stops the build when a row is added or dropped without the enum following. It checks the count
// alone: two rows swapped by mistake still pass, and code that indexes by CabinetRow would then
// pick up the wrong control.
static_assert(cabinetControls.size() == cabinetRows);

// The knobs' value labels of the cabinet page show on their knob's row, centred at these x.
inline constexpr std::array<int, 2> cabinetValueLabelX{266, 1337};

// The microphone positioner (400 x 400): the pad spans 40..360 and the microphone, 128 x 128,
// is drawn at 0.5 (nearest) to 0.75 (farthest) of its size.
inline constexpr int positionerSize = 400, positionerPadLow = 40, positionerPadSpan = 320;
// At the two scales below, the microphone is drawn 64 and 96 units wide. The 400 of the positioner
// is typed again in the microphonePad rows of the cabinet table, so a change of size has to be
// made in both places.
inline constexpr int microphoneSize = 128;
inline constexpr float microphoneNearScale = 0.5f, microphoneFarScale = 0.75f;

inline constexpr auto tunerControls = []
{
    using namespace detail;
    // The local variable hides the helper of the same name from its own initialiser onwards, so
    // the helper must be called as detail::knob here.
    Control knob = titled(detail::knob("KnobTuner.png", "Commons", -1, 306, 244, 0.666f), "Tuner Sensitivity");
    return std::array{
        sized(Kind::icon, "IconClose.png", -1, 976, 24, 28, 28, 1.0f, "Close window"),
        sized(Kind::iconToggle, "ButtonMute.png", -1, 120, 244, 74, 74, 1.0f, "Mute Audio Output"),
        knob,
        area(500, 24, 798, 32),
        area(500, 121, 880, 45),
        area(500, 248, 160, 104),
        area(882, 244, 120, 60),
    };
}();

inline constexpr auto inputLevelControls = []
{
    using namespace detail;
    // The canvas is just 798 x 360, so there is little room to spare: the close icon reaches from
    // 764 to 792, and the large area on the right covers x 276 to 788 and y 60 to 340.
    return std::array{
        sized(Kind::icon, "IconClose.png", -1, 778, 20, 28, 28, 1.0f, "Close window"),
        knob("KnobDefault.png", "Commons", -1, 160, 164, 0.75f),
        area(36, 182, 24, 280),
        area(160, 74, 128, 36),
        area(160, 266, 128, 36),
        area(160, 302, 200, 36),
        area(532, 200, 512, 280),
    };
}();

// The editor's own row along the top.
inline constexpr auto toolbarControls = []
{
    using namespace detail;
    // Coordinates are those of the whole 1600 x 900 editor, not of a strip. The preset box covers
    // x 116 to 464, 6 units clear of the arrows on both sides, so widening it means moving them.
    // The mixer mode area lies below the row, at y 125.
    return std::array{
        sized(Kind::icon, "IconResize.png", -1, 36, 54, 36, 36, 1.0f, "Resize Graphic User Interface"),
        sized(Kind::icon, "IconPrev.png", -1, 92, 54, 36, 36, 1.0f, "Previous Preset"),
        area(290, 54, 348, 36),
        sized(Kind::icon, "IconNext.png", -1, 488, 54, 36, 36, 1.0f, "Next Preset"),
        area(1060, 54, 64, 36),
        area(1118, 54, 44, 36),
        area(1306, 54, 220, 36),
        sized(Kind::iconToggle, "ButtonLock.png", -1, 1440, 54, 36, 36, 1.0f, "Lock Audio Routing on Preset change"),
        area(1564, 54, 36, 36, "User Manual"),
        area(800, 125, 140, 28, "Toggle Mixer Mode"),
    };
}();

// The share of a FilmStripIconButton's or IconButton's size that its image fills.
inline constexpr float iconScaleToolbar = 0.75f, iconScaleGear = 0.7f;

// The first string is the key for findCanvas and must be unique, since the first match wins. The
// keys follow no single pattern ("Amp1", "Delay Pedal", "Lofi View"), so copy them exactly. A
// table that is not listed here cannot be found by name.
inline constexpr std::array canvases{
    Canvas{"Amp1", "Amp 1", "Amp1Skin.png", headWidth, headHeight, amp1Controls},
    Canvas{"Amp2", "Amp 2", "Amp2Skin.png", headWidth, headHeight, amp2Controls},
    Canvas{"Amp3", "Amp 3", "Amp3Skin.png", headWidth, headHeight, amp3Controls},
    Canvas{"Overdrive View", "Overdrive", "808DriveSkin.png", pedalSize, pedalSize, overdriveControls},
    Canvas{"Malvorn View", "Malvorn", "MalvornSkin.png", pedalSize, pedalSize, malvornControls},
    Canvas{"Routing Pedal View", "Routing", "RoutingSkin.png", pedalSize, pedalSize, routingControls},
    Canvas{"Delay Pedal", "Delay", "DelaySkin.png", pedalSize, pedalSize, delayControls},
    Canvas{"Reverb View", "Reverb", "ReverbSkin.png", pedalSize, pedalSize, reverbControls},
    Canvas{"Lofi View", "Lofi", "LofiSkin.png", pedalSize, pedalSize, lofiControls},
    Canvas{"Footer", "", "", headWidth, headHeight, footerControls},
    Canvas{"Mixer Footer", "", "", headWidth, headHeight, mixerFooterControls},
    Canvas{"CabinetView", "", "", headWidth, headHeight, cabinetControls},
    Canvas{"TunerView", "Commons", "TunerView.png", 1000, 331, tunerControls},
    Canvas{"InputLevelListenerView", "", "", 798, 360, inputLevelControls},
    Canvas{"Toolbar", "Commons", "Background.png", headWidth, headHeight, toolbarControls},
};

// Where the pedals and effects views centre their three panels (550 x 550) on the page.
inline constexpr std::array<int, 3> pedalPanelCentresX{267, 800, 1334};
// With 550 units a panel covers y 175 to 725. Across the page the panels cover -8 to 542, 525 to
// 1075 and 1059 to 1609, so neighbours overlap by 16 or 17 units and the outer ones pass the
// page's edges slightly. Controls should keep clear of a panel's side margins.
inline constexpr int pedalPanelCentreY = 450;

// Compares names exactly, including case and spaces. The result points into canvases, so it stays
// valid for the whole program and must not be freed. Being constexpr, the search can also run in a
// static_assert.
constexpr const Canvas* findCanvas(std::string_view name)
{
    // The loop variable must be a reference: a copy would end with the loop and leave the returned
    // address dangling.
    for (const Canvas& canvas : canvases)
        if (canvas.name == name)
            return &canvas;
    // An unknown name ends up here, for example "Amp 1", which is the archive's name, instead of
    // "Amp1". Callers have to test for null before using the result.
    return nullptr;
}

} // namespace PanelLayouts
