/*
 * Paints JUCE widgets in a dark palette taken from GuiStyle. The constructor sets the default face
 * and fills a colour table once; the drawing methods, which JUCE calls at paint time, look many of
 * their colours up on the component being drawn, so a colour set on a single widget wins over the
 * table. Small helpers share corner, inset and font rules between widgets. Title-bar buttons are
 * components of their own: a factory method builds their shapes in arbitrary units, and the button
 * scales them to its size when it paints.
 */
#include "editor/style/ZorvikLookAndFeel.h"

#include "editor/style/GuiStyle.h"

#include <algorithm>

namespace
{
// Keys into a button's property set. A key that is spelt differently where it is set simply reads
// as absent, and the button gets the default look.
constexpr const char* fullyRoundedProperty = "l&f_fully_rounded";
constexpr const char* fontStyleProperty = "l&f_font_style";
// In the units of the symbol shapes, whose lines span 0 to 1, so it scales with the button.
constexpr float titleBarSymbolThickness = 0.15f;

// The font holds the given face directly, so its name is not resolved through getTypefaceForFont.
juce::Font fontOf(const juce::Typeface::Ptr& face, float height)
{
    return juce::Font(face).withHeight(height);
}

juce::Colour pressedFill()
{
    // Shared by buttons and combo boxes. It does not depend on the widget's own colours, so a
    // recoloured button still turns this grey while pressed.
    return GuiStyle::outlineGreyColour().brighter(0.4f);
}

// The rounded corner of most controls: a fraction of the smaller half-side.
float cornerFor(int width, int height, float fraction)
{
    // The halves are whole numbers: a 100 by 31 control has a smaller half-side of 15, so a
    // fraction of 0.4 gives a corner of 6 and a fraction of 1 gives 15, which is a semicircular
    // end.
    return fraction * static_cast<float>(std::min(width / 2, height / 2));
}

juce::Rectangle<float> insetHalfPixel(const juce::Component& component)
{
    // A one-pixel stroke is centred on its path. Half a pixel inwards it covers exactly the
    // outermost pixels; on the edge itself its outer half would be clipped away.
    return component.getLocalBounds().toFloat().reduced(0.5f);
}
} // namespace

ZorvikLookAndFeel::ZorvikLookAndFeel()
{
    // The fallback for default sans-serif text that reaches the base class; getTypefaceForFont
    // picks the bold and italic faces itself.
    setDefaultSansSerifTypeface(GuiStyle::interRegularTypeface());
    // Read by the title-bar buttons.
    getCurrentColourScheme().setUIColour(ColourScheme::widgetBackground, juce::Colours::black);
    // Runs after the base constructor has set its own colours, so these replace them. An id that
    // is not in the table keeps the LookAndFeel_V4 value.
    initialiseColourTable();
}

ZorvikLookAndFeel& ZorvikLookAndFeel::getInstance()
{
    static ZorvikLookAndFeel instance;
    return instance;
}

