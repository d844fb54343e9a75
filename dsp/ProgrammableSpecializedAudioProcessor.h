#pragma once

#include "dsp/SpecializedAudioProcessor.h"
#include "framework/ProgrammableComponent.h"

namespace Pyrane
{

// Base of every block with parameters: a block written for one sample type T that also keeps
// its own numbered parameters and keyed metadata. The block declares them in its constructor
// and reacts to them in parameterChanged and metadataChanged, which run on the thread that made
// the change; state it must not change while processing goes through the processing base's
// setters (taken up by the audio thread at its next call) or its own hand-over.
template <typename T>
class ProgrammableSpecializedAudioProcessor : public SpecializedAudioProcessor<T>, public ProgrammableComponent
{
public:
    ProgrammableSpecializedAudioProcessor(const String& name, int parameterCount, int inputs, int outputs,
                                          float sampleRate)
        : SpecializedAudioProcessor<T>(inputs, outputs, sampleRate), ProgrammableComponent(name, parameterCount)
    {
    }

    // Audio thread, between blocks: finishes what a change left pending where that may be done
    // here, and answers whether the block now plays every setting it was given. A block whose
    // changes need work off the audio thread answers false until that work is done; a crossfader
    // waits for its idle child with it.
    virtual bool settle() { return true; }
};

extern template class ProgrammableSpecializedAudioProcessor<float>;
extern template class ProgrammableSpecializedAudioProcessor<double>;

} // namespace Pyrane
