/*
 * Checks what the ZorvikLookAndFeel class draws and which colours, fonts and window buttons it
 * hands out. Most tests make it JUCE's default look in the fixture, build components or call a
 * draw method directly, render into an in-memory image and compare single pixels with expected
 * colours. Fonts are checked through a renderer that records them, since pixels would not tell the
 * face. The title bar tests add a real window, whose buttons come from the look, so the look must
 * be installed before the window exists and removed after it is gone. The last test saves pictures
 * and compares nothing.
 */
#include "editor/style/ZorvikLookAndFeel.h"
#include "editor/style/GuiStyle.h"
#include "tests/support/Screenshots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace
{

// Channels are ints so that a difference can go below zero and a failure message prints numbers,
// not characters. Alpha defaults to 255, so a three-value row such as {23, 24, 25} means an opaque
// colour; transparent ones must give all four.
struct Rgba
{
    int r, g, b, a = 255;
};

::testing::AssertionResult hasColour(const juce::Image& image, int x, int y, Rgba expected, int tolerance = 0)
{
    // JUCE returns transparent black for a point outside the image, so a probe must lie inside it
    // for an expected {0, 0, 0, 0} to mean anything.
    const juce::Colour c = image.getPixelAt(x, y);
    // The tolerance applies to each channel alone, in both directions: with 1, a wanted 23 accepts
    // 22 to 24. With the default 0 the match must be exact.
    const auto near = [tolerance](int actual, int wanted) { return std::abs(actual - wanted) <= tolerance; };
    if (near(c.getRed(), expected.r) && near(c.getGreen(), expected.g) && near(c.getBlue(), expected.b) &&
        near(c.getAlpha(), expected.a))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << int(c.getRed()) << ", "
                                         << int(c.getGreen()) << ", " << int(c.getBlue()) << ", " << int(c.getAlpha())
                                         << "), expected (" << expected.r << ", " << expected.g << ", " << expected.b
                                         << ", " << expected.a << ")";
}

// Each component of a test draws with the product's look.
class LookAndFeelTest : public ::testing::Test
{
protected:
    // Runs before the test body, because components made there take the default look unless they
    // are given one of their own.
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel); }
    // Null makes JUCE go back to its own built-in look, so later tests in the same program don't
    // inherit this one.
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    // A reference to the shared instance, not a fresh object: a colour or setting changed on it in
    // one test would still be there in the next, so the tests only read from it.
    ZorvikLookAndFeel& lookAndFeel = ZorvikLookAndFeel::getInstance();
};

// Records the fonts a drawing sets, so the faces and sizes can be checked.
class FontRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;
    // juce::Graphics passes each font it is given to its low-level context, which makes this
    // override the place to catch it.
    void setFont(const juce::Font& font) override
    {
        // Stored before forwarding and in call order, so back() is the font set last.
        fonts.push_back(font);
        // The base call has to stay: the renderer draws its text with the font it holds itself,
        // not with the recorded one.
        LowLevelGraphicsSoftwareRenderer::setFont(font);
    }
    std::vector<juce::Font> fonts;
};

// The final true clears the pixels, so whatever a drawing leaves untouched reads as {0, 0, 0, 0}
// and can be told from painted black.
juce::Image blank(int width, int height)
{
    return juce::Image(juce::Image::ARGB, width, height, true);
}

