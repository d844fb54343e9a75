/*
 * Paints the normal text button first and lays an icon over it. Both classes share drawIcon and
 * differ in the source area they pass: the whole image, or one half of a strip chosen by the
 * toggle state.
 */
#include "panels/IconButton.h"

namespace
{
// The source area of the image, scaled into the share of the button centred on it.
void drawIcon(juce::Graphics& g, const juce::Button& button, const juce::Image& image,
              const juce::Rectangle<int>& source, float scale)
{
    if (!image.isValid() || source.isEmpty())
        return;
    const auto bounds = button.getLocalBounds().toFloat();
    const auto target = bounds.withSizeKeepingCentre(bounds.getWidth() * scale, bounds.getHeight() * scale);
    // Fits the source into the target without distorting it. On a 100 x 50 button with scale 0.5
    // the target is 50 x 25, and a square icon is drawn 25 x 25 in the middle.
    const auto placed =
        juce::RectanglePlacement(juce::RectanglePlacement::centred).appliedTo(source.toFloat(), target).toNearestInt();
    g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
    g.drawImage(image, placed.getX(), placed.getY(), placed.getWidth(), placed.getHeight(), source.getX(),
                source.getY(), source.getWidth(), source.getHeight());
}
} // namespace

IconButton::IconButton(const juce::Image& image, float scale, const juce::String& name) : icon(image), iconScale(scale)
{
    setName(name);
    setSize(icon.getWidth(), icon.getHeight());
}

void IconButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    juce::TextButton::paintButton(g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    drawIcon(g, *this, icon, icon.getBounds(), iconScale);
}

FilmStripIconButton::FilmStripIconButton(const juce::Image& image, float scale, const juce::String& name)
    : strip(image), iconScale(scale)
{
    setName(name);
    // Without this a click would leave the toggle state alone, and paintButton would stay on the
    // same half.
    setClickingTogglesState(true);
    setSize(strip.getWidth(), strip.getHeight() / 2);
}

void FilmStripIconButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                      bool shouldDrawButtonAsDown)
{
    juce::TextButton::paintButton(g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    // Integer half: a strip 41 rows high gives two frames of 20, and its last row is not drawn.
    const int half = strip.getHeight() / 2;
    drawIcon(g, *this, strip, {0, getToggleState() ? half : 0, strip.getWidth(), half}, iconScale);
}
