#pragma once

#include "core/HashMap.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Pyrane::juce_ext
{

// Scales an editor's children from a fixed design size to the editor's current width. Each
// child's own size is recorded the first time the helper places it, and every later placement
// scales that record, never the already scaled size; so a child must have its design size when
// it is first placed. Message thread only; owned by the editor it scales.
class ComponentResizeHelper
{
public:
    struct Dimensions
    {
        int width = 0;
        int height = 0;
    };

    ComponentResizeHelper(juce::Component& scaled, int designWidth, int designHeight);

    // Current width / design width.
    double getScaleFactor() const;
    // Scaled size, centre at the scaled design point (x, y).
    void setScaledBounds(juce::Component& child, int x, int y);
    // As setScaledBounds, (dx, dy) being the centre's offset from the design area's centre.
    void setCentredBounds(juce::Component& child, int dx, int dy);
    // Moves the centre only; records nothing.
    void setScaledPosition(juce::Component& child, int x, int y);
    // Scaled size with the top-left corner at (x, y), the vertical position following the
    // height ratio.
    void setScaledSize(juce::Component& child, int x, int y);
    void scaleFont(juce::Label& label, float designFontHeight);

    int getDesignWidth() const noexcept { return designWidth; }
    int getDesignHeight() const noexcept { return designHeight; }

private:
    const Dimensions& recorded(juce::Component& child);
    int scaled(int value) const { return juce::roundToInt(getScaleFactor() * value); }

    juce::Component& component;
    int designWidth;
    int designHeight;
    HashMap<const void*, Dimensions> dimensions{16, 0.75f};
};

} // namespace Pyrane::juce_ext
