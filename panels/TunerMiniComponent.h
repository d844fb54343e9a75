#pragma once

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "panels/SevenSegmentNoteLabel.h"
#include "panels/VectorSimpleTunerMeterV2.h"

class QZVCorvantaOTAudioProcessor;

// The small tuner readout the footer can keep over its tuner button while the tuner popup is
// closed: the note name with a deviation meter across its lower part. It takes no clicks, so
// the button beneath still does. Message thread.
class TunerMiniComponent : public Pyrane::juce_ext::AudioApplicationEditor
{
public:
    static constexpr int designWidth = 72, designHeight = 104;

    explicit TunerMiniComponent(QZVCorvantaOTAudioProcessor& processor);

    void slowRefresh() override;
    void layoutChildren() override;

    VectorSimpleTunerMeterV2& getMeter() noexcept { return meter; }
    SevenSegmentNoteLabel& getNoteDisplay() noexcept { return noteDisplay; }

private:
    QZVCorvantaOTAudioProcessor& processor;
    SevenSegmentNoteLabel noteDisplay;
    VectorSimpleTunerMeterV2 meter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TunerMiniComponent)
};
