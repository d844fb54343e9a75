/*
 * Makes two copies of a block look like one block with the same parameters, metadata and channel
 * counts. Changes made to the wrapper arrive in its change hooks, which hand them to both
 * children, except that values of faded parameters wait in the fader for the audio thread. The
 * processing kernels give the fader a callback that runs whichever child it names over a piece of
 * the input, and the fader decides when one child plays alone and when both are mixed.
 */
#include "dsp/SpecializedAudioProcessorCrossfader.h"

namespace Pyrane
{

// The base is built from activeChild before children takes ownership of it. The fader's Child
// objects hold plain pointers to the blocks in children, so children has to be initialised before
// the fader.
template <typename T>
SpecializedAudioProcessorCrossfader<T>::SpecializedAudioProcessorCrossfader(std::unique_ptr<Block> activeChild,
                                                                            std::unique_ptr<Block> idleChild,
                                                                            float fadeMs, int32_t curveType)
    : Block(activeChild->getComponentName(), activeChild->getNumParameters(), activeChild->getNumInputs(),
            activeChild->getNumOutputs(), activeChild->getSampleRate()),
      children{std::move(activeChild), std::move(idleChild)},
      fader(std::make_unique<Child>(Child{children[0].get()}), std::make_unique<Child>(Child{children[1].get()}),
            fadeMs, curveType)
{
    // Only the first child is read, so the second must declare the same parameters and metadata.
    const Block& model = *children[0];
    for (int index = 0; index < model.getNumParameters(); ++index)
    {
        const ParametricComponent::Parameter& parameter = model.getParameter(index);
        this->addParameter(index, parameter.getId(), model.getParameterDefault(index), model.getParameterRange(index));
        this->addParameterFlags(index, model.getParameterFlags(index));
    }
    // Metadata is declared with its default, not with a value set on the child since.
    for (const auto& entry : model.getMetadata())
        this->addMetadata(entry.key, entry.value.defaultValue);

    this->setEnabledState(model.getEnabledState(), true);
    this->setProcessingState(model.getProcessingState());
    this->setProcessingMode(model.getProcessingMode());
    // No faded parameter is registered while this constructor runs, so a parameter change raised
    // here goes to both children directly.
    this->applyAll();
}

template <typename T> bool SpecializedAudioProcessorCrossfader<T>::validateParameterValue(int index, float value)
{
    // Both children declare the same parameters, so either answers for the active one.
    return children[0]->validateParameterValue(index, value);
}

// The fader swaps its own Child objects, never this array, so children[0] may be the active or the
// idle copy.
template <typename T>
Result SpecializedAudioProcessorCrossfader<T>::validateMetadata(const String& key, const Variant& value)
{
    return children[0]->validateMetadata(key, value);
}

// A faded value is held in a latest-value slot, and neither child sees it until the audio thread
// takes it. Moving from 0.2 to 0.8 and then 0.5 before that gives a single fade to 0.5.
template <typename T> void SpecializedAudioProcessorCrossfader<T>::parameterChanged(int index, float value)
{
    if (fader.hasFadedParameter(index))
        fader.setParameter(index, value);
    else
        forBoth([&](Block& child) { child.setParameterValue(index, value); });
}

// Goes to both children at once even for a faded parameter, since the fader's slots carry values
// only.
template <typename T> void SpecializedAudioProcessorCrossfader<T>::parameterDefaultChanged(int index, float value)
{
    forBoth([&](Block& child) { child.setParameterDefault(index, value); });
}

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::parameterRangeChanged(int index, const ParameterRange& range)
{
    forBoth([&](Block& child) { child.setParameterRange(index, range); });
}

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::metadataChanged(const String& key, const Variant& value)
{
    forBoth([&](Block& child) { child.setMetadataValue(key, value); });
}

// Each child loads the program itself, a route that does not pass through the fader's slots.
template <typename T> void SpecializedAudioProcessorCrossfader<T>::loadProgram(const Program& source, bool withChecks)
{
    ProgrammableComponent::loadProgram(source, withChecks);
    forBoth([&](Block& child) { child.loadProgram(source, withChecks); });
}

template <typename T> bool SpecializedAudioProcessorCrossfader<T>::supportsChannelLayout(int mode) const
{
    return children[0]->supportsChannelLayout(mode);
}

// Left to the fader, which passes the rate to both copies and recomputes its length to keep the
// duration: 960 samples at 48000 Hz are 20 ms, so 96000 Hz gives 1920.
template <typename T> void SpecializedAudioProcessorCrossfader<T>::sampleRateChanged(float newRate)
{
    fader.setSampleRate(newRate);
}

template <typename T> void SpecializedAudioProcessorCrossfader<T>::blockSizeChanged(int newSize)
{
    forBoth([&](Block& child) { child.setBlockSize(newSize); });
    // A fading block is cut into pieces no longer than the fader's scratch, so this grows with the
    // block size: 700 gives room for 1024, while 300 keeps the initial 512.
    fader.setBlockSize(newSize);
}

// A running fade is not cancelled: both copies are reset and the fade begins again from position
// 0.
template <typename T> void SpecializedAudioProcessorCrossfader<T>::resetState()
{
    fader.reset();
}

template <typename T> void SpecializedAudioProcessorCrossfader<T>::tempoChanged(float bpm)
{
    forBoth([&](Block& child) { child.setTempo(bpm); });
}

// Both children need the same state, because the idle one becomes the audible one after the next
// fade.
template <typename T> void SpecializedAudioProcessorCrossfader<T>::enabledStateChanged(int newState)
{
    forBoth([&](Block& child) { child.setEnabledState(newState, true); });
}

template <typename T> void SpecializedAudioProcessorCrossfader<T>::processingStateChanged(int newState)
{
    forBoth([&](Block& child) { child.setProcessingState(newState); });
}

template <typename T> void SpecializedAudioProcessorCrossfader<T>::processingModeChanged(int mode)
{
    forBoth([&](Block& child) { child.setProcessingMode(mode); });
}

// The destinations already point at the current piece, so only the input is advanced by offset.
// With 512 samples of scratch and a fade of 300, a block of 1200 runs both children over 0 to 512,
// then the new active child alone from 512 for 688.
template <typename T> void SpecializedAudioProcessorCrossfader<T>::processKernelMono(const T* in, T* out, int n)
{
    T* outputs[] = {out};
    crossfade(outputs, 1, n,
              [&](Child& c, T* const* d, int32_t offset, int32_t count)
              { c.block->processMono(in + offset, d[0], count); });
}

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::processKernelMonoToStereo(const T* in, T* outL, T* outR, int n)
{
    T* outputs[] = {outL, outR};
    crossfade(outputs, 2, n,
              [&](Child& c, T* const* d, int32_t offset, int32_t count)
              { c.block->processMonoToStereo(in + offset, d[0], d[1], count); });
}

// Enters the child through its own B entry point, so the child follows the same route as the
// wrapper.
template <typename T>
void SpecializedAudioProcessorCrossfader<T>::processKernelMonoToStereoB(const T* in, T* outL, T* outR, int n)
{
    T* outputs[] = {outL, outR};
    crossfade(outputs, 2, n,
              [&](Child& c, T* const* d, int32_t offset, int32_t count)
              { c.block->processMonoToStereoB(in + offset, d[0], d[1], count); });
}

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::processKernelStereo(const T* inL, const T* inR, T* outL, T* outR, int n)
{
    // Two outputs are as many as the fader has scratch buffers for.
    T* outputs[] = {outL, outR};
    crossfade(outputs, 2, n,
              [&](Child& c, T* const* d, int32_t offset, int32_t count)
              { c.block->processStereo(inL + offset, inR + offset, d[0], d[1], count); });
}

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::processKernelStereoB(const T* inL, const T* inR, T* outL, T* outR, int n)
{
    T* outputs[] = {outL, outR};
    crossfade(outputs, 2, n,
              [&](Child& c, T* const* d, int32_t offset, int32_t count)
              { c.block->processStereoB(inL + offset, inR + offset, d[0], d[1], count); });
}

// These follow the member definitions because an explicit instantiation covers only members
// already defined at that point.
template class SpecializedAudioProcessorCrossfader<float>;
template class SpecializedAudioProcessorCrossfader<double>;

} // namespace Pyrane