void ZorvikLookAndFeel::initialiseColourTable()
{
    const juce::Colour background = GuiStyle::backgroundColour();
    const juce::Colour white = GuiStyle::textWhiteColour();
    const juce::Colour outline = GuiStyle::outlineGreyColour();
    const juce::Colour green = GuiStyle::accentGreenColour();
    // Two small steps above the background: the first fills controls at rest, the second marks
    // list backgrounds and the highlighted popup item.
    const juce::Colour raised = background.brighter(0.04f);
    const juce::Colour raisedMore = background.brighter(0.08f);

    // Pairs of colour id and value. They are applied in order, so if an id were listed twice the
    // later entry would win.
    const std::initializer_list<std::pair<int, juce::Colour>> table = {
        {juce::ResizableWindow::backgroundColourId, background},
        {juce::AlertWindow::backgroundColourId, background},
        {juce::AlertWindow::textColourId, white},
        {juce::Label::backgroundColourId, juce::Colours::transparentBlack},
        {juce::Label::textColourId, white},
        {juce::Label::outlineWhenEditingColourId, outline},
        {juce::ListBox::backgroundColourId, raisedMore},
        {juce::ListBox::textColourId, white},
        {juce::ListBox::outlineColourId, white},
        {juce::ComboBox::backgroundColourId, raised},
        {juce::ComboBox::buttonColourId, raisedMore},
        {juce::ComboBox::outlineColourId, outline},
        {juce::ComboBox::textColourId, white},
        {juce::ComboBox::arrowColourId, white.withAlpha(0.5f)},
        {juce::PopupMenu::backgroundColourId, raised},
        {juce::PopupMenu::highlightedBackgroundColourId, raisedMore},
        {juce::PopupMenu::textColourId, white},
        {juce::PopupMenu::headerTextColourId, white},
        {juce::PopupMenu::highlightedTextColourId, white},
        {juce::TextButton::buttonColourId, raised},
        {juce::TextButton::buttonOnColourId, raised.overlaidWith(green.withAlpha(0.5f))},
        {juce::TextButton::textColourOnId, white},
        {juce::TextButton::textColourOffId, white},
        {juce::ToggleButton::textColourId, white},
        {juce::ToggleButton::tickColourId, white},
        {juce::ToggleButton::tickDisabledColourId, white.withAlpha(0.5f)},
        {juce::Slider::backgroundColourId, outline},
        {juce::Slider::trackColourId, outline},
        {juce::Slider::thumbColourId, green},
        {juce::Slider::textBoxOutlineColourId, outline},
        {juce::Slider::textBoxBackgroundColourId, background},
        {juce::Slider::textBoxHighlightColourId, green},
        {juce::Slider::textBoxTextColourId, white},
        {juce::TooltipWindow::backgroundColourId, background.brighter(0.2f)},
        {juce::TooltipWindow::textColourId, white},
        {juce::TooltipWindow::outlineColourId, white},
        {juce::TextEditor::backgroundColourId, raised},
        {juce::TextEditor::textColourId, white},
        {juce::TextEditor::highlightedTextColourId, white},
        {juce::TextEditor::highlightColourId, green},
        {juce::TextEditor::focusedOutlineColourId, green},
        {juce::TextEditor::outlineColourId, outline},
        {juce::CaretComponent::caretColourId, white},
        {juce::ScrollBar::thumbColourId, outline},
        {juce::ProgressBar::backgroundColourId, green},
        {juce::ProgressBar::foregroundColourId, outline},
    };
    for (const auto& [id, colour] : table)
        setColour(id, colour);
}

juce::Typeface::Ptr ZorvikLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    // JUCE's default sans-serif name is a placeholder, not a real family, so it matches fonts made
    // without naming one. Fonts that name a family go on to the base class.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
    {
        // Bold is tested first, so a font that is both bold and italic gets the upright bold face.
        if (font.isBold())
            return GuiStyle::interBoldTypeface();
        if (font.isItalic())
            return GuiStyle::interItalicTypeface();
        return GuiStyle::interRegularTypeface();
    }
    return LookAndFeel_V4::getTypefaceForFont(font);
}

void ZorvikLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Only the presence of the key counts: a property set to false rounds the button as well.
    const bool fullyRounded = button.getProperties().contains(fullyRoundedProperty);
    // For a 100 by 30 button the corner is 15 when fully rounded and 6 otherwise.
    const float corner = cornerFor(button.getWidth(), button.getHeight(), fullyRounded ? 1.0f : 0.4f);
    const auto bounds = insetHalfPixel(button);
    // Looked up on the button rather than taken from the unnamed colour argument, so the toggled
    // state picks its own colour.
    const juce::Colour base = button.findColour(button.getToggleState() ? juce::TextButton::buttonOnColourId
                                                                        : juce::TextButton::buttonColourId);
    // Pressed wins over hovered, as a button held down is normally under the mouse too.
    g.setColour(shouldDrawButtonAsDown ? pressedFill() : shouldDrawButtonAsHighlighted ? base.brighter(0.2f) : base);

    const bool flatOnLeft = button.isConnectedOnLeft();
    const bool flatOnRight = button.isConnectedOnRight();
    // TextButton has no outline colour id, so the combo box one is borrowed. Setting that id on a
    // button changes its border.
    const juce::Colour outline = button.findColour(juce::ComboBox::outlineColourId);
    // Buttons joined in a row get square corners where they touch, which the plain
    // rounded-rectangle calls below cannot draw.
    if (flatOnLeft || flatOnRight)
    {
        juce::Path path;
        // The flags run top left, top right, bottom left, bottom right, so a connection on the
        // left squares both left corners. One path serves fill and stroke, which keeps them
        // aligned.
        path.addRoundedRectangle(bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), corner, corner,
                                 !flatOnLeft, !flatOnRight, !flatOnLeft, !flatOnRight);
        g.fillPath(path);
        g.setColour(outline);
        g.strokePath(path, juce::PathStrokeType(1.0f));
    }
    else
    {
        g.fillRoundedRectangle(bounds, corner);
        g.setColour(outline);
        g.drawRoundedRectangle(bounds, corner, 1.0f);
    }
}

void ZorvikLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // A missing property reads as 0. Values other than 1 also give the regular face.
    const int style = static_cast<int>(button.getProperties().getWithDefault(fontStyleProperty, 0));
    // A button 20 high gets 12 pixel text; from about 27 upwards the height stays at 16.
    const float fontHeight = std::min(0.6f * static_cast<float>(button.getHeight()), 16.0f);
    // The face carries the style: a style flag set on an embedded face would drop the face.
    g.setFont(fontOf(style == 1 ? GuiStyle::interBoldTypeface() : GuiStyle::interRegularTypeface(), fontHeight));
    // A disabled button keeps its colour at half its opacity, which also respects a colour that is
    // already translucent.
    g.setColour(
        button
            .findColour(button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
            .withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));

    const int width = button.getWidth();
    const int height = button.getHeight();
    // Stops growing at 4 pixels: a height of 10 gives 3, a height of 20 would give 6 and is held
    // at 4.
    const int yIndent = std::min(4, juce::roundToInt(0.3f * static_cast<float>(height)));
    // Follows the font but takes at most a quarter of the shorter side. A 60 by 20 button has 12
    // pixel text, so 7 is cut to 5 and the text gets 50 of the 60 pixels.
    const int sideIndent = std::min(juce::roundToInt(fontHeight * 0.6f), std::min(width, height) / 4);
    const int textWidth = width - 2 * sideIndent;
    // The indent is at most a quarter of the width, so this fails only for a button without width.
    // Longer text is fitted on up to two lines.
    if (textWidth > 0)
        g.drawFittedText(button.getButtonText(), sideIndent, yIndent, textWidth, height - 2 * yIndent,
                         juce::Justification::centred, 2);
}

void ZorvikLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Editors placed directly in an alert box, and disabled ones, get no outline at all.
    if (dynamic_cast<juce::AlertWindow*>(editor.getParentComponent()) != nullptr || !editor.isEnabled())
        return;
    // The argument counts focus held by a child component as well. A read-only editor keeps the
    // normal outline even when focused, since typing has no effect there.
    const bool focused = editor.hasKeyboardFocus(true) && !editor.isReadOnly();
    g.setColour(
        editor.findColour(focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle(juce::Rectangle<float>(static_cast<float>(width), static_cast<float>(height)).reduced(0.5f),
                           cornerFor(width, height, 0.4f), 1.0f);
}

juce::AlertWindow* ZorvikLookAndFeel::createAlertWindow(const juce::String& title, const juce::String& message,
                                                        const juce::String& button1, const juce::String& button2,
                                                        const juce::String& button3, juce::MessageBoxIconType iconType,
                                                        int numButtons, juce::Component* associatedComponent)
{
    auto* window = LookAndFeel_V4::createAlertWindow(title, message, button1, button2, button3, iconType, numButtons,
                                                     associatedComponent);
    // Ties the window to this object, so drawAlertBox and the alert fonts apply even if JUCE's
    // default look is a different one. This object has to outlive the window.
    window->setLookAndFeel(this);
    return window;
}

void ZorvikLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                     juce::TextLayout& textLayout)
{
    constexpr float corner = 8.0f;
    g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
    // The stroke is 2 wide and centred on the window's edge, so just its inner pixel shows.
    g.drawRoundedRectangle(alert.getLocalBounds().toFloat(), corner, 2.0f);

    const auto inner = alert.getLocalBounds().reduced(1);
    // Protects that border pixel from the fill, and stays in force for the icon and the text. The
    // icon starts above and to the left of the window's corner and is cropped here.
    g.reduceClipRegion(inner);
    g.setColour(alert.findColour(juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle(inner.toFloat(), corner);

    // The room kept for the icon beside the text, not its drawn size, which is worked out below.
    constexpr int iconWidth = 80;
    int iconSpace = 0;
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        // A window 200 high has an inner height of 198, so the limit of 130 applies. Only a low
        // window makes the icon smaller.
        int size = std::min(iconWidth + 50, inner.getHeight() + 20);
        // Extra components or a third button need room below the message, so the icon is also held
        // to the text height plus 50: a 50 high text area gives 100 instead of 130.
        if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
            size = std::min(size, textArea.getHeight() + 50);
        // Shifted up and left by a tenth of its size: 130 gives a square from -13 to 117 on both
        // axes.
        const juce::Rectangle<int> square(size / -10, size / -10, size, size);
        const auto box = square.toFloat();

        juce::Path icon;
        juce::juce_wchar glyph = '!';
        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            icon.addTriangle(box.getCentreX(), box.getY(), box.getRight(), box.getBottom(), box.getX(),
                             box.getBottom());
            icon = icon.createPathWithRoundedCorners(5.0f);
        }
        else
        {
            // The question icon and any type not tested for share the question mark.
            glyph = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse(box);
        }
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText(fontOf(GuiStyle::interBoldTypeface(), box.getHeight() * 0.9f),
                             juce::String::charToString(glyph), box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                             juce::Justification::centred, false);
        // Adds the letter's outline to the shape's path, so both must be in it before the single
        // fill below.
        glyphs.createPath(icon);
        // The glyph is cut out of the shape.
        icon.setUsingNonZeroWinding(false);
        g.setColour(GuiStyle::backgroundColour().brighter(0.15f));
        g.fillPath(icon);
        iconSpace = iconWidth;
    }

    // The text is drawn last because the icon can reach under it: a 130 pixel icon ends at x 117,
    // while the text begins at 81.
    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    // Starts 30 pixels down and leaves out the height of the button row.
    const juce::Rectangle<int> textBounds(inner.getX() + iconSpace, 30, inner.getWidth(),
                                          inner.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw(g, textBounds.toFloat());
}

juce::Font ZorvikLookAndFeel::getAlertWindowTitleFont()
{
    return fontOf(GuiStyle::interBoldTypeface(), 18.0f);
}

juce::Font ZorvikLookAndFeel::getAlertWindowMessageFont()
{
    return fontOf(GuiStyle::interRegularTypeface(), 16.0f);
}

juce::Font ZorvikLookAndFeel::getAlertWindowFont()
{
    return fontOf(GuiStyle::interRegularTypeface(), 14.0f);
}

void ZorvikLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    // No component is passed in, so the colour comes from this object's table and a colour set on
    // one menu has no effect here.
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
}

void ZorvikLookAndFeel::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                   const juce::String& sectionName)
{
    g.setFont(fontOf(GuiStyle::interBoldTypeface(), 16.0f));
    g.setColour(findColour(juce::PopupMenu::headerTextColourId));
    // Text sits on the bottom of the top four fifths: in a 30 high area it ends 6 pixels above the
    // lower edge. The side margins are 12 on the left and 4 on the right.
    g.drawFittedText(sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                     static_cast<int>(static_cast<float>(area.getHeight()) * 0.8f), juce::Justification::bottomLeft, 1);
}

juce::Font ZorvikLookAndFeel::getPopupMenuFont()
{
    return fontOf(GuiStyle::interRegularTypeface(), 16.0f);
}

void ZorvikLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                     juce::ComboBox& box)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Halves are taken as floats here, unlike in cornerFor: a height of 31 gives 6.2 rather than
    // 6.
    const float corner =
        0.4f * std::min(static_cast<float>(box.getWidth()) / 2.0f, static_cast<float>(box.getHeight()) / 2.0f);
    const juce::Colour background = box.findColour(juce::ComboBox::backgroundColourId);
    // The argument includes child components. Without it the hover colour would vanish while the
    // mouse is over the box's text label.
    g.setColour(isButtonDown ? pressedFill() : box.isMouseOver(true) ? background.brighter(0.2f) : background);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, corner);

    g.setColour(box.findColour(juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle(0.5f, 0.5f, w - 1.0f, h - 1.0f, corner, 1.0f);

    // The arrow sits in a square as wide as the box is high, at the right end. In a 100 by 20 box
    // the square starts at 80 and the arrow runs from (85, 8) down to (90, 12) and up to (95, 8).
    const float left = w - h;
    juce::Path arrow;
    arrow.startNewSubPath(left + 0.25f * h, 0.4f * h);
    arrow.lineTo(left + static_cast<float>(height / 2), 0.6f * h);
    arrow.lineTo(left + 0.75f * h, 0.4f * h);
    g.setColour(box.findColour(juce::ComboBox::arrowColourId).withMultipliedAlpha(box.isEnabled() ? 1.0f : 0.5f));
    g.strokePath(arrow, juce::PathStrokeType(2.0f));
}

void ZorvikLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // Equal margins of 20 on both sides keep the text centred in the whole box, though the arrow
    // is on one side only.
    label.setBounds(20, 1, box.getWidth() - 40, box.getHeight() - 2);
    // Half the box height. The label stores it, and getLabelFont hands it back when the chosen
    // item or the placeholder is drawn.
    label.setFont(fontOf(GuiStyle::interRegularTypeface(), 0.5f * static_cast<float>(box.getHeight())));
    label.setJustificationType(juce::Justification::centred);
}

