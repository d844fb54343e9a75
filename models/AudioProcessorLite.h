#pragma once

#include <algorithm>
#include <atomic>
#include <memory>

namespace PyraneLib
{

// The framework-free processor behind every circuit model and every adapter that owns one: a
// sample rate, a flat list of parameter records (values 0..1, set by index), a reset, and three
// processing entries that one switch turns between the object's own processing and a plain copy.
//
// Threads: parameters and states may change on a control thread while the audio thread processes.
// The states and the entry pointers are atomic words, so the audio thread always jumps through a
// whole pointer that the latest state change chose; no lock is taken anywhere.
//
// Family only keeps the models' declaration and the adapters' declaration distinct types.
template <typename T, typename Family> class BasicAudioProcessorLite
{
public:
    static constexpr int activeState = 10;
    static constexpr int bypassedState = 11;

    struct Parameter
    {
        int index = -1;             // -1 in records that carry no name
        const char* name = nullptr; // not owned
        float value = 0.5f;
        float defaultValue = 0.5f;
    };

    using MonoEntry = void (*)(BasicAudioProcessorLite&, const T*, T*, int);
    using MonoToStereoEntry = void (*)(BasicAudioProcessorLite&, const T*, T*, T*, int);
    using StereoEntry = void (*)(BasicAudioProcessorLite&, const T*, const T*, T*, T*, int);

    BasicAudioProcessorLite(float rate, int numParameters)
        : sampleRate(rate), parameters(std::make_unique<Parameter[]>(static_cast<size_t>(std::max(0, numParameters)))),
          parameterCount(std::max(0, numParameters))
    {
        updateEntryPoints();
    }
    virtual ~BasicAudioProcessorLite() = default;

    BasicAudioProcessorLite(const BasicAudioProcessorLite&) = delete;
    BasicAudioProcessorLite& operator=(const BasicAudioProcessorLite&) = delete;

    // Audio thread: each entry only jumps through its pointer.
    void process(const T* in, T* out, int n) { monoEntry.load(std::memory_order_acquire)(*this, in, out, n); }
    void processMonoToStereo(const T* in, T* outL, T* outR, int n)
    {
        monoToStereoEntry.load(std::memory_order_acquire)(*this, in, outL, outR, n);
    }
    void processStereo(const T* inL, const T* inR, T* outL, T* outR, int n)
    {
        stereoEntry.load(std::memory_order_acquire)(*this, inL, inR, outL, outR, n);
    }

    virtual void prepare(float /*rate*/) {}
    virtual void setMaximumBlockSize(int /*n*/) {}
    virtual void setParameter(int /*index*/, float /*value*/) {}
    virtual void reset() {}

    virtual void processActive(const T* /*in*/, T* /*out*/, int /*n*/) {}
    virtual void processMonoToStereoActive(const T* /*in*/, T* /*outL*/, T* /*outR*/, int /*n*/) {}
    virtual void processStereoActive(const T* /*inL*/, const T* /*inR*/, T* /*outL*/, T* /*outR*/, int /*n*/) {}

    // Sample by sample from the first, so in place is fine.
    virtual void processBypassed(const T* in, T* out, int n)
    {
        // In place there is nothing to move.
        if (in == out)
            return;
        for (int i = 0; i < n; ++i)
            out[i] = in[i];
    }
    virtual void processMonoToStereoBypassed(const T* in, T* outL, T* outR, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const T x = in[i];
            outL[i] = x;
            outR[i] = x;
        }
    }
    virtual void processStereoBypassed(const T* inL, const T* inR, T* outL, T* outR, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const T l = inL[i], r = inR[i];
            outL[i] = l;
            outR[i] = r;
        }
    }

    // Effective state: the requested state when it is not active, else the status state. Active
    // points the entries at the object's processing, bypassed at the copies; anything else keeps them.
    void updateEntryPoints()
    {
        const int requested = requestedState.load(std::memory_order_relaxed);
        const int effective = requested != activeState ? requested : statusState.load(std::memory_order_relaxed);
        if (effective == activeState)
        {
            monoEntry.store(&monoActive, std::memory_order_release);
            monoToStereoEntry.store(&monoToStereoActive, std::memory_order_release);
            stereoEntry.store(&stereoActive, std::memory_order_release);
        }
        else if (effective == bypassedState)
        {
            monoEntry.store(&monoBypassed, std::memory_order_release);
            monoToStereoEntry.store(&monoToStereoBypassed, std::memory_order_release);
            stereoEntry.store(&stereoBypassed, std::memory_order_release);
        }
    }

    void setState(int state)
    {
        if (state == requestedState.load(std::memory_order_relaxed))
            return;
        requestedState.store(state, std::memory_order_relaxed);
        updateEntryPoints();
    }

    int getRequestedState() const { return requestedState.load(std::memory_order_relaxed); }
    int getStatusState() const { return statusState.load(std::memory_order_relaxed); }
    bool isActive() const { return monoEntry.load(std::memory_order_acquire) == &monoActive; }

    // The status half of the state pair, as an owner switches an adapter; re-points only on a change.
    void setStatusState(int state)
    {
        if (state == statusState.load(std::memory_order_relaxed))
            return;
        statusState.store(state, std::memory_order_relaxed);
        updateEntryPoints();
    }

    float sampleRate;
    int maximumBlockSize = 0;
    std::unique_ptr<Parameter[]> parameters;
    int parameterCount;

