#pragma once

#include "panels/MidiConfigurableControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KnobListeningValueLabel;
namespace Pyrane
{
class ParameterTextToValueMapper;
}

// The system's slider: range 0..1, 250 pixels of drag for the whole range, no text box, no
// JUCE menu, double-click (or Alt-click) back to its default (0.5, or its parameter's default
// once bound). Ctrl + right-click opens its value label for typing; the label also shows while
// it is dragged and after a wheel turn, until the mouse leaves.
class SliderMidiAware : public MidiAwareControl<juce::Slider>
{
public:
    static constexpr int dragSensitivity = 250;

    SliderMidiAware(juce::Slider::SliderStyle style, const juce::String& name);
    ~SliderMidiAware() override;

    // The label follows this knob from now on and shows values through the mapper. Either may
    // be destroyed first.
    void attachValueLabel(KnobListeningValueLabel& label,
                          std::shared_ptr<const Pyrane::ParameterTextToValueMapper> mapper);
    KnobListeningValueLabel* getValueLabel() const noexcept;

    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

protected:
    bool swallowsMouseDown(const juce::MouseEvent& e) override;

private:
    juce::Component::SafePointer<KnobListeningValueLabel> valueLabel;
};
