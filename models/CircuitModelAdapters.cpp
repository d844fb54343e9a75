/*
 * Lets a double-precision circuit model serve float blocks through two scratch buffers, and passes
 * rate, parameter and reset calls on to the model it owns.
 */
#include "models/CircuitModelAdapters.h"

#include "dsp/BufferMath.h"

#include <algorithm>

namespace Pyrane
{

PyraneLoFi::PyraneLoFi(float rate) : AudioProcessorLite<float>(rate, 3), model(new PyraneLib::LoFi(rate))
{
    conversionBuffers.resize(TemporaryBufferHolder<double, 2>::initialCapacity);
}

void PyraneLoFi::prepare(float rate)
{
    // The base prepare stores nothing, so the rate field is written here.
    model->sampleRate = rate;
    model->prepare(rate);
}

void PyraneLoFi::setMaximumBlockSize(int n)
{
    conversionBuffers.resize(n);
}

void PyraneLoFi::setParameter(int index, float value)
{
    if (index < 0 || index >= model->parameterCount)
        return;
    model->parameters[static_cast<std::size_t>(index)].value = value;
    model->setParameter(index, value);
}

void PyraneLoFi::reset()
{
    model->reset();
}

void PyraneLoFi::processActive(const float* in, float* out, int n)
{
    double* wide = conversionBuffers.getBuffer(0);
    double* processed = conversionBuffers.getBuffer(1);
    // At least 1, because a step of 0 would keep the loop below from ending. With capacity 512, a
    // block of 1200 runs as 512, 512 and 176.
    const int capacity = std::max(1, conversionBuffers.getCapacity());
    for (int offset = 0; offset < n; offset += capacity)
    {
        const int count = std::min(capacity, n - offset);
        BufferMath::floatToDouble(wide, in + offset, count);
        model->process(wide, processed, count);
        BufferMath::doubleToFloat(out + offset, processed, count);
    }
}

} // namespace Pyrane