// Compares exactly, with no tolerance, because these colours are looked up and not drawn. The text
// in each row names the entry in a failure message.
TEST_F(LookAndFeelTest, ColourTableHoldsTheProductsColours)
{
    struct Row
    {
        const char* what;
        int id;
        Rgba colour;
    };
    const Row rows[] = {
        {"window background", juce::ResizableWindow::backgroundColourId, {23, 24, 25}},
        {"alert background", juce::AlertWindow::backgroundColourId, {23, 24, 25}},
        {"alert text", juce::AlertWindow::textColourId, {255, 255, 255}},
        {"label background", juce::Label::backgroundColourId, {0, 0, 0, 0}},
        {"label text", juce::Label::textColourId, {255, 255, 255}},
        {"label outline when editing", juce::Label::outlineWhenEditingColourId, {39, 39, 39}},
        {"list background", juce::ListBox::backgroundColourId, {40, 41, 42}},
        {"list text", juce::ListBox::textColourId, {255, 255, 255}},
        {"list outline", juce::ListBox::outlineColourId, {255, 255, 255}},
        {"combo background", juce::ComboBox::backgroundColourId, {31, 32, 33}},
        {"combo button", juce::ComboBox::buttonColourId, {40, 41, 42}},
        {"combo outline", juce::ComboBox::outlineColourId, {39, 39, 39}},
        {"combo text", juce::ComboBox::textColourId, {255, 255, 255}},
        {"combo arrow", juce::ComboBox::arrowColourId, {255, 255, 255, 128}},
        {"menu background", juce::PopupMenu::backgroundColourId, {31, 32, 33}},
        {"menu highlighted background", juce::PopupMenu::highlightedBackgroundColourId, {40, 41, 42}},
        {"menu text", juce::PopupMenu::textColourId, {255, 255, 255}},
        {"menu header text", juce::PopupMenu::headerTextColourId, {255, 255, 255}},
        {"menu highlighted text", juce::PopupMenu::highlightedTextColourId, {255, 255, 255}},
        {"button", juce::TextButton::buttonColourId, {31, 32, 33}},
        {"button on", juce::TextButton::buttonOnColourId, {24, 134, 49}},
        {"button text on", juce::TextButton::textColourOnId, {255, 255, 255}},
        {"button text off", juce::TextButton::textColourOffId, {255, 255, 255}},
        {"toggle text", juce::ToggleButton::textColourId, {255, 255, 255}},
        {"toggle tick", juce::ToggleButton::tickColourId, {255, 255, 255}},
        {"toggle tick disabled", juce::ToggleButton::tickDisabledColourId, {255, 255, 255, 128}},
        {"slider background", juce::Slider::backgroundColourId, {39, 39, 39}},
        {"slider track", juce::Slider::trackColourId, {39, 39, 39}},
        {"slider thumb", juce::Slider::thumbColourId, {19, 235, 65}},
        {"slider text box outline", juce::Slider::textBoxOutlineColourId, {39, 39, 39}},
        {"slider text box background", juce::Slider::textBoxBackgroundColourId, {23, 24, 25}},
        {"slider text box highlight", juce::Slider::textBoxHighlightColourId, {19, 235, 65}},
        {"slider text box text", juce::Slider::textBoxTextColourId, {255, 255, 255}},
        {"tooltip background", juce::TooltipWindow::backgroundColourId, {61, 62, 63}},
        {"tooltip text", juce::TooltipWindow::textColourId, {255, 255, 255}},
        {"tooltip outline", juce::TooltipWindow::outlineColourId, {255, 255, 255}},
        {"editor background", juce::TextEditor::backgroundColourId, {31, 32, 33}},
        {"editor text", juce::TextEditor::textColourId, {255, 255, 255}},
        {"editor highlighted text", juce::TextEditor::highlightedTextColourId, {255, 255, 255}},
        {"editor highlight", juce::TextEditor::highlightColourId, {19, 235, 65}},
        {"editor focused outline", juce::TextEditor::focusedOutlineColourId, {19, 235, 65}},
        {"editor outline", juce::TextEditor::outlineColourId, {39, 39, 39}},
        {"caret", juce::CaretComponent::caretColourId, {255, 255, 255}},
        {"scroll bar thumb", juce::ScrollBar::thumbColourId, {39, 39, 39}},
        {"progress background", juce::ProgressBar::backgroundColourId, {19, 235, 65}},
        {"progress foreground", juce::ProgressBar::foregroundColourId, {39, 39, 39}},
    };
    for (const auto& row : rows)
    {
        // JUCE gives opaque black for an id that has no colour. No row expects opaque black, so a
        // missing entry can't pass by accident.
        const juce::Colour c = lookAndFeel.findColour(row.id);
        EXPECT_EQ(c.getRed(), row.colour.r) << row.what;
        EXPECT_EQ(c.getGreen(), row.colour.g) << row.what;
        EXPECT_EQ(c.getBlue(), row.colour.b) << row.what;
        EXPECT_EQ(c.getAlpha(), row.colour.a) << row.what;
    }
    // The scheme's widget background is kept apart from the id table, so it needs a check of its
    // own. The title bar tests below rely on it being black.
    EXPECT_EQ(lookAndFeel.getCurrentColourScheme().getUIColour(juce::LookAndFeel_V4::ColourScheme::widgetBackground),
              juce::Colours::black);
}

