#pragma once

#include "core/Result.h"
#include "core/Variant.h"

// One block of the chain as the parameter dispatcher and the metadata hooks drive it: local
// parameters by index, metadata, the two processing states and a reset. The blocks come with
// two parameter interfaces (the blocks' parameter mix-in and the circuit adapters' records);
// the adapters below give them this one face. A port holds a
// reference to its block and no state of its own.
class BlockPort
{
public:
    virtual ~BlockPort() = default;

    virtual void setParameterValue(int local, float value) = 0;
    virtual float getParameterValue(int local) const = 0;
    // Through the block's own range for that parameter, pinned to its ends.
    virtual void setParameterRealValue(int local, float realValue) = 0;
    virtual int getNumParameters() const = 0;
    virtual void setEnabledState(int state, bool force) = 0;
    virtual void setProcessingState(int state) = 0;
    // Clears the block's signal state at the start of its next processing call.
    virtual void requestReset() = 0;
    virtual Pyrane::Result validateMetadata(const Pyrane::String&, const Pyrane::Variant&)
    {
        return Pyrane::Result::success();
    }
    virtual Pyrane::Result setMetadataValue(const Pyrane::String&, const Pyrane::Variant&)
    {
        return Pyrane::Result::success();
    }
    // The amplifier blocks' pedal section; other blocks have none.
    virtual void setPedalsProcessingState(bool) {}
};

// A block with the parameter mix-in (a ProgrammableComponent that is also an AudioProcessor).
template <class Block> class ProgrammableBlockPort : public BlockPort
{
public:
    explicit ProgrammableBlockPort(Block& target) : block(target) {}

    void setParameterValue(int local, float value) override { block.setParameterValue(local, value); }
    float getParameterValue(int local) const override { return block.getParameterValue(local); }
    void setParameterRealValue(int local, float realValue) override { block.setParameterRealValue(local, realValue); }
    int getNumParameters() const override { return block.getNumParameters(); }
    void setEnabledState(int state, bool force) override { block.setEnabledState(state, force); }
    void setProcessingState(int state) override { block.setProcessingState(state); }
    void requestReset() override { block.requestReset(); }
    Pyrane::Result validateMetadata(const Pyrane::String& key, const Pyrane::Variant& value) override
    {
        return block.validateMetadata(key, value);
    }
    Pyrane::Result setMetadataValue(const Pyrane::String& key, const Pyrane::Variant& value) override
    {
        return block.setMetadataValue(key, value);
    }
    void setPedalsProcessingState(bool on) override
    {
        if constexpr (requires { block.setPedalsProcessingState(on); })
            block.setPedalsProcessingState(on);
    }

private:
    Block& block;
};

// A circuit adapter with parameter records (the lo-fi stages): a value inside the list is
// stored in its record and handed to the model; the enabled state points the adapter at the
// model or at a plain copy.
template <class Lite> class LiteBlockPort : public BlockPort
{
public:
    explicit LiteBlockPort(Lite& target) : stage(target) {}

    void setParameterValue(int local, float value) override
    {
        if (local < 0 || local >= stage.parameterCount)
            return;
        stage.parameters[static_cast<std::size_t>(local)].value = value;
        stage.setParameter(local, value);
    }
    float getParameterValue(int local) const override
    {
        return local >= 0 && local < stage.parameterCount ? stage.parameters[static_cast<std::size_t>(local)].value
                                                          : 0.0f;
    }
    void setParameterRealValue(int local, float realValue) override { setParameterValue(local, realValue); }
    int getNumParameters() const override { return stage.parameterCount; }
    void setEnabledState(int state, bool) override { stage.setState(state); }
    void setProcessingState(int) override {}
    void requestReset() override {}

private:
    Lite& stage;
};
