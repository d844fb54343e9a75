/*
 * Configures the slider and ties it to an optional value label. Mouse handlers open the label for
 * typing, show it after a wheel turn and hide it when the mouse leaves. Knob and label refer to
 * each other, so the destructor undoes the link from this side.
 */
#include "panels/SliderMidiAware.h"

#include "panels/KnobListeningValueLabel.h"

SliderMidiAware::SliderMidiAware(juce::Slider::SliderStyle style, const juce::String& name)
{
    setName(name);
    setSliderStyle(style);
    setSliderSnapsToMousePosition(false);
    setMouseDragSensitivity(dragSensitivity);
    setRange(0.0, 1.0, 0.0);
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    setDoubleClickReturnValue(true, 0.5, juce::ModifierKeys::altModifier);
    setPopupMenuEnabled(false);
}

SliderMidiAware::~SliderMidiAware()
{
    // The label may be gone already, which the SafePointer reports as null, or may follow another
    // knob by now; that link must not be cut.
    if (valueLabel != nullptr && valueLabel->getKnob() == this)
        valueLabel->follow(nullptr);
}

void SliderMidiAware::attachValueLabel(KnobListeningValueLabel& label,
                                       std::shared_ptr<const Pyrane::ParameterTextToValueMapper> mapper)
{
    valueLabel = &label;
    label.follow(this);
    label.setMapper(std::move(mapper));
}

KnobListeningValueLabel* SliderMidiAware::getValueLabel() const noexcept
{
    return valueLabel.getComponent();
}

bool SliderMidiAware::swallowsMouseDown(const juce::MouseEvent& e)
{
    // The comparison is exact: Ctrl + right-click with Shift held as well does not match.
    if (e.mods != juce::ModifierKeys(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::rightButtonModifier))
        return false;
    if (valueLabel != nullptr)
        valueLabel->startTyping();
    // Swallowed even without a label, so the gesture acts the same on each knob.
    return true;
}

void SliderMidiAware::mouseDoubleClick(const juce::MouseEvent& e)
{
    // The second press of a right double-click is a menu click, not a reset.
    if (!e.mods.isRightButtonDown())
        juce::Slider::mouseDoubleClick(e);
}

void SliderMidiAware::mouseExit(const juce::MouseEvent& e)
{
    juce::Slider::mouseExit(e);
    if (valueLabel != nullptr && valueLabel->isVisible())
        valueLabel->setVisible(false);
}

void SliderMidiAware::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    juce::Slider::mouseWheelMove(e, wheel);
    if (valueLabel != nullptr && !valueLabel->isVisible())
        valueLabel->setVisible(true);
}
