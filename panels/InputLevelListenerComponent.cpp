/*
 * Sets the session's input level from how loudly the player plays. slowRefresh polls the
 * processor's peak hold, and a peak above the highest so far is turned into a level by targetFor
 * and inputLevelFor and stored as the session value "InputLevel". The knob and the text are fed
 * from that stored value, not from the calculation. Being added to a parent or choosing a pickup
 * type restarts the measurement, which clears the processor's hold and the popup's own highest
 * peak together.
 */
#include "panels/InputLevelListenerComponent.h"

#include "editor/style/GuiStyle.h"
#include "editor/style/PluginResourceLoader.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
using PanelLayouts::inputLevelControls;
namespace Place = PanelLayouts::InputLevelPlace;

constexpr int titleWidth = 798, titleHeight = 32, titleY = 20;
// The input meters read a third of the detector, as the footer's do.
constexpr float inputMeterReadOutScale = 1.0f / 3.0f;
// The processor's input gain doubles the signal before its -12..+12 dB trim.
constexpr double doubledInputDb = 6.0;
constexpr double lowestDb = -12.0, highestDb = 12.0;

const char* const instructionText = "1. Select your pickup type\n\n"
                                    "2. Set your guitar volume potentiometer to max\n\n"
                                    "3. Adjust your soundcard input level to peak around -6dB\n\n"
                                    "4. Play a few chords (5-10 seconds), the software will automatically adjust "
                                    "the Input Level for best performances";

juce::Font inter(const juce::Typeface::Ptr& face)
{
    return juce::Font(face).withHeight(12.0f);
}

float inputLevelOf(QZVCorvantaOTAudioProcessor& processor)
{
    return processor.getSessionMetadata(Pyrane::String("InputLevel")).toFloat();
}
} // namespace

InputLevelListenerComponent::InputLevelListenerComponent(QZVCorvantaOTAudioProcessor& owner)
    : BasePopupComponent(owner, "InputLevelListenerView"), processor(owner),
      meter(VectorVerticalMeter::makeLevelMeter()),
      levelKnob(
          PluginResourceLoader::getCommonResource(juce::String(std::string(inputLevelControls[Place::knob].image))),
          inputLevelControls[Place::knob].frames, false, {}, false)
{
    for (juce::Label* label : {static_cast<juce::Label*>(&title), static_cast<juce::Label*>(&levelText)})
    {
        label->setColour(juce::Label::backgroundColourId, GuiStyle::backgroundColour());
        label->setColour(juce::Label::outlineColourId, GuiStyle::backgroundColour());
        label->setJustificationType(juce::Justification::centred);
    }
    title.setSize(titleWidth, titleHeight);
    title.setFontHeightRatio(inter(GuiStyle::interBoldTypeface()).withHeight(20.0f), 0.75f);
    title.setAccessible(false);
    // Meter and knob only display; disabling them keeps the mouse from changing the level.
    meter.setEnabled(false);
    levelKnob.setEnabled(false);
    levelKnob.setTitle("Input Level");
    pickupBox.addItem("Low Output", lowOutput);
    pickupBox.addItem("Medium Output", mediumOutput);
    pickupBox.addItem("High Output", highOutput);
    pickupBox.setSelectedIdQuietly(mediumOutput);
    pickupBox.setTitle("Pickup Type");
    // A choice from the list starts a new measurement even when it repeats the current type,
    // which the box itself does not report as a change.
    for (juce::PopupMenu::MenuItemIterator items(*pickupBox.getRootMenu()); items.next();)
        items.getItem().action = [popup = SafePointer<InputLevelListenerComponent>(this), id = items.getItem().itemID]
        {
            // The menu may still run this action after the popup is deleted; the SafePointer is
            // null by then, and the choice is dropped.
            if (popup != nullptr)
                popup->pickupChosen(id);
        };
    levelText.setColour(juce::Label::textColourId, GuiStyle::textWhiteColour());
    levelText.setMinimumHorizontalScale(1.0f);
    instructions.setText(instructionText, juce::dontSendNotification);
    instructions.setJustificationType(juce::Justification::topLeft);
    pickupCaption.setJustificationType(juce::Justification::centred);
    pickupCaption.setAccessible(false);
    // A minimum scale of 1 keeps JUCE from squeezing long text horizontally.
    for (AutoResizableLabel* label : {&levelText, &instructions, &pickupCaption})
        label->setMinimumHorizontalScale(1.0f);

    CanvasPlacement::prepare(placedChildren());
    levelText.setFontHeightRatio(inter(GuiStyle::interRegularTypeface()), 0.5f);
    instructions.setFontHeightRatio(inter(GuiStyle::interRegularTypeface()), 0.07f);
    pickupCaption.setFontHeightRatio(inter(GuiStyle::interRegularTypeface()), 0.5f);

    addAndMakeVisible(title);
    addAndMakeVisible(closeButton);
    addAndMakeVisible(meter);
    addAndMakeVisibleComboBox(pickupBox);
    for (juce::Component* child :
         std::initializer_list<juce::Component*>{&levelKnob, &levelText, &instructions, &pickupCaption})
        addAndMakeVisible(child);
    // Starts the knob on the stored level, so it does not wait for the first refresh.
    levelKnob.setValue(inputLevelOf(processor), juce::sendNotificationAsync);
    createResizeHelper(designWidth, designHeight);
}

