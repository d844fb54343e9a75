#pragma once

#include "core/String.h"
#include "dsp/PitchAccumulator.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace Pyrane
{

// The tuner's analysis: a table of 88 note bands (each +-50 cents around its note, lower edge
// included) over a pitch analyser, turning the detected frequency into a note index, a pitch
// class and the position within the band. Note 0 is one octave below the standard A0: with a
// 440 Hz calibration it is 13.75 Hz, note 31 is the low E string (82.41 Hz), note 60 is 440 Hz.
//
// The analysis window scales with the rate (twice the samples from 88.2 kHz, four times from
// 176.4 kHz), so the lowest strings stay in reach at every rate. The audio thread feeds the
// analyser; the readouts may run on another thread: the estimate, the rate and the calibration
// are each one atomic value, so a readout never sees a half-applied calibration.
template <typename T> class Tuner
{
public:
    static constexpr int32_t numNotes = 88;
    // At 44.1 kHz: a 92.9 ms window, one analysis every 23.2 ms.
    static constexpr int32_t baseWindowLength = 4096;
    static constexpr int32_t baseHop = 1024;

    struct Band
    {
        double lower = 0;
        double upper = 0;
        double unusedValue = 0;
        int32_t unusedCount = 0;
        bool includesLower = true;
        bool includesUpper = false;
    };

    // One note band.
    struct TunerRange
    {
        String name;
        double frequency = 0; // nominal, computed in single precision
        double reference = 0; // frequency of note 0
        Band frequencyBand;
        Band exponentBand; // (k -+ 0.5) / 12
    };

    // reference: the frequency of note 0 in Hz.
    Tuner(float sampleRate, double reference);

    // Resizes the analysis for the rate (allocates) and forgets the estimate.
    void setSampleRate(float rate);
    float getSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }

    // Moves every band at once; reference is the frequency of note 0.
    void setReference(float reference) { noteZero.store(reference, std::memory_order_relaxed); }
    float getReference() const { return noteZero.load(std::memory_order_relaxed); }

    // The note k band for the current calibration.
    TunerRange getNote(int32_t k) const;

    // Frequency of the last estimate in Hz (0 before any).
    double getFrequency() const { return static_cast<double>(getSampleRate()) * analyser.getResult(); }
    // Position of the estimate within its band: 0 at -50 cents, 0.5 on the note, 1 at +50 cents;
    // 0 below the table and 1 above it.
    double getDeviation() const { return deviationOf(getFrequency()); }
    double deviationOf(double frequency) const;
    // The band holding f: 0 below the table (and for no note), 87 above it.
    int32_t getNoteIndex(double frequency) const;
    // 0 = "A", 1 = "A#", ... 11 = "G#"; 0 for an index outside the table.
    static int32_t pitchClassOf(int32_t index);

    // The 88 names "A0", "A0#", "B0", "C1", ... "C8", built once.
    static const std::array<String, numNotes>& noteNames();

    // Largest power of two not above rate / 44100, at least 1.
    static int32_t windowScale(float rate);

    PitchAccumulator<T>& getAnalyser() { return analyser; }
    const PitchAccumulator<T>& getAnalyser() const { return analyser; }

private:
    // Index of the band holding f under the reference r, or -1 (below, above or between bands).
    static int32_t bandOf(double f, float r);
    static double lowerEdge(int32_t k, float r);
    static double upperEdge(int32_t k, float r);

    PitchAccumulator<T> analyser;
    std::atomic<float> sampleRate;
    std::atomic<float> noteZero;
};

extern template class Tuner<double>;

} // namespace Pyrane
