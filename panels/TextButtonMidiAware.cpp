/*
 * Sets only the component's name, not the text it shows.
 */
#include "panels/TextButtonMidiAware.h"

TextButtonMidiAware::TextButtonMidiAware(const juce::String& name)
{
    setName(name);
}
