/*
 * Keeps the delay's controls and parameters in step. On each slowRefresh, parameter values flow
 * out into three text fields and decide whether the time or the note controls show. Typed text
 * flows back through onTextChange into a commit method, which either writes a parameter or puts
 * the current text back. Taps reach the same delay time parameter through normalisedTime, as typed
 * milliseconds do. Controls are found by row number in the panel layout table, so the row
 * constants must follow that table's order.
 */
#include "panels/DelayComponent.h"

#include "core/String.h"
#include "editor/style/GuiStyle.h"
#include "framework/TapTempo.h"
#include "processor/HostParameter.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"

#include <algorithm>

using HostParameter::delayBpmSync;
using HostParameter::delayDelayTempo;
using HostParameter::delayDelayTime;
using HostParameter::delayMix;

namespace
{
// The delay panel's rows.
constexpr std::size_t timeKnobRow = 0, tempoKnobRow = 1, tapRow = 9, timeFieldRow = 10, noteFieldRow = 11,
                      wetFieldRow = 12;
constexpr const auto& rows = PanelLayouts::delayControls;
// The row numbers are bare indices, so a reordered table would silently wire another control;
// these checks stop the build instead.
static_assert(rows[timeKnobRow].parameter == delayDelayTime && rows[tempoKnobRow].parameter == delayDelayTempo);
static_assert(rows[tapRow].title == "Delay Tap Tempo");
static_assert(rows[timeFieldRow].title == "Delay Time Millisecond Value");
static_assert(rows[noteFieldRow].title == "Delay Time Synced Beat Value");
static_assert(rows[wetFieldRow].title == "Delay Wet Value");

constexpr float dimmedAlpha = 0.4f;
// The header spells out 21 in getNoteTexts' return type, so changing just one of the two fails to
// compile.
constexpr int noteCount = 21;

// Every delay panel of the process taps into this one.
Pyrane::TapTempo& tapCounter()
{
    // Built on first use and kept until the process ends: a rhythm begun in one panel can be
    // finished in another, and closing a panel does not clear it.
    static Pyrane::TapTempo counter = Pyrane::TapTempo::makeDefault();
    return counter;
}

// Only a text that is one number as a whole: "500", not "500 ms".
bool readNumber(const juce::String& text, double& number)
{
    if (!Pyrane::String::isValidDouble(text.toRawUTF8()))
        return false;
    number = Pyrane::String::parseDouble(text.toRawUTF8());
    return true;
}

// Cuts 0..1 into 21 equal slices. 0.5 gives 10.5, cut to 10, which is "1/4"; 1.0 would give 21,
// one past the end, and is clamped to 20.
int noteIndex(float value)
{
    return std::clamp(static_cast<int>(static_cast<float>(noteCount) * value), 0, noteCount - 1);
}

// Reads delay 0 only. The result is a reference into the processor's data, from which the
// constructor copies min and max.
const Pyrane::ParameterRange& delayTimeRange(QZVCorvantaOTAudioProcessor& processor)
{
    return processor.getDelay(0).getParameterRange(Pyrane::FilteredPingPongDelayEffect::delayTime);
}

void styleField(AutoResizableLabel& field)
{
    field.setJustificationType(juce::Justification::centred);
    field.setMinimumHorizontalScale(1.0f);
    field.setFontHeightRatio(juce::Font(GuiStyle::interItalicTypeface()).withHeight(14.0f), 0.9f);
    field.setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    field.setColour(juce::Label::textColourId, juce::Colour(155, 155, 155));
    // A click opens it for typing; leaving it keeps what was typed.
    field.setEditable(true, true, false);
}
} // namespace

const std::array<const char*, 21>& DelayComponent::getNoteTexts()
{
    static constexpr std::array<const char*, noteCount> texts{
        "1/32 T", "1/32",  "1/32 D", "1/16 T", "1/16", "1/16 D", "1/8 T", "1/8", "1/8 D", "1/4 T", "1/4",
        "1/4 D",  "1/2 T", "1/2",    "1/2 D",  "1 T",  "1",      "1 D",   "2 T", "2",     "2 D"};
    return texts;
}

DelayComponent::DelayComponent(QZVCorvantaOTAudioProcessor& application, const juce::String& name)
    : SkinnedPanel(application, name, *PanelLayouts::findCanvas("Delay Pedal")), timeField("Time Field", {}),
      noteField("Note Field", {}), wetField("Wet Field", {}), minimumTime(delayTimeRange(application).min),
      maximumTime(delayTimeRange(application).max)
{
    // A MIDI control learned on the tap button taps the delay time over the delay's range.
    getButton(tapRow)->setMidiLearnTarget(&application, {delayDelayTime, minimumTime, maximumTime, {}, true}, nullptr);
    // Ties each field to its layout row and its commit method. The fields are members of the
    // panel, so the raw this in their callbacks cannot outlive it.
    for (auto [field, row, commit] : {std::tuple{&timeField, timeFieldRow, &DelayComponent::commitTime},
                                      std::tuple{&noteField, noteFieldRow, &DelayComponent::commitNote},
                                      std::tuple{&wetField, wetFieldRow, &DelayComponent::commitWet}})
    {
        styleField(*field);
        field->onTextChange = [this, commit = commit] { (this->*commit)(); };
        setAreaComponent(row, *field);
        // Added hidden: the time and note fields share one place, and the first slowRefresh
        // decides which of them shows. The wet field has no rival and is shown right after the
        // loop.
        addChildComponent(*field);
    }
    wetField.setVisible(true);
}

