/*
 * Keeps a table of the skin images and gives the tests their pixels. all() returns the rows,
 * mostly built by small helpers that fill in what one kind of image has in common; find() looks up
 * a single row, and committed() reads an archive from the source tree and decodes it. The
 * archive's name ties these together: it is a field of the row, the stem of the .rsc file and the
 * key of the decoded cache. Table and cache are static locals of inline functions, so the test
 * files that include this header share one of each.
 */
#pragma once

// What the editor expects of every image in the archives: its frames, the size of canvases that
// are drawn over a whole panel or page, and where a control's image must be opaque because the
// panels hit-test it by pixel (an ellipse, as shares of the frame: centre x, y and radii).

#include "tools/skins/SkinArchive.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace SkinExpectations
{

// cx and rx are shares of the width, cy and ry of the height, so one Hit fits frames of any size.
// On a 100 x 100 frame, {0.5, 0.64, 0.25, 0.2} reaches from 25 to 75 across and from 44 to 84
// down.
struct Hit
{
    float cx, cy, rx, ry;
};

// Only canvas makes the frame test compare the size. Whether an image is checked as a sweep or as
// two states follows from its frame count, not from this value.
enum class Shape
{
    strip,  // a control: frames of equal height
    canvas, // drawn over a whole panel, page or popup: its exact size
    picture // guides and icons: any size
};

// The views do not own their text. The rows of all() use string literals, which last as long as
// the program; a name put together at run time would have to outlive its row.
struct Expected
{
    std::string_view archive, name;
    // At least 1, because the strip's height is divided by it. 2 means off above on; more than 2
    // means a sweep from minimum to maximum.
    int frames;
    Shape shape;
    int width, height; // canvases only
    // The frame test looks at rx alone to decide, then divides by both radii, so ry must be above
    // 0 whenever rx is.
    Hit hit;           // radii 0: no pixel hit test
};

// Test names and messages show the image, not its bytes.
inline void PrintTo(const Expected& e, std::ostream* out)
{
    *out << e.archive << "/" << e.name;
}

inline constexpr Hit noHit{0.5f, 0.5f, 0.0f, 0.0f};
// Covers the middle of the frame, from 20 to 80 percent of its width and height.
inline constexpr Hit knobHit{0.5f, 0.5f, 0.3f, 0.3f};

constexpr Expected knob(std::string_view archive, std::string_view name)
{
    // The last of 111 frames is 110, so half travel falls exactly on frame 55. The sweep test
    // compares frames 27, 55, 82 and 110 with frame 0.
    return {archive, name, 111, Shape::strip, 0, 0, knobHit};
}
constexpr Expected pair(std::string_view archive, std::string_view name, Hit hit)
{
    // The caller gives the ellipse because the opaque part differs between buttons, lamps and
    // footswitches.
    return {archive, name, 2, Shape::strip, 0, 0, hit};
}
constexpr Expected canvas(std::string_view archive, std::string_view name, int width, int height)
{
    return {archive, name, 1, Shape::canvas, width, height, noHit};
}
constexpr Expected picture(std::string_view archive, std::string_view name)
{
    // The zero size is never compared, since only canvases have theirs checked.
    return {archive, name, 1, Shape::picture, 0, 0, noHit};
}

// Ellipses shared by several controls. The whole ellipse must be opaque in both states, so a
// larger radius here asks more of every image that uses it. On a 100 x 50 frame, plate spans 12 to
// 88 across and 8 to 42 down.
inline constexpr Hit lamp{0.5f, 0.5f, 0.22f, 0.22f};
inline constexpr Hit jewel{0.5f, 0.5f, 0.25f, 0.25f};
inline constexpr Hit plate{0.5f, 0.5f, 0.38f, 0.34f};
inline constexpr Hit lever{0.5f, 0.5f, 0.28f, 0.18f};

inline const std::vector<Expected>& all()
{
    // Built at the first call and never changed, so pointers into it stay valid. Names must match
    // the archive entries letter for letter, odd spellings included. A new or dropped row also
    // changes the total of 92 that the archive test expects. KnobMicrophone.png is written out in
    // full because it has 45 frames instead of 111.
    static const std::vector<Expected> list{
        canvas("Commons", "Background.png", 1600, 900),
        canvas("Commons", "BackgroundShadow.png", 1600, 900),
        canvas("Commons", "TunerView.png", 1000, 331),
        knob("Commons", "KnobDefault.png"),
        knob("Commons", "KnobTuner.png"),
        {"Commons", "KnobMicrophone.png", 45, Shape::strip, 0, 0, {0.5f, 0.5f, 0.2f, 0.2f}},
        knob("Commons", "knobPedalsDefault.png"),
        pair("Commons", "buttonFootswitchAlternating.png", {0.5f, 0.64f, 0.25f, 0.2f}),
        pair("Commons", "ButtonTunerModule.png", plate),
        pair("Commons", "ButtonStompModule.png", plate),
        pair("Commons", "ButtonAmpModule.png", plate),
        pair("Commons", "ButtonCabModule.png", plate),
        pair("Commons", "ButtonFxModule.png", plate),
        pair("Commons", "ButtonMidiSettingsModule.png", plate),
        pair("Commons", "ButtonLock.png", noHit),
        pair("Commons", "ButtonSolo.png", {0.5f, 0.5f, 0.35f, 0.35f}),
        pair("Commons", "ButtonMute.png", noHit),
        pair("Commons", "ButtonPhase.png", noHit),
        pair("Commons", "ButtonLink.png", noHit),
        pair("Commons", "ButtonPowerBW.png", noHit),
        picture("Commons", "IconClose.png"),
        picture("Commons", "IconGear.png"),
        picture("Commons", "IconNext.png"),
        picture("Commons", "IconPrev.png"),
        picture("Commons", "IconResize.png"),
        picture("Commons", "IconWarning.png"),
        canvas("Commons", "CabStudio2001LeftBlur2.png", 1600, 900),
        canvas("Commons", "CabStudio2001RightBlur2.png", 1600, 900),

        canvas("Amp 1", "Amp1Skin.png", 1600, 900),
        picture("Amp 1", "Amp1Guide.png"),
        knob("Amp 1", "knobAmp1Gain.png"),
        knob("Amp 1", "knobAmp1Low.png"),
        knob("Amp 1", "knobAmp1Mid.png"),
        knob("Amp 1", "knobAmp1High.png"),
        knob("Amp 1", "knobAmp1Volume.png"),
        knob("Amp 1", "knobAmp1Resonance.png"),
        knob("Amp 1", "knobAmp1Presence.png"),
        pair("Amp 1", "buttonAmp1Power.png", {0.5f, 0.5f, 0.3f, 0.35f}),
        pair("Amp 1", "indicatorAmp1PowerLED.png", jewel),
        pair("Amp 1", "buttonAmp1EL34Crop.png", plate),
        pair("Amp 1", "buttonAmp16L6Crop.png", plate),
        pair("Amp 1", "buttonAmp1KT88Crop.png", plate),
        pair("Amp 1", "indicatorAmp1EL34LED.png", lamp),
        pair("Amp 1", "indicatorAmp16L6LED.png", lamp),
        pair("Amp 1", "indicatorAmp1KT88LED.png", lamp),

        canvas("Amp 2", "Amp2Skin.png", 1600, 900),
        picture("Amp 2", "Amp2Guide.png"),
        knob("Amp 2", "knobAmp2Pre.png"),
        knob("Amp 2", "knobAmp2Low.png"),
        knob("Amp 2", "knobAmp2Mid.png"),
        knob("Amp 2", "knobAmp2High.png"),
        knob("Amp 2", "knobAmp2Post.png"),
        knob("Amp 2", "knobAmp2Resonance.png"),
        knob("Amp 2", "knobAmp2Presence.png"),
        knob("Amp 2", "knobAmp2Focus.png"),
        pair("Amp 2", "indicatorAmp2Power.png", lamp),
        pair("Amp 2", "buttonAmp2Power.png", lever),
        pair("Amp 2", "indicatorAmp2EL34LED.png", lamp),
        pair("Amp 2", "indicatorAmp26L6LED.png", lamp),
        pair("Amp 2", "indicatorAmp2KT88LED.png", lamp),
        pair("Amp 2", "buttonAmp2EL34.png", plate),
        pair("Amp 2", "buttonAmp26L6.png", plate),
        pair("Amp 2", "buttonAmp2KT88.png", plate),

        canvas("Amp 3", "Amp3Skin.png", 1600, 900),
        picture("Amp 3", "Amp3Guide.png"),
        knob("Amp 3", "knobAmp3VolTB.png"),
        knob("Amp 3", "knobAmp3Treble.png"),
        knob("Amp 3", "knobAmp3Bass.png"),
        knob("Amp 3", "knobAmp3Tone.png"),
        knob("Amp 3", "knobAmp3Depth.png"),
        knob("Amp 3", "knobAmp3ToneCut.png"),
        knob("Amp 3", "knobAmp3VolMast.png"),
        pair("Amp 3", "indicatorAmp3PowerLED.png", jewel),
        pair("Amp 3", "buttonAmp3Power.png", lever),
        canvas("Amp 3", "indicatorAmp3Hi.png", 1600, 900),
        canvas("Amp 3", "indicatorAmp3Lo.png", 1600, 900),

        canvas("Overdrive", "808DriveSkin.png", 550, 550),
        knob("Overdrive", "knob808DriveLarge.png"),
        knob("Overdrive", "knob808DriveSmall.png"),
        pair("Overdrive", "button808DriveFootswitch.png", {0.5f, 0.49f, 0.26f, 0.28f}),
        pair("Overdrive", "indicator808DriveLedBright.png", lamp),

        canvas("Malvorn", "MalvornSkin.png", 550, 550),
        pair("Malvorn", "buttonMalvonShape.png", {0.5f, 0.5f, 0.3f, 0.16f}),

        canvas("Routing", "RoutingSkin.png", 550, 550),
        pair("Routing", "buttonFootswitchRouting.png", {0.5f, 0.5f, 0.28f, 0.28f}),
        pair("Routing", "indicatorRoutingLEDBright.png", lamp),

        canvas("Delay", "DelaySkin.png", 550, 550),
        pair("Delay", "buttonDelayBPMSync.png", plate),
        pair("Delay", "buttonDelayPrePost.png", {0.5f, 0.5f, 0.4f, 0.28f}),

        canvas("Reverb", "ReverbSkin.png", 550, 550),
        pair("Reverb", "buttonReverbPrePostSwitch.png", {0.5f, 0.5f, 0.4f, 0.28f}),

        canvas("Lofi", "LofiSkin.png", 550, 550),
    };
    return list;
}

// The archive test opens the files named here, so a row of all() with an archive outside this list
// would not be compared there. The spaces belong to the file names, as in "Amp 1.rsc".
inline const std::array<std::string_view, 10> archives{"Commons", "Amp 1",   "Amp 2", "Amp 3",  "Overdrive",
                                                       "Malvorn", "Routing", "Delay", "Reverb", "Lofi"};

inline const Expected* find(std::string_view archive, std::string_view name)
{
    for (const Expected& e : all())
        if (e.archive == archive && e.name == name)
            return &e;
    // Null means the table has no such image; callers must check before using the result.
    return nullptr;
}

inline std::string skinsFolder()
{
    const char* source = std::getenv("PYRANE_SOURCE_DIR");
    // Without the variable the path is relative to the working directory, which then has to be the
    // root of the source tree.
    return std::string(source != nullptr ? source : ".") + "/data/skins";
}

// The committed archives, decoded once per test program.
inline juce::Image committed(std::string_view archive, std::string_view name)
{
    // std::less<> lets the outer map be searched with a string_view directly. The inner maps use
    // the default comparison, which is why the name is made a std::string further down.
    static std::map<std::string, std::map<std::string, juce::Image>, std::less<>> decoded;
    auto found = decoded.find(archive);
    if (found == decoded.end())
    {
        std::map<std::string, juce::Image> images;
        std::vector<SkinArchive::Entry> entries;
        SkinArchive::readZip(skinsFolder() + "/" + std::string(archive) + ".rsc", entries);
        // The decoder may return RGB for an opaque image; converting gives the tests one pixel
        // format to compare.
        for (const auto& entry : entries)
            images[entry.name] = SkinArchive::decode(entry.bytes).convertedToFormat(juce::Image::ARGB);
        // Stored even if no image came out, so an archive is read at most once per process.
        found = decoded.emplace(std::string(archive), std::move(images)).first;
    }
    const auto image = found->second.find(std::string(name));
    // Copies of a juce::Image share their pixels, so this return is cheap, but drawing on the
    // result would change the cached image for later callers. An unknown name gives an invalid
    // image, which the tests detect with isValid().
    return image != found->second.end() ? image->second : juce::Image();
}

} // namespace SkinExpectations
