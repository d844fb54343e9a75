/*
 * Renders preview pictures of the panels and their artwork: a contact sheet of the smaller images
 * with sample frames, a sheet of the full skins, and whole pages put together as the plug-in would
 * show them. Images come in through the caller's loader, and those that can't be loaded are mostly
 * passed over. Skins and pages both rely on one canvas painter, which reads the layout table to
 * place each control and pick its frame. Both sheets measure everything first, since the sheet's
 * size must be known before drawing begins.
 */
#include "tools/skins/SkinSheets.h"

#include "panels/PanelLayouts.h"
#include "tools/skins/SkinStyle.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace SkinSheets
{

namespace
{

using PanelLayouts::Canvas;
using PanelLayouts::Control;
using PanelLayouts::Kind;

const juce::Colour sheetBackground{34, 35, 38};

juce::Image blank(int w, int h, juce::Colour fill)
{
    juce::Image image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(fill);
    return image;
}

// Where a control's image goes: stretched over the control, or fitted inside a button.
juce::Rectangle<float> imageArea(const Control& control, const juce::Image& strip)
{
    // An explicit width makes the layout's own size count; otherwise one frame of the strip sets
    // it. The strips hold their frames one below the other, hence the divided height.
    const bool sized = control.width > 0;
    const int frameHeight = strip.getHeight() / std::max(1, control.frames);
    float w = static_cast<float>(sized ? control.width : strip.getWidth()) * control.scale;
    float h = static_cast<float>(sized ? control.height : frameHeight) * control.scale;
    if (control.kind == Kind::icon || control.kind == Kind::iconToggle)
    {
        // An icon fills only a share of its button. The button itself is drawn from controlArea,
        // which leaves this factor out.
        const float share =
            control.image == "IconGear.png" ? PanelLayouts::iconScaleGear : PanelLayouts::iconScaleToolbar;
        w *= share;
        h *= share;
    }
    return {static_cast<float>(control.x) - w / 2.0f, static_cast<float>(control.y) - h / 2.0f, w, h};
}

juce::Rectangle<float> controlArea(const Control& control, const juce::Image& strip)
{
    // Also called for controls without an image, so an invalid strip counts as height 0 here and
    // is never divided.
    const int frameHeight = control.frames > 0 && strip.isValid() ? strip.getHeight() / control.frames : 0;
    const float w = static_cast<float>(control.width > 0 ? control.width : strip.getWidth()) * control.scale;
    const float h = static_cast<float>(control.width > 0 ? control.height : frameHeight) * control.scale;
    return {static_cast<float>(control.x) - w / 2.0f, static_cast<float>(control.y) - h / 2.0f, w, h};
}

// Captions are measured and drawn with this font; the height has to be the same in both places or
// the reserved widths no longer fit.
juce::Font label(float height)
{
    return SkinStyle::font(SkinStyle::Face::medium, height);
}

juce::String caption(const Listed& listed)
{
    return juce::String(listed.name) + (listed.frames > 1 ? " x" + juce::String(listed.frames) : juce::String());
}

} // namespace

void drawCanvas(juce::Graphics& g, const Canvas& canvas, juce::Point<float> origin, const Loader& load, bool on,
                bool skin, bool areas)
{
    // Undoes the translation and the resampling setting on return, so that a caller can draw
    // several canvases into one context.
    juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(juce::AffineTransform::translation(origin));
    if (skin && !canvas.skin.empty())
        if (const juce::Image image = load(canvas.archive, canvas.skin); image.isValid())
            g.drawImage(image, {0.0f, 0.0f, static_cast<float>(canvas.width), static_cast<float>(canvas.height)},
                        juce::RectanglePlacement::stretchToFit);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    std::map<int, int> seenAtPlace;
    for (const Control& control : canvas.controls)
    {
        // Controls with the same nonzero place take turns: the first in layout order shows when
        // off, the second when on. The count goes up even for the one skipped, which is how the
        // second is recognised.
        if (control.place != 0 && seenAtPlace[control.place]++ != (on ? 1 : 0))
            continue;
        const juce::Image strip = control.image.empty() ? juce::Image() : load(control.archive, control.image);
        if (control.kind == Kind::area || !strip.isValid())
        {
            // The microphone pads paint nothing of their own.
            const bool pad = control.width == PanelLayouts::positionerSize;
            if (areas && control.kind == Kind::area && !pad)
            {
                const juce::Rectangle<float> r = controlArea(control, strip);
                g.setColour(juce::Colour(31, 32, 33).withAlpha(0.85f));
                // The corner radius is a fifth of the height but never more than 6: a height of 20
                // gives 4, a height of 40 gives 6.
                g.fillRoundedRectangle(r, std::min(6.0f, r.getHeight() * 0.2f));
                g.setColour(juce::Colour(70, 72, 76));
                g.drawRoundedRectangle(r.reduced(0.5f), std::min(6.0f, r.getHeight() * 0.2f), 1.0f);
            }
            continue;
        }
        int frame = 0;
        // Knobs are shown at mid travel, such as frame 32 of 64. Two-frame images use frame 1 for
        // on, unless the control is inverted, when on gives frame 0; everything else stays at
        // frame 0.
        if (control.kind == Kind::knob)
            frame = control.frames / 2;
        else if (control.frames == 2)
            frame = (on != control.inverted) ? 1 : 0;
        if (control.kind == Kind::icon || control.kind == Kind::iconToggle)
        {
            // The look-and-feel's button under the icon.
            const juce::Rectangle<float> r = controlArea(control, strip);
            g.setColour(control.kind == Kind::iconToggle && on ? juce::Colour(24, 134, 49) : juce::Colour(31, 32, 33));
            // The radius is 0.4 of half the shorter side, so a button of 40 by 30 gets corners of
            // 6.
            g.fillRoundedRectangle(r.reduced(0.5f), 0.4f * std::min(r.getWidth(), r.getHeight()) / 2.0f);
            g.setColour(juce::Colour(39, 39, 39));
            g.drawRoundedRectangle(r.reduced(0.5f), 0.4f * std::min(r.getWidth(), r.getHeight()) / 2.0f, 1.0f);
        }
        const int frameHeight = strip.getHeight() / control.frames;
        // Cuts the chosen frame out of the strip: frame 32 of a strip with frames 80 high starts
        // at y 2560.
        const juce::Image frameImage = strip.getClippedImage({0, frame * frameHeight, strip.getWidth(), frameHeight});
        // Knobs and toggles fill their area even if that distorts them; other images keep their
        // proportions and are centred in it.
        const juce::RectanglePlacement placement = control.kind == Kind::knob || control.kind == Kind::toggle
                                                       ? juce::RectanglePlacement::stretchToFit
                                                       : juce::RectanglePlacement::centred;
        g.drawImage(frameImage, imageArea(control, strip), placement);
    }
}

// Works in three passes: collect and measure the cells, place them in rows, then draw. Cells point
// into `images`, and placed cells point into `sections`, so neither may change once the pointers
// are taken.
juce::Image contactSheet(const std::vector<Listed>& images, const Loader& load)
{
    constexpr int sheetWidth = 2200, margin = 24, gap = 18, labelHeight = 22;
    struct Cell
    {
        const Listed* listed;
        juce::Image strip;
        std::vector<int> frames;
        int width, height;
    };
    std::vector<std::pair<std::string, std::vector<Cell>>> sections;
    for (const Listed& listed : images)
    {
        const juce::Image strip = load(listed.archive, listed.name);
        if (!strip.isValid())
            continue;
        const int frameHeight = strip.getHeight() / std::max(1, listed.frames);
        // Goes by width alone, so narrower skins, such as the pedals' at 550, still appear on this
        // sheet.
        if (strip.getWidth() >= 1000)
            continue; // the skins go on their own sheet
        std::vector<int> frames{0};
        // Longer strips are represented by their first, middle and last frame: 0, 32 and 63 of 64.
        if (listed.frames > 2)
            frames = {0, listed.frames / 2, listed.frames - 1};
        else if (listed.frames == 2)
            frames = {0, 1};
        // Compares only with the section before, so the list has to be grouped by archive; an
        // archive that comes up again later gets a second title.
        if (sections.empty() || sections.back().first != listed.archive)
            sections.push_back({listed.archive, {}});
        // Three frames of 110 with gaps of 6 take 3 * 110 + 2 * 6 = 342. The cell is widened if
        // its caption needs more, so that captions never run into the next cell.
        const int w = static_cast<int>(frames.size()) * strip.getWidth() + (static_cast<int>(frames.size()) - 1) * 6;
        const int words = static_cast<int>(std::ceil(label(13.0f).getStringWidthFloat(caption(listed)))) + 6;
        sections.back().second.push_back({&listed, strip, frames, std::max(w, words), frameHeight + labelHeight});
    }
    // Lay the cells out in rows, then draw.
    struct Placed
    {
        const Cell* cell;
        int x, y;
    };
    std::vector<Placed> placed;
    std::vector<std::pair<std::string, int>> titles;
    int y = margin;
    for (const auto& [archive, cells] : sections)
    {
        titles.emplace_back(archive, y);
        y += 40;
        int x = margin, rowHeight = 0;
        for (const Cell& cell : cells)
        {
            // Starts a new row when the cell would cross the right margin, unless the row is still
            // empty; a cell wider than the sheet then stays at the left instead of wrapping
            // without end.
            if (x + cell.width > sheetWidth - margin && x > margin)
            {
                x = margin;
                y += rowHeight + gap;
                rowHeight = 0;
            }
            placed.push_back({&cell, x, y});
            x += cell.width + gap;
            rowHeight = std::max(rowHeight, cell.height);
        }
        y += rowHeight + 2 * gap;
    }
    juce::Image sheet = blank(sheetWidth, y + margin, sheetBackground);
    juce::Graphics g(sheet);
    for (const auto& [archive, top] : titles)
    {
        g.setColour(juce::Colour(230, 232, 235));
        g.setFont(SkinStyle::font(SkinStyle::Face::bold, 26.0f));
        g.drawText(juce::String(archive) + ".rsc", margin, top, 800, 32, juce::Justification::centredLeft);
        g.setColour(juce::Colour(70, 73, 78));
        g.fillRect(margin, top + 34, sheetWidth - 2 * margin, 1);
    }
    for (const Placed& p : placed)
    {
        const Cell& cell = *p.cell;
        const int frameHeight = cell.strip.getHeight() / std::max(1, cell.listed->frames);
        int x = p.x;
        for (int frame : cell.frames)
        {
            g.drawImageAt(cell.strip.getClippedImage({0, frame * frameHeight, cell.strip.getWidth(), frameHeight}), x,
                          p.y);
            // The same step of 6 as in the measured width above; the two have to agree.
            x += cell.strip.getWidth() + 6;
        }
        g.setColour(juce::Colour(175, 180, 186));
        g.setFont(label(13.0f));
        // Starting 3 below the frames and 16 high, the caption needs 19 of the 22 units reserved
        // as labelHeight.
        g.drawText(caption(*cell.listed), p.x, p.y + frameHeight + 3, cell.width, 16, juce::Justification::centredLeft);
    }
    return sheet;
}

juce::Image skinSheet(const Loader& load)
{
    constexpr int margin = 24, gap = 30, titleHeight = 36;
    const juce::Image background = load("Commons", "Background.png");
    struct Item
    {
        std::string title;
        // Drawing is put off until the sheet exists. Each function draws as if its item began at
        // (0, 0); the loop at the end supplies the position.
        std::function<void(juce::Graphics&)> draw;
        int width, height;
    };
    std::vector<Item> items;
    for (const Canvas& canvas : PanelLayouts::canvases)
    {
        if (canvas.skin.empty() || canvas.name == "Toolbar")
            continue;
        // The function holds references to the canvas and the loader, which is sound because the
        // items are used up before this function returns. The background is copied, which for a
        // JUCE image shares the pixels.
        items.push_back({std::string(canvas.skin),
                         [&canvas, &load, background](juce::Graphics& g)
                         {
                             g.drawImage(
                                 background,
                                 {0.0f, 0.0f, static_cast<float>(canvas.width), static_cast<float>(canvas.height)},
                                 juce::RectanglePlacement::fillDestination);
                             drawCanvas(g, canvas, {}, load, false, true, false);
                         },
                         canvas.width, canvas.height});
    }
    for (const char* name : {"Background.png", "BackgroundShadow.png", "CabStudio2001LeftBlur2.png",
                             "CabStudio2001RightBlur2.png", "indicatorAmp3Hi.png", "indicatorAmp3Lo.png"})
    {
        const std::string archive = std::string_view(name).starts_with("indicator") ? "Amp 3" : "Commons";
        items.push_back({name,
                         [&load, background, archive, name](juce::Graphics& g)
                         {
                             // A plain grey ground, on which the shadow image is shown by itself;
                             // the others are laid over the usual background.
                             g.fillAll(juce::Colour(120, 124, 128));
                             if (std::string_view(name) != "BackgroundShadow.png")
                                 g.drawImageAt(background, 0, 0);
                             g.drawImageAt(load(archive, name), 0, 0);
                         },
                         PanelLayouts::headWidth, PanelLayouts::headHeight});
    }
    int sheetWidth = 0, sheetHeight = margin;
    for (const Item& item : items)
    {
        // The same title height, item height and gap are added up here as in the drawing loop
        // below; if one changes, the other must follow or the last items are cut off.
        sheetWidth = std::max(sheetWidth, item.width + 2 * margin);
        sheetHeight += titleHeight + item.height + gap;
    }
    juce::Image sheet = blank(sheetWidth, sheetHeight, sheetBackground);
    juce::Graphics g(sheet);
    int y = margin;
    for (const Item& item : items)
    {
        g.setColour(juce::Colour(230, 232, 235));
        g.setFont(SkinStyle::font(SkinStyle::Face::bold, 22.0f));
        g.drawText(item.title, margin, y, 1000, titleHeight - 6, juce::Justification::centredLeft);
        y += titleHeight;
        {
            juce::Graphics::ScopedSaveState saved(g);
            g.setOrigin({margin, y});
            // Set after the origin, so it is relative to the item. It is needed because fillAll
            // paints the whole clip region and would otherwise cover the rest of the sheet.
            g.reduceClipRegion(0, 0, item.width, item.height);
            item.draw(g);
        }
        y += item.height + gap;
    }
    return sheet;
}

// The names that page() tells apart. Those beginning with Amp are also passed on as canvas names,
// so they must match the layout table.
std::vector<std::string> pageNames()
{
    return {"Amp1", "Amp2", "Amp3", "Pedals", "Effects", "Cabinet", "Mixer", "Tuner"};
}

// Builds a page from back to front: background, the page's own content, then footer and toolbar on
// top. The tuner is the exception, returning early with an image of its own size and none of
// these. The mixer adds no content of its own here beyond a different footer.
juce::Image page(std::string_view name, const Loader& load, bool on)
{
    using PanelLayouts::findCanvas;
    if (name == "Tuner")
    {
        const Canvas& tuner = *findCanvas("TunerView");
        juce::Image image = blank(tuner.width, tuner.height, juce::Colours::black);
        juce::Graphics g(image);
        drawCanvas(g, tuner, {}, load, on, true, true);
        return image;
    }
    juce::Image image = blank(PanelLayouts::headWidth, PanelLayouts::headHeight, juce::Colours::black);
    juce::Graphics g(image);
    const juce::Rectangle<float> whole(0.0f, 0.0f, static_cast<float>(PanelLayouts::headWidth),
                                       static_cast<float>(PanelLayouts::headHeight));
    g.drawImage(load("Commons", "Background.png"), whole, juce::RectanglePlacement::stretchToFit);
    const juce::Image shadow = load("Commons", "BackgroundShadow.png");
    if (name.starts_with("Amp"))
    {
        // The head paints its skin and the shadow over it; its controls lie above both.
        const Canvas& head = *findCanvas(name);
        g.drawImage(load(head.archive, head.skin), whole, juce::RectanglePlacement::stretchToFit);
        g.drawImage(shadow, whole, juce::RectanglePlacement::stretchToFit);
        // The skin is already painted, under the shadow, so it is left out here; drawing it again
        // would hide the shadow.
        drawCanvas(g, head, {}, load, on, false, false);
        g.setColour(juce::Colour(31, 32, 33));
        g.fillRoundedRectangle(juce::Rectangle<float>(140.0f, 28.0f).withCentre({800.0f, 165.0f}), 5.0f);
    }
    else if (name == "Pedals" || name == "Effects")
    {
        g.drawImage(shadow, whole, juce::RectanglePlacement::stretchToFit);
        const std::array<const char*, 3> pedals = {"Overdrive View", "Malvorn View", "Routing Pedal View"};
        const std::array<const char*, 3> effects = {"Delay Pedal", "Reverb View", "Lofi View"};
        for (std::size_t i = 0; i < 3; ++i)
        {
            const Canvas& canvas = *findCanvas(name == "Pedals" ? pedals[i] : effects[i]);
            // Turns the panel's centre into the canvas's top left corner: a centre at 800 and a
            // width of 550 give 800 - 275 = 525.
            const juce::Point<float> origin(static_cast<float>(PanelLayouts::pedalPanelCentresX[i] - canvas.width / 2),
                                            static_cast<float>(PanelLayouts::pedalPanelCentreY - canvas.height / 2));
            drawCanvas(g, canvas, origin, load, on, true, false);
        }
    }
    else if (name == "Cabinet")
    {
        const Canvas& cabinet = *findCanvas("CabinetView");
        g.drawImage(load("Commons", "CabStudio2001LeftBlur2.png"), whole, juce::RectanglePlacement::stretchToFit);
        g.drawImage(load("Commons", "CabStudio2001RightBlur2.png"), whole, juce::RectanglePlacement::stretchToFit);
        g.drawImage(shadow, whole, juce::RectanglePlacement::stretchToFit);
        drawCanvas(g, cabinet, {}, load, on, false, true);
        // A microphone on each pad: off centre and near on the left, far and angled on the right.
        const juce::Image mic = load("Commons", "KnobMicrophone.png");
        if (mic.isValid())
        {
            const int size = PanelLayouts::microphoneSize;
            // Each entry holds the pad's centre, the position across and down the pad as
            // fractions, the distance from near (0) to far (1), and the share of the frames to
            // turn through.
            for (const auto& [cx, x, y, z, w] :
                 {std::tuple{582.0f, 0.38f, 0.44f, 0.0f, 0.0f}, std::tuple{1018.0f, 0.62f, 0.58f, 1.0f, 1.0f}})
            {
                // A share of 1 would land one past the last frame, so it is capped there; 0 gives
                // the first frame.
                const int frame = std::min(PanelLayouts::microphoneFrames - 1,
                                           static_cast<int>(w * static_cast<float>(PanelLayouts::microphoneFrames)));
                const float scale = PanelLayouts::microphoneNearScale +
                                    z * (PanelLayouts::microphoneFarScale - PanelLayouts::microphoneNearScale);
                const float px = cx - 200.0f + static_cast<float>(PanelLayouts::positionerPadLow) +
                                 static_cast<float>(PanelLayouts::positionerPadSpan) * x;
                const float py = 306.0f + static_cast<float>(PanelLayouts::positionerPadLow) +
                                 static_cast<float>(PanelLayouts::positionerPadSpan) * y;
                const float side = static_cast<float>(size) * scale;
                // Scaled about its centre, so the distance changes the microphone's size without
                // moving it on the pad.
                g.drawImage(mic.getClippedImage({0, frame * size, size, size}),
                            juce::Rectangle<float>(side, side).withCentre({px, py}));
            }
        }
    }
    const Canvas& footer = *findCanvas(name == "Mixer" ? "Mixer Footer" : "Footer");
    drawCanvas(g, footer, {}, load, on, false, true);
    drawCanvas(g, *findCanvas("Toolbar"), {}, load, on, false, true);
    return image;
}

} // namespace SkinSheets
