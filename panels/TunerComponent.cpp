/*
 * Shows the tuner's reading and edits its settings. slowRefresh() polls the processor's tuner for
 * the note and deviation and copies the session values into the controls; the controls' callbacks
 * write those session values back. Refreshes set controls without notification, so they do not
 * trigger these writes. Placement has two sources: the table positions the main children through
 * placedChildren(), while the captions and end labels use the constants below.
 */
#include "panels/TunerComponent.h"

#include "editor/style/GuiStyle.h"
#include "editor/style/PluginResourceLoader.h"
#include "panels/CanvasPlacement.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
using PanelLayouts::tunerControls;
namespace Place = PanelLayouts::TunerPlace;

// The labels beside the table's controls: under the meter's ends, under the three controls of
// the lower row, and the knob's value above it.
constexpr int endLabelY = 159, minusLabelX = 100, plusLabelX = 900, captionY = 309, valueLabelY = 194;
// Heights at design size. layoutChildren() applies them at the current scale, replacing the
// heights that the constructor gives the labels.
constexpr float titleFontHeight = 24.0f, labelFontHeight = 20.0f, noteFontHeight = 40.0f, referenceFontHeight = 28.0f;
// Limits in Hz for a typed reference.
constexpr double lowestReference = 200.0, highestReference = 600.0;

juce::Image image(std::size_t entry)
{
    return PluginResourceLoader::getCommonResource(juce::String(std::string(tunerControls[entry].image)));
}

juce::Font inter(float height)
{
    return juce::Font(GuiStyle::interRegularTypeface()).withHeight(height);
}

// Scale marks and captions: no part of what a screen reader reads out, and no target of clicks.
void setUpCaption(juce::Label& label, juce::Justification justification, float height, int width, int heightPixels)
{
    label.setJustificationType(justification);
    label.setFont(inter(height));
    label.setColour(juce::Label::textColourId, GuiStyle::textWhiteColour());
    label.setAccessible(false);
    label.setInterceptsMouseClicks(false, false);
    label.setSize(width, heightPixels);
}

std::shared_ptr<const Pyrane::ParameterTextToValueMapper> sensitivityMapper()
{
    // Created on the first call and shared from then on, so each tuner popup uses the same mapper.
    // The ends of the knob read 50 % and 150 %.
    static const auto mapper =
        std::make_shared<const Pyrane::ParameterTextToValueMapper>(50.0f, 150.0f, 0, 0, Pyrane::String("%"));
    return mapper;
}

const Pyrane::Variant& session(QZVCorvantaOTAudioProcessor& processor, const char* key)
{
    return processor.getSessionMetadata(Pyrane::String(key));
}
} // namespace

