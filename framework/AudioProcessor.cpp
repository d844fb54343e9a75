/*
 * Routes each audio block through a table of function pointers, one table per sample type, so that
 * the current state (process, bypass, silence, warm-up or tail) is chosen once and not tested per
 * call. Setters store their values in atomics and post change bits into one pending word; the next
 * processing call takes that word up, rebinds the tables and then runs the block. Warm-up and tail
 * count samples and switch to a target state by themselves when the ramp is over. Tables, routed
 * state and ramp position belong to the audio thread after construction.
 */
#include "framework/AudioProcessor.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Pyrane
{

namespace
{
// The tail feeds the kernel silence in frames of this many samples, on the stack.
constexpr int tailFrame = 32;

// A duration in samples (already rounded up): none for a negative or non-finite value, and none
// when it does not fit an int.
int toSampleCount(double samples)
{
    // Written as a negated comparison because comparisons with NaN are false, so NaN also ends
    // here. Infinity is caught by the second test, which must come before the cast: converting an
    // out-of-range double to int is undefined.
    if (!(samples > 0.0) || samples > static_cast<double>(INT_MAX))
        return 0;
    return static_cast<int>(samples);
}

template <typename T> void copy(const T* source, T* destination, int n)
{
    // Blocks may run in place, so source and destination can be the same buffer; then there is
    // nothing to move.
    if (source != destination && n > 0)
        std::copy_n(source, n, destination);
}

template <typename T> void zero(T* buffer, int n)
{
    if (n > 0)
        std::fill_n(buffer, n, T(0));
}

template <typename T> void addTo(T* destination, const T* source, int n)
{
    for (int i = 0; i < n; ++i)
        destination[i] += source[i];
}
} // namespace

// The functions that the route tables point to, and the code that fills the tables. They are
// static and take the block as an argument, so plain function pointers of one signature can stand
// for a kernel, a copy or a ramp step.
struct AudioProcessor::Routines
{
    // These types also pick the overload: the kernels exist for double and float under one name,
    // and the parameter type built from T decides which one a template argument means. A call
    // through such a pointer still dispatches virtually, so a subclass's kernel runs.
    template <typename T> using MonoMember = void (AudioProcessor::*)(const T*, T*, int);
    template <typename T> using MonoToStereoMember = void (AudioProcessor::*)(const T*, T*, T*, int);
    template <typename T> using StereoMember = void (AudioProcessor::*)(const T*, const T*, T*, T*, int);

    // Calls one fixed virtual operation of the block: a kernel or a silence routine.
    template <typename T, MonoMember<T> op> static void call(AudioProcessor& p, const T* in, T* out, int n)
    {
        (p.*op)(in, out, n);
    }
    template <typename T, MonoToStereoMember<T> op>
    static void call(AudioProcessor& p, const T* in, T* outL, T* outR, int n)
    {
        (p.*op)(in, outL, outR, n);
    }
    template <typename T, StereoMember<T> op>
    static void call(AudioProcessor& p, const T* inL, const T* inR, T* outL, T* outR, int n)
    {
        (p.*op)(inL, inR, outL, outR, n);
    }

    template <typename T> static void bypass(AudioProcessor&, const T* in, T* out, int n) { copy(in, out, n); }
    template <typename T> static void bypass(AudioProcessor&, const T* in, T* outL, T* outR, int n)
    {
        copy(in, outL, n);
        copy(in, outR, n);
    }
    template <typename T> static void bypass(AudioProcessor&, const T* inL, const T* inR, T* outL, T* outR, int n)
    {
        copy(inL, outL, n);
        copy(inR, outR, n);
    }

    // Runs the kernel on the real input so that its filters and delays fill up, then discards what
    // it wrote. Clearing must follow the kernel, because in an in-place call the output is also
    // the input.
    template <typename T, MonoMember<T> kernel> static void warmUp(AudioProcessor& p, const T* in, T* out, int n)
    {
        (p.*kernel)(in, out, n);
        zero(out, n);
        // Comes last because it can rebind the tables. The current block is then already finished,
        // and the new state starts with the next call.
        p.advanceRamp(n);
    }
    template <typename T, MonoToStereoMember<T> kernel>
    static void warmUp(AudioProcessor& p, const T* in, T* outL, T* outR, int n)
    {
        (p.*kernel)(in, outL, outR, n);
        zero(outL, n);
        zero(outR, n);
        p.advanceRamp(n);
    }
    template <typename T, StereoMember<T> kernel>
    static void warmUp(AudioProcessor& p, const T* inL, const T* inR, T* outL, T* outR, int n)
    {
        (p.*kernel)(inL, inR, outL, outR, n);
        zero(outL, n);
        zero(outR, n);
        p.advanceRamp(n);
    }

    // The dry signal passes; the kernel's response to silence, frame by frame, is added to it.
    template <typename T, MonoMember<T> kernel> static void tail(AudioProcessor& p, const T* in, T* out, int n)
    {
        // The dry copy has to be in place before the loop adds to it. When input and output are
        // the same buffer, it is already there.
        copy(in, out, n);
        T frame[tailFrame];
        for (int position = 0; position < n; position += tailFrame)
        {
            // For n = 80 the frames are 32, 32 and 16 samples. A kernel therefore has to accept
            // short blocks and run in place, as the same frame is its input and its output.
            const int count = std::min(tailFrame, n - position);
            zero(frame, count);
            (p.*kernel)(frame, frame, count);
            addTo(out + position, frame, count);
        }
        // Advanced once by the whole block and not per frame, so the routes cannot change while
        // the loop still runs this kernel.
        p.advanceRamp(n);
    }
    template <typename T, MonoToStereoMember<T> kernel>
    static void tail(AudioProcessor& p, const T* in, T* outL, T* outR, int n)
    {
        copy(in, outL, n);
        copy(in, outR, n);
        T left[tailFrame];
        T right[tailFrame];
        for (int position = 0; position < n; position += tailFrame)
        {
            const int count = std::min(tailFrame, n - position);
            zero(left, count);
            // Only an output here, but cleared too: a kernel that leaves it untouched then adds
            // nothing, not uninitialised stack data.
            zero(right, count);
            (p.*kernel)(left, left, right, count);
            addTo(outL + position, left, count);
            addTo(outR + position, right, count);
        }
        p.advanceRamp(n);
    }
    template <typename T, StereoMember<T> kernel>
    static void tail(AudioProcessor& p, const T* inL, const T* inR, T* outL, T* outR, int n)
    {
        copy(inL, outL, n);
        copy(inR, outR, n);
        T left[tailFrame];
        T right[tailFrame];
        for (int position = 0; position < n; position += tailFrame)
        {
            const int count = std::min(tailFrame, n - position);
            // Cleared again for each frame, since the previous pass left the kernel's output in
            // these buffers and it would otherwise be fed back as input.
            zero(left, count);
            zero(right, count);
            (p.*kernel)(left, right, left, right, count);
            addTo(outL + position, left, count);
            addTo(outR + position, right, count);
        }
        p.advanceRamp(n);
    }

    template <typename T>
    static void silenceChannels(AudioProcessor&, const T* const*, T* const* outputs, int, int numOutputs, int n)
    {
        for (int i = 0; i < numOutputs; ++i)
            zero(outputs[i], n);
    }

    template <typename T>
    static void copyChannels(AudioProcessor&, const T* const* inputs, T* const* outputs, int numInputs, int numOutputs,
                             int n)
    {
        for (int i = 0; i < std::min(numInputs, numOutputs); ++i)
            copy(inputs[i], outputs[i], n);
    }

    // Generic entry for a mode: hands channels 0 (and 1) to the shape entry point. A call with
    // fewer channels than the shape needs gets silence rather than a read past its arrays.
    template <typename T, int mode>
    static void shape(AudioProcessor& p, const T* const* inputs, T* const* outputs, int numInputs, int numOutputs,
                      int n)
    {
        // Relies on the enum order: the two stereo modes must have the highest values, or the
        // wrong number of inputs is checked.
        const int inputsNeeded = mode >= Stereo ? 2 : 1;
        const int outputsNeeded = mode == Mono ? 1 : 2;
        if (numInputs < inputsNeeded || numOutputs < outputsNeeded)
            return silenceChannels(p, inputs, outputs, numInputs, numOutputs, n);
        // Goes through the shape entry points and not straight to the kernels, so that the shape
        // routes apply warm-up or tail to generic calls as well. Those entry points look for
        // pending changes again, which costs one load when there are none.
        if constexpr (mode == Mono)
            p.processMono(inputs[0], outputs[0], n);
        else if constexpr (mode == MonoToStereoB)
            p.processMonoToStereoB(inputs[0], outputs[0], outputs[1], n);
        else if constexpr (mode == MonoToStereo)
            p.processMonoToStereo(inputs[0], outputs[0], outputs[1], n);
        else if constexpr (mode == Stereo)
            p.processStereo(inputs[0], inputs[1], outputs[0], outputs[1], n);
        else
            p.processStereoB(inputs[0], inputs[1], outputs[0], outputs[1], n);
    }

    // Fills the shape routes for one state. Bypass and silence also set the generic route, as they
    // treat channels alike whatever the mode; the other states leave it alone, so the caller must
    // bind it by mode afterwards.
    template <typename T> static void bindShapes(RouteTable<T>& r, int effectiveState)
    {
        switch (effectiveState)
        {
        case Process:
            r.mono = &call<T, &AudioProcessor::processKernelMono>;
            r.monoToStereoB = &call<T, &AudioProcessor::processKernelMonoToStereoB>;
            r.monoToStereo = &call<T, &AudioProcessor::processKernelMonoToStereo>;
            r.stereo = &call<T, &AudioProcessor::processKernelStereo>;
            r.stereoB = &call<T, &AudioProcessor::processKernelStereoB>;
            break;
        // No kernel runs in this state, so filters and delay lines keep what they held when bypass
        // began, unless a reset clears them.
        case Bypass:
            r.mono = &bypass<T>;
            r.monoToStereoB = &bypass<T>;
            r.monoToStereo = &bypass<T>;
            r.stereo = &bypass<T>;
            r.stereoB = &bypass<T>;
            r.generic = &copyChannels<T>;
            break;
        case Silence:
            r.mono = &call<T, &AudioProcessor::silenceMono>;
            r.monoToStereoB = &call<T, &AudioProcessor::silenceMonoToStereoB>;
            r.monoToStereo = &call<T, &AudioProcessor::silenceMonoToStereo>;
            r.stereo = &call<T, &AudioProcessor::silenceStereo>;
            r.stereoB = &call<T, &AudioProcessor::silenceStereoB>;
            // A generic call in this state clears every output channel it is given, not just the
            // first two, and does not go through the block's own silence routines.
            r.generic = &silenceChannels<T>;
            break;
        case WarmUp:
            r.mono = &warmUp<T, &AudioProcessor::processKernelMono>;
            r.monoToStereoB = &warmUp<T, &AudioProcessor::processKernelMonoToStereoB>;
            r.monoToStereo = &warmUp<T, &AudioProcessor::processKernelMonoToStereo>;
            r.stereo = &warmUp<T, &AudioProcessor::processKernelStereo>;
            r.stereoB = &warmUp<T, &AudioProcessor::processKernelStereoB>;
            break;
        case Tail:
            r.mono = &tail<T, &AudioProcessor::processKernelMono>;
            r.monoToStereoB = &tail<T, &AudioProcessor::processKernelMonoToStereoB>;
            r.monoToStereo = &tail<T, &AudioProcessor::processKernelMonoToStereo>;
            r.stereo = &tail<T, &AudioProcessor::processKernelStereo>;
            r.stereoB = &tail<T, &AudioProcessor::processKernelStereoB>;
            break;
        // An unknown state leaves the table as it was, so the pointers stay callable.
        default:
            break;
        }
    }

    // Chooses which shape a generic call takes. It overwrites the generic route without looking at
    // the state, so it must not run after bypass or silence has been bound.
    template <typename T> static void bindGeneric(RouteTable<T>& r, int mode)
    {
        switch (mode)
        {
        case Mono:
            r.generic = &shape<T, Mono>;
            break;
        case MonoToStereoB:
            r.generic = &shape<T, MonoToStereoB>;
            break;
        case MonoToStereo:
            r.generic = &shape<T, MonoToStereo>;
            break;
        case Stereo:
            r.generic = &shape<T, Stereo>;
            break;
        case StereoB:
            r.generic = &shape<T, StereoB>;
            break;
        default:
            // An unknown mode gives silence, so the generic pointer is set in every case.
            r.generic = &silenceChannels<T>;
            break;
        }
    }
};

template <> AudioProcessor::RouteTable<double>& AudioProcessor::routes<double>()
{
    return doubleRoutes;
}

template <> AudioProcessor::RouteTable<float>& AudioProcessor::routes<float>()
{
    return floatRoutes;
}

AudioProcessor::AudioProcessor(int inputs, int outputs, float rate)
    : AudioComponent(rate), numInputs(inputs), numOutputs(outputs),
      rampLength(toSampleCount(std::ceil(static_cast<double>(rate) * 250.0 / 1000.0))), rampSampleRate(rate)
{
    // Both tables must be filled before the first processing call, because the entry points call
    // through them without a null check.
    bindGenericRoutes(Mono);
    bindShapeRoutes(Process);
}

// ---- setters (any thread) ----

void AudioProcessor::setSampleRate(float rate)
{
    // Keeps the ramp's duration, not its sample count, so the old rate must be read before the new
    // one is stored. 11025 samples at 44100 Hz are 250 ms, which become 24000 samples at 96000 Hz.
    // An old rate of zero or less gives no duration.
    const double oldRampRate = rampSampleRate.load(std::memory_order_relaxed);
    const double milliseconds =
        oldRampRate > 0.0 ? rampLength.load(std::memory_order_relaxed) * 1000.0 / oldRampRate : 0.0;
    rampLength.store(toSampleCount(std::ceil(rate * milliseconds / 1000.0)), std::memory_order_relaxed);
    rampSampleRate.store(rate, std::memory_order_relaxed);
    AudioComponent::setSampleRate(rate);
}

// Setting the state that is already stored does nothing, even with force. The hooks run on the
// calling thread, around the store; the audio thread changes its routes later, at its next
// processing call.
void AudioProcessor::setEnabledState(int state, bool force)
{
    if (state == enabledState.load(std::memory_order_relaxed))
        return;
    enabledStateChanging(state, force);
    enabledState.store(state, std::memory_order_relaxed);
    // Without force a running warm-up or tail keeps its routes; its end re-routes for the new state.
    const int current = processingState.load(std::memory_order_relaxed);
    if (force || (current != WarmUp && current != Tail))
        requestReroute(state);
    else
        request(DeferredEnabledChange);
    enabledStateChanged(state);
}

// The new state reaches the routes only while the enabled state is Process; any other enabled
// state takes precedence in reroute.
void AudioProcessor::setProcessingState(int state)
{
    if (state == processingState.load(std::memory_order_relaxed))
        return;
    processingStateChanging(state);
    processingState.store(state, std::memory_order_relaxed);
    requestReroute(enabledState.load(std::memory_order_relaxed));
    processingStateChanged(state);
}

void AudioProcessor::setProcessingMode(int mode)
{
    // The value is stored before the request. The request's release and the audio thread's
    // acquiring exchange make sure that whoever sees the bit also sees the mode.
    processingMode.store(mode, std::memory_order_relaxed);
    request(ModeChange);
}

void AudioProcessor::setRampTime(float milliseconds, int targetState, bool resetPosition)
{
    // 10 ms at 48000 Hz is 480 samples. A length of zero is allowed and ends a ramp at its first
    // block. Without a position reset, a running ramp goes on from where it is and is measured
    // against the new length.
    const float samples = std::ceil(milliseconds * rampSampleRate.load(std::memory_order_relaxed) / 1000.0f);
    rampLength.store(toSampleCount(samples), std::memory_order_relaxed);
    rampTargetState.store(targetState, std::memory_order_relaxed);
    if (resetPosition)
        request(RampRestart);
}

void AudioProcessor::setTempo(float bpm)
{
    if (bpm == tempo.load(std::memory_order_relaxed))
        return;
    tempo.store(bpm, std::memory_order_relaxed);
    tempoChanged(bpm);
}

void AudioProcessor::requestReset()
{
    request(ResetRequest);
}

void AudioProcessor::request(std::uint32_t changes)
{
    // Adds bits without touching the state in the upper half. The same request made twice before a
    // processing call counts once.
    pendingChanges.fetch_or(changes, std::memory_order_release);
}

void AudioProcessor::requestReroute(int forEnabledState)
{
    // The pending word holds the change bits in its lower 32 bits and the enabled state to route
    // for in its upper 32.
    const std::uint64_t snapshot = static_cast<std::uint64_t>(static_cast<std::uint32_t>(forEnabledState)) << 32;
    std::uint64_t expected = pendingChanges.load(std::memory_order_relaxed);
    // A plain OR would mix two states: 1 posted over a waiting 2 would read as 3. The loop
    // replaces the upper half and keeps the other change bits, so the latest state wins. A failed
    // exchange reloads the expected value for the next try.
    while (!pendingChanges.compare_exchange_weak(expected, (expected & 0xffffffffu) | Reroute | snapshot,
                                                 std::memory_order_release, std::memory_order_relaxed))
    {
    }
}

// ---- audio thread ----

void AudioProcessor::takeUpChanges()
{
    // A cheap test for the usual case, which avoids an atomic write in every block. A request it
    // just misses is taken up by a later call.
    if (pendingChanges.load(std::memory_order_relaxed) == 0)
        return;
    // Takes all requests and clears the word in one step, so a request posted meanwhile is kept
    // for the next call and none is lost.
    const std::uint64_t word = pendingChanges.exchange(0, std::memory_order_acquire);
    const auto changes = static_cast<std::uint32_t>(word);
    if (changes & ResetRequest)
        reset();
    if (changes & RampRestart)
        rampPosition = 0;
    // Remembers that a reroute has already bound the current mode, so a mode change in the same
    // word does not bind it again or call the hook twice.
    bool modeBound = false;
    if (changes & Reroute)
        modeBound = reroute(static_cast<int>(static_cast<std::uint32_t>(word >> 32)));
    // The ramp a deferred enabled state waited for has already ended (or never ran).
    if ((changes & DeferredEnabledChange) && routedState != WarmUp && routedState != Tail)
        modeBound = reroute(enabledState.load(std::memory_order_relaxed)) || modeBound;
    // In bypass and silence the generic route belongs to the state and must not be replaced. The
    // mode is not lost: the reroute that leaves the state reads the stored value.
    if ((changes & ModeChange) && !modeBound && routedState != Bypass && routedState != Silence)
    {
        const int mode = processingMode.load(std::memory_order_relaxed);
        bindGenericRoutes(mode);
        processingModeChanged(mode);
    }
}

// Binds the routes for the enabled state, or for the processing state when the enabled state is
// Process. Returns true when the mode was bound too. Runs on the audio thread, as it writes the
// tables without a lock.
bool AudioProcessor::reroute(int forEnabledState)
{
    const int effective =
        forEnabledState != Process ? forEnabledState : processingState.load(std::memory_order_relaxed);
    // A state outside the enum changes nothing: routes and routed state stay as they are.
    if (effective < Process || effective > Tail)
        return false;
    bindShapeRoutes(effective);
    routedState = effective;
    // Each entry into warm-up or tail counts its ramp from zero, also when the same state is
    // routed again.
    if (effective == WarmUp || effective == Tail)
        rampPosition = 0;
    // Stops before the mode is bound, because that would replace the generic copy or clear that
    // bindShapes has just set.
    if (effective == Bypass || effective == Silence)
        return false;
    const int mode = processingMode.load(std::memory_order_relaxed);
    bindGenericRoutes(mode);
    processingModeChanged(mode);
    return true;
}

// Both sample types are bound together, so a block may be called with float and double in turn and
// stay in one state.
void AudioProcessor::bindShapeRoutes(int effectiveState)
{
    Routines::bindShapes(doubleRoutes, effectiveState);
    Routines::bindShapes(floatRoutes, effectiveState);
}

void AudioProcessor::bindGenericRoutes(int mode)
{
    Routines::bindGeneric(doubleRoutes, mode);
    Routines::bindGeneric(floatRoutes, mode);
}

// Called at the end of each warm-up and tail block. With a length of 11025 and blocks of 512, 21
// blocks make 10752 samples, so the switch happens after block 22, at 11264; the ramp ends on a
// block boundary and not on the exact sample.
void AudioProcessor::advanceRamp(int n)
{
    // Stops at INT_MAX instead of overflowing, which matters when the target equals the current
    // state and the count goes on. A negative n counts as zero.
    rampPosition = n > INT_MAX - rampPosition ? INT_MAX : rampPosition + std::max(n, 0);
    if (rampPosition < rampLength.load(std::memory_order_relaxed))
        return;
    const int target = rampTargetState.load(std::memory_order_relaxed);
    int rampState = routedState;
    if (target == rampState)
        return;
    // Called before the exchange, so an override can see this hook without the matching changed
    // hook when a setter's state wins.
    processingStateChanging(target);
    // A state stored by a setter meanwhile wins; the audio thread takes it up at the next call.
    if (!processingState.compare_exchange_strong(rampState, target, std::memory_order_relaxed))
        return;
    // Reads the enabled state afresh, which is how an unforced change made during the ramp takes
    // effect at its end.
    reroute(enabledState.load(std::memory_order_relaxed));
    processingStateChanged(target);
}

// ---- entry points ----

void AudioProcessor::process(const double* const* inputs, double* const* outputs, int numInputChannels,
                             int numOutputChannels, int numSamples)
{
    // Changes are taken up before the route is read, so they already apply to this block.
    takeUpChanges();
    doubleRoutes.generic(*this, inputs, outputs, numInputChannels, numOutputChannels, numSamples);
}

void AudioProcessor::process(const float* const* inputs, float* const* outputs, int numInputChannels,
                             int numOutputChannels, int numSamples)
{
    takeUpChanges();
    floatRoutes.generic(*this, inputs, outputs, numInputChannels, numOutputChannels, numSamples);
}

// The shape entry points ignore the processing mode: a direct call uses the route of its own
// shape, and the mode matters only to the generic calls above.
void AudioProcessor::processMono(const double* in, double* out, int n)
{
    takeUpChanges();
    doubleRoutes.mono(*this, in, out, n);
}

void AudioProcessor::processMono(const float* in, float* out, int n)
{
    takeUpChanges();
    floatRoutes.mono(*this, in, out, n);
}

void AudioProcessor::processMonoToStereoB(const double* in, double* outL, double* outR, int n)
{
    takeUpChanges();
    doubleRoutes.monoToStereoB(*this, in, outL, outR, n);
}

void AudioProcessor::processMonoToStereoB(const float* in, float* outL, float* outR, int n)
{
    takeUpChanges();
    floatRoutes.monoToStereoB(*this, in, outL, outR, n);
}

void AudioProcessor::processMonoToStereo(const double* in, double* outL, double* outR, int n)
{
    takeUpChanges();
    doubleRoutes.monoToStereo(*this, in, outL, outR, n);
}

void AudioProcessor::processMonoToStereo(const float* in, float* outL, float* outR, int n)
{
    takeUpChanges();
    floatRoutes.monoToStereo(*this, in, outL, outR, n);
}

void AudioProcessor::processStereo(const double* inL, const double* inR, double* outL, double* outR, int n)
{
    takeUpChanges();
    doubleRoutes.stereo(*this, inL, inR, outL, outR, n);
}

void AudioProcessor::processStereo(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    takeUpChanges();
    floatRoutes.stereo(*this, inL, inR, outL, outR, n);
}

void AudioProcessor::processStereoB(const double* inL, const double* inR, double* outL, double* outR, int n)
{
    takeUpChanges();
    doubleRoutes.stereoB(*this, inL, inR, outL, outR, n);
}

void AudioProcessor::processStereoB(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    takeUpChanges();
    floatRoutes.stereoB(*this, inL, inR, outL, outR, n);
}

// ---- queries ----

bool AudioProcessor::supportsChannelLayout(int mode) const
{
    // A block with one input and two outputs supports mono and both mono-to-stereo modes, but
    // neither stereo mode.
    if (numInputs < 1 || numOutputs < 1)
        return false;
    switch (mode)
    {
    case Mono:
        return true;
    case MonoToStereoB:
    case MonoToStereo:
        return numOutputs >= 2;
    case Stereo:
    case StereoB:
        return numInputs >= 2 && numOutputs >= 2;
    default:
        return false;
    }
}

float AudioProcessor::getLatency() const
{
    // Bypass in either state is enough. Silence, warm-up and tail report the active latency.
    if (getEnabledState() == Bypass || getProcessingState() == Bypass)
        return getBypassedLatency();
    return getActiveLatency();
}

float AudioProcessor::getActiveLatency() const
{
    return 0.0f;
}

float AudioProcessor::getBypassedLatency() const
{
    return 0.0f;
}

// ---- hooks and default kernels ----

void AudioProcessor::tempoChanged(float)
{
}
void AudioProcessor::enabledStateChanging(int, bool)
{
}
// The change is only requested at this point, so the audio thread may still be running the old
// routes.
void AudioProcessor::enabledStateChanged(int)
{
}
// Runs on the setter's thread or, at the end of a ramp, on the audio thread inside a processing
// call. An override must suit both, so it should neither block nor allocate.
void AudioProcessor::processingStateChanging(int)
{
}
void AudioProcessor::processingStateChanged(int)
{
}
// Called from the audio thread whenever the generic route is bound to a mode, also after a state
// change that leaves the mode as it was.
void AudioProcessor::processingModeChanged(int)
{
}
void AudioProcessor::ensureInputBuffers(int)
{
}
void AudioProcessor::ensureOutputBuffers(int)
{
}

// Writes nothing, so the output keeps its contents: an in-place call passes its input, and a tail
// adds only zeros to the dry signal.
void AudioProcessor::processKernelMono(const double*, double*, int)
{
}
void AudioProcessor::processKernelMono(const float*, float*, int)
{
}

void AudioProcessor::processKernelMonoToStereo(const double* in, double* outL, double* outR, int n)
{
    // The mono kernel runs once and its result is copied. A second run for the right channel would
    // advance the kernel's state twice per block.
    processKernelMono(in, outL, n);
    copy(outL, outR, n);
}

void AudioProcessor::processKernelMonoToStereo(const float* in, float* outL, float* outR, int n)
{
    processKernelMono(in, outL, n);
    copy(outL, outR, n);
}

void AudioProcessor::processKernelMonoToStereoB(const double* in, double* outL, double* outR, int n)
{
    processKernelMono(in, outL, n);
    copy(outL, outR, n);
}

void AudioProcessor::processKernelMonoToStereoB(const float* in, float* outL, float* outR, int n)
{
    processKernelMono(in, outL, n);
    copy(outL, outR, n);
}

// There is no fallback to the mono kernel here, unlike in the mono-to-stereo defaults: a stereo
// block has to supply its own.
void AudioProcessor::processKernelStereo(const double*, const double*, double*, double*, int)
{
}
void AudioProcessor::processKernelStereo(const float*, const float*, float*, float*, int)
{
}
void AudioProcessor::processKernelStereoB(const double*, const double*, double*, double*, int)
{
}
void AudioProcessor::processKernelStereoB(const float*, const float*, float*, float*, int)
{
}

// The silence routines ignore their input and run no kernel, so the block's signal state stands
// still meanwhile. They are reached through member pointers like the kernels, so a block can
// replace them for the shape calls.
void AudioProcessor::silenceMono(const double*, double* out, int n)
{
    zero(out, n);
}

void AudioProcessor::silenceMono(const float*, float* out, int n)
{
    zero(out, n);
}

void AudioProcessor::silenceMonoToStereoB(const double*, double* outL, double* outR, int n)
{
    zero(outL, n);
    zero(outR, n);
}

void AudioProcessor::silenceMonoToStereoB(const float*, float* outL, float* outR, int n)
{
    zero(outL, n);
    zero(outR, n);
}

void AudioProcessor::silenceMonoToStereo(const double*, double* outL, double* outR, int n)
{
    zero(outL, n);
    zero(outR, n);
}

void AudioProcessor::silenceMonoToStereo(const float*, float* outL, float* outR, int n)
{
    zero(outL, n);
    zero(outR, n);
}

// Both outputs are cleared separately, as they may be unrelated buffers; a count of zero or less
// writes nothing.
void AudioProcessor::silenceStereo(const double*, const double*, double* outL, double* outR, int n)
{
    zero(outL, n);
    zero(outR, n);
}

void AudioProcessor::silenceStereo(const float*, const float*, float* outL, float* outR, int n)
{
    zero(outL, n);
    zero(outR, n);
}

void AudioProcessor::silenceStereoB(const double*, const double*, double* outL, double* outR, int n)
{
    zero(outL, n);
    zero(outR, n);
}

void AudioProcessor::silenceStereoB(const float*, const float*, float* outL, float* outR, int n)
{
    zero(outL, n);
    zero(outR, n);
}

} // namespace Pyrane
