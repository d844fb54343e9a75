/*
 * Maps a frequency to one of the semitone bands stacked above a movable reference, and to a
 * position inside that band. bandOf does the search; getNoteIndex and deviationOf handle the two
 * ends of the table before calling it. Each readout loads the reference once and passes it down,
 * so all edges in one call belong to the same calibration.
 */
#include "dsp/Tuner.h"

#include <bit>
#include <cmath>
#include <string>

namespace Pyrane
{

template <typename T>
Tuner<T>::Tuner(float rate, double reference) : sampleRate(rate), noteZero(static_cast<float>(reference))
{
    setSampleRate(rate);
}

template <typename T> int32_t Tuner<T>::windowScale(float rate)
{
    const double ratio = std::floor(static_cast<double>(rate) / 44100.0);
    // Negated so that a NaN rate also gets scale 1. Above, 96000 Hz gives 2 and 132300 Hz gives
    // ratio 3, rounded down to 2.
    if (!(ratio >= 1.0))
        return 1;
    return static_cast<int32_t>(std::bit_floor(static_cast<unsigned>(std::min(ratio, 1024.0))));
}

template <typename T> void Tuner<T>::setSampleRate(float rate)
{
    const int32_t scale = windowScale(rate);
    analyser.configure(baseWindowLength * scale, baseHop * scale);
    sampleRate.store(rate, std::memory_order_relaxed);
}

template <typename T> const std::array<String, Tuner<T>::numNotes>& Tuner<T>::noteNames()
{
    static const std::array<String, numNotes> names = []
    {
        static const char* const pitches[12] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};
        std::array<String, numNotes> made;
        for (int32_t k = 0; k < numNotes; ++k)
        {
            const std::string pitch = pitches[k % 12];
            // The octave number changes at C, not at A: index 2 gives 11 / 12 = 0 for B0, index 3
            // gives 12 / 12 = 1 for C1.
            std::string name = pitch.substr(0, 1) + std::to_string((k + 9) / 12);
            if (pitch.size() > 1)
                name += "#";
            made[static_cast<std::size_t>(k)] = String(name);
        }
        return made;
    }();
    return names;
}

template <typename T> double Tuner<T>::lowerEdge(int32_t k, float r)
{
    return std::pow(2.0, (k - 0.5) / 12.0) * r;
}

// Equals lowerEdge(k + 1) exactly, since both compute the same exponent, so neighbouring bands
// meet without gap or overlap.
template <typename T> double Tuner<T>::upperEdge(int32_t k, float r)
{
    return std::pow(2.0, (k + 0.5) / 12.0) * r;
}

template <typename T> typename Tuner<T>::TunerRange Tuner<T>::getNote(int32_t k) const
{
    const float r = getReference();
    TunerRange note;
    note.name = noteNames()[static_cast<std::size_t>(std::clamp(k, 0, numNotes - 1))];
    note.frequency = std::pow(2.0f, static_cast<float>(k) / 12.0f) * r;
    note.reference = r;
    note.frequencyBand.lower = lowerEdge(k, r);
    note.frequencyBand.upper = upperEdge(k, r);
    note.exponentBand.lower = (k - 0.5) / 12.0;
    note.exponentBand.upper = (k + 0.5) / 12.0;
    return note;
}

template <typename T> int32_t Tuner<T>::bandOf(double f, float r)
{
    // The negated test sends NaN to -1 as well.
    if (!(f >= lowerEdge(0, r)) || f >= upperEdge(numNotes - 1, r))
        return -1;
    // Start near the answer and settle the edges exactly.
    auto k = static_cast<int32_t>(std::floor(12.0 * std::log2(f / r) + 0.5));
    k = std::clamp(k, 0, numNotes - 1);
    // The logarithm can round to the wrong side of an edge; these loops let the edge functions
    // decide. For 440 Hz over 13.75 Hz the guess is floor(60 + 0.5) = 60.
    while (k > 0 && f < lowerEdge(k, r))
        --k;
    while (k < numNotes - 1 && f >= upperEdge(k, r))
        ++k;
    return f >= lowerEdge(k, r) && f < upperEdge(k, r) ? k : -1;
}

template <typename T> double Tuner<T>::deviationOf(double f) const
{
    const float r = getReference();
    if (f < lowerEdge(0, r))
        return 0.0;
    if (f >= upperEdge(numNotes - 1, r))
        return 1.0;
    const int32_t k = bandOf(f, r);
    if (k < 0)
        return 0.0;
    const double lower = lowerEdge(k, r);
    const double upper = upperEdge(k, r);
    const double nominal = std::pow(2.0f, static_cast<float>(k) / 12.0f) * r;
    // The nominal frequency is moved onto the arithmetic middle of the band.
    const double moved = f / (nominal / ((lower + upper) * 0.5));
    if (moved > upper)
        return 1.0;
    if (moved < lower)
        return 0.0;
    return static_cast<float>((moved - lower) / (upper - lower));
}

template <typename T> int32_t Tuner<T>::getNoteIndex(double f) const
{
    const float r = getReference();
    if (f < lowerEdge(0, r))
        return 0;
    if (f >= upperEdge(numNotes - 1, r))
        return numNotes - 1;
    // NaN passes both tests above and arrives as -1, which becomes 0.
    return std::max(bandOf(f, r), 0);
}

template <typename T> int32_t Tuner<T>::pitchClassOf(int32_t index)
{
    return index >= 0 && index < numNotes ? index % 12 : 0;
}

// The member definitions are visible only here, so another sample type needs its own instantiation
// line.
template class Tuner<double>;

} // namespace Pyrane
