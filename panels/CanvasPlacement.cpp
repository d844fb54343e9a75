/*
 * Applies a placement table in two steps: prepare sets transform and size once, and place repeats
 * the positioning at each layout.
 */
#include "panels/CanvasPlacement.h"

namespace CanvasPlacement
{

void prepare(std::span<const Placed> children)
{
    for (const Placed& placed : children)
    {
        const PanelLayouts::Control& control = *placed.control;
        // A scale of 1 leaves the child's present transform alone; it does not reset it.
        if (control.scale != 1.0f)
            placed.child->setTransform(juce::AffineTransform::scale(control.scale));
        if (control.width > 0 && control.height > 0)
            placed.child->setSize(control.width, control.height);
    }
}

void place(Pyrane::juce_ext::ComponentResizeHelper& helper, std::span<const Placed> children)
{
    for (const Placed& placed : children)
        helper.setScaledBounds(*placed.child, placed.control->x, placed.control->y);
}

} // namespace CanvasPlacement