// A plain TEST without the fixture, as these are static functions that need no installed look. The
// expected value is built with the three-channel constructor, which is opaque, so the comparison
// covers alpha as well.
TEST(GuiStyle, ColoursAreTheProductsOwn)
{
    struct Row
    {
        const char* what;
        juce::Colour colour;
        Rgba expected;
    };
    const Row rows[] = {
        {"panel grey", GuiStyle::panelGreyColour(), {30, 30, 30}},
        {"background", GuiStyle::backgroundColour(), {23, 24, 25}},
        {"mini tuner background", GuiStyle::tunerMiniBackgroundColour(), {23, 24, 25}},
        {"accent green", GuiStyle::accentGreenColour(), {19, 235, 65}},
        {"outline grey", GuiStyle::outlineGreyColour(), {39, 39, 39}},
        {"text white", GuiStyle::textWhiteColour(), {255, 255, 255}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.colour,
                  juce::Colour(static_cast<juce::uint8>(row.expected.r), static_cast<juce::uint8>(row.expected.g),
                               static_cast<juce::uint8>(row.expected.b)))
            << row.what;
}

// What a drawing leaves at one pixel.
struct DrawingCase
{
    // The drawing is a function and not a finished image: it runs only when the loop reaches its
    // row, so cases that share a component run one after another in table order.
    const char* what;
    std::function<juce::Image()> draw;
    juce::Point<int> probe;
    Rgba expected;
};

TEST_F(LookAndFeelTest, DrawsTheProductsFills)
{
    // Held by shared_ptr because std::function needs copyable lambdas; each copy then keeps the
    // component alive as long as the table does. The text is empty so that no letters can cover a
    // probed pixel.
    auto button = std::make_shared<juce::TextButton>("");
    button->setSize(100, 40);
    auto background = [this, button](bool highlighted, bool down)
    {
        auto image = blank(100, 40);
        juce::Graphics g(image);
        // Red is a marker: the row for a button at rest expects {31, 32, 33}, so a drawing that
        // filled with the colour passed in would fail.
        lookAndFeel.drawButtonBackground(g, *button, juce::Colours::red, highlighted, down);
        return image;
    };
    // The alert becomes the parent of the editor it adds. This editor and the parentless one below
    // go through the same outline call, so the differing results come from where the editor lives.
    auto alert = std::make_shared<juce::AlertWindow>("Title", "Message", juce::MessageBoxIconType::NoIcon);
    alert->addTextEditor("name", "text");
    // Only the outline method is called, so the image holds no fill or text. An editor for which
    // nothing is drawn therefore leaves the probe at (60, 0) fully transparent.
    auto outline = [this](juce::TextEditor& editor)
    {
        editor.setSize(120, 24);
        auto image = blank(120, 24);
        juce::Graphics g(image);
        lookAndFeel.drawTextEditorOutline(g, 120, 24, editor);
        return image;
    };
    auto plainEditor = std::make_shared<juce::TextEditor>();
    auto menu = [this]
    {
        auto image = blank(60, 40);
        juce::Graphics g(image);
        lookAndFeel.drawPopupMenuBackground(g, 60, 40);
        return image;
    };
    // Two pixels of this image are probed: (60, 0) on the top edge for the outline, and (4, 15)
    // near the left edge, clear of the centre, for the fill.
    auto tooltip = [this]
    {
        auto image = blank(120, 30);
        juce::Graphics g(image);
        lookAndFeel.drawTooltip(g, "Tip", 120, 30);
        return image;
    };

    const std::vector<DrawingCase> cases = {
        {"toggled-on button",
         [button]
         {
             // The toggle goes through a full component snapshot, and is set back afterwards
             // because the following rows draw the same button and expect it to be off. No
             // notification is sent, since only the look matters here.
             button->setToggleState(true, juce::dontSendNotification);
             auto image = button->createComponentSnapshot(button->getLocalBounds());
             button->setToggleState(false, juce::dontSendNotification);
             return image;
         },
         {6, 20},
         {24, 134, 49}},
        {"pressed button", [background] { return background(true, true); }, {50, 20}, {100, 100, 100}},
        {"pressed button, not highlighted",
         [background] { return background(false, true); },
         {50, 20},
         {100, 100, 100}},
        {"highlighted button", [background] { return background(true, false); }, {50, 20}, {68, 69, 70}},
        {"button at rest", [background] { return background(false, false); }, {50, 20}, {31, 32, 33}},
        {"button outline", [background] { return background(false, false); }, {50, 0}, {39, 39, 39}},
        {"popup menu, top-left corner", menu, {0, 0}, {31, 32, 33}},
        {"popup menu, bottom-right corner", menu, {59, 39}, {31, 32, 33}},
        {"text editor in an alert",
         [alert, outline] { return outline(*alert->getTextEditor("name")); },
         {60, 0},
         {0, 0, 0, 0}},
        {"text editor elsewhere", [plainEditor, outline] { return outline(*plainEditor); }, {60, 0}, {39, 39, 39}},
        {"label with default colours",
         []
         {
             // The probe is on the left edge, halfway down, where both a background and an outline
             // would show. A transparent result rules out both.
             juce::Label label("label", "");
             label.setSize(80, 20);
             return label.createComponentSnapshot(label.getLocalBounds());
         },
         {0, 10},
         {0, 0, 0, 0}},
        {"tooltip fill", tooltip, {4, 15}, {39, 39, 39}},
        {"tooltip outline", tooltip, {60, 0}, {19, 235, 65}},
    };
    // A tolerance of 1 allows for rounding when colours are blended into the image.
    for (const auto& c : cases)
        EXPECT_TRUE(hasColour(c.draw(), c.probe.x, c.probe.y, c.expected, 1)) << c.what;
}

// A box whose own text colour hides its items hides its placeholder too (the cabinet page lays a
// label of its own over such a box).
TEST_F(LookAndFeelTest, ABoxDrawsItsPlaceholderInItsOwnTextColour)
{
    // A fresh box is made for each picture, so the placeholder and the text colour are the only
    // differences between two snapshots.
    const auto snapshot = [](const char* placeholder, bool hidden)
    {
        juce::ComboBox box;
        box.setSize(240, 36);
        box.setTextWhenNothingSelected(placeholder);
        if (hidden)
            box.setColour(juce::ComboBox::textColourId, juce::Colours::transparentBlack);
        return box.createComponentSnapshot(box.getLocalBounds());
    };
    // Walks the size of the first image, so both must be equally large; the snapshots are all 240
    // x 36.
    const auto differingPixels = [](const juce::Image& a, const juce::Image& b)
    {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
        return count;
    };
    const juce::Image none = snapshot("", false);
    // The empty placeholder is the baseline. Visible text must change more than 50 pixels, which a
    // few stray edge pixels would not reach. Hidden text must change none, which also shows that
    // the text colour affects nothing else in the box.
    EXPECT_GT(differingPixels(snapshot("Select a cabinet...", false), none), 50);
    EXPECT_EQ(differingPixels(snapshot("Select a cabinet...", true), none), 0);
}

TEST_F(LookAndFeelTest, ButtonTextFollowsTheHeightUpToSixteenPixels)
{
    struct Case
    {
        // The expected size is 0.6 of the button's height with a ceiling of 16: height 10 gives 6,
        // height 20 gives 12, and height 40 would give 24 but stays at 16.
        int height;
        int style; // -1: no "l&f_font_style" property
        float fontHeight;
        const char* face;
    };
    const Case cases[] = {
        {10, -1, 6.0f, "Regular"},
        {20, 0, 12.0f, "Regular"},
        {40, -1, 16.0f, "Regular"},
        {40, 1, 16.0f, "Bold"},
    };
    for (const auto& c : cases)
    {
        juce::TextButton button("Go");
        button.setSize(100, c.height);
        // The property is left unset for -1, so the rows cover both a missing property and an
        // explicit 0; both must give the regular face.
        if (c.style >= 0)
            button.getProperties().set("l&f_font_style", c.style);
        auto image = blank(100, c.height);
        // Declared before the Graphics object, which only refers to it, so the recorder outlives
        // its user.
        FontRecorder recorder(image);
        juce::Graphics g(recorder);
        lookAndFeel.drawButtonText(g, button, false, false);
        // Has to be a fatal check: back() on an empty vector is undefined, so the test must stop
        // here if no font was set.
        ASSERT_FALSE(recorder.fonts.empty()) << c.height;
        const juce::Font& font = recorder.fonts.back();
        EXPECT_FLOAT_EQ(font.getHeight(), c.fontHeight) << c.height;
        // Asks the resolved typeface and not the font's requested name, so a silent fallback to a
        // system font would show up.
        EXPECT_EQ(font.getTypefacePtr()->getName(), "Inter") << c.height;
        EXPECT_EQ(font.getTypefacePtr()->getStyle(), c.face) << c.height;
    }
}

TEST_F(LookAndFeelTest, FullyRoundedButtonsHaveNoCorners)
{
    juce::TextButton square("square"), round("round");
    for (auto* button : {&square, &round})
        button->setSize(100, 40);
    // For a corner of radius 8, the centre of pixel (4, 4) is about 4.9 from the arc's centre at
    // (8, 8), so it is inside. If the radius is half the height, 20, it is about 21.9 from (20,
    // 20), so it is outside.
    round.getProperties().set("l&f_fully_rounded", true);
    const auto squareImage = square.createComponentSnapshot(square.getLocalBounds());
    const auto roundImage = round.createComponentSnapshot(round.getLocalBounds());
    // At (4, 4) the 8-pixel corner of a plain button is filled; a fully rounded one's is not.
    EXPECT_TRUE(hasColour(squareImage, 4, 4, {31, 32, 33}, 1));
    // Exact on purpose: even a faint antialiased edge at this pixel would fail.
    EXPECT_TRUE(hasColour(roundImage, 4, 4, {0, 0, 0, 0}));
}

TEST_F(LookAndFeelTest, DefaultFontsResolveToTheEmbeddedFaces)
{
    struct Case
    {
        int flags;
        const char* style;
    };
    for (const auto& c :
         {Case{juce::Font::plain, "Regular"}, Case{juce::Font::bold, "Bold"}, Case{juce::Font::italic, "Italic"}})
    {
        // Calls the look's own lookup directly, so the result does not depend on a typeface JUCE
        // may have cached for the font.
        const auto face = lookAndFeel.getTypefaceForFont(juce::Font(14.0f, c.flags));
        EXPECT_EQ(face->getName(), "Inter") << c.style;
        EXPECT_EQ(face->getStyle(), c.style);
    }
    EXPECT_EQ(lookAndFeel.getPopupMenuFont().getHeight(), 16.0f);
    EXPECT_EQ(lookAndFeel.getAlertWindowTitleFont().getTypefacePtr()->getStyle(), "Bold");
}

// A window with JUCE's own title bar, so the look-and-feel's buttons are in it.
class TitleBarTest : public LookAndFeelTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first: the window asks the current look for its title bar buttons,
        // so with the order swapped they would be JUCE's own.
        LookAndFeelTest::SetUp();
        window =
            std::make_unique<juce::DocumentWindow>("Window", juce::Colours::darkgrey, juce::DocumentWindow::allButtons);
        // The buttons exist only when JUCE draws the title bar; with a native one, the getters
        // used by the tests would return null.
        window->setUsingNativeTitleBar(false);
        window->setBounds(100, 100, 400, 300);
    }
    void TearDown() override
    {
        // The reverse of the set-up: the window and its buttons go while the look is still
        // installed.
        window.reset();
        LookAndFeelTest::TearDown();
    }

    // Passes the mouse state as arguments, so no real mouse is needed. The enabled and toggle
    // states are not arguments and have to be set on the button beforehand. The cast to a
    // reference throws std::bad_cast for a button of another class.
    juce::Image paint(juce::Button& button, bool highlighted, bool down)
    {
        auto image = blank(button.getWidth(), button.getHeight());
        juce::Graphics g(image);
        dynamic_cast<ZorvikLookAndFeelDocumentWindowButton&>(button).paintButton(g, highlighted, down);
        return image;
    }

    std::unique_ptr<juce::DocumentWindow> window;
};

