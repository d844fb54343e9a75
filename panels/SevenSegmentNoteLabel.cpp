/*
 * Draws a note name as one line of text in two typefaces. paint() takes the styled text from
 * getLayoutText(), measures it at its natural width, then squeezes and places the result as a
 * whole, so letter and sharp stay together.
 */
#include "panels/SevenSegmentNoteLabel.h"

#include "editor/style/GuiStyle.h"

#include <algorithm>

SevenSegmentNoteLabel::SevenSegmentNoteLabel()
{
    setJustificationType(juce::Justification::centred);
    setFont(juce::Font(GuiStyle::digitalDisplayTypeface()));
    setInterceptsMouseClicks(false, false);
}

juce::AttributedString SevenSegmentNoteLabel::getLayoutText() const
{
    const juce::String text = getText();
    // "A#" splits into "A" and "#"; "A" has no sharp, gives -1 and is appended whole.
    const int sharp = text.indexOfChar('#');
    const juce::Colour colour = findColour(textColourId);
    juce::AttributedString layout;
    layout.setJustification(juce::Justification::topLeft);
    layout.setWordWrap(juce::AttributedString::none);
    layout.append(sharp < 0 ? text : text.substring(0, sharp), getFont(), colour);
    if (sharp >= 0)
        layout.append(text.substring(sharp),
                      juce::Font(GuiStyle::interBoldTypeface()).withHeight(getFont().getHeight()), colour);
    return layout;
}

void SevenSegmentNoteLabel::paint(juce::Graphics& g)
{
    g.fillAll(findColour(backgroundColourId));
    if (getText().isEmpty())
        return;
    const auto area = getLocalBounds().toFloat();
    juce::TextLayout layout;
    // The huge width limit yields the natural width, needed for the squeeze below.
    layout.createLayout(getLayoutText(), 1.0e6f);
    const float width = layout.getWidth();
    // With a minimum scale of 0.7, text 100 wide is drawn at 0.8 in an area of 80, but at 0.7 in
    // one of 50, where it overhangs.
    const float squeeze =
        width > area.getWidth() ? std::max(getMinimumHorizontalScale(), area.getWidth() / width) : 1.0f;
    const float shown = width * squeeze;
    // Placed as the label's justification says.
    const juce::Rectangle<float> placed =
        getJustificationType().appliedToRectangle(juce::Rectangle<float>(shown, layout.getHeight()), area);
    const float x = placed.getX();
    const float y = placed.getY();
    juce::Graphics::ScopedSaveState saved(g);
    // Scaling comes before the translation, so x itself is not squeezed.
    g.addTransform(juce::AffineTransform::scale(squeeze, 1.0f).translated(x, y));
    layout.draw(g, {0.0f, 0.0f, width, layout.getHeight()});
}
