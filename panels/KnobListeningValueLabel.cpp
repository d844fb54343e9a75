/*
 * Shows a slider's value as text while it is dragged and lets the user type a new one. Slider
 * callbacks lead to refreshText, which maps the value's position to text; Return takes the
 * opposite path through the same mapper and sets the slider. The label hides again when a drag or
 * an edit ends.
 */
#include "panels/KnobListeningValueLabel.h"

#include "core/JuceStringConversions.h"

#include <algorithm>

namespace
{
std::shared_ptr<const Pyrane::ParameterTextToValueMapper> defaultMapper()
{
    static const auto mapper =
        std::make_shared<const Pyrane::ParameterTextToValueMapper>(0.0f, 1.0f, 0, 2, Pyrane::String(""));
    return mapper;
}
} // namespace

KnobListeningValueLabel::KnobListeningValueLabel(juce::Slider* knobToFollow) : mapper(defaultMapper())
{
    setJustificationType(juce::Justification::centred);
    auto& lookAndFeel = getLookAndFeel();
    setColour(backgroundColourId, lookAndFeel.findColour(juce::Slider::textBoxBackgroundColourId));
    setColour(outlineColourId, lookAndFeel.findColour(juce::Slider::textBoxOutlineColourId));
    setColour(textColourId, lookAndFeel.findColour(juce::Slider::textBoxTextColourId));
    setSize(48, 20);
    setMinimumHorizontalScale(0.5f);
    setEditable(true, false, false);
    follow(knobToFollow);
}

KnobListeningValueLabel::~KnobListeningValueLabel()
{
    // Unregisters from the slider, which would otherwise call a deleted label. The slider must
    // therefore still exist here, or follow(nullptr) must have been called before it went.
    follow(nullptr);
}

void KnobListeningValueLabel::follow(juce::Slider* knobToFollow)
{
    if (knob != nullptr)
        knob->removeListener(this);
    knob = knobToFollow;
    if (knob != nullptr)
        knob->addListener(this);
}

void KnobListeningValueLabel::setMapper(std::shared_ptr<const Pyrane::ParameterTextToValueMapper> textMapper)
{
    // Null selects the default, so mapper is always set; refreshText and the Return key use it
    // without a check.
    mapper = textMapper != nullptr ? std::move(textMapper) : defaultMapper();
    refreshText();
}

void KnobListeningValueLabel::refreshText()
{
    // Setting a label's text closes its editor: a value moving meanwhile (automation, a preset)
    // must not throw away what the user is typing.
    if (knob == nullptr || isBeingEdited())
        return;
    const auto span = static_cast<float>(knob->getMaximum() - knob->getMinimum());
    // The mapper works on 0..1: a knob from -12 to 12 standing at 0 gives 0.5. A range without
    // width gives 0.
    const float position = span != 0.0f ? static_cast<float>(knob->getValue() - knob->getMinimum()) / span : 0.0f;
    setText(mapper->toTextWithUnit(std::clamp(position, 0.0f, 1.0f)).toJuceString(), juce::dontSendNotification);
}

void KnobListeningValueLabel::startTyping()
{
    // Must come before showEditor, since a hidden component cannot take the keyboard focus.
    setVisible(true);
    showEditor();
}

void KnobListeningValueLabel::sliderValueChanged(juce::Slider*)
{
    refreshText();
}

void KnobListeningValueLabel::sliderDragStarted(juce::Slider*)
{
    setVisible(true);
    refreshText();
}

void KnobListeningValueLabel::sliderDragEnded(juce::Slider*)
{
    setVisible(false);
}

juce::TextEditor* KnobListeningValueLabel::createEditorComponent()
{
    // The editor opens on the current value.
    refreshText();
    auto* editor = juce::Label::createEditorComponent();
    editor->setJustification(juce::Justification::centred);
    return editor;
}

void KnobListeningValueLabel::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    // A decimal comma is accepted: "2,5" is read as 2.5. Text that the mapper cannot read leaves
    // the knob where it was.
    const juce::String typed = editor.getText().replaceCharacter(',', '.');
    float normalised = 0.0f;
    if (knob != nullptr && typed.isNotEmpty() && mapper->textToValue(Pyrane::String::fromJuceString(typed), normalised))
        knob->setValue(knob->getMinimum() + (knob->getMaximum() - knob->getMinimum()) * normalised,
                       juce::sendNotificationSync);
    closeEditor();
}

void KnobListeningValueLabel::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    closeEditor();
}

// Leaving the editor drops the typed text, as Escape does; only Return sets the knob.
void KnobListeningValueLabel::textEditorFocusLost(juce::TextEditor&)
{
    closeEditor();
}

void KnobListeningValueLabel::closeEditor()
{
    // True discards the editor's content, so the label may keep an older text while hidden. That
    // does not show, because a drag start and the opening of an editor both refresh it.
    hideEditor(true);
    setVisible(false);
}