// The title has no row in the table, so layoutChildren places it separately. The array's length
// comes from the table's count, so a new place there needs an entry here.
std::array<CanvasPlacement::Placed, PanelLayouts::InputLevelPlace::count> InputLevelListenerComponent::placedChildren()
{
    const auto at = [](std::size_t entry) { return &inputLevelControls[entry]; };
    return {{{&closeButton, at(Place::close)},
             {&levelKnob, at(Place::knob)},
             {&meter, at(Place::meter)},
             {&levelText, at(Place::levelText)},
             {&pickupCaption, at(Place::pickupCaption)},
             {&pickupBox, at(Place::pickupBox)},
             {&instructions, at(Place::instructions)}}};
}

float InputLevelListenerComponent::targetFor(int type)
{
    switch (type)
    {
    case lowOutput:
        return 0.5f;
    case highOutput:
        return 2.0f;
    // Also takes the id 0, which a combo box returns when nothing is selected.
    default:
        return 1.0f;
    }
}

// The peak must be above 0, which the caller ensures. Peak 0.25 with target 1 needs 12.04 dB; less
// the 6 dB of the doubling that leaves 6.04, and (6.04 + 12) / 24 gives about 0.75. Peak 0.1 would
// need 14 dB and is held at 1.
double InputLevelListenerComponent::inputLevelFor(float peak, float target)
{
    const double gainDb = 20.0 * std::log10(static_cast<double>(target) / peak) - doubledInputDb;
    return std::clamp((gainDb - lowestDb) / (highestDb - lowestDb), 0.0, 1.0);
}

// Both must go together. With only highestPeak cleared, the old held peak would count as new at
// the next refresh; with only the hold cleared, softer playing would not get past the old
// highestPeak.
void InputLevelListenerComponent::restartMeasurement()
{
    processor.getInputPeakHold().reset();
    highestPeak = 0.0f;
}

void InputLevelListenerComponent::parentHierarchyChanged()
{
    BasePopupComponent::parentHierarchyChanged();
    // JUCE calls this on removal too, when there is no parent and nothing to measure for.
    if (getParentComponent() != nullptr)
        restartMeasurement();
}

// A choice from the list can arrive here as well as through the item's own action; the second call
// just restarts the measurement again.
void InputLevelListenerComponent::comboBoxChanged(juce::ComboBox* box)
{
    if (box == &pickupBox)
        pickupChosen(pickupBox.getSelectedId());
}

// The stored level stays as it is here; it changes when the next peak above 0 is seen, judged by
// the new type's target.
void InputLevelListenerComponent::pickupChosen(int type)
{
    pickupType = type;
    restartMeasurement();
}

void InputLevelListenerComponent::slowRefresh()
{
    // Read before the possible write further down, so a newly found level appears in the knob and
    // the text at the next refresh.
    const float level = inputLevelOf(processor);
    const float held = processor.getInputPeakHold().getPeak();
    meter.setLevel(
        VectorVerticalMeter::levelForReadOut(processor.getInputMeter(0).getState() * inputMeterReadOutScale));
    levelKnob.setValue(level, juce::dontSendNotification);
    // Undoes the scaling of inputLevelFor: level 0.75 shows as 6.0 dB. The same level gives the
    // same float, so the exact comparison below is enough to skip needless text updates.
    const float db = 24.0f * level - 12.0f;
    if (db != shownLevel)
    {
        levelText.setText(juce::String(db, 1) + " dB", juce::dontSendNotification);
        shownLevel = db;
    }
    // A silent input (held 0) never passes, so the logarithm never sees 0.
    if (held > highestPeak && isVisible())
    {
        // Moved only while the popup is visible. A peak held while it is hidden is therefore still
        // acted on at the first visible refresh, unless a restart has cleared it.
        highestPeak = held;
        processor.setSessionMetadata(Pyrane::String("InputLevel"),
                                     Pyrane::Variant(inputLevelFor(held, targetFor(pickupType))));
    }
    // While a choice of the user is still on its way, writing the old type back would undo it.
    if (!pickupBox.isUserChangePending())
        pickupBox.setSelectedIdQuietly(pickupType);
}

void InputLevelListenerComponent::layoutChildren()
{
    auto* helper = getResizeHelper();
    // The scale comes from the helper, which the constructor creates as its last step; without it
    // nothing is placed.
    if (helper == nullptr)
        return;
    helper->setScaledBounds(title, designWidth / 2, titleY);
    CanvasPlacement::place(*helper, placedChildren());
}

void InputLevelListenerComponent::paint(juce::Graphics& g)
{
    g.fillAll(GuiStyle::backgroundColour());
}
