#pragma once

#include "core/Set.h"
#include "framework/MidiBinding.h"

namespace Pyrane
{

class MidiLearnHandler;

// Told about every change of a MIDI binding, on the message thread.
class MidiBindingChangeListener
{
public:
    enum Change : int
    {
        Learned = 0,
        MinimumChanged = 1,
        MaximumChanged = 2,
        Removed = 4
    };

    virtual ~MidiBindingChangeListener() = default;
    // A preset binding changed.
    virtual void midiBindingsChanged(MidiLearnHandler& handler, const MidiBinding& binding, int change) = 0;
    // A global binding changed.
    virtual void globalMidiBindingsChanged(MidiLearnHandler& handler, const MidiBinding& binding, int change) = 0;
};

// Keeps the listeners of binding changes; it does not own them.
class MidiBindingChangeBroadcaster
{
public:
    virtual ~MidiBindingChangeBroadcaster() = default;
    // Adds it unless present.
    virtual void addListener(MidiBindingChangeListener* listener);
    virtual void removeListener(MidiBindingChangeListener* listener);

protected:
    PointersSet<MidiBindingChangeListener> listeners;
};

} // namespace Pyrane
