#pragma once

#include <cstdint>

namespace Pyrane
{

// The equaliser element of the system: one second-order (or first-order) recursive filter
// designed by Vicanek's matched method. The poles are the exact images of the analog
// prototype's poles, so the shape holds up close to Nyquist without frequency warping; the
// numerator is solved from magnitude conditions of the prototype (gain at DC, gain and, for the
// band-pass and peaks, zero slope at the design frequency).
//
// A plain value record: owners set the parameter fields, call design(), and run process() or
// processFloat() on the audio thread. A design leaves state and mix alone, so a parameter
// change during playback continues from the current state. Copies are independent filters.
//
// Prototypes, with w0 the design frequency and q the quality used:
//   0 low-pass   w0^2 / (s^2 + s w0/q + w0^2)                  (1 at DC, q at w0)
//   1 high-pass  s^2 / (s^2 + s w0/q + w0^2)                   (0 at DC, q at w0)
//   2 band-pass  s w0/q / (s^2 + s w0/q + w0^2)                (0 at DC, peak 1 at w0)
//   3 peak       (s^2 + s w0 sqrt(G)/q + w0^2) / (s^2 + s w0/(q sqrt(G)) + w0^2)
//   4 peak as 3 with q = Q / sqrt(G) for a boost and Q * sqrt(G) for a cut
//   5 first-order shelf, 1 at DC and G towards Nyquist
//   6 first-order shelf, G at DC and 1 towards Nyquist
template <typename T> struct VicanekFilter
{
    enum Type
    {
        lowPass = 0,
        highPass = 1,
        bandPass = 2,
        peak = 3,
        peakGainScaledQ = 4,
        highShelf = 5,
        lowShelf = 6
    };

    // Fills a peak record with its Q divided (boost) or multiplied (cut) by the root of the gain,
    // mix 1, and designs it.
    void initPeak(float rate, float centreFrequency, float quality, float linearGain, float outputGainFactor);
    void setGainDecibels(float decibels);

    // Designs frequencies up to 0.7 times the rate; higher ones are designed at 0.7 times.
    void design();

    // In and out may be one buffer. out = (1 - mix) x + mix y, the state keeps y.
    void process(const T* in, T* out, int32_t n);
    // The same in double arithmetic and state, rounded to float.
    void processFloat(const float* in, float* out, int32_t n);

    // Runs filters[0] to filters[count - 1] one after another over the block, sample by sample,
    // so that their recursions overlap instead of each waiting for the whole block of the one
    // before. Results and states are those of calling process (processFloat) on each in turn; in
    // and out may be one buffer, and no filters copy in to out.
    static void processSeries(VicanekFilter* const* filters, int32_t count, const T* in, T* out, int32_t n);
    static void processSeriesFloat(VicanekFilter* const* filters, int32_t count, const float* in, float* out,
                                   int32_t n);

    void reset() { x1 = x2 = y1 = y2 = T(0); }

    // True when the last design is 1 at every frequency (a peak at unity gain and unity output
    // gain): processing such a filter passes its input through and only moves its state.
    bool isFlat() const { return flat; }

    float sampleRate = 44100.0f;
    float frequency = 1000.0f;
    float Q = 0.70710677f;
    float gain = 1.0f;
    float outputGain = 1.0f;
    float mix = 1.0f;
    T a0 = T(1); // the denominator is normalised; processing does not use it
    T a1 = T(0), a2 = T(0);
    T b0 = T(0), b1 = T(0), b2 = T(0);
    int32_t type = lowPass;
    // The alternative numerators of types 0 to 2 matched to the prototype's magnitude terms.
    uint8_t analogMagnitude = 0;
    T x1 = T(0), x2 = T(0), y1 = T(0), y2 = T(0);

private:
    // Leaves in (copied to out) and the states where the recursion of a flat design would leave
    // them: its last two inputs, and its outputs equal to them.
    template <typename Sample>
    static void passFlat(VicanekFilter* const* filters, int32_t count, const Sample* in, Sample* out, int32_t n);

    template <typename Sample> void run(const Sample* in, Sample* out, int32_t n);
    template <typename Sample>
    static void runSeries(VicanekFilter* const* filters, int32_t count, const Sample* in, Sample* out, int32_t n);
    template <int K, typename Sample>
    static void runGroup(VicanekFilter* const* filters, const Sample* in, Sample* out, int32_t n);

    bool flat = false;
};

} // namespace Pyrane