// The base gets the constructor's argument because the processor member is not yet initialised at
// that point. The table must hold a "TunerView" canvas, as its skin is read here.
TunerComponent::TunerComponent(QZVCorvantaOTAudioProcessor& owner)
    : BasePopupComponent(owner, "TunerView"), processor(owner),
      skin(PluginResourceLoader::getCommonResource(
          juce::String(std::string(PanelLayouts::findCanvas("TunerView")->skin)))),
      meter(juce::Colours::yellow, 400, {}), muteButton(image(Place::mute), PanelLayouts::iconScaleToolbar, {}),
      sensitivityKnob(image(Place::sensitivity), tunerControls[Place::sensitivity].frames, false, {}, true)
{
    title.setJustificationType(juce::Justification::centred);
    title.setFont(juce::Font(GuiStyle::interBoldTypeface()).withHeight(20.0f));
    title.setAccessible(false);
    meter.setBackgroundColour(juce::Colours::transparentBlack);
    meter.setOutlineColour(juce::Colours::transparentBlack);
    setUpCaption(plusLabel, juce::Justification::centredRight, 20.0f, 80, 17);
    setUpCaption(minusLabel, juce::Justification::centredLeft, 20.0f, 80, 17);
    // Changes only the height; the seven-segment face set by the label's own constructor stays.
    noteDisplay.setFont(noteDisplay.getFont().withHeight(noteFontHeight));
    noteDisplay.setColour(juce::Label::textColourId, GuiStyle::textWhiteColour());
    muteButton.setTitle(juce::String(std::string(tunerControls[Place::mute].title)));
    sensitivityKnob.setTitle(juce::String(std::string(tunerControls[Place::sensitivity].title)));
    // The label was constructed without a knob; it starts to follow this one here.
    sensitivityKnob.attachValueLabel(sensitivityValue, sensitivityMapper());
    referenceField.setFont(juce::Font(GuiStyle::digitalDisplayTypeface()).withHeight(referenceFontHeight));
    referenceField.setJustification(juce::Justification::centred);
    referenceField.setSelectAllWhenFocused(true);
    referenceField.setTitle("Tuner Reference Frequency");
    // The skin supplies the field's frame, so the editor's own background and both outlines are
    // made transparent, focused or not.
    for (const int id : {juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                         juce::TextEditor::focusedOutlineColourId})
        referenceField.setColour(id, juce::Colours::transparentBlack);
    referenceField.setColour(juce::TextEditor::textColourId, GuiStyle::textWhiteColour());
    for (juce::Label* caption : {&muteCaption, &sensitivityCaption, &referenceCaption})
        setUpCaption(*caption, juce::Justification::centred, 16.0f, 120, 17);

    CanvasPlacement::prepare(placedChildren());

    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &title, &closeButton, &meter, &plusLabel, &minusLabel, &noteDisplay, &muteButton, &sensitivityKnob})
        addAndMakeVisible(child);
    // Added hidden, unlike its neighbours: it shows only while the knob's value is of interest.
    addChildComponent(sensitivityValue);
    for (juce::Component* child :
         std::initializer_list<juce::Component*>{&referenceField, &muteCaption, &sensitivityCaption, &referenceCaption})
        addAndMakeVisible(child);

    muteButton.onClick = [this]
    { processor.setSessionMetadata(Pyrane::String("TunerMute"), Pyrane::Variant(muteButton.getToggleState())); };
    // Stores the knob's raw value, not the percentage its label shows.
    sensitivityKnob.onValueChange = [this]
    { processor.setSessionMetadata(Pyrane::String("TunerSensitivity"), Pyrane::Variant(sensitivityKnob.getValue())); };
    // Return is the one key that stores the text; leaving the field by other means lets the next
    // refresh overwrite it.
    referenceField.onReturnKey = [this] { commitReferenceFrequency(); };

    // Set before the first refresh, without notification, so that opening the editor does not
    // write the setting back.
    sensitivityKnob.setValue(session(processor, "TunerSensitivity").toFloat(), juce::dontSendNotification);
    // The cast drops any fraction: a tuner at 442.5 reads "442" here until slowRefresh() puts in
    // the stored text.
    referenceField.setText(juce::String(static_cast<int>(processor.guitarTuner().getCalibrationFrequency())), false);
    // Comes last: layoutChildren() does nothing until the helper exists, and by now the children
    // it places are set up.
    createResizeHelper(designWidth, designHeight);
}

// Pairs each child with its table entry by name, so the order of the list does not decide where a
// child goes. The array's length is the table's count, so a new entry there needs a child here.
// The captions have no entry and are placed by layoutChildren() itself.
std::array<CanvasPlacement::Placed, PanelLayouts::TunerPlace::count> TunerComponent::placedChildren()
{
    const auto at = [](std::size_t entry) { return &tunerControls[entry]; };
    return {{{&closeButton, at(Place::close)},
             {&muteButton, at(Place::mute)},
             {&sensitivityKnob, at(Place::sensitivity)},
             {&title, at(Place::title)},
             {&meter, at(Place::meter)},
             {&noteDisplay, at(Place::note)},
             {&referenceField, at(Place::reference)}}};
}

juce::String TunerComponent::getNoteName(int pitchClass)
{
    static const char* const names[] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};
    // Class 3 gives "C". The range check guards the array, so -1 or 12 gives "Error".
    return pitchClass >= 0 && pitchClass < 12 ? juce::String(names[pitchClass]) : juce::String("Error");
}

juce::String TunerComponent::describeDeviation(double deviation)
{
    // Rounded before it is judged: 0.524 becomes 2 cents and is "In tune", 0.526 becomes 3 and
    // reads "3 cents sharp", 0.47 gives -3 and reads "3 cents flat".
    const long cents = std::lround((deviation - 0.5) * 100.0);
    if (std::abs(cents) <= 2)
        return "In tune";
    return cents < 0 ? juce::String(-cents) + " cents flat" : juce::String(cents) + " cents sharp";
}

