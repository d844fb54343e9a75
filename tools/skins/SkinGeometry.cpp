/*
 * Works out which whole design-unit cells a control covers on its canvas and whether two controls
 * share one. A control's centre, size and scale give a float rectangle, which is widened to whole
 * cells; for image-drawn controls those cells are then tested against the alpha of all frames laid
 * over each other. The overlap test walks only the cells common to two footprints, asking each in
 * turn, so both footprints must be in the same canvas coordinates.
 */
#include "tools/skins/SkinGeometry.h"

#include <algorithm>
#include <cmath>

namespace SkinGeometry
{

bool Footprint::covers(int x, int y) const
{
    if (!cells.contains(x, y))
        return false;
    // Solid footprints leave `covered` empty, so this return must come before the lookup.
    // Otherwise cells are stored row by row: with cells from (10, 20) and 5 wide, (12, 21) is
    // index 1 * 5 + 2 = 7.
    if (solid)
        return true;
    return covered[static_cast<std::size_t>((y - cells.getY()) * cells.getWidth() + (x - cells.getX()))] != 0;
}

juce::Rectangle<float> placedBounds(const PanelLayouts::Control& control, const juce::Image& strip)
{
    float w = static_cast<float>(control.width), h = static_cast<float>(control.height);
    // A width of 0 takes the size from the strip: 100 by 640 pixels with 8 frames gives 100 by 80
    // before scaling. The frames check keeps the division defined.
    if (control.width == 0 && strip.isValid() && control.frames > 0)
    {
        w = static_cast<float>(strip.getWidth());
        h = static_cast<float>(strip.getHeight() / control.frames);
    }
    w *= control.scale;
    h *= control.scale;
    return {static_cast<float>(control.x) - w / 2.0f, static_cast<float>(control.y) - h / 2.0f, w, h};
}

std::vector<std::uint8_t> frameUnion(const juce::Image& strip, int frames)
{
    const int w = strip.getWidth(), h = strip.getHeight() / std::max(1, frames);
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(w * h), 0);
    const juce::Image::BitmapData data(strip, juce::Image::BitmapData::readOnly);
    // One visible pixel in one frame is enough, so a pointer that turns marks every position it is
    // drawn in.
    for (int frame = 0; frame < frames; ++frame)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (data.getPixelColour(x, frame * h + y).getAlpha() > 0)
                    mask[static_cast<std::size_t>(y * w + x)] = 1;
    return mask;
}

Footprint rectangle(std::string label, juce::Rectangle<float> bounds)
{
    Footprint f;
    f.label = std::move(label);
    f.bounds = bounds;
    // Rounded outwards so that partly covered cells count: 10.2 to 19.5 becomes cells 10 to 19,
    // with 20 as the exclusive end.
    f.cells = juce::Rectangle<int>::leftTopRightBottom(
        static_cast<int>(std::floor(bounds.getX())), static_cast<int>(std::floor(bounds.getY())),
        static_cast<int>(std::ceil(bounds.getRight())), static_cast<int>(std::ceil(bounds.getBottom())));
    f.solid = true;
    return f;
}

Footprint footprint(const PanelLayouts::Control& control, const juce::Image& strip, juce::Point<float> offset)
{
    using PanelLayouts::Kind;
    const juce::Rectangle<float> bounds = placedBounds(control, strip).translated(offset.x, offset.y);
    Footprint f = rectangle(std::string(control.image.empty() ? control.title : control.image), bounds);
    const bool drawnByImage =
        control.kind == Kind::knob || control.kind == Kind::toggle || (control.kind == Kind::image && !control.overlay);
    if (!drawnByImage || !strip.isValid())
        return f;
    // The image is stretched over the control: sample it at each cell's centre.
    const int fw = strip.getWidth(), fh = strip.getHeight() / std::max(1, control.frames);
    const std::vector<std::uint8_t> mask = frameUnion(strip, control.frames);
    f.solid = false;
    f.covered.assign(static_cast<std::size_t>(f.cells.getWidth() * f.cells.getHeight()), 0);
    for (int y = f.cells.getY(); y < f.cells.getBottom(); ++y)
        for (int x = f.cells.getX(); x < f.cells.getRight(); ++x)
        {
            const float u = (static_cast<float>(x) + 0.5f - bounds.getX()) / bounds.getWidth();
            const float v = (static_cast<float>(y) + 0.5f - bounds.getY()) / bounds.getHeight();
            // Rounding outwards can add cells whose centre misses the control; they stay
            // uncovered. With a left edge at 10.6, cell 10 has its centre at 10.5.
            if (u < 0.0f || v < 0.0f || u >= 1.0f || v >= 1.0f)
                continue;
            const int px = std::min(fw - 1, static_cast<int>(u * static_cast<float>(fw)));
            const int py = std::min(fh - 1, static_cast<int>(v * static_cast<float>(fh)));
            f.covered[static_cast<std::size_t>((y - f.cells.getY()) * f.cells.getWidth() + (x - f.cells.getX()))] =
                mask[static_cast<std::size_t>(py * fw + px)];
        }
    return f;
}

bool overlap(const Footprint& a, const Footprint& b)
{
    const juce::Rectangle<int> common = a.cells.getIntersection(b.cells);
    for (int y = common.getY(); y < common.getBottom(); ++y)
        for (int x = common.getX(); x < common.getRight(); ++x)
            if (a.covers(x, y) && b.covers(x, y))
                return true;
    return false;
}

bool exempt(const PanelLayouts::Control& a, const PanelLayouts::Control& b)
{
    return a.overlay || b.overlay || (a.place != 0 && a.place == b.place);
}

} // namespace SkinGeometry
