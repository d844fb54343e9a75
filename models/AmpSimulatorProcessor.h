#pragma once

#include "core/KnobTravel.h"
#include "models/AudioProcessorLite.h"

#include <atomic>

namespace PyraneLib
{

// Multiplies n samples in place.
template <typename T> inline void applyGain(T gain, T* samples, int n)
{
    for (int i = 0; i < n; ++i)
        samples[i] *= gain;
}

// The base of the amplifier models: an amplifier split into preamp and power amp, of which the
// circuit mode runs the full chain (0), the preamp alone (1) or the power amp alone (2), each
// scaled by its own output gain.
//
// The mode is one atomic word and the audio thread picks function and gain from the same read, so
// a block never pairs one mode's circuit with another mode's gain.
template <typename T> class AmpSimulatorProcessor : public AudioProcessorLite<T>
{
public:
    enum CircuitMode
    {
        fullChainMode = 0,
        preampMode = 1,
        powerAmpMode = 2,
    };

    using AudioProcessorLite<T>::AudioProcessorLite;

    void processActive(const T* in, T* out, int n) override
    {
        const int mode = circuitMode.load(std::memory_order_relaxed);
        switch (mode)
        {
        case preampMode:
            processPreamp(in, out, n);
            break;
        case powerAmpMode:
            processPowerAmp(in, out, n);
            break;
        default:
            processFullChain(in, out, n);
            break;
        }
        applyGain(gainOf(mode), out, n);
    }

    virtual void processPreamp(const T* /*in*/, T* /*out*/, int /*n*/) {}
    virtual void processPowerAmp(const T* /*in*/, T* /*out*/, int /*n*/) {}
    virtual void processFullChain(const T* in, T* out, int n)
    {
        processPreamp(in, out, n);
        processPowerAmp(out, out, n);
    }

    // Any mode other than 1 or 2 is taken as the full chain; returns the new mode's gain.
    T setCircuitMode(int mode)
    {
        if (mode != preampMode && mode != powerAmpMode)
            mode = fullChainMode;
        circuitMode.store(mode, std::memory_order_relaxed);
        return gainOf(mode);
    }

    int getCircuitMode() const { return circuitMode.load(std::memory_order_relaxed); }
    T getModeGain() const { return gainOf(getCircuitMode()); }

    // Set by each amplifier model at construction.
    T preampGain = T(1);
    T powerAmpGain = T(0.001);
    T fullChainGain = T(0.001);

protected:
    // The models' "Circuit Mode" parameter: thirds of the knob travel, full chain, preamp, power
    // amp.
    static int circuitModeOf(float value) { return Pyrane::thirdOfTravel(value); }

private:
    T gainOf(int mode) const
    {
        return mode == preampMode ? preampGain : mode == powerAmpMode ? powerAmpGain : fullChainGain;
    }

    std::atomic<int> circuitMode{fullChainMode};
};

} // namespace PyraneLib
