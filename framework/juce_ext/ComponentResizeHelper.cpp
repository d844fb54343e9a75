/*
 * Converts design coordinates to pixels and places children with them. The scale is the width
 * ratio, so a design width of 1000 shown at 500 halves positions, sizes and fonts. The height
 * ratio matters in one place, the top edge set by setScaledSize.
 */
#include "framework/juce_ext/ComponentResizeHelper.h"

namespace Pyrane::juce_ext
{

ComponentResizeHelper::ComponentResizeHelper(juce::Component& scaled, int width, int height)
    : component(scaled), designWidth(width), designHeight(height)
{
}

double ComponentResizeHelper::getScaleFactor() const
{
    return designWidth != 0 ? static_cast<double>(component.getWidth()) / designWidth : 1.0;
}

const ComponentResizeHelper::Dimensions& ComponentResizeHelper::recorded(juce::Component& child)
{
    const void* key = &child;
    if (dimensions.findEntry(key) == nullptr)
        dimensions.put(key, Dimensions{child.getWidth(), child.getHeight()});
    return dimensions.findEntry(key)->value;
}

void ComponentResizeHelper::setScaledBounds(juce::Component& child, int x, int y)
{
    const Dimensions size = recorded(child);
    child.setSize(scaled(size.width), scaled(size.height));
    // setSize keeps the top-left corner and so moves the centre, which is why the centre is set
    // last.
    child.setCentrePosition(scaled(x), scaled(y));
}

void ComponentResizeHelper::setCentredBounds(juce::Component& child, int dx, int dy)
{
    setScaledBounds(child, dx + designWidth / 2, dy + designHeight / 2);
}

void ComponentResizeHelper::setScaledPosition(juce::Component& child, int x, int y)
{
    child.setCentrePosition(scaled(x), scaled(y));
}

void ComponentResizeHelper::setScaledSize(juce::Component& child, int x, int y)
{
    const Dimensions size = recorded(child);
    // Integer division drops the fraction, whereas scaled() rounds: x = 3 at width 590 of 1000
    // gives 1, not 2.
    const int left = designWidth != 0 ? x * component.getWidth() / designWidth : x;
    const int top = designHeight != 0 ? y * component.getHeight() / designHeight : y;
    child.setBounds(left, top, scaled(size.width), scaled(size.height));
}

void ComponentResizeHelper::scaleFont(juce::Label& label, float designFontHeight)
{
    label.setFont(label.getFont().withHeight(static_cast<float>(getScaleFactor()) * designFontHeight));
}

} // namespace Pyrane::juce_ext