TEST_F(TitleBarTest, ButtonsAreTheProductsInEveryState)
{
    struct Button
    {
        juce::Button* button;
        const char* name;
    };
    const Button buttons[] = {{window->getCloseButton(), "close"},
                              {window->getMinimiseButton(), "minimise"},
                              {window->getMaximiseButton(), "maximise"}};
    for (const auto& b : buttons)
    {
        // Fatal checks, because the lines below dereference the pointer and paint() casts it.
        ASSERT_NE(b.button, nullptr) << b.name;
        ASSERT_NE(dynamic_cast<ZorvikLookAndFeelDocumentWindowButton*>(b.button), nullptr) << b.name;
        EXPECT_EQ(b.button->getName(), b.name);
        // The symbol check below reads rows h / 2 - 1 and h / 2, which need a button that has
        // really been laid out; one of zero height would have no such rows.
        ASSERT_GT(b.button->getHeight(), 10) << b.name;
        const int w = b.button->getWidth();
        const int h = b.button->getHeight();
        // The dimmed value is 0.6 x 39 = 23.4 over black, stored as 23; the tolerance of 1 covers
        // a result rounded the other way.
        struct State
        {
            const char* what;
            bool highlighted, down, enabled;
            Rgba corner;
        };
        // The corner shows the fill: the widget background (black), the highlight (outline
        // grey), or the highlight at 0.6 over black when pressed or disabled.
        const State states[] = {
            {"normal", false, false, true, {0, 0, 0}},
            {"highlighted", true, false, true, {39, 39, 39}},
            {"pressed", true, true, true, {23, 23, 23}},
            {"disabled under the mouse", true, false, false, {23, 23, 23}},
        };
        for (const auto& s : states)
        {
            b.button->setEnabled(s.enabled);
            const auto image = paint(*b.button, s.highlighted, s.down);
            EXPECT_TRUE(hasColour(image, 0, 0, s.corner, 1)) << b.name << ", " << s.what;
            // Every symbol crosses the button's middle rows, drawn in white.
            int brightest = 0;
            // Two rows are scanned because the middle of an even height falls between them. Red
            // alone is enough, as the symbol is white and the fills are grey.
            for (int x = 0; x < w; ++x)
                for (int y = h / 2 - 1; y <= h / 2; ++y)
                    brightest = std::max(brightest, int(image.getPixelAt(x, y).getRed()));
            // The brightest fill is 39, so 150 can only come from the symbol, while still leaving
            // room for antialiased or dimmed lines.
            EXPECT_GE(brightest, 150) << b.name << ", " << s.what;
        }
        b.button->setEnabled(true);
    }
    // 0x7f is not one of the single flags for minimise, maximise or close, and an unknown kind
    // must yield no button.
    EXPECT_EQ(lookAndFeel.createDocumentWindowButton(0x7f), nullptr);
}

