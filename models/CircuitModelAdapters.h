#pragma once

#include "dsp/TemporaryBufferHolder.h"
#include "models/AudioProcessorLite.h"
#include "models/EVH5150III.h"
#include "models/LoFi.h"
#include "models/Malvorn.h"
#include "models/MaxonOD808Lite.h"
#include "models/Peavey5150.h"
#include "models/VoxAC30.h"

#include <memory>

namespace Pyrane
{

// The thin adapters through which the block framework owns the circuit models: each owns one
// model and forwards preparation, parameters, reset and processing to it. The adapters' own
// records carry no names; their owners write a record's value before forwarding a parameter.
// The model's own states decide between its processing and its copy; the adapter's states decide
// whether the model runs at all.
template <typename Model> class CircuitModelAdapter : public AudioProcessorLite<double>
{
public:
    CircuitModelAdapter(float rate, int records) : AudioProcessorLite<double>(rate, records), model(new Model(rate)) {}

    void prepare(float rate) override
    {
        model->sampleRate = rate;
        model->prepare(rate);
    }

    // Indices outside the model's records are ignored.
    void setParameter(int index, float value) override
    {
        if (index < 0 || index >= model->parameterCount)
            return;
        model->parameters[static_cast<std::size_t>(index)].value = value;
        model->setParameter(index, value);
    }

    void reset() override { model->reset(); }
    void processActive(const double* in, double* out, int n) override { model->process(in, out, n); }

    Model& getModel() noexcept { return *model; }
    const Model& getModel() const noexcept { return *model; }

private:
    // Models with vector state bring their own aligned, zero-filled allocation.
    std::unique_ptr<Model> model;
};

class Peavey5150 : public CircuitModelAdapter<PyraneLib::Peavey5150>
{
public:
    explicit Peavey5150(float rate) : CircuitModelAdapter(rate, 14) {}
};

class EVH5150III : public CircuitModelAdapter<PyraneLib::EVH5150III>
{
public:
    explicit EVH5150III(float rate) : CircuitModelAdapter(rate, 13) {}
};

// 23 records for the model's 14: the extra ones are never forwarded.
class VoxAC30 : public CircuitModelAdapter<PyraneLib::VoxAC30>
{
public:
    explicit VoxAC30(float rate) : CircuitModelAdapter(rate, 23) {}
};

class MaxonOD808 : public CircuitModelAdapter<PyraneLib::MaxonOD808Lite>
{
public:
    explicit MaxonOD808(float rate) : CircuitModelAdapter(rate, 4) {}
};

class PyraneMalvorn : public CircuitModelAdapter<PyraneLib::Malvorn>
{
public:
    explicit PyraneMalvorn(float rate) : CircuitModelAdapter(rate, 13) {}
};

// The lo-fi model in single precision: float blocks are widened into one buffer, processed into
// the other in double and narrowed back. A block longer than the buffers runs in pieces.
class PyraneLoFi : public AudioProcessorLite<float>
{
public:
    explicit PyraneLoFi(float rate);

    void prepare(float rate) override;
    void setMaximumBlockSize(int n) override;
    void setParameter(int index, float value) override;
    void reset() override;
    void processActive(const float* in, float* out, int n) override;

    PyraneLib::LoFi& getModel() noexcept { return *model; }
    int getBufferCapacity() const noexcept { return conversionBuffers.getCapacity(); }

private:
    std::unique_ptr<PyraneLib::LoFi> model;
    TemporaryBufferHolder<double, 2> conversionBuffers;
};

} // namespace Pyrane