void ZorvikLookAndFeel::drawComboBoxTextWhenNothingSelected(juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    g.setColour(box.findColour(juce::ComboBox::textColourId).withMultipliedAlpha(0.5f));
    const juce::Font font = label.getLookAndFeel().getLabelFont(label);
    g.setFont(font);
    // Uses the label's bounds within its parent because this paints in the box's coordinates;
    // drawLabel paints in the label's own and uses local bounds.
    const auto area = getLabelBorderSize(label).subtractedFrom(label.getBounds());
    // As many whole lines as fit, and at least one: an area 35 high with a 10 pixel font allows 3.
    g.drawFittedText(box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                     std::max(1, static_cast<int>(static_cast<float>(area.getHeight()) / font.getHeight())),
                     label.getMinimumHorizontalScale());
}

void ZorvikLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    const float corner =
        0.4f * std::min(static_cast<float>(label.getWidth()) / 2.0f, static_cast<float>(label.getHeight()) / 2.0f);
    const auto bounds = insetHalfPixel(label);
    g.setColour(label.findColour(juce::Label::backgroundColourId));
    g.fillRoundedRectangle(bounds, corner);

    // Starts as the editing outline and is replaced below unless the label is being edited.
    juce::Colour outline = label.findColour(juce::Label::outlineWhenEditingColourId);
    // During editing a text editor lies over the label, so drawing the text here too would show it
    // twice.
    if (!label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const juce::Font font = getLabelFont(label);
        g.setColour(label.findColour(juce::Label::textColourId).withMultipliedAlpha(alpha));
        g.setFont(font);
        const auto textArea = getLabelBorderSize(label).subtractedFrom(label.getLocalBounds());
        g.drawFittedText(label.getText(), textArea, label.getJustificationType(),
                         std::max(1, static_cast<int>(static_cast<float>(textArea.getHeight()) / font.getHeight())),
                         label.getMinimumHorizontalScale());
        // The colour table has no entry for this id, so an idle label uses the base scheme's
        // outline unless one is set on it.
        outline = label.findColour(juce::Label::outlineColourId).withMultipliedAlpha(alpha);
    }
    g.setColour(outline);
    g.drawRoundedRectangle(bounds, corner, 1.0f);
}

void ZorvikLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                         juce::Slider& slider)
{
    // The base class draws bars and sliders with two or three values; the code below handles a
    // single thumb on a line.
    if (slider.isBar() || slider.isTwoValue() || slider.isThreeValue())
    {
        LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }
    const bool horizontal = slider.isHorizontal();
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const float fw = static_cast<float>(width);
    const float fh = static_cast<float>(height);
    // A quarter of the thickness across the slider, up to 6: a horizontal slider 20 high gets a
    // track of 5.
    const float trackWidth = std::min(6.0f, 0.25f * (horizontal ? fh : fw));
    // A vertical track starts at the bottom, because y grows downwards and the lowest value
    // belongs there.
    const juce::Point<float> start(horizontal ? fx : fx + fw * 0.5f, horizontal ? fy + fh * 0.5f : fy + fh);
    const juce::Point<float> end(horizontal ? fx + fw : start.x, horizontal ? start.y : fy);
    // sliderPos is already a pixel position along the slider's axis, so it is used without
    // scaling.
    const juce::Point<float> thumb(horizontal ? sliderPos : fx + fw * 0.5f, horizontal ? fy + fh * 0.5f : sliderPos);
    const juce::PathStrokeType stroke(trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.startNewSubPath(start);
    track.lineTo(end);
    g.setColour(slider.findColour(juce::Slider::backgroundColourId));
    g.strokePath(track, stroke);

    juce::Path value;
    value.startNewSubPath(start);
    value.lineTo(thumb);
    // The table gives this id the same grey as the background track, so the part up to the thumb
    // stands out only on sliders that set their own track colour.
    g.setColour(slider.findColour(juce::Slider::trackColourId));
    g.strokePath(value, stroke);

    // The returned number is used as the full width of the thumb, not half of it.
    const float diameter = static_cast<float>(getSliderThumbRadius(slider));
    const auto knob = juce::Rectangle<float>(diameter, diameter).withCentre(thumb);
    g.setColour(slider.findColour(juce::Slider::thumbColourId));
    g.fillEllipse(knob);
    g.setColour(juce::Colours::white);
    g.drawEllipse(knob, 0.1f * diameter);
}

int ZorvikLookAndFeel::getSliderThumbRadius(juce::Slider& slider)
{
    // The side across the direction of travel. JUCE's slider layout also uses the result to keep
    // the track's ends clear, so changing it moves the track. A side of 10 gives 8, a side of 20
    // is held at 12.
    const int side = slider.isHorizontal() ? slider.getHeight() : slider.getWidth();
    return std::min(12, static_cast<int>(0.85f * static_cast<float>(side)));
}

juce::Button* ZorvikLookAndFeel::createDocumentWindowButton(int buttonType)
{
    // The caller takes ownership of the returned button. Each shape may use any units, since
    // paintButton scales it to fit; only its proportions matter.
    const juce::Colour symbol = GuiStyle::textWhiteColour();
    const juce::Colour highlight = GuiStyle::outlineGreyColour();
    juce::Path shape;
    if (buttonType == juce::DocumentWindow::closeButton)
    {
        shape.addLineSegment({0.0f, 0.0f, 1.0f, 1.0f}, titleBarSymbolThickness);
        shape.addLineSegment({1.0f, 0.0f, 0.0f, 1.0f}, titleBarSymbolThickness);
        return new ZorvikLookAndFeelDocumentWindowButton("close", symbol, highlight, shape, shape);
    }
    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        // Given as both shapes, so the toggle state makes no difference to this button.
        shape.addLineSegment({0.0f, 0.5f, 1.0f, 0.5f}, titleBarSymbolThickness);
        return new ZorvikLookAndFeelDocumentWindowButton("minimise", symbol, highlight, shape, shape);
    }
    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        shape.addLineSegment({0.5f, 0.0f, 0.5f, 1.0f}, titleBarSymbolThickness);
        shape.addLineSegment({0.0f, 0.5f, 1.0f, 0.5f}, titleBarSymbolThickness);
        // Full-screen: a corner with a square laid over it.
        juce::Path fullScreen;
        fullScreen.startNewSubPath(45.0f, 100.0f);
        fullScreen.lineTo(0.0f, 100.0f);
        fullScreen.lineTo(0.0f, 0.0f);
        fullScreen.lineTo(100.0f, 0.0f);
        fullScreen.lineTo(100.0f, 45.0f);
        fullScreen.addRectangle(45.0f, 45.0f, 100.0f, 100.0f);
        // Turns the lines into an outline that can be filled, as paintButton fills and never
        // strokes. JUCE accepts the same path as source and target. The 30 is relative to the 100
        // unit drawing.
        juce::PathStrokeType(30.0f).createStrokedPath(fullScreen, fullScreen);
        return new ZorvikLookAndFeelDocumentWindowButton("maximise", symbol, highlight, shape, fullScreen);
    }
    // For any other type the window gets no button from here.
    return nullptr;
}

void ZorvikLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> bounds(static_cast<float>(width), static_cast<float>(height));
    // Fill and border come straight from GuiStyle; only the text goes through the colour table.
    g.setColour(GuiStyle::outlineGreyColour());
    g.fillRoundedRectangle(bounds, 4.0f);
    g.setColour(GuiStyle::accentGreenColour());
    g.drawRoundedRectangle(bounds.reduced(0.5f), 4.0f, 1.0f);

    juce::AttributedString string;
    string.setJustification(juce::Justification::centred);
    string.append(text, fontOf(GuiStyle::interBoldTypeface(), 13.0f), findColour(juce::TooltipWindow::textColourId));
    juce::TextLayout layout;
    // The base class still chooses the tooltip's size, so a larger font or a wider limit here
    // could make the text overflow its window.
    layout.createLayoutWithBalancedLineLengths(string, 400.0f);
    layout.draw(g, bounds);
}

