#pragma once

#include "framework/GenericParameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The small value box beside a knob: it shows the knob's value through a text mapper while the
// knob is dragged (and after a wheel turn), and takes a typed value on Ctrl + right-click or a
// click. Return applies what the mapper accepts ("," read as "."); Escape, focus loss or a
// rejected text leave the knob as it was. Closing the editor hides the label. Message thread.
class KnobListeningValueLabel : public juce::Label, public juce::Slider::Listener
{
public:
    // The knob may be null (the owner attaches one later, see SliderMidiAware::attachValueLabel).
    explicit KnobListeningValueLabel(juce::Slider* knob);
    ~KnobListeningValueLabel() override;

    // Stops following the previous knob; null follows none.
    void follow(juce::Slider* knob);
    juce::Slider* getKnob() const noexcept { return knob.getComponent(); }
    void setMapper(std::shared_ptr<const Pyrane::ParameterTextToValueMapper> textMapper);
    void refreshText();
    // Shows the label with its editor open.
    void startTyping();

    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override;
    void sliderDragEnded(juce::Slider*) override;

protected:
    juce::TextEditor* createEditorComponent() override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;

private:
    void closeEditor();

    // Either the knob or the label may go first.
    juce::Component::SafePointer<juce::Slider> knob;
    std::shared_ptr<const Pyrane::ParameterTextToValueMapper> mapper;
};