protected:
    // Parameter 0 of every model: active at 0.5 and above.
    void applyStatus(float value) { setStatusState(value >= 0.5f ? activeState : bypassedState); }

    void setRecord(int index, const char* name, float defaultValue)
    {
        parameters[static_cast<size_t>(index)] = Parameter{index, name, defaultValue, defaultValue};
    }

    // Applies every record's value through setParameter, in index order.
    void applyAllParameters()
    {
        for (int i = 0; i < parameterCount; ++i)
            setParameter(i, parameters[static_cast<size_t>(i)].value);
    }

private:
    static void monoActive(BasicAudioProcessorLite& p, const T* in, T* out, int n) { p.processActive(in, out, n); }
    static void monoToStereoActive(BasicAudioProcessorLite& p, const T* in, T* outL, T* outR, int n)
    {
        p.processMonoToStereoActive(in, outL, outR, n);
    }
    static void stereoActive(BasicAudioProcessorLite& p, const T* inL, const T* inR, T* outL, T* outR, int n)
    {
        p.processStereoActive(inL, inR, outL, outR, n);
    }
    static void monoBypassed(BasicAudioProcessorLite& p, const T* in, T* out, int n) { p.processBypassed(in, out, n); }
    static void monoToStereoBypassed(BasicAudioProcessorLite& p, const T* in, T* outL, T* outR, int n)
    {
        p.processMonoToStereoBypassed(in, outL, outR, n);
    }
    static void stereoBypassed(BasicAudioProcessorLite& p, const T* inL, const T* inR, T* outL, T* outR, int n)
    {
        p.processStereoBypassed(inL, inR, outL, outR, n);
    }

    std::atomic<int> requestedState{activeState};
    std::atomic<int> statusState{activeState};
    std::atomic<MonoEntry> monoEntry{nullptr};
    std::atomic<MonoToStereoEntry> monoToStereoEntry{nullptr};
    std::atomic<StereoEntry> stereoEntry{nullptr};
};

struct CircuitModelFamily;

// The base of every circuit model.
template <typename T> using AudioProcessorLite = BasicAudioProcessorLite<T, CircuitModelFamily>;

} // namespace PyraneLib

struct CircuitAdapterFamily;

// The base of the adapters that let the block framework own a circuit model; unrelated to the
// models' own base.
template <typename T> using AudioProcessorLite = PyraneLib::BasicAudioProcessorLite<T, CircuitAdapterFamily>;
