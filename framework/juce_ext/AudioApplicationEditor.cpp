/*
 * Adds controls to a view and connects them either to this object, as a listener, or straight to a
 * host parameter through lambdas. The bindings carry values from control to parameter, and nothing
 * here moves a control when its parameter changes, so a subclass does that in its refresh
 * overrides. Those run from refreshTick, which the timer or a parent view drives, and the slow one
 * also runs when the view becomes visible.
 */
#include "framework/juce_ext/AudioApplicationEditor.h"

#include <algorithm>

namespace Pyrane::juce_ext
{

namespace
{
constexpr int maximumTooltipLength = 72;

// The parameter's name as the control's tooltip and as its accessibility title.
template <class Control> void nameAfter(Control& control, juce::AudioProcessorParameter& parameter)
{
    const juce::String name = parameter.getName(maximumTooltipLength);
    control.setTooltip(name);
    control.setTitle(name);
}
} // namespace

AudioApplicationEditor::AudioApplicationEditor(AudioApplication& processor, const juce::String& name)
    : juce::AudioProcessorEditor(processor), application(processor)
{
    setName(name);
}

AudioApplicationEditor::~AudioApplicationEditor()
{
    // The helper keeps a reference to this component, so it is released here, while the component
    // base is still intact.
    resizeHelper.reset();
    stopTimer();
}

void AudioApplicationEditor::addAndMakeVisibleComboBox(juce::ComboBox* box, int zOrder)
{
    if (box != nullptr)
        addAndMakeVisibleComboBox(*box, zOrder);
}

void AudioApplicationEditor::addAndMakeVisibleButton(juce::Button* button, int zOrder)
{
    if (button != nullptr)
        addAndMakeVisibleButton(*button, zOrder);
}

void AudioApplicationEditor::addAndMakeVisibleSlider(juce::Slider* slider, int zOrder)
{
    if (slider != nullptr)
        addAndMakeVisibleSlider(*slider, zOrder);
}

void AudioApplicationEditor::addAndMakeVisibleComboBox(juce::ComboBox& box, int zOrder)
{
    addAndMakeVisible(box, zOrder);
    box.addListener(this);
}

void AudioApplicationEditor::addAndMakeVisibleButton(juce::Button& button, int zOrder)
{
    addAndMakeVisible(button, zOrder);
    button.addListener(this);
}

void AudioApplicationEditor::addAndMakeVisibleSlider(juce::Slider& slider, int zOrder)
{
    addAndMakeVisible(slider, zOrder);
    slider.addListener(this);
}

void AudioApplicationEditor::bindButtonToParameter(juce::Button& button, int parameterIndex, int zOrder)
{
    addAndMakeVisible(button, zOrder);
    juce::AudioProcessorParameter* parameter = application.getHostParameter(parameterIndex);
    if (parameter == nullptr)
        return;
    // The button owns this lambda, so the captured reference cannot outlive it; the parameter has
    // to outlive the button.
    button.onClick = [parameter, &button]
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(button.getToggleState() ? 1.0f : 0.0f);
        parameter->endChangeGesture();
    };
    nameAfter(button, *parameter);
}

void AudioApplicationEditor::bindSliderToParameter(juce::Slider& slider, int parameterIndex, int zOrder)
{
    juce::AudioProcessorParameter* parameter = application.getHostParameter(parameterIndex);
    if (parameter == nullptr)
    {
        addAndMakeVisible(slider, zOrder);
        return;
    }
    // The normalised default is mapped linearly onto the range read here: with ends 0 and 10, a
    // default of 0.25 returns to 2.5. A range changed later is not followed.
    const double minimum = slider.getMinimum();
    const double maximum = slider.getMaximum();
    slider.setDoubleClickReturnValue(true, minimum + parameter->getDefaultValue() * (maximum - minimum),
                                     juce::ModifierKeys::altModifier);
    addAndMakeVisible(slider, zOrder);
    slider.onDragStart = [parameter] { parameter->beginChangeGesture(); };
    slider.onDragEnd = [parameter] { parameter->endChangeGesture(); };
    // The range is read again on every change: from -12 to 12, a value of 6 gives 18 / 24 = 0.75.
    // An empty range gives 0 instead of a division by zero.
    slider.onValueChange = [parameter, &slider]
    {
        const auto span = static_cast<float>(slider.getMaximum() - slider.getMinimum());
        const float position = span != 0.0f ? static_cast<float>(slider.getValue() - slider.getMinimum()) / span : 0.0f;
        parameter->setValueNotifyingHost(std::clamp(position, 0.0f, 1.0f));
    };
    nameAfter(slider, *parameter);
}

void AudioApplicationEditor::createResizeHelper(int designWidth, int designHeight)
{
    if (resizeHelper != nullptr)
        return;
    // A size change calls resized(), and with it layoutChildren(), so the helper has to exist
    // before setSize.
    resizeHelper = std::make_unique<ComponentResizeHelper>(*this, designWidth, designHeight);
    setSize(designWidth, designHeight);
}

void AudioApplicationEditor::visibilityChanged()
{
    // A view that appears shows current values without waiting for a tick.
    if (isVisible())
        slowRefresh();
    afterVisibilityChanged();
}

void AudioApplicationEditor::refreshTick(bool force)
{
    if (!force && !isShowing())
        return;
    fastRefresh();
    ++tickCount;
    // Ticks skipped while hidden are not counted. With a divider of 4, the slow refresh falls on
    // counted ticks 4, 8 and 12.
    if (tickCount % static_cast<uint64_t>(refreshDivider) == 0)
        slowRefresh();
}

} // namespace Pyrane::juce_ext
