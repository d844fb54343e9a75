#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Pyrane
{

// A streaming sample-rate converter over libsoxr for impulse responses being loaded: linear
// phase, its 32-bit quality recipe (a stop band of about 180 dB) and a pass band up to 98 % of
// the lower Nyquist frequency. Its output is aligned with its input (soxr removes its own
// filter delay). Made and used off the audio thread.
class StreamingResampler
{
public:
    // Null when refused: rates that are not positive and finite, or a maximum input length <= 0.
    static std::unique_ptr<StreamingResampler> create(double sourceRate, double destinationRate,
                                                      int32_t maximumInputLength);
    ~StreamingResampler();

    StreamingResampler(const StreamingResampler&) = delete;
    StreamingResampler& operator=(const StreamingResampler&) = delete;

    int32_t getMaximumInputLength() const { return maximumInputLength; }
    // Feeds up to the maximum input length; output points at the samples produced so far that
    // were not yet returned (possibly none), valid until the next call.
    int32_t process(const double* input, int32_t count, const double*& output);
    // Back to the state after creation.
    void clear();

private:
    StreamingResampler(void* converter, int32_t maximumInputLength, std::size_t outputCapacity);

    void* converter;
    int32_t maximumInputLength;
    std::vector<double> produced;
};

// Converts a whole buffer: feeds the input, then zeros, until exactly outputLength samples came
// out (the tail of the input flushed by the zeros), then clears the resampler.
void resampleBuffer(StreamingResampler& resampler, const float* input, int32_t inputLength, float* output,
                    int32_t outputLength);

// An impulse response of length samples at sourceRate brought to destinationRate, as the
// response loaders need it: int(length x destination / source) + 1 samples, scaled by
// source / destination so that its gain per sample (its sum) is kept. Empty when refused (no
// samples, rates that are not positive and finite).
std::vector<float> resampleImpulseResponse(const float* response, int32_t length, double sourceRate,
                                           double destinationRate);

} // namespace Pyrane
