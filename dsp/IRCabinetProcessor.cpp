/*
 * Runs a guitar cabinet chain per channel: a resonance blend, a crossfaded delay, input gain,
 * convolution with the impulse response, high- and low-pass filters, output gain. Setters don't
 * touch the running filters or convolver; they prepare a new design or convolver, which the mono
 * kernel picks up at the start of its next block. Gains and mixes travel as atomics that the
 * kernel loads once per block. The dual-channel class drives two such chains with the same
 * settings and adds a pan.
 */
#include "dsp/IRCabinetProcessor.h"

#include "dsp/BufferMath.h"

#include <algorithm>
#include <cmath>

namespace Pyrane
{
namespace
{
constexpr float fadeMs = 10.0f;
constexpr int32_t unitLength = 64;

// The delay lines' construction length: 10 ms at the rate, in whole samples.
int32_t delayBaseLength(float rate)
{
    // 48000 gives 480 samples. The bounds keep the result at 1 or more and the cast inside
    // int32_t; a rate outside them, NaN included, gives 1.
    return rate >= 100.0f && rate < 2.0e9f ? static_cast<int32_t>(rate) / 100 : 1;
}
} // namespace

template <typename T, int C>
IRCabinetProcessor<T, C>::IRCabinetProcessor(float sampleRate)
    : SpecializedAudioProcessor<float>(1, 1, sampleRate), resonance(sampleRate),
      delay(std::make_unique<DelayMixer<float>>(delayBaseLength(sampleRate), sampleRate, maximumDelayMs),
            std::make_unique<DelayMixer<float>>(delayBaseLength(sampleRate), sampleRate, maximumDelayMs), fadeMs, 0,
            true),
      delayStep(
          [](DelayMixer<float>& line, const float* in, float* out, int32_t n)
          {
              for (int32_t i = 0; i < n; ++i)
                  out[i] = line.processSample(in[i]);
          }),
      scratch(512)
{
    initialise(highPass, sampleRate, 10.0f, VicanekFilter<double>::highPass);
    initialise(lowPass, sampleRate, 22000.0f, VicanekFilter<double>::lowPass);
    // Parameter 0 is the delay time in milliseconds and 2 the mix, as setDelay and the kernel use
    // them. Only 0 and 1 are registered to fade. The mix starts at 0, so there is no delay until
    // setDelay asks for one.
    delay.addFadedParameter(0);
    delay.addFadedParameter(1);
    delay.setParameter(2, 0.0f);
}

template <typename T, int C>
void IRCabinetProcessor<T, C>::initialise(FilterSlot& filter, float rate, float frequency, int32_t type)
{
    // Q is 1 / sqrt(2), the Butterworth value, which gives no peak at the corner.
    filter.shape.Q = 0.70710677f;
    filter.shape.gain = 1.0f;
    filter.shape.outputGain = 1.0f;
    filter.shape.type = type;
    filter.sampleRate.store(rate, std::memory_order_relaxed);
    filter.frequency.store(frequency, std::memory_order_relaxed);
    filter.mix.store(1.0f, std::memory_order_relaxed);
    // The first design is published and taken at once, so the running filter holds valid
    // coefficients before the first block.
    redesign(filter);
    filter.published.take();
    filter.running = filter.published.get();
}

// Call after storing the settings and counting the change.
template <typename T, int C> void IRCabinetProcessor<T, C>::redesign(FilterSlot& filter)
{
    // Repeats until no setting changed during the design. If thread A reads count 1 and B then
    // counts 2 and publishes, A's older design may land on top; A sees 2 instead of 1 and designs
    // again. The count is read before the settings, and setters store before they count; otherwise
    // a change could slip by unnoticed.
    for (;;)
    {
        const std::uint64_t seen = filter.changes.load(std::memory_order_seq_cst);
        VicanekFilter<double> next = filter.shape;
        next.sampleRate = filter.sampleRate.load(std::memory_order_seq_cst);
        next.frequency = filter.frequency.load(std::memory_order_seq_cst);
        next.mix = filter.mix.load(std::memory_order_seq_cst);
        next.design();
        filter.published.publish(next);
        // A setting that came in meanwhile may have been published before this older design.
        if (filter.changes.load(std::memory_order_seq_cst) == seen)
            return;
    }
}

// The new coefficients and mix, the running state kept.
template <typename T, int C> void IRCabinetProcessor<T, C>::adopt(FilterSlot& filter)
{
    if (!filter.published.take())
        return;
    // The published design carries no history of the signal. Without the last two inputs and
    // outputs of the running filter, each parameter change would restart it and click.
    VicanekFilter<double> next = filter.published.get();
    next.x1 = filter.running.x1;
    next.x2 = filter.running.x2;
    next.y1 = filter.running.y1;
    next.y2 = filter.running.y2;
    filter.running = next;
}

template <typename T, int C> Result IRCabinetProcessor<T, C>::checkSampleRate(float rate)
{
    // A rate of 0 would divide the delay and filter designs by zero.
    if (!(rate > 0.0f) || !std::isfinite(rate))
        return Result::failure("Sample rate must be positive");
    return Result::success();
}

template <typename T, int C> bool IRCabinetProcessor<T, C>::setImpulseResponse(const float* response, int32_t length)
{
    // The response does not sound yet: processKernelMono switches to it through takeNext at the
    // start of a block.
    return convolvers.prepareNext(response, length, trimThreshold);
}

template <typename T, int C>
ConvolverExchange::Handover IRCabinetProcessor<T, C>::offerImpulseResponse(const float* response, int32_t length)
{
    return convolvers.tryPrepareNext(response, length, trimThreshold);
}

template <typename T, int C> void IRCabinetProcessor<T, C>::reserveImpulseResponse(int32_t maxLength)
{
    // Remembered because blockSizeChanged has to reserve again for the new block size.
    reservedLength = maxLength;
    convolvers.reserve(maxLength, getBlockSize());
}

template <typename T, int C> void IRCabinetProcessor<T, C>::clearImpulseResponse()
{
    // A one followed by 63 zeros: convolving with it returns the input unchanged, so clearing
    // needs no special case in the kernel. The threshold of 0 replaces the usual trimThreshold.
    float unit[unitLength] = {1.0f};
    convolvers.prepareNext(unit, unitLength, 0.0f);
}

template <typename T, int C> void IRCabinetProcessor<T, C>::setDelay(float ms)
{
    // A time of 0 only turns the mix off; the line keeps its previous time. The kernel hands the
    // mix on at its next block.
    if (ms == 0.0f)
    {
        delayMix.store(0.0f, std::memory_order_relaxed);
        return;
    }
    delayMix.store(1.0f, std::memory_order_relaxed);
    delay.setParameter(0, ms);
}

template <typename T, int C> void IRCabinetProcessor<T, C>::setHighPassFrequency(float hz, float mix)
{
    highPass.frequency.store(hz, std::memory_order_seq_cst);
    highPass.mix.store(mix, std::memory_order_seq_cst);
    highPass.changes.fetch_add(1, std::memory_order_seq_cst);
    redesign(highPass);
}

template <typename T, int C> void IRCabinetProcessor<T, C>::setLowPassFrequency(float hz, float mix)
{
    lowPass.frequency.store(hz, std::memory_order_seq_cst);
    lowPass.mix.store(mix, std::memory_order_seq_cst);
    lowPass.changes.fetch_add(1, std::memory_order_seq_cst);
    redesign(lowPass);
}

template <typename T, int C> void IRCabinetProcessor<T, C>::setHighPassMix(float mix)
{
    // The frequency stays as stored, and redesign reads it again along with the new mix.
    highPass.mix.store(mix, std::memory_order_seq_cst);
    highPass.changes.fetch_add(1, std::memory_order_seq_cst);
    redesign(highPass);
}

template <typename T, int C> void IRCabinetProcessor<T, C>::setLowPassMix(float mix)
{
    lowPass.mix.store(mix, std::memory_order_seq_cst);
    lowPass.changes.fetch_add(1, std::memory_order_seq_cst);
    redesign(lowPass);
}

template <typename T, int C> void IRCabinetProcessor<T, C>::setPhaseInverted(bool inverted)
{
    // Only the thread that flips the flag negates the gain, in one atomic step.
    if (phaseInverted.exchange(inverted, std::memory_order_relaxed) == inverted)
        return;
    float gain = inputGain.load(std::memory_order_relaxed);
    // If the gain changes between the load and the exchange, the exchange fails and reloads it, so
    // the sign is flipped on the latest value. With 0.5, inverting gives -0.5; asking for
    // inversion again returns above and leaves -0.5.
    while (!inputGain.compare_exchange_weak(gain, -gain, std::memory_order_relaxed))
    {
    }
}

template <typename T, int C> void IRCabinetProcessor<T, C>::sampleRateChanged(float newRate)
{
    for (FilterSlot* filter : {&highPass, &lowPass})
    {
        // The rate takes the same path of store, count and redesign as a frequency, so a setter
        // running at the same time cannot leave a design for the old rate as the last one
        // published.
        filter->sampleRate.store(newRate, std::memory_order_seq_cst);
        filter->changes.fetch_add(1, std::memory_order_seq_cst);
        redesign(*filter);
    }
    resonance.setSampleRate(newRate);
    // Keeps the fade's duration; both lines make room for the longest delay at the new rate.
    delay.setSampleRate(newRate);
}

template <typename T, int C> void IRCabinetProcessor<T, C>::blockSizeChanged(int newSize)
{
    convolvers.repartitionNext(newSize, trimThreshold);
    if (reservedLength > 0)
        convolvers.reserve(reservedLength, newSize);
    // The scratch buffer only grows. A block larger than it is still processed, in pieces.
    if (newSize > static_cast<int>(scratch.size()))
        scratch.resize(static_cast<std::size_t>(newSize));
    delay.setBlockSize(newSize);
}

template <typename T, int C> void IRCabinetProcessor<T, C>::resetState()
{
    resonance.reset();
    // Only what the kernel is running is reset. A response or filter design still waiting is not
    // taken here; the next block does that.
    convolvers.getActive().reset();
    delay.reset();
    highPass.running.reset();
    lowPass.running.reset();
}

template <typename T, int C> void IRCabinetProcessor<T, C>::processKernelMono(const float* in, float* out, int n)
{
    // Taken once, so a whole block runs through one convolver even when it is split into pieces
    // below.
    FFTConvolver<float, 1>& convolver = convolvers.takeNext();
    adopt(highPass);
    adopt(lowPass);
    const float mix = delayMix.load(std::memory_order_relaxed);
    // The mix is passed on only when it differs from the last one applied, and before
    // takePendingChanges, so that call already finds it in place.
    if (!(mix == appliedDelayMix))
    {
        delay.setParameter(2, mix);
        appliedDelayMix = mix;
    }
    delay.takePendingChanges();

    const float resonanceShare = resonanceMix.load(std::memory_order_relaxed);
    const float gainIn = inputGain.load(std::memory_order_relaxed);
    const float gainOut = outputGain.load(std::memory_order_relaxed);
    float* wet = scratch.data();
    const int capacity = static_cast<int>(scratch.size());
    // With a capacity of 512, 1200 samples run as 512, 512 and 176. The capacity starts at 512 and
    // never shrinks, so each pass advances; n of 0 or less does nothing.
    for (int offset = 0; offset < n;)
    {
        const int count = std::min(n - offset, capacity);
        const float* source = in + offset;
        float* destination = out + offset;
        // The resonance goes to scratch because in and out may be one buffer, and the blend below
        // still needs the dry source. It runs even at a share of 0, which keeps its state current.
        for (int i = 0; i < count; ++i)
            wet[i] = static_cast<float>(resonance.processSample(static_cast<double>(source[i])));
        // A share of 0.25 gives a quarter of the resonance and three quarters of the dry signal.
        for (int i = 0; i < count; ++i)
            destination[i] = resonanceShare * wet[i] + (1.0f - resonanceShare) * source[i];
        float* channels[1] = {destination};
        const DelayStep step = delayStep;
        // The delay chooses the line, the offset and the length for each call; the step reads the
        // piece from destination and writes where it is told. The step is copied to a local so
        // that the lambda need not capture this.
        delay.process(channels, 1, count,
                      [destination, step](DelayMixer<float>& line, float* const* to, int32_t from, int32_t length)
                      { step(line, destination + from, to[0], length); });
        // Phase inversion takes effect here, as a negative input gain.
        BufferMath::scaleFloat(gainIn, destination, count);
        convolver.process(destination, destination, count);
        VicanekFilter<double>* const shaping[] = {&highPass.running, &lowPass.running};
        VicanekFilter<double>::processSeriesFloat(shaping, 2, destination, destination, count);
        BufferMath::scaleFloat(gainOut, destination, count);
        offset += count;
    }
}

template <typename T, int C>
IRCabinetDualChannelProcessor<T, C>::IRCabinetDualChannelProcessor(float sampleRate)
    : SpecializedAudioProcessor<float>(2, 2, sampleRate), channel0(sampleRate), channel1(sampleRate)
{
}

template <typename T, int C>
bool IRCabinetDualChannelProcessor<T, C>::setImpulseResponse(const float* response, int32_t length)
{
    // Both calls are made before the results are combined; a direct && would skip the second
    // channel when the first one fails.
    const bool first = channel0.setImpulseResponse(response, length);
    const bool second = channel1.setImpulseResponse(response, length);
    return first && second;
}

template <typename T, int C> void IRCabinetDualChannelProcessor<T, C>::clearImpulseResponse()
{
    channel0.clearImpulseResponse();
    channel1.clearImpulseResponse();
}

template <typename T, int C> void IRCabinetDualChannelProcessor<T, C>::setDelay(float ms)
{
    channel0.setDelay(ms);
    channel1.setDelay(ms);
}

template <typename T, int C> void IRCabinetDualChannelProcessor<T, C>::setHighPassFrequency(float hz, float mix)
{
    channel0.setHighPassFrequency(hz, mix);
    channel1.setHighPassFrequency(hz, mix);
}

template <typename T, int C> void IRCabinetDualChannelProcessor<T, C>::setLowPassFrequency(float hz, float mix)
{
    channel0.setLowPassFrequency(hz, mix);
    channel1.setLowPassFrequency(hz, mix);
}

template <typename T, int C> void IRCabinetDualChannelProcessor<T, C>::setPhaseInverted(bool inverted)
{
    channel0.setPhaseInverted(inverted);
    channel1.setPhaseInverted(inverted);
}

template <typename T, int C> void IRCabinetDualChannelProcessor<T, C>::sampleRateChanged(float newRate)
{
    channel0.setSampleRate(newRate);
    channel1.setSampleRate(newRate);
}

template <typename T, int C> void IRCabinetDualChannelProcessor<T, C>::blockSizeChanged(int newSize)
{
    channel0.setBlockSize(newSize);
    channel1.setBlockSize(newSize);
}

template <typename T, int C> void IRCabinetDualChannelProcessor<T, C>::resetState()
{
    channel0.reset();
    channel1.reset();
}

template <typename T, int C>
void IRCabinetDualChannelProcessor<T, C>::processKernelMono(const float* in, float* out, int n)
{
    // Mono uses the first chain alone and ignores the pan.
    channel0.processMono(in, out, n);
}

template <typename T, int C>
void IRCabinetDualChannelProcessor<T, C>::processKernelMonoToStereo(const float* in, float* outL, float* outR, int n)
{
    channel0.processMono(in, outL, n);
    // One chain serves both sides, which saves a second convolution. The copy must come before the
    // scaling, or the right side would get the left gain as well. A pan of 0.25 gives 0.75 left
    // and 0.25 right; the centre, 0.5, halves both.
    std::copy_n(outL, std::max(n, 0), outR);
    const float p = pan.load(std::memory_order_relaxed);
    BufferMath::scaleFloat(1.0f - p, outL, n);
    BufferMath::scaleFloat(p, outR, n);
}

template <typename T, int C>
void IRCabinetDualChannelProcessor<T, C>::processKernelStereo(const float* inL, const float* inR, float* outL,
                                                              float* outR, int n)
{
    // The pan acts as a balance on the finished channels: no signal crosses from one side to the
    // other.
    processKernelStereoB(inL, inR, outL, outR, n);
    const float p = pan.load(std::memory_order_relaxed);
    BufferMath::scaleFloat(1.0f - p, outL, n);
    BufferMath::scaleFloat(p, outR, n);
}

template <typename T, int C>
void IRCabinetDualChannelProcessor<T, C>::processKernelStereoB(const float* inL, const float* inR, float* outL,
                                                               float* outR, int n)
{
    // Left is written before right is read, so outL must not be the buffer of inR. Each input may
    // share its own output. No pan is applied here.
    channel0.processMono(inL, outL, n);
    channel1.processMono(inR, outR, n);
}

// The member definitions live in this source file, so another T or C needs its own instantiation
// here to link.
template class IRCabinetProcessor<float, 1>;
template class IRCabinetDualChannelProcessor<float, 1>;

} // namespace Pyrane
