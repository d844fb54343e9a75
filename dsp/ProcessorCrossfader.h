#pragma once

#include "core/ConcurrentObject.h"
#include "dsp/BufferMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Pyrane
{

// One faded parameter change on its way to the audio thread.
struct ParameterChange
{
    int32_t index = 0;
    float value = -1.0f;
};

// destination[i] = g * other[i] + (1 - g) * destination[i], with g the fade curve (skew 9, knee
// 0.1) at the running position: start for the first sample, then one step further per sample,
// never beyond 1.
void crossfadeBuffers(float* destination, const float* other, int32_t n, float step, int32_t curveType, float start);
void crossfadeBuffers(double* destination, const double* other, int32_t n, double step, int32_t curveType,
                      double start);

// Hides a parameter change that cannot happen smoothly (a resized delay, new reverb lengths) by
// running two complete copies of a processing object P on samples of type T. A change to a
// faded parameter goes to the idle copy only; the next kernel call then runs both copies on the
// same input and fades from the active copy's output to the idle one's, swaps the roles when the
// fade is over and brings the old copy up to date. Other parameters reach both copies at once.
//
// Faded changes may come from any thread: each passes through a latest-value slot that the audio
// thread takes at the start of a kernel call while no fade runs, so a fade always runs on a
// stable pair of copies and only the newest change per parameter survives.
//
// P provides setParameter(int, T), getParameter(int) -> T, reset(), setSampleRate(float) and
// getSampleRate(); the history hand-over needs copyStateFrom(const P&), without which it is off.
// A copy whose change finishes elsewhere (a render left to another thread) provides settle() ->
// bool, true once its change is in force: the fade then waits for it, the active copy playing
// alone meanwhile, so the fade never runs towards a copy that still sounds as before.
template <typename P, typename T> class ProcessorCrossfader
{
public:
    static constexpr int maxChannels = 2;

    // startIdleFromActive: each fade starts the idle copy from the active copy's state before the
    // change, so a copy whose output depends on stored history (a delay line) does not start
    // from silence.
    ProcessorCrossfader(std::unique_ptr<P> activeCopy, std::unique_ptr<P> idleCopy, float fadeMs, int32_t curve,
                        bool startIdleFromActive = false)
        : active(std::move(activeCopy)), idle(std::move(idleCopy)), curveType(curve),
          copyActiveState(startIdleFromActive), sampleRate(active->getSampleRate())
    {
        setFadeLength(fadeLengthFor(fadeMs, sampleRate));
        setBlockSize(512);
    }

    ProcessorCrossfader(const ProcessorCrossfader&) = delete;
    ProcessorCrossfader& operator=(const ProcessorCrossfader&) = delete;

    // Registers a faded parameter; owners do so once, at the end of construction.
    void addFadedParameter(int32_t index)
    {
        if (findRecord(index) != nullptr)
            return;
        faded.push_back(std::make_unique<Record>(index));
    }

    bool hasFadedParameter(int32_t index) const { return findRecord(index) != nullptr; }

    // Any thread. A faded change waits for the next kernel call; any other goes to both copies.
    void setParameter(int32_t index, float value)
    {
        if (Record* record = findRecord(index))
        {
            record->slot.publish({index, value});
            return;
        }
        active->setParameter(index, static_cast<T>(value));
        idle->setParameter(index, static_cast<T>(value));
    }

    // Audio thread, at the start of every kernel call.
    void takePendingChanges()
    {
        if (fading)
            return;
        for (auto& record : faded)
        {
            if (!record->slot.take())
                continue;
            const ParameterChange change = record->slot.get();
            const T value = static_cast<T>(change.value);
            // Any difference starts a fade; NaN counts as different.
            if (value == active->getParameter(change.index))
                continue;
            if constexpr (canCopyState)
                if (!fading && copyActiveState)
                    idle->copyStateFrom(*active);
            idle->setParameter(change.index, value);
            fading = true;
        }
    }

    // Runs the block: run(copy, destinations, offset, count) makes copy process samples
    // offset .. offset + count of the owner's input into destinations[channel][0 .. count).
    // During a fade the idle copy runs first, so with in-place buffers both copies read the
    // unchanged input.
    template <typename Run> void process(T* const* outputs, int32_t channels, int32_t n, Run&& run)
    {
        // A fade that has begun runs to its end whatever the idle copy says meanwhile.
        if (!fading || (fadePosition == 0 && !idleSettled()))
        {
            run(*active, outputs, 0, n);
            return;
        }
        channels = std::min(channels, maxChannels);
        for (int32_t offset = 0; offset < n && fading;)
        {
            const int32_t count = std::min(n - offset, scratchCapacity);
            T* scratch[maxChannels] = {scratchBuffers[0].get(), scratchBuffers[1].get()};
            T* destinations[maxChannels] = {outputs[0] + offset, channels > 1 ? outputs[1] + offset : nullptr};
            run(*idle, scratch, offset, count);
            run(*active, destinations, offset, count);
            for (int32_t c = 0; c < channels; ++c)
                crossfadeBuffers(destinations[c], scratch[c], count, fadeStep, curveType,
                                 static_cast<T>(fadePosition) * fadeStep);
            fadePosition += count;
            offset += count;
            completeFade();
            // A fade that ended inside the block leaves the rest to the new active copy alone.
            if (!fading && offset < n)
            {
                T* rest[maxChannels] = {outputs[0] + offset, channels > 1 ? outputs[1] + offset : nullptr};
                run(*active, rest, offset, n - offset);
            }
        }
    }

    // Scratch room for blocks of n samples: the smallest power of two >= n, never shrinking.
    void setBlockSize(int32_t n)
    {
        if (n <= scratchCapacity)
            return;
        int32_t capacity = 1;
        while (capacity < n)
            capacity *= 2;
        for (auto& buffer : scratchBuffers)
            buffer.reset(BufferMath::allocateAligned<T>(capacity));
        scratchCapacity = capacity;
    }

    // Keeps the fade duration; a running fade starts over.
    void setSampleRate(float newRate)
    {
        const double ms = std::max(0.0, static_cast<double>(fadeLength) / sampleRate * 1000.0);
        setFadeLength(fadeLengthFor(static_cast<float>(ms), newRate));
        fadePosition = 0;
        sampleRate = newRate;
        active->setSampleRate(newRate);
        idle->setSampleRate(newRate);
    }

    // Both copies start from rest; a running fade starts over.
    void reset()
    {
        active->reset();
        idle->reset();
        fadePosition = 0;
    }

    P& getActive() { return *active; }
    P& getIdle() { return *idle; }
    bool isFading() const { return fading; }
    int32_t getFadeLength() const { return fadeLength; }
    int32_t getFadePosition() const { return fadePosition; }
    int32_t getScratchCapacity() const { return scratchCapacity; }

private:
    static constexpr bool canCopyState = requires(P & to, const P& from) { to.copyStateFrom(from); };
    static constexpr bool canSettle = requires(P & copy) { copy.settle(); };

    bool idleSettled()
    {
        if constexpr (canSettle)
            return idle->settle();
        else
            return true;
    }

    struct Record
    {
        explicit Record(int32_t parameter) : slot(ParameterChange{parameter, -1.0f}), index(parameter) {}
        ConcurrentObject<ParameterChange> slot;
        const int32_t index;
    };

    struct AlignedDeleter
    {
        void operator()(T* buffer) const { BufferMath::freeAligned(buffer); }
    };

    static int32_t fadeLengthFor(float ms, float rate)
    {
        const double samples = std::ceil(static_cast<double>(rate) * ms / 1000.0);
        if (!(samples >= 0.0) || samples > 2147483647.0)
            return 0;
        return static_cast<int32_t>(samples);
    }

    void setFadeLength(int32_t length)
    {
        fadeLength = length;
        // A zero-length fade would step by infinity; it lasts one sample instead.
        fadeStep = T(1) / static_cast<T>(std::max(length, 1));
    }

    Record* findRecord(int32_t index) const
    {
        for (auto& record : faded)
            if (record->index == index)
                return record.get();
        return nullptr;
    }

    void completeFade()
    {
        if (fadePosition < fadeLength)
            return;
        for (auto& record : faded)
        {
            // Compared and handed over at the precision the changes travel in.
            const float target = static_cast<float>(idle->getParameter(record->index));
            if (!(target == static_cast<float>(active->getParameter(record->index))))
                active->setParameter(record->index, static_cast<T>(target));
        }
        std::swap(active, idle);
        idle->reset();
        fading = false;
        fadePosition = 0;
    }

    std::unique_ptr<P> active;
    std::unique_ptr<P> idle;
    std::vector<std::unique_ptr<Record>> faded;
    bool fading = false;
    int32_t curveType;
    bool copyActiveState;
    float sampleRate;
    int32_t fadeLength = 0;
    int32_t fadePosition = 0;
    T fadeStep = T(1);
    std::unique_ptr<T, AlignedDeleter> scratchBuffers[maxChannels];
    int32_t scratchCapacity = 0;
};

} // namespace Pyrane
