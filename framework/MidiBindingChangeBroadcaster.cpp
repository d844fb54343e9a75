/*
 * Edits the pointer set that notifications walk, refusing null on adding because they call each
 * entry without a check.
 */
#include "framework/MidiBindingChangeBroadcaster.h"

namespace Pyrane
{

void MidiBindingChangeBroadcaster::addListener(MidiBindingChangeListener* listener)
{
    if (listener != nullptr)
        listeners.add(listener);
}

void MidiBindingChangeBroadcaster::removeListener(MidiBindingChangeListener* listener)
{
    listeners.removeFirstOccurrence(listener);
}

} // namespace Pyrane
