#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The product's dark theme for every JUCE component of the process: a colour table of its own,
// Inter as the default sans-serif face, and its own drawing of buttons, combo boxes, labels,
// linear sliders, text-editor outlines, alert boxes, popup menus, tooltips, table headers and
// title-bar buttons. Everything else is LookAndFeel_V4's dark scheme. One process-wide object,
// installed as JUCE's default whenever a processor with the product's GUI is built; it never
// changes after construction.
//
// Buttons honour two component properties: "l&f_fully_rounded" (any value) rounds them fully,
// "l&f_font_style" 1 draws their text in the bold face.
class ZorvikLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ZorvikLookAndFeel();

    // Made on first use (thread-safe), destroyed at process exit.
    static ZorvikLookAndFeel& getInstance();

    // A default sans-serif font resolves to the embedded Inter face of its style.
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;

    void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType iconType, int numButtons,
                                         juce::Component* associatedComponent) override;
    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                      juce::TextLayout& textLayout) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                    const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;
    // In the box's own text colour, as its items are, so that a box whose text is hidden hides it.
    void drawComboBoxTextWhenNothingSelected(juce::Graphics& g, juce::ComboBox& box, juce::Label& label) override;

    void drawLabel(juce::Graphics& g, juce::Label& label) override;

    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    int getSliderThumbRadius(juce::Slider& slider) override;

    juce::Button* createDocumentWindowButton(int buttonType) override;

    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;

    void drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                               int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                               int columnFlags) override;

private:
    void initialiseColourTable();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZorvikLookAndFeel)
};

// A window title-bar button: its shape in the symbol colour on the window's widget background,
// and the highlight colour under the mouse. The maximise button shows its toggled shape while
// the window is full-screen.
class ZorvikLookAndFeelDocumentWindowButton : public juce::Button
{
public:
    ZorvikLookAndFeelDocumentWindowButton(const juce::String& name, juce::Colour symbolColour,
                                          juce::Colour highlightColour, const juce::Path& normalShape,
                                          const juce::Path& toggledShape);

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Colour symbolColour;
    juce::Colour highlightColour;
    juce::Path normalShape;
    juce::Path toggledShape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZorvikLookAndFeelDocumentWindowButton)
};
