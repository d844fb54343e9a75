#pragma once

// The one lock the audio path may take: JUCE's own, uncontended listener lock that
// AudioProcessorParameter::setValueNotifyingHost takes around its listener calls (host automation
// and MIDI controller bindings must go through that call). It lives inside the parameter's base
// object, so a lock whose address falls inside one of a processor's parameters is that one.

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace PyraneTest
{

class ParameterLocks
{
public:
    explicit ParameterLocks(const juce::AudioProcessor& processor)
    {
        for (auto* parameter : processor.getParameters())
        {
            const char* base = reinterpret_cast<const char*>(static_cast<juce::AudioProcessorParameter*>(parameter));
            spans.push_back({base, base + sizeof(juce::AudioProcessorParameter)});
        }
    }

    bool contains(const void* lock) const
    {
        const char* address = static_cast<const char*>(lock);
        for (const Span& span : spans)
            if (address >= span.begin && address < span.end)
                return true;
        return false;
    }

private:
    struct Span
    {
        const char* begin;
        const char* end;
    };
    std::vector<Span> spans;
};

} // namespace PyraneTest