juce::String DelayComponent::timeText() const
{
    // Whole milliseconds, cut, not rounded (0.5 is 1000 ms); the stored float of a whole
    // number lies a hair either side of it, so the cut allows for that.
    constexpr double storedError = 1e-3;
    // A stored value that works out at 499.9999 ms would be cut to 499; with 0.001 added it shows
    // 500.
    const double t = getParameterValue(delayDelayTime);
    return juce::String(static_cast<int>(minimumTime + (maximumTime - minimumTime) * t + storedError)) + " ms";
}

juce::String DelayComponent::noteText() const
{
    return getNoteTexts()[static_cast<std::size_t>(noteIndex(getParameterValue(delayDelayTempo)))];
}

juce::String DelayComponent::wetText() const
{
    return juce::String(100.0 * getParameterValue(delayMix), 1) + " %";
}

void DelayComponent::slowRefresh()
{
    SkinnedPanel::slowRefresh();
    // Sync counts as on from 0.5 upwards. The time and tempo controls then swap, so just one pair
    // is visible.
    const bool synced = getParameterValue(delayBpmSync) >= 0.5f;
    getControl(timeKnobRow)->setVisible(!synced);
    timeField.setVisible(!synced);
    getControl(tempoKnobRow)->setVisible(synced);
    noteField.setVisible(synced);
    juce::Component& tap = *getControl(tapRow);
    // Disabling is what stops the clicks; the lower alpha only makes that visible.
    tap.setEnabled(!synced);
    tap.setAlpha(synced ? dimmedAlpha : 1.0f);
    for (auto [field, text] :
         {std::pair{&timeField, timeText()}, std::pair{&noteField, noteText()}, std::pair{&wetField, wetText()}})
        if (!field->isBeingEdited())
        {
            // setText would close an open editor and lose the typing, so a field being edited is
            // skipped. Without dontSendNotification, onTextChange would run the commit method and
            // this refresh would write parameters.
            field->setText(text, juce::dontSendNotification);
            field->setDescription(text);
        }
}

// Testing the ends first also covers a range of zero width: any number then meets one of the two
// tests, and the division by zero is not reached. With a range of 0 to 2000 ms, 500 gives 0.25 and
// 2500 gives 1.
float DelayComponent::normalisedTime(double milliseconds) const
{
    if (milliseconds >= maximumTime)
        return 1.0f;
    if (milliseconds <= minimumTime)
        return 0.0f;
    return static_cast<float>((milliseconds - minimumTime) / (maximumTime - minimumTime));
}

// After a good number the typed text stays until the next slowRefresh rewrites it from the
// parameter, clamped and with its unit. A text that is no number changes no parameter and is
// replaced at once.
void DelayComponent::commitTime()
{
    double milliseconds = 0.0;
    if (readNumber(timeField.getText(), milliseconds))
        writeParameter(delayDelayTime, normalisedTime(milliseconds));
    else
        timeField.setText(timeText(), juce::dontSendNotification);
}

// The text must equal a listed note exactly, spaces included: "1/8 D" is found, "1/8D" is not and
// is replaced by the current note.
void DelayComponent::commitNote()
{
    const auto& texts = getNoteTexts();
    const juce::String typed = noteField.getText();
    for (int i = 0; i < noteCount; ++i)
        if (typed == texts[static_cast<std::size_t>(i)])
        {
            // Aims at the middle of the note's slice, so float rounding cannot tip it into a
            // neighbour. "1/4" is note 10: 10.5 / 21 = 0.5, which noteIndex turns back into 10.
            writeParameter(delayDelayTempo, (static_cast<float>(i) + 0.5f) / static_cast<float>(noteCount));
            return;
        }
    noteField.setText(noteText(), juce::dontSendNotification);
}

void DelayComponent::commitWet()
{
    double percent = 0.0;
    // Percent becomes 0..1 and is limited to it: "25" writes 0.25, "150" writes 1.
    if (readNumber(wetField.getText(), percent))
        writeParameter(delayMix, std::clamp(static_cast<float>(percent / 100.0), 0.0f, 1.0f));
    else
        wetField.setText(wetText(), juce::dontSendNotification);
}

void DelayComponent::buttonClicked(juce::Button* button)
{
    if (button == getButton(tapRow))
        tapAt(juce::Time::currentTimeMillis());
}

// Most taps only feed the counter; the parameter is written when the counter reports a complete
// rhythm. A mean interval outside the delay's range ends up at the nearer limit through
// normalisedTime.
void DelayComponent::tapAt(juce::int64 timeMs)
{
    Pyrane::TapTempo& counter = tapCounter();
    if (counter.tapAt(timeMs))
        writeParameter(delayDelayTime, normalisedTime(counter.getAverageInterval()));
}