// Takes the typed text, stores it if it is a usable number, and in either case replaces it with
// the reference the tuner reports. Text that is no number therefore changes no setting and
// vanishes from the field.
void TunerComponent::commitReferenceFrequency()
{
    const juce::String text = referenceField.getText().trim();
    if (Pyrane::String::isValidDouble(text.toRawUTF8()))
    {
        const double typed = Pyrane::String::parseDouble(text.toRawUTF8());
        // Checked before the clamp, which would let a NaN through and would turn infinity into a
        // limit. Finite values are pulled into range: 700 is stored as 600, 150 as 200.
        if (std::isfinite(typed))
            processor.setSessionMetadata(Pyrane::String("TunerFrequency"),
                                         Pyrane::Variant(std::clamp(typed, lowestReference, highestReference)));
    }
    // Read after the store, so the field shows what the tuner uses and not what was typed.
    referenceField.setText(juce::String(static_cast<int>(processor.guitarTuner().getCalibrationFrequency())), false);
    // Without the focus the field is again updated by slowRefresh(), which shows the stored value
    // with its fraction.
    referenceField.giveAwayKeyboardFocus();
}

juce::String TunerComponent::storedReferenceText() const
{
    const Pyrane::Variant& value = session(processor, "TunerFrequency");
    // 440 reads "440", 442.5 keeps its fraction.
    juce::String text(value.isInt() ? value.getInt() : value.getDouble());
    // Both branches above yield a double, so an integer 440 can also come out as "440.0"; the last
    // two characters are then cut.
    return text.endsWith(".0") ? text.dropLastCharacters(2) : text;
}

// Brings the popup in line with the tuner and the session. The note comes from the current
// reading, the deviation from the tuner's smoothed value; meter and spoken description share that
// one value, so they agree.
void TunerComponent::slowRefresh()
{
    Pyrane::GuitarTuner& tuner = processor.guitarTuner();
    Pyrane::TunerReading reading;
    tuner.getReading(reading);
    const double deviation = tuner.getSmoothedDeviation();
    meter.setValue(static_cast<float>(deviation));
    noteDisplay.setText(getNoteName(reading.pitchClass), juce::dontSendNotification);
    noteDisplay.setDescription(describeDeviation(deviation));
    // Read back each time, so a change made to the session elsewhere shows here too.
    muteButton.setToggleState(session(processor, "TunerMute").getBool(), juce::dontSendNotification);
    sensitivityKnob.setValue(session(processor, "TunerSensitivity").toFloat(), juce::dontSendNotification);
    // While the field has the focus its text is left alone, or a refresh would wipe out a
    // half-typed number.
    if (!referenceField.hasKeyboardFocus(true))
        referenceField.setText(storedReferenceText(), false);
}

void TunerComponent::layoutChildren()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    // Covers the children that have a table entry; the calls below place the rest in the same
    // design coordinates.
    CanvasPlacement::place(*helper, placedChildren());
    helper->setScaledBounds(minusLabel, minusLabelX, endLabelY);
    helper->setScaledBounds(plusLabel, plusLabelX, endLabelY);
    // Captions share the x of the control they name, so moving that control in the table moves its
    // caption too.
    helper->setScaledBounds(muteCaption, tunerControls[Place::mute].x, captionY);
    helper->setScaledBounds(sensitivityCaption, tunerControls[Place::sensitivity].x, captionY);
    helper->setScaledBounds(referenceCaption, tunerControls[Place::reference].x, captionY);
    // Only a position is given: the value label's size is not decided here.
    helper->setScaledPosition(sensitivityValue, tunerControls[Place::sensitivity].x, valueLabelY);

    helper->scaleFont(title, titleFontHeight);
    for (juce::Label* label : {&plusLabel, &minusLabel, &muteCaption, &sensitivityCaption, &referenceCaption})
        helper->scaleFont(*label, labelFontHeight);
    helper->scaleFont(noteDisplay, noteFontHeight);
    // The text field is no label, so its height is worked out by hand from the design height: at a
    // factor of 1.5, 28 becomes 42. Starting from the constant keeps repeated resizes from adding
    // up.
    const auto factor = static_cast<float>(helper->getScaleFactor());
    referenceField.setFont(referenceField.getFont().withHeight(referenceFontHeight * factor));
    // setFont() alone affects text entered later; what the field already shows must be restyled
    // separately.
    referenceField.applyFontToAllText(referenceField.getFont());
}

void TunerComponent::paint(juce::Graphics& g)
{
    // Stretched to the popup's bounds without keeping proportions, so the skin leaves no uncovered
    // edge.
    g.drawImage(skin, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