void ZorvikLookAndFeel::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header,
                                              const juce::String& columnName, int, int width, int height,
                                              bool isMouseOver, bool isMouseDown, int columnFlags)
{
    const juce::Colour highlight = header.findColour(juce::TableHeaderComponent::highlightColourId);
    // Pressed is tested first because the mouse is normally over the column then as well.
    if (isMouseDown)
        g.fillAll(highlight);
    else if (isMouseOver)
        g.fillAll(highlight.withMultipliedAlpha(0.625f));

    // Four pixels are kept free on each side; a column narrower than 8 gets an empty area instead
    // of a negative width.
    juce::Rectangle<int> area(4, 0, std::max(width - 8, 0), height);
    constexpr int sorted = juce::TableHeaderComponent::sortedForwards | juce::TableHeaderComponent::sortedBackwards;
    if ((columnFlags & sorted) != 0)
    {
        juce::Path arrow;
        const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
        // With y growing downwards, a tip at -0.8 points up for a forward sort and one at 0.8
        // points down.
        arrow.addTriangle(0.0f, 0.0f, 0.5f, forwards ? -0.8f : 0.8f, 1.0f, 0.0f);
        g.setColour(juce::Colour(0x99000000));
        // Taking the arrow's strip off the area first keeps the name from running under it. A
        // column of 100 by 20 has 92 pixels, gives 10 to the strip and leaves 82 for the name. The
        // arrow is fitted into the strip's inner 6 by 16 with its proportions kept.
        g.fillPath(arrow, arrow.getTransformToScaleToFit(area.removeFromRight(height / 2).reduced(2).toFloat(), true));
    }
    g.setColour(header.findColour(juce::TableHeaderComponent::textColourId));
    g.setFont(fontOf(GuiStyle::interBoldTypeface(), 0.75f * static_cast<float>(height)));
    g.drawFittedText(columnName, area, juce::Justification::centredLeft, 1);
}

// The paths are copied, so the factory's local ones may go away once the button is built.
ZorvikLookAndFeelDocumentWindowButton::ZorvikLookAndFeelDocumentWindowButton(const juce::String& name,
                                                                             juce::Colour symbol,
                                                                             juce::Colour highlight,
                                                                             const juce::Path& normal,
                                                                             const juce::Path& toggled)
    : juce::Button(name), symbolColour(symbol), highlightColour(highlight), normalShape(normal), toggledShape(toggled)
{
}

void ZorvikLookAndFeelDocumentWindowButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                                        bool shouldDrawButtonAsDown)
{
    // Stays grey when the button has no resizable window above it or that window's look is not a
    // LookAndFeel_V4.
    juce::Colour background = juce::Colours::grey;
    if (auto* window = findParentComponentOfClass<juce::ResizableWindow>())
        if (auto* lookAndFeel = dynamic_cast<juce::LookAndFeel_V4*>(&window->getLookAndFeel()))
            background =
                lookAndFeel->getCurrentColourScheme().getUIColour(juce::LookAndFeel_V4::ColourScheme::widgetBackground);
    g.fillAll(background);

    // The highlight is laid over the background, so at 0.6 opacity a pressed or disabled button
    // shows some of it through.
    if (shouldDrawButtonAsHighlighted)
        g.fillAll(!isEnabled() || shouldDrawButtonAsDown ? highlightColour.withAlpha(0.6f) : highlightColour);

    const juce::Path& shape = getToggleState() ? toggledShape : normalShape;
    // A square of the button's height, centred, loses 0.3 of that height on every side: a button
    // 30 high leaves 12 by 12 for the symbol.
    const auto square = juce::Justification(juce::Justification::centred)
                            .appliedToRectangle(juce::Rectangle<int>(getHeight(), getHeight()), getLocalBounds())
                            .toFloat()
                            .reduced(static_cast<float>(getHeight()) * 0.3f);
    g.setColour(symbolColour);
    // Proportions are kept, so the minimise bar, 1 by 0.15, becomes 12 by 1.8 in that square
    // rather than filling it.
    g.fillPath(shape, shape.getTransformToScaleToFit(square, true));
}
