/*
 * Convolves audio with an impulse response loaded from a file and shapes it with filters, delay,
 * pan, phase and level. Parameter changes go to two chains kept in step: live processes the audio,
 * and render is used to measure the whole chain. Switching consolidation on sends a unit impulse
 * through render and loads the results into four convolver slots, which the kernels then use
 * instead of live. File responses arrive as metadata, validated first and then applied; the raw
 * samples are kept so that they can be converted again after a rate change. The gain members are
 * applied by the kernels after either path.
 */
#include "cabinet/Tesmor.h"

#include "core/AudioFile.h"
#include "core/File.h"
#include "dsp/BufferMath.h"
#include "dsp/StreamingResampler.h"

#include <algorithm>
#include <cmath>

namespace Pyrane
{
namespace
{
// A function-local static, built on first use, so it does not depend on the initialisation order
// of other globals.
const String& keyPrefix()
{
    static const String prefix("IRPath");
    return prefix;
}

String fileMessage(const String& path, const char* problem)
{
    return String("File: ").concat(path).concat(problem);
}

// Both limits are inclusive.
bool usableRate(std::uint32_t rate, std::uint32_t lowest, std::uint32_t highest)
{
    return rate >= lowest && rate <= highest;
}
} // namespace

template <typename T, int S, int C>
Tesmor<T, S, C>::Tesmor(const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<float>(name, parameterCount, 2, 2, sampleRate), live(sampleRate),
      render(sampleRate), monoResponse(renderLength), leftResponse(renderLength), rightResponse(renderLength)
{
    const String slot(0, "%i");
    const auto add = [&](int index, const char* id, float defaultValue, const ParameterRange& range)
    { addParameter(index, String(id).concat(slot), defaultValue, range); };
    add(status, "Status", 1.0f, ParameterRange(0.0f, 1.0f, 0));
    add(inputLevel, "Input Level", 0.5f, ParameterRange(-18.0f, 18.0f, 0));
    add(resonanceMix, "Resonance", 0.0f, ParameterRange(0.0f, 100.0f, 0));
    add(highPassFrequency, "HPF Frequency", 0.0f, ParameterRange(10.0f, 400.0f, 0));
    add(lowPassFrequency, "LPF Frequency", 1.0f, ParameterRange(6000.0f, 22000.0f, 0));
    add(delayTime, "Delay", 0.0f, ParameterRange(0.0f, 20.0f, 1));
    add(panning, "Panning", 0.0f, ParameterRange(-100.0f, 100.0f, 0));
    add(outputLevel, "Output Level", 0.5f, ParameterRange(0.0f, 1.0f, 0));
    add(phase, "Phase", 0.0f, ParameterRange(0.0f, 1.0f, 0));
    add(soloSwitch, "Solo", 0.0f, ParameterRange(0.0f, 1.0f, 0));
    addMetadata(metadataKey(0), Variant(String()));
    // Added after the slot's parameters and without the slot suffix, as it acts on the whole
    // block; parameterChanged treats the indices below it as slot parameters.
    addParameter(consolidateSwitch, String("Consolidate"), 0.0f, ParameterRange(0.0f, 1.0f, 0));

    // The pieces buffers need a size before the first block size is set, because inPieces advances
    // by that size.
    inputCopy.resize(512);
    for (auto& buffer : outputScratch)
        buffer.resize(512);
    updateProcessorStates();
}

template <typename T, int S, int C> String Tesmor<T, S, C>::metadataKey(int32_t index)
{
    return keyPrefix().concat(String(index, "%i"));
}

template <typename T, int S, int C> void Tesmor<T, S, C>::parameterChanged(int index, float x)
{
    // Handled before the modulo below, which could otherwise fold this index onto one of the
    // slot's cases.
    if (index == consolidateSwitch)
    {
        setConsolidated(x >= 0.5f);
        return;
    }
    if (index < 0 || index >= consolidateSwitch)
        return;
    // Two forms of the value are in play: x is the normalised position, used for switches, mixes
    // and the end-of-range tests, while v is in the parameter's own unit.
    const float v = getParameterRealValue(index);
    switch (index % 10)
    {
    case status:
        setStatus(x >= 0.5f);
        break;
    case inputLevel:
        // Decibels to a linear factor: 6 dB gives 10^0.3, about 2, and 0 dB gives exactly 1.
        setInputGain(std::pow(10.0f, v * 0.05f));
        break;
    case resonanceMix:
        setResonanceMix(x);
        break;
    case highPassFrequency:
        // Bypassed at the bottom of its range.
        setHighPassFrequency(v, x == 0.0f ? 0.0f : 1.0f);
        break;
    case lowPassFrequency:
        // The mirror of the high-pass case: the mix is 0 at the top of the range, where x is
        // exactly 1.
        setLowPassFrequency(v, x == 1.0f ? 0.0f : 1.0f);
        break;
    case delayTime:
        setDelay(v);
        break;
    case panning:
        setPan(x);
        break;
    case outputLevel:
        setOutputGain(x);
        break;
    case phase:
        setPhaseInverted(x >= 0.5f);
        break;
    case soloSwitch:
        setSolo(x >= 0.5f);
        break;
    default:
        break;
    }
}

// Checks a value without changing any state. The cheap tests on the path come before the file is
// opened, so each failure can name its own cause.
template <typename T, int S, int C> Result Tesmor<T, S, C>::validateMetadata(const String& key, const Variant& value)
{
    if (!key.startsWith(keyPrefix()))
        return Result::failure(String("Unknown Metadata key: ").concat(key));
    // A void value or an empty path is accepted, because both mean that no file is chosen;
    // applyMetadata then falls back to the unit impulse.
    if (value.isVoid())
        return Result::success();
    // Preset metadata comes from outside: a number is never taken for a path.
    if (!value.isString())
        return Result::failure(String("Metadata: ").concat(key).concat(" is not a file path"));
    if (value.asString().isEmpty())
        return Result::success();
    const File file(value.asString());
    const String& path = file.getPath();
    if (!file.exists())
        return Result::failure(fileMessage(path, " does not exist"));
    // A pipe, a device or a folder is never opened, so nothing can block here.
    if (!file.isRegularFile())
        return Result::failure(fileMessage(path, " is not a valid audio format"));
    if (file.getSize() == 0)
        return Result::failure(fileMessage(path, " is empty"));
    AudioFile header;
    // A return value of 0 means success.
    if (header.openFile(path.toUTF8(), 0, maximumFileFrames, true, 1) != 0)
        return Result::failure(fileMessage(path, " is not a valid audio format"));
    if (header.getNumChannels() == 0 || header.getNumFrames() == 0)
        return Result::failure(fileMessage(path, " is empty"));
    if (!usableRate(header.getSampleRate(), minimumFileRate, maximumFileRate))
        return Result::failure(fileMessage(path, " has an unsupported sample rate"));
    return Result::success();
}

template <typename T, int S, int C> void Tesmor<T, S, C>::applyMetadata(const String& key, const Variant& value)
{
    // One response is supported, so any key that does not resolve to index 0 is ignored.
    if (responseIndexFromKey(key) != 0)
        return;
    // The lock covers the kept samples, their rate and the installed response, and it stays held
    // through installFileResponse, which takes no lock of its own.
    const std::lock_guard<std::mutex> guard(loadLock);
    // Cleared before loading, so a file that cannot be read leaves nothing of the previous one and
    // ends in the unit impulse.
    fileSamples.clear();
    fileRate = 0;
    if (value.isString() && !value.asString().isEmpty())
    {
        const File file(value.asString());
        AudioFile reader;
        // The type and rate are tested again because validation opened the file separately, and it
        // may have changed since.
        if (file.isRegularFile() && reader.openFile(file.getPath().toUTF8(), 0, maximumFileFrames, false, 1) == 0 &&
            usableRate(reader.getSampleRate(), minimumFileRate, maximumFileRate))
        {
            if (const float* samples = reader.getChannelData(0, false))
            {
                // Copied at the file's own rate, before any conversion, so that a later rate
                // change starts from the source and not from samples already converted.
                fileSamples.assign(samples, samples + reader.getNumFrames());
                fileRate = reader.getSampleRate();
            }
        }
    }
    installFileResponse();
}

// Converts the kept file samples to the block's rate, fixes the polarity (the earlier of the
// two extremes positive) and scales the sum of magnitudes to 4. Nothing usable: the unit impulse.
template <typename T, int S, int C> void Tesmor<T, S, C>::installFileResponse()
{
    if (fileSamples.empty())
        return installUnitImpulse();
    // Runs with loadLock held by the caller; locking it here again would deadlock, as std::mutex
    // is not recursive.
    const float rate = getSampleRate();
    std::vector<float> h;
    // The block's rate is truncated before the comparison, so a 44100 Hz file is used as it stands
    // at 44100 and at 44100.5.
    if (static_cast<double>(fileRate) == std::trunc(static_cast<double>(rate)))
        h = fileSamples;
    else
        h = resampleImpulseResponse(fileSamples.data(), static_cast<int32_t>(fileSamples.size()), fileRate, rate);

    std::size_t largest = 0, smallest = 0;
    double sum = 0.0;
    for (std::size_t i = 0; i < h.size(); ++i)
    {
        // Strict comparisons keep the first of several equal extremes, so the polarity follows the
        // earliest one.
        if (h[i] > h[largest])
            largest = i;
        if (h[i] < h[smallest])
            smallest = i;
        sum += std::fabs(static_cast<double>(h[i]));
    }
    // All zeros (or a float file holding NaN or infinity) has no level to normalise.
    if (h.empty() || !(sum > 0.0) || !std::isfinite(sum))
        return installUnitImpulse();
    // For samples 0, -0.5 and 1 the minimum (index 1) comes before the maximum (index 2), so the
    // sign flips. The magnitudes sum to 1.5, and the result is 0, 1.33 and -2.67, whose magnitudes
    // sum to 4.
    const float polarity = smallest < largest ? -1.0f : 1.0f;
    BufferMath::scaleFloat(static_cast<float>(1.0 / sum), h.data(), static_cast<int32_t>(h.size()));
    BufferMath::scaleFloat(responseMagnitudeSum * polarity, h.data(), static_cast<int32_t>(h.size()));
    // If either chain refuses the response, both go back to the unit impulse, so live and render
    // never differ in what they convolve with.
    if (!setImpulseResponse(h.data(), static_cast<int32_t>(h.size())))
        return installUnitImpulse();
    // Moved only after both chains have been given the data; what is kept is the converted and
    // normalised form.
    installed = std::move(h);
}

// Also empties the kept copy, so getImpulseResponse returns an empty vector while the unit impulse
// is in use.
template <typename T, int S, int C> void Tesmor<T, S, C>::installUnitImpulse()
{
    clearImpulseResponse();
    installed.clear();
}

// Returns a copy made under the lock, so the caller's vector is unaffected when another file is
// loaded.
template <typename T, int S, int C> std::vector<float> Tesmor<T, S, C>::getImpulseResponse() const
{
    const std::lock_guard<std::mutex> guard(loadLock);
    return installed;
}

// Calls f for four channels, two in each chain. Going through here keeps render equal to live,
// without which a consolidated response would not match what was heard before.
template <typename T, int S, int C> template <typename F> void Tesmor<T, S, C>::forEachChannel(F&& f)
{
    for (Chain* chain : {&live, &render})
        for (int channel = 0; channel < 2; ++channel)
            f(chain->getChannel(channel));
}

// Takes the text after the prefix as a number: "IRPath0" gives 0, while a foreign key, the bare
// prefix or a non-numeric ending gives -1.
template <typename T, int S, int C> int32_t Tesmor<T, S, C>::responseIndexFromKey(const String& key)
{
    if (!key.startsWith(keyPrefix()))
        return -1;
    const String rest = key.substring(keyPrefix().length());
    const char* text = rest.toUTF8();
    if (text == nullptr || !String::isValidDouble(text))
        return -1;
    return String::parseInt(text);
}

template <typename T, int S, int C> bool Tesmor<T, S, C>::setImpulseResponse(const float* response, int32_t length)
{
    // The first result is stored and the render call stands on the left of &&, so render receives
    // the response even when live refused it.
    const bool heard = live.setImpulseResponse(response, length);
    return render.setImpulseResponse(response, length) && heard;
}

template <typename T, int S, int C> void Tesmor<T, S, C>::clearImpulseResponse()
{
    live.clearImpulseResponse();
    render.clearImpulseResponse();
}

// The phase lives in the sign of each channel's input gain.
template <typename T, int S, int C> void Tesmor<T, S, C>::setInputGain(float g)
{
    // Each channel is asked for its own phase, so a level change keeps the inversion: a gain of 2
    // becomes -2 on an inverted channel.
    forEachChannel([g](auto& c) { c.setInputGain(c.isPhaseInverted() ? -g : g); });
}

template <typename T, int S, int C> void Tesmor<T, S, C>::setResonanceMix(float mix)
{
    forEachChannel([mix](auto& c) { c.setResonanceMix(mix); });
}

template <typename T, int S, int C> void Tesmor<T, S, C>::setHighPassMix(float mix)
{
    forEachChannel([mix](auto& c) { c.setHighPassMix(mix); });
}

template <typename T, int S, int C> void Tesmor<T, S, C>::setLowPassMix(float mix)
{
    forEachChannel([mix](auto& c) { c.setLowPassMix(mix); });
}

template <typename T, int S, int C> void Tesmor<T, S, C>::setOutputGain(float g)
{
    forEachChannel([g](auto& c) { c.setOutputGain(g); });
}

// The mix travels with the frequency, so one call both moves the filter and switches it in or out.
template <typename T, int S, int C> void Tesmor<T, S, C>::setHighPassFrequency(float hz, float mix)
{
    live.setHighPassFrequency(hz, mix);
    render.setHighPassFrequency(hz, mix);
}

template <typename T, int S, int C> void Tesmor<T, S, C>::setLowPassFrequency(float hz, float mix)
{
    live.setLowPassFrequency(hz, mix);
    render.setLowPassFrequency(hz, mix);
}

template <typename T, int S, int C> void Tesmor<T, S, C>::setDelay(float ms)
{
    live.setDelay(ms);
    render.setDelay(ms);
}

template <typename T, int S, int C> void Tesmor<T, S, C>::setPan(float pan)
{
    live.setPan(pan);
    render.setPan(pan);
}

template <typename T, int S, int C> void Tesmor<T, S, C>::setPhaseInverted(bool inverted)
{
    live.setPhaseInverted(inverted);
    render.setPhaseInverted(inverted);
}

template <typename T, int S, int C> void Tesmor<T, S, C>::setStatus(bool on)
{
    statusFlag = on;
    updateProcessorStates();
}

template <typename T, int S, int C> void Tesmor<T, S, C>::setSolo(bool on)
{
    soloFlag = on;
    updateProcessorStates();
}

// With a single response: audible when Solo or Status is on.
template <typename T, int S, int C> void Tesmor<T, S, C>::updateProcessorStates()
{
    const bool audible = soloFlag || statusFlag;
    // Both chains take the same state, so rendering while muted yields a silent response, a case
    // loadSlot handles separately.
    const int state = audible ? AudioProcessor::Process : AudioProcessor::Silence;
    live.setProcessingState(state);
    render.setProcessingState(state);
}

template <typename T, int S, int C> void Tesmor<T, S, C>::setConsolidated(bool on)
{
    // Only a change from off to on renders. Repeating "on" leaves the slots with the result of
    // that last change.
    if (on && !consolidated.load(std::memory_order_relaxed))
        consolidate();
    // Stored last and with release order, so a thread that reads the flag with acquire order and
    // sees it set also sees the slots already prepared.
    consolidated.store(on, std::memory_order_release);
}

template <typename T, int S, int C> void Tesmor<T, S, C>::loadSlot(int slot, const std::vector<float>& response)
{
    ConvolverExchange& exchange = slots[static_cast<std::size_t>(slot)];
    // True for an empty vector as well, so that case takes the silent branch too.
    const bool silent = std::all_of(response.begin(), response.end(), [](float v) { return v == 0.0f; });
    if (silent)
    {
        // Silence is loaded as a short run of zeros with a trim threshold of 0, so the level-based
        // trimming used for real responses plays no part.
        const std::vector<float> zeros(64, 0.0f);
        exchange.prepareNext(zeros.data(), 64, 64, 0.0f);
        return;
    }
    exchange.prepareNext(response.data(), static_cast<int32_t>(response.size()), engineBlockSize,
                         IRCabinetProcessor<float, 1>::trimThreshold);
}

// Measures the render chain and loads slots 0 and 1 with its mono response and slots 2 and 3 with
// the left and right responses of its stereo form. The order matters: settle, reset, render mono,
// reset, render stereo. The kernels' output gains are not part of the measurement, so they can
// change without a new render.
template <typename T, int S, int C> void Tesmor<T, S, C>::consolidate()
{
    // Each response is rendered in a single call, so the chain's block must hold all of it.
    // Anything ringing beyond renderLength is cut off.
    render.setBlockSize(renderLength);
    // A delay change still waiting would fade in during the render: a silent run lets any fade
    // end (10 ms is at most 1920 samples), so the render hears the settled chain.
    std::vector<float> silenceL(renderLength, 0.0f), silenceR(renderLength, 0.0f);
    render.processStereoB(silenceL.data(), silenceR.data(), silenceL.data(), silenceR.data(), renderLength);
    // Clears what the silent run left in the chain's state, so the impulse meets a chain at rest.
    render.reset();
    std::fill(monoResponse.begin(), monoResponse.end(), 0.0f);
    std::fill(leftResponse.begin(), leftResponse.end(), 0.0f);
    std::fill(rightResponse.begin(), rightResponse.end(), 0.0f);

    // A single 1 followed by zeros: what a linear chain returns for it is its impulse response,
    // and convolving with that reproduces the chain.
    std::vector<float> unit(renderLength, 0.0f);
    unit[0] = 1.0f;
    render.processMono(unit.data(), monoResponse.data(), renderLength);
    // The same response goes into two slots because each convolver keeps its own running state,
    // and the two-channel kernels need one for each output.
    loadSlot(0, monoResponse);
    loadSlot(1, monoResponse);

    // The stereo form is the chain's stereo kernel: channel 0 from the left input to the left
    // output scaled by (1 - pan), channel 1 from the right input to the right output by pan.
    render.reset();
    render.processStereo(unit.data(), unit.data(), leftResponse.data(), rightResponse.data(), renderLength);
    loadSlot(2, leftResponse);
    loadSlot(3, rightResponse);
}

// Re-partitions the responses already in the slots for the new block size, with no new render.
template <typename T, int S, int C> void Tesmor<T, S, C>::rebuildConsolidated(int32_t n)
{
    if (n == engineBlockSize)
        return;
    for (auto& slot : slots)
        slot.repartitionNext(n, IRCabinetProcessor<float, 1>::trimThreshold);
    // Remembered for loadSlot, so a later consolidation is partitioned for the current block size.
    engineBlockSize = n;
}

template <typename T, int S, int C> void Tesmor<T, S, C>::sampleRateChanged(float newRate)
{
    // The chains take the new rate first, because the response installed further down is converted
    // for it.
    live.setSampleRate(newRate);
    render.setSampleRate(newRate);
    const String key = metadataKey(0);
    const Variant stored = getMetadataValue(key);
    // Setting the stored value again has the file validated and loaded afresh. If that fails, for
    // instance because the file has been deleted, the samples kept in memory are converted
    // instead.
    if (setMetadataValue(key, stored).ok)
        return;
    // Locked only now: applyMetadata takes the same mutex, so holding it across setMetadataValue
    // would deadlock once that call got there.
    const std::lock_guard<std::mutex> guard(loadLock);
    if (!fileSamples.empty())
        installFileResponse();
}

template <typename T, int S, int C> void Tesmor<T, S, C>::blockSizeChanged(int newSize)
{
    // The buffers only grow; a smaller block size leaves them as they are, and inPieces works with
    // whatever size they have.
    if (newSize > static_cast<int>(inputCopy.size()))
    {
        inputCopy.resize(static_cast<std::size_t>(newSize));
        for (auto& buffer : outputScratch)
            buffer.resize(static_cast<std::size_t>(newSize));
    }
    // Render is left out on purpose of its role: consolidate gives it a block of renderLength
    // before each measurement.
    live.setBlockSize(newSize);
    rebuildConsolidated(newSize);
}

template <typename T, int S, int C> void Tesmor<T, S, C>::resetState()
{
    live.reset();
    // Resets the convolver in use in each slot. Render is not touched, as consolidate resets it
    // before measuring.
    for (auto& slot : slots)
        slot.getActive().reset();
}

// Calls run with an offset and a count no larger than the scratch buffers. With a capacity of 512,
// 700 samples become (0, 512) and (512, 188); n of 0 makes no call.
template <typename T, int S, int C> template <typename Run> void Tesmor<T, S, C>::inPieces(int n, Run&& run)
{
    const int capacity = static_cast<int>(outputScratch[0].size());
    for (int offset = 0; offset < n; offset += capacity)
        run(offset, std::min(capacity, n - offset));
}

template <typename T, int S, int C> void Tesmor<T, S, C>::processKernelMono(const float* in, float* out, int n)
{
    if (isConsolidated())
    {
        // takeNext comes before processing, so a response prepared since the last call is picked
        // up at a block boundary.
        slots[0].takeNext().process(in, out, n);
        BufferMath::scaleFloat(gain, out, n);
        return;
    }
    inPieces(n,
             [&](int offset, int count)
             {
                 // The chain writes into scratch, and the output is filled from there with the
                 // gain applied.
                 float* result = outputScratch[0].data();
                 live.processMono(in + offset, result, count);
                 for (int i = 0; i < count; ++i)
                     out[offset + i] = result[i] * gain;
             });
}

template <typename T, int S, int C>
void Tesmor<T, S, C>::processKernelMonoToStereo(const float* in, float* outL, float* outR, int n)
{
    if (isConsolidated())
    {
        // The input is copied first because outL may be the same buffer: the first convolver would
        // then overwrite the samples that the second still has to read.
        float* copy = inputCopy.data();
        inPieces(n,
                 [&](int offset, int count)
                 {
                     std::copy_n(in + offset, count, copy);
                     slots[0].takeNext().process(copy, outL + offset, count);
                     slots[1].takeNext().process(copy, outR + offset, count);
                 });
        BufferMath::scaleFloat(gain, outL, n);
        BufferMath::scaleFloat(gain, outR, n);
        return;
    }
    // Both channels are finished in scratch before either output is written, so an output sharing
    // the input's buffer is changed only after its piece has been read.
    inPieces(n,
             [&](int offset, int count)
             {
                 float* left = outputScratch[0].data();
                 float* right = outputScratch[1].data();
                 live.processMonoToStereo(in + offset, left, right, count);
                 for (int i = 0; i < count; ++i)
                 {
                     outL[offset + i] = left[i] * gain;
                     outR[offset + i] = right[i] * gain;
                 }
             });
}

template <typename T, int S, int C>
void Tesmor<T, S, C>::processKernelStereo(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    if (isConsolidated())
    {
        // Slots 2 and 3 already contain the pan scaling from the stereo render. Each side depends
        // on its own input only, so no copy of the input is needed.
        slots[2].takeNext().process(inL, outL, n);
        slots[3].takeNext().process(inR, outR, n);
    }
    else
    {
        inPieces(n,
                 [&](int offset, int count)
                 {
                     float* left = outputScratch[0].data();
                     float* right = outputScratch[1].data();
                     live.processStereo(inL + offset, inR + offset, left, right, count);
                     std::copy_n(left, count, outL + offset);
                     std::copy_n(right, count, outR + offset);
                 });
    }
    // Shared by both paths. This form has a separate gain for each side, where the other kernels
    // use the single gain.
    BufferMath::scaleFloat(gainLeft, outL, n);
    BufferMath::scaleFloat(gainRight, outR, n);
}

template <typename T, int S, int C>
void Tesmor<T, S, C>::processKernelStereoB(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    if (isConsolidated())
    {
        // This form uses the mono response on each side, so the pan scaling held in slots 2 and 3
        // does not enter.
        slots[0].takeNext().process(inL, outL, n);
        slots[1].takeNext().process(inR, outR, n);
    }
    else
    {
        inPieces(n,
                 [&](int offset, int count)
                 {
                     float* left = outputScratch[0].data();
                     float* right = outputScratch[1].data();
                     live.processStereoB(inL + offset, inR + offset, left, right, count);
                     std::copy_n(left, count, outL + offset);
                     std::copy_n(right, count, outR + offset);
                 });
    }
    BufferMath::scaleFloat(gain, outL, n);
    BufferMath::scaleFloat(gain, outR, n);
}

// The member templates are defined in this source file, so other translation units can link only
// against the instantiation named here; a further set of arguments needs its own line.
template class Tesmor<float, 1, 1>;

} // namespace Pyrane
