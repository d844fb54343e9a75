// Runs with JUCE_FONT_PATH at an empty folder: whatever text appears comes from the faces
// compiled into the program.
#include "editor/style/GuiStyle.h"
#include "editor/style/ZorvikLookAndFeel.h"
#include "tests/support/Screenshots.h"

#include <gtest/gtest.h>

namespace
{

// Pixels with any ink of text drawn white on transparent.
int inkOf(const juce::Font& font, const juce::String& text, juce::Image* keep = nullptr)
{
    // The image starts transparent, so a pixel with alpha above 0 can only come from the text.
    juce::Image image(juce::Image::ARGB, 400, 60, true);
    {
        // The Graphics object ends with this scope, so drawing is finished before the pixels are
        // read.
        juce::Graphics g(image);
        g.setColour(juce::Colours::white);
        g.setFont(font);
        g.drawText(text, image.getBounds(), juce::Justification::centredLeft, false);
    }
    int ink = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ink += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    // juce::Image shares its pixel data by reference count, so handing the image out copies no
    // pixels.
    if (keep != nullptr)
        *keep = image;
    return ink;
}

TEST(EmbeddedFonts, TheMachinesFontsAreOutOfReach)
{
    // The other tests lean on this: with a system font in reach, substitute glyphs could pass the
    // ink counts.
    EXPECT_TRUE(juce::Font::findAllTypefaceNames().isEmpty());
}

TEST(EmbeddedFonts, EachFaceIsItsOwnAndDrawsText)
{
    struct Face
    {
        const char* what;
        juce::Typeface::Ptr face;
        const char* family;
        const char* style;
        const char* sample;
    };
    const Face faces[] = {
        {"Inter Regular", GuiStyle::interRegularTypeface(), "Inter", "Regular", "Gain 0.50 dB"},
        {"Inter Bold", GuiStyle::interBoldTypeface(), "Inter", "Bold", "Gain 0.50 dB"},
        {"Inter Italic", GuiStyle::interItalicTypeface(), "Inter", "Italic", "Gain 0.50 dB"},
        {"display", GuiStyle::digitalDisplayTypeface(), "DSEG7 Classic", "Regular", "440.0"},
    };
    // One row of 60 pixels for each of the four faces; a fifth face needs a taller sheet or its
    // row falls below the edge.
    juce::Image sheet(juce::Image::ARGB, 400, 60 * 4, true);
    juce::Graphics g(sheet);
    g.fillAll(GuiStyle::backgroundColour());
    int row = 0;
    for (const auto& f : faces)
    {
        // A fatal check, because the next lines dereference the face.
        ASSERT_NE(f.face, nullptr) << f.what;
        EXPECT_EQ(f.face->getName(), f.family) << f.what;
        EXPECT_EQ(f.face->getStyle(), f.style) << f.what;
        juce::Image drawn;
        EXPECT_GT(inkOf(juce::Font(f.face).withHeight(36.0f), f.sample, &drawn), 400) << f.what;
        g.drawImageAt(drawn, 0, 60 * row++);
    }
    // The same words weigh more in the bold face.
    EXPECT_GT(inkOf(juce::Font(GuiStyle::interBoldTypeface()).withHeight(36.0f), "Gain"),
              inkOf(juce::Font(GuiStyle::interRegularTypeface()).withHeight(36.0f), "Gain") * 11 / 10);
    // Each accessor keeps its one face.
    EXPECT_EQ(GuiStyle::interRegularTypeface(), GuiStyle::interRegularTypeface());
    PyraneTest::saveScreenshot(sheet, "editor-fonts");
}

TEST(EmbeddedFonts, TheDisplayFaceHasNoSharpSoInterDrawsIt)
{
    // A character a face lacks draws as its "missing" glyph, the same for any such character.
    const auto sameAsMissing = [](const juce::Typeface::Ptr& face)
    {
        const auto font = juce::Font(face).withHeight(36.0f);
        juce::Image sharp, snowman;
        inkOf(font, "#", &sharp);
        // U+2603 serves as the character that both faces lack; a face that had it would spoil the
        // comparison.
        inkOf(font, juce::String::charToString(0x2603), &snowman);
        for (int y = 0; y < sharp.getHeight(); ++y)
            for (int x = 0; x < sharp.getWidth(); ++x)
                if (sharp.getPixelAt(x, y) != snowman.getPixelAt(x, y))
                    return false;
        return true;
    };
    EXPECT_TRUE(sameAsMissing(GuiStyle::digitalDisplayTypeface()));
    // The counter-check: a face with a real sharp must differ from its missing glyph, so the
    // comparison is able to fail.
    EXPECT_FALSE(sameAsMissing(GuiStyle::interBoldTypeface()));
}

TEST(EmbeddedFonts, DefaultFontsDrawInInterUnderTheProductsLook)
{
    // A font made without a typeface gets one from the default look-and-feel, so this must come
    // before the fonts below.
    juce::LookAndFeel::setDefaultLookAndFeel(&ZorvikLookAndFeel::getInstance());
    EXPECT_GT(inkOf(juce::Font(24.0f), "Next Preset"), 300);
    EXPECT_GT(inkOf(juce::Font(24.0f, juce::Font::bold), "Next Preset"), 300);
    EXPECT_EQ(juce::Font(24.0f, juce::Font::italic).getTypefacePtr()->getStyle(), "Italic");
    // Passing null brings back JUCE's own default, so the look doesn't carry over into later
    // tests.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

} // namespace
