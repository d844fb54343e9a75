#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A label whose font height stays a fixed share of its own height as it is scaled.
class AutoResizableLabel : public juce::Label
{
public:
    explicit AutoResizableLabel(const juce::String& name = {}, const juce::String& text = {});

    void setFontHeightRatio(const juce::Font& font, float ratio);
    void resized() override;

private:
    float fontHeightRatio = 1.0f;
};
