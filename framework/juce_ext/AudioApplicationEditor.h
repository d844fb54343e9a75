#pragma once

#include "framework/juce_ext/AudioApplication.h"
#include "framework/juce_ext/ComponentResizeHelper.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>

namespace Pyrane::juce_ext
{

// Base of the product's editor and of every view, panel and popup inside it: helpers that add
// a control and listen to it in one call, controls wired straight to host parameters (gestures,
// value, tooltip, double-click default), a refresh cycle of a fast refresh on every timer tick
// and a slow one on every N-th, and the scaling of every child through a ComponentResizeHelper.
// A panel is an editor of the same processor; it opens no window of its own. Message thread.
class AudioApplicationEditor : public juce::AudioProcessorEditor,
                               public juce::Slider::Listener,
                               public juce::Button::Listener,
                               public juce::ComboBox::Listener,
                               public juce::Timer
{
public:
    AudioApplicationEditor(AudioApplication& processor, const juce::String& name);
    ~AudioApplicationEditor() override;

    // The listener callbacks do nothing here; subclasses override what they need.
    void sliderValueChanged(juce::Slider*) override {}
    void buttonClicked(juce::Button*) override {}
    void comboBoxChanged(juce::ComboBox*) override {}

    // A null pointer is ignored; otherwise added, made visible and listened to.
    virtual void addAndMakeVisibleComboBox(juce::ComboBox* box, int zOrder = -1);
    virtual void addAndMakeVisibleButton(juce::Button* button, int zOrder = -1);
    virtual void addAndMakeVisibleSlider(juce::Slider* slider, int zOrder = -1);
    virtual void addAndMakeVisibleComboBox(juce::ComboBox& box, int zOrder = -1);
    virtual void addAndMakeVisibleButton(juce::Button& button, int zOrder = -1);
    virtual void addAndMakeVisibleSlider(juce::Slider& slider, int zOrder = -1);
    // Both bindings name the control after the parameter (its tooltip and accessibility title).
    // A click is one gesture that sets the parameter to 1 (toggled on) or 0: one undo step.
    virtual void bindButtonToParameter(juce::Button& button, int parameterIndex, int zOrder = -1);
    // A drag is one gesture; the slider's position between its ends becomes the normalised
    // value; a double click (or an Alt click) returns to the parameter's default. The slider's
    // range must be set before it is bound.
    virtual void bindSliderToParameter(juce::Slider& slider, int parameterIndex, int zOrder = -1);
    virtual void addParameterControl(juce::Button& button, int parameterIndex, int zOrder = -1)
    {
        bindButtonToParameter(button, parameterIndex, zOrder);
    }
    virtual void attachSliderToParameter(juce::Slider& slider, int parameterIndex, int zOrder = -1)
    {
        bindSliderToParameter(slider, parameterIndex, zOrder);
    }
    // Once: the helper for this design size, and the editor set to it. Later calls do nothing.
    virtual void createResizeHelper(int designWidth, int designHeight);
    virtual void slowRefresh() {}
    virtual void fastRefresh() {}
    virtual void layoutChildren() {}
    virtual void afterVisibilityChanged() {}

    void visibilityChanged() override;
    void resized() override { layoutChildren(); }
    void timerCallback() override { refreshTick(false); }

    // The refresh step of views driven by their parent's timer: nothing while not showing
    // unless forced; else the fast refresh, and the slow one on every N-th tick.
    void refreshTick(bool force);
    ComponentResizeHelper* getResizeHelper() const noexcept { return resizeHelper.get(); }
    void setRefreshDivider(int n) noexcept { refreshDivider = n > 0 ? n : 1; }
    int getRefreshDivider() const noexcept { return refreshDivider; }
    uint64_t getTickCount() const noexcept { return tickCount; }
    AudioApplication& getApplication() const noexcept { return application; }

private:
    AudioApplication& application;
    std::unique_ptr<ComponentResizeHelper> resizeHelper;
    int refreshDivider = 1;
    uint64_t tickCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioApplicationEditor)
};

} // namespace Pyrane::juce_ext