TEST_F(TitleBarTest, MaximiseShowsThePlusUntilTheWindowIsFullScreen)
{
    // On the desktop the window gets a native peer, through which JUCE switches it to full screen.
    window->addToDesktop();
    window->setVisible(true);
    auto& maximise = *window->getMaximiseButton();
    // Measured once and used for both shapes, so the probes below count on the button keeping its
    // size in full screen.
    const int w = maximise.getWidth();
    const int h = maximise.getHeight();
    const auto plus = paint(maximise, false, false);
    // The plus covers the middle; the corners of its square stay background.
    EXPECT_TRUE(hasColour(plus, w / 2, h / 2, {255, 255, 255}, 20));
    // The symbol sits in a square of side h centred in the button, hence (w - h) / 2. For example,
    // h = 26 and w = 30 give 7.8, cut to 7, plus 1 = 8, so the probe is at (2 + 8, 8) = (10, 8).
    const int inset = static_cast<int>(0.3f * static_cast<float>(h)) + 1;
    EXPECT_TRUE(hasColour(plus, (w - h) / 2 + inset, inset, {0, 0, 0}));

    window->setFullScreen(true);
    ASSERT_TRUE(window->isFullScreen());
    // The test never sets this toggle; the window does so itself when its full-screen state
    // changes, and the painted shape is expected to follow.
    EXPECT_TRUE(maximise.getToggleState());
    const auto corner = paint(maximise, false, false);
    // The corner shape: its open square leaves the middle empty and its top-left corner drawn.
    EXPECT_TRUE(hasColour(corner, w / 2, h / 2, {0, 0, 0}));
    // The wide tolerance accepts a partly covered pixel: each channel may fall to 195.
    EXPECT_TRUE(hasColour(corner, (w - h) / 2 + inset, inset, {255, 255, 255}, 60));

    window->setFullScreen(false);
    EXPECT_FALSE(maximise.getToggleState());
}

