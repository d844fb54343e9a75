/*
 * Converts impulse responses between sample rates by pushing them block by block through one soxr
 * converter. resampleImpulseResponse creates a converter sized to the whole response,
 * resampleBuffer feeds it, and process drains soxr into the produced vector. The converter keeps
 * filter history between calls, so the blocks of one signal must arrive in order, and clear must
 * separate unrelated signals.
 */
#include "dsp/StreamingResampler.h"

#include "dsp/BufferMath.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Pyrane
{
namespace
{
bool usableRate(double rate)
{
    return std::isfinite(rate) && rate > 0.0;
}
} // namespace

std::unique_ptr<StreamingResampler> StreamingResampler::create(double sourceRate, double destinationRate,
                                                               int32_t maximumInputLength)
{
    if (!usableRate(sourceRate) || !usableRate(destinationRate) || maximumInputLength <= 0)
        return nullptr;
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_32_BITQ, SOXR_LINEAR_PHASE);
    // Both edges are fractions of the lower Nyquist frequency. From 44100 to 96000 Hz that is
    // 22050 Hz, so the pass band ends at 21609 Hz and the stop band starts at 22050 Hz.
    quality.passband_end = 0.98;
    quality.stopband_begin = 1.0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_t converter = soxr_create(sourceRate, destinationRate, 1, &error, &io, &quality, &runtime);
    if (error != nullptr || converter == nullptr)
    {
        soxr_delete(converter);
        return nullptr;
    }
    // One call's output: the input's share at the new rate plus what the filter held back.
    const double share = std::ceil(static_cast<double>(maximumInputLength) * destinationRate / sourceRate);
    // The cap keeps the cast in range for extreme rate ratios. 512 samples from 44100 to 96000 Hz
    // give a share of 1115, hence room for 5211.
    const auto capacity = static_cast<std::size_t>(std::min(share, 1e9)) + 4096;
    return std::unique_ptr<StreamingResampler>(new StreamingResampler(converter, maximumInputLength, capacity));
}

StreamingResampler::StreamingResampler(void* c, int32_t maximumLength, std::size_t outputCapacity)
    : converter(c), maximumInputLength(maximumLength), produced(outputCapacity)
{
}

StreamingResampler::~StreamingResampler()
{
    soxr_delete(static_cast<soxr_t>(converter));
}

int32_t StreamingResampler::process(const double* input, int32_t count, const double*& output)
{
    count = std::clamp(count, 0, maximumInputLength);
    std::size_t total = 0;
    std::size_t consumed = 0;
    // soxr hands out what it has as room allows; drain it until the input is taken and the
    // output no longer fills the room.
    for (;;)
    {
        std::size_t used = 0, made = 0;
        const std::size_t room = produced.size() - total;
        // soxr takes a null input as the end of the stream; a valid pointer with length 0 only
        // asks for pending output.
        soxr_process(static_cast<soxr_t>(converter), input + consumed, static_cast<std::size_t>(count) - consumed,
                     &used, produced.data() + total, room, &made);
        consumed += used;
        total += made;
        // A call that fills the room exactly may have left output behind, so the loop goes on even
        // with all input taken. The second test ends it when soxr makes no progress.
        if ((consumed == static_cast<std::size_t>(count) && made < room) || (used == 0 && made == 0 && room > 0))
            break;
        if (total == produced.size())
            produced.resize(produced.size() * 2);
    }
    // Set after the loop because growing the vector can move its storage.
    output = produced.data();
    return static_cast<int32_t>(total);
}

void StreamingResampler::clear()
{
    soxr_clear(static_cast<soxr_t>(converter));
}

void resampleBuffer(StreamingResampler& resampler, const float* input, int32_t inputLength, float* output,
                    int32_t outputLength)
{
    const int32_t blockLength = resampler.getMaximumInputLength();
    std::vector<double> scratch(static_cast<std::size_t>(blockLength));
    bool zeroed = false;
    for (int32_t remaining = std::max(outputLength, 0); remaining > 0;)
    {
        int32_t m = blockLength;
        if (inputLength > 0)
        {
            m = std::min(inputLength, blockLength);
            BufferMath::floatToDouble(scratch.data(), input, m);
            input += m;
            inputLength -= m;
        }
        else if (!zeroed)
        {
            std::fill(scratch.begin(), scratch.end(), 0.0);
            zeroed = true;
        }
        const double* produced = nullptr;
        // The last block may yield more than is still wanted; the surplus is dropped.
        const int32_t k = std::min(resampler.process(scratch.data(), m, produced), remaining);
        BufferMath::doubleToFloat(output, produced, k);
        output += k;
        remaining -= k;
    }
    resampler.clear();
}

std::vector<float> resampleImpulseResponse(const float* response, int32_t length, double sourceRate,
                                           double destinationRate)
{
    if (response == nullptr || length <= 0)
        return {};
    auto resampler = StreamingResampler::create(sourceRate, destinationRate, length);
    if (resampler == nullptr)
        return {};
    // In double: the exact multiples of the common rates stay exact.
    const double exact = std::floor(static_cast<double>(length) * destinationRate / sourceRate);
    // Written negated so that NaN is refused too; the strict limit leaves room for the added
    // sample in an int32_t.
    if (!(exact < static_cast<double>(std::numeric_limits<int32_t>::max())))
        return {};
    // 1000 samples from 44100 to 48000 Hz give floor(1088.4) + 1 = 1089, scaled by 0.91875.
    std::vector<float> output(static_cast<std::size_t>(exact) + 1);
    resampleBuffer(*resampler, response, length, output.data(), static_cast<int32_t>(output.size()));
    BufferMath::scaleFloat(static_cast<float>(sourceRate / destinationRate), output.data(),
                           static_cast<int32_t>(output.size()));
    return output;
}

} // namespace Pyrane
