#include "cabinet/RadialIR4DCabinetProcessor.h"

#include "cabinet/MinimumPhaseCorrection.h"
#include "dsp/BufferMath.h"
#include "dsp/RealTimeScope.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <thread>

namespace Pyrane
{
namespace
{
constexpr int unitLength = 64;
constexpr float correctionThreshold = 1e-6f;

void prepareUnit(FFTConvolver<float, 1>& convolver)
{
    float unit[unitLength] = {1.0f};
    convolver.prepare(unit, unitLength, unitLength, 0.0f);
}
} // namespace

RadialIR4DCabinetProcessor::RadialIR4DCabinetProcessor(const IRHandler& irSet, float sampleRate)
    : SpecializedAudioProcessor<float>(1, 1, sampleRate), set(irSet),
      mix(std::bit_ceil(static_cast<unsigned>(std::max(irSet.ns, 1))), 0.0f), chain(sampleRate)
{
    chain.setDelayStep(&RadialIR4DCabinetProcessor::processDelayBlock);
    prepareUnit(correction);
    planForRate(sampleRate);
    updatePosition();
}

RadialIR4DCabinetProcessor::~RadialIR4DCabinetProcessor() = default;

int RadialIR4DCabinetProcessor::renderedLengthAt(int ns, float setRate, float rate)
{
    if (rate == setRate)
        return ns;
    const float ratio = rate / setRate;
    return static_cast<int>(static_cast<float>(ns) * ratio) + 1;
}

void RadialIR4DCabinetProcessor::planForRate(float rate)
{
    const int ns = set.ns;
    plannedRate = rate;
    int longest = ns;
    if (rate != set.sr && rate > 0.0f && set.sr > 0.0f)
    {
        resampler.prepare(set.sr, rate);
        longest = renderedLengthAt(ns, set.sr, rate);
        // Room for every rate up to the highest planned, so a later rate rarely grows it.
        const int planned = renderedLengthAt(ns, set.sr, std::max(rate, highestPlannedRate));
        if (static_cast<int>(resampled.size()) < planned)
            resampled.assign(static_cast<std::size_t>(planned), 0.0f);
    }
    chain.reserveImpulseResponse(longest);
}

void RadialIR4DCabinetProcessor::setPosition(float x, float y)
{
    X.store(x, std::memory_order_relaxed);
    Y.store(y, std::memory_order_relaxed);
    updatePosition();
}

void RadialIR4DCabinetProcessor::updatePosition()
{
    render();
}

void RadialIR4DCabinetProcessor::render()
{
    renderRequested.store(true, std::memory_order_release);
    if (!RealTimeScope::isActive())
        renderPending();
}

bool RadialIR4DCabinetProcessor::settle()
{
    if (!RealTimeScope::isActive())
        renderPending();
    return !renderRequested.load(std::memory_order_acquire) && !rendering.load(std::memory_order_acquire);
}

void RadialIR4DCabinetProcessor::renderPending()
{
    // A thread renders a bounded number of times per call: a microphone moving on every block
    // would otherwise keep a control call re-rendering for as long as the drag lasts.
    constexpr int maximumRenders = 2;
    int renders = 0;
    while (renderRequested.load(std::memory_order_acquire))
    {
        // Another thread renders: it sees the request before it lets go.
        if (rendering.exchange(true, std::memory_order_acquire))
            return;
        bool handed = true;
        while (handed && renders < maximumRenders && renderRequested.exchange(false, std::memory_order_acq_rel))
        {
            handed = renderExclusive();
            ++renders;
        }
        if (!handed)
        {
            // Retried by the next block (or the next render), never waited for here.
            renderRequested.store(true, std::memory_order_release);
            renderDeferred.store(true, std::memory_order_release);
            releaseExclusive();
            return;
        }
        if (renders >= maximumRenders)
        {
            // A request that arrives before the release is left to the next block.
            renderDeferred.store(true, std::memory_order_release);
            releaseExclusive();
            return;
        }
        releaseExclusive();
    }
}

void RadialIR4DCabinetProcessor::acquireExclusive() noexcept
{
    while (rendering.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
}

bool RadialIR4DCabinetProcessor::renderExclusive()
{
    const int ns = set.ns;
    const float z = getZ(), w = getW();
    grid.update(set, getX(), getY(), z, w);
    grid.blend(set, mix.data());
    correction.reset();
    correction.process(mix.data(), mix.data(), ns);

    // The rate the storage was planned for: a new rate lands with the hook's own render, so a
    // render racing the hook never plans (allocates, reserves) itself.
    const float rate = plannedRate;
    if (rate != set.sr && rate > 0.0f && set.sr > 0.0f)
    {
        const int m = renderedLengthAt(ns, set.sr, rate);
        if (resampler.isPrepared() && m <= static_cast<int>(resampled.size()))
        {
            resampler.process(mix.data(), ns, resampled.data(), m);
            BufferMath::scaleFloat(set.sr / rate, resampled.data(), m);
            rendered = resampled.data();
            renderedLength = m;
        }
    }
    else
    {
        rendered = mix.data();
        renderedLength = ns;
    }
    if (rendered != nullptr &&
        chain.offerImpulseResponse(rendered, renderedLength) == ConvolverExchange::Handover::busy)
        return false;

    float delayMs = 0.0f;
    if (set.distanceDelay)
    {
        const float distance = set.zmin + (set.zmax - set.zmin) * z;
        delayMs = std::max(0.0f, distance / speedOfSound * 44100.0f) * 1000.0f / 44100.0f;
    }
    chain.setDelay(delayMs);
    const float gain = std::pow(10.0f, -(set.zgl * z + set.rgl * grid.radius + set.wgl * w) * 0.05f);
    chain.setInputGain(chain.isPhaseInverted() ? -gain : gain);
    lastDelayMs.store(delayMs, std::memory_order_relaxed);
    lastGain.store(gain, std::memory_order_relaxed);
    return true;
}

bool RadialIR4DCabinetProcessor::setCorrectionResponse(const float* response, int length)
{
    if (response == nullptr || length <= 0)
        return false;
    acquireExclusive();
    const bool taken = correction.setImpulseResponse(response, std::min(length, set.ns), correctionThreshold, true);
    releaseExclusive();
    render();
    return taken;
}

void RadialIR4DCabinetProcessor::computeCorrection(float* out, const float* target, int targetLength, float x, float y,
                                                   float z, float w)
{
    const int ns = set.ns;
    std::vector<float> targetBuffer(static_cast<std::size_t>(ns), 0.0f);
    if (target != nullptr && targetLength > 0)
        std::copy_n(target, std::min(ns, targetLength), targetBuffer.begin());

    // The uncorrected blend at the given position; the renderer's own position stays.
    acquireExclusive();
    prepareUnit(correction);
    RadialGridPosition at;
    at.update(set, x, y, z, w);
    at.blend(set, mix.data());
    computeMinimumPhaseCorrection(out, mix.data(), targetBuffer.data(), ns);
    releaseExclusive();
    render();
}

void RadialIR4DCabinetProcessor::processDelayBlock(DelayMixer<float>& mixer, const float* in, float* out, int32_t n)
{
    DelayLine<float>& line = mixer.getLine();
    const int32_t length = line.getCapacity();
    // Nothing below changes the settings, so the tap and the mix hold for the whole block.
    const float d = mixer.getParameter(0) * line.getSampleRate() * 0.001f;
    const int32_t e = std::clamp(static_cast<int32_t>(std::clamp(d, 0.0f, 1.0e9f)), 0, length - 1);
    const float fraction = d - static_cast<float>(e);
    const float m = mixer.getMix();
    const float dry = 1.0f - m;
    for (int32_t k = 0; k < n; ++k)
    {
        const float x = in[k];
        line.write(x);
        line.advance();
        const float a = line.behind(e);
        const float b = line.behind(e + 1);
        const float y = (b - a) * fraction + a;
        out[k] = y * m + dry * x;
    }
}

void RadialIR4DCabinetProcessor::sampleRateChanged(float newRate)
{
    chain.setSampleRate(newRate);
    acquireExclusive();
    planForRate(newRate);
    releaseExclusive();
    render();
}

void RadialIR4DCabinetProcessor::blockSizeChanged(int newSize)
{
    // The chain's convolvers change: a render meanwhile leaves its request to the one below
    // instead of finding them busy.
    acquireExclusive();
    chain.setBlockSize(newSize);
    releaseExclusive();
    renderPending();
}

void RadialIR4DCabinetProcessor::resetState()
{
    chain.reset();
}

void RadialIR4DCabinetProcessor::processKernelMono(const float* in, float* out, int n)
{
    // Playing in real time, the service retries a render that met busy convolvers.
    if (!RealTimeScope::isActive() && renderDeferred.load(std::memory_order_relaxed) &&
        renderDeferred.exchange(false, std::memory_order_acquire))
        renderPending();
    chain.processMono(in, out, n);
}

} // namespace Pyrane