// A sheet of the common controls in the product's look, for a person to look at.
TEST_F(LookAndFeelTest, ScreenshotOfTheControls)
{
    // The sheet does not own its children. Being declared first, it is destroyed last, after each
    // child has taken itself off it.
    juce::Component sheet;
    sheet.setSize(820, 330);
    juce::TextButton off("Button"), on("Toggled"), bold("Bold Text"), round("Rounded");
    on.setToggleState(true, juce::dontSendNotification);
    bold.getProperties().set("l&f_font_style", 1);
    round.getProperties().set("l&f_fully_rounded", true);
    juce::ComboBox box;
    // Item ids start at 1, because JUCE keeps 0 for "nothing selected".
    box.addItem("Mono/Stereo", 1);
    box.setSelectedId(1);
    juce::Label label("label", "A plain label");
    juce::Label valueLabel("value", "0.50");
    valueLabel.setColour(juce::Label::backgroundColourId,
                         lookAndFeel.findColour(juce::Slider::textBoxBackgroundColourId));
    valueLabel.setColour(juce::Label::outlineColourId, lookAndFeel.findColour(juce::Slider::textBoxOutlineColourId));
    valueLabel.setJustificationType(juce::Justification::centred);
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    // A JUCE slider runs from 0 to 10 unless told otherwise, so the thumb stands at 65 percent of
    // the track.
    slider.setValue(6.5);
    juce::TextEditor editor;
    editor.setText("Text editor");
    juce::TableHeaderComponent header;
    header.addColumn("Name", 1, 150);
    header.addColumn("Sorted", 2, 150);
    // Makes the second column the sorted one, so that the sheet shows the sort arrow too.
    header.setSortColumnId(2, true);
    sheet.addAndMakeVisible(off);
    sheet.addAndMakeVisible(on);
    sheet.addAndMakeVisible(bold);
    sheet.addAndMakeVisible(round);
    sheet.addAndMakeVisible(box);
    sheet.addAndMakeVisible(label);
    sheet.addAndMakeVisible(valueLabel);
    sheet.addAndMakeVisible(slider);
    sheet.addAndMakeVisible(editor);
    sheet.addAndMakeVisible(header);
    off.setBounds(20, 20, 110, 32);
    on.setBounds(150, 20, 110, 32);
    bold.setBounds(280, 20, 110, 32);
    round.setBounds(410, 20, 120, 32);
    box.setBounds(20, 70, 200, 30);
    label.setBounds(240, 70, 150, 30);
    valueLabel.setBounds(410, 75, 48, 20);
    slider.setBounds(20, 120, 250, 30);
    editor.setBounds(20, 270, 240, 28);
    header.setBounds(20, 170, 300, 28);

    // Tooltips and menus normally live in windows of their own, so they are drawn by hand onto the
    // same image after the sheet has painted itself.
    auto image = juce::Image(juce::Image::ARGB, sheet.getWidth(), sheet.getHeight(), true);
    {
        juce::Graphics g(image);
        g.fillAll(GuiStyle::backgroundColour());
        sheet.paintEntireComponent(g, false);
        // setOrigin adds to the current origin, so each piece is wrapped in a save and restore.
        // Without that, the menu's (200, 215) would land at (220, 435), below the 330-pixel sheet.
        g.saveState();
        g.setOrigin(20, 220);
        lookAndFeel.drawTooltip(g, "Toggle Mixer Mode", 150, 28);
        g.restoreState();
        g.saveState();
        g.setOrigin(200, 215);
        // A menu fills its own window; here only its part of the sheet.
        g.reduceClipRegion(0, 0, 150, 90);
        lookAndFeel.drawPopupMenuBackground(g, 150, 90);
        lookAndFeel.drawPopupMenuSectionHeader(g, {0, 0, 150, 28}, "Section");
        // The flags are, in order: separator, active, highlighted, ticked, has a submenu. This
        // item is active, highlighted and ticked; the next has them all off and shows the disabled
        // look.
        lookAndFeel.drawPopupMenuItem(g, {0, 30, 150, 28}, false, true, true, true, false, "MIDI Learn - Global", "",
                                      nullptr, nullptr);
        lookAndFeel.drawPopupMenuItem(g, {0, 60, 150, 28}, false, false, false, false, false, "MIDI Learn - Preset", "",
                                      nullptr, nullptr);
        g.restoreState();
    }
    juce::AlertWindow alert("Error", "Manual not found, please reinstall the plug-in",
                            juce::MessageBoxIconType::WarningIcon);
    alert.addButton("OK", 1);
    {
        // A new Graphics starts again from the image's own origin, so the alert's top-left corner
        // is at (380, 120).
        juce::Graphics g(image);
        g.setOrigin(380, 120);
        alert.paintEntireComponent(g, false);
    }
    PyraneTest::saveScreenshot(image, "editor-style-controls");

    // Saved on its own because a title bar belongs to a window and can't be painted as part of the
    // sheet.
    juce::DocumentWindow window("Title bar", GuiStyle::backgroundColour(), juce::DocumentWindow::allButtons);
    window.setUsingNativeTitleBar(false);
    window.setSize(360, 120);
    PyraneTest::saveScreenshot(window, "editor-style-title-bar");
}

} // namespace
