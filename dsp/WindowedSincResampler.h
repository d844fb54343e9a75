#pragma once

#include <cstdint>
#include <vector>

namespace Pyrane
{

// Band-limited resampling of a whole short buffer (an impulse response) by direct evaluation of a
// Kaiser-windowed sinc at each output time: output j is the input read at time j x source / destination,
// so the output stays aligned with the input and starts from silence on every call. The cut-off
// sits at 96 % of the lower Nyquist frequency; the window gives a stop band below -110 dB.
//
// prepare builds the kernel table (it allocates); process allocates and locks nothing, so a
// resampler prepared when the rate is set serves renders on the audio thread.
class WindowedSincResampler
{
public:
    static constexpr int32_t zeroCrossings = 48; // each side of the kernel centre
    static constexpr int32_t phases = 512;

    // False (and empty) unless both rates are positive and finite.
    bool prepare(double sourceRate, double destinationRate);
    bool isPrepared() const noexcept { return width > 0; }

    // out[0..outputLength) from in[0..inputLength), the input being silent outside it.
    void process(const float* input, int32_t inputLength, float* output, int32_t outputLength) const noexcept;

    // The kernel's reach each side of the centre, in input samples.
    int32_t getWidth() const noexcept { return width; }

private:
    double step = 1.0; // input samples per output sample
    int32_t width = 0;
    std::vector<float> table; // (phases + 1) rows of 2 x width taps
};

} // namespace Pyrane
