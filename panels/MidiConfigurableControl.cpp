/*
 * Turns two context menu items into learn requests for whatever target was set last: the items
 * read the members when clicked, so calling setMidiLearnTarget again retargets them without
 * touching the menu.
 */
#include "panels/MidiConfigurableControl.h"

#include "framework/MidiBinding.h"

void MidiConfigurableControl::setMidiLearnTarget(Pyrane::juce_ext::MidiLearnListener* learnListener,
                                                 const MidiLearnTarget& learnTarget, RequestCallback* callback)
{
    if (!learnItemsAdded)
    {
        // The menu draws no leading or trailing separator.
        addMenuSeparator();
        addMenuItem("MIDI Learn - Preset", [this] { requestLearn(Pyrane::MidiBinding::Preset); });
        addMenuItem("MIDI Learn - Global", [this] { requestLearn(Pyrane::MidiBinding::Global); });
        addMenuSeparator();
        learnItemsAdded = true;
    }
    listener = learnListener;
    target = learnTarget;
    requestCallback = callback;
}

void MidiConfigurableControl::requestLearn(int scope)
{
    if (listener == nullptr)
        return;
    Pyrane::juce_ext::MidiLearnRequest request;
    request.scope = scope;
    request.target = target.targetIndex;
    request.min = target.min;
    request.max = target.max;
    request.data = target.data;
    request.tap = target.tap;
    // Both the pointer and the function it points to may be empty. The callback runs first, so the
    // listener gets its changes.
    if (requestCallback != nullptr && *requestCallback)
        (*requestCallback)(request);
    listener->midiLearnRequested(request);
}
