#pragma once

#include "core/Result.h"
#include "framework/ParametricComponent.h"

namespace Pyrane
{

class Program;

// Told about what a program file stores but the reading program does not declare.
class MissingParameterHandler
{
public:
    virtual ~MissingParameterHandler() = default;
    // The record carries the stored id and the value read.
    virtual void onMissingParameter(Program& program, const ParametricComponent::Parameter& parameter) = 0;
    // The record carries the stored key and the value read.
    virtual void onMissingMetadata(Program& program, const ParametricComponent::Metadata& metadata) = 0;
};

// A preset: parameters and metadata with the model of the application it was made for, a
// name, the name and version of the bank that holds it and four flags. Read-only (factory)
// programs silently keep their name and defaults; their values still change.
//
// The modified flag is set by any value change and cleared by copying, resetting, storing
// defaults and reading from JSON.
class Program : public ParametricComponent
{
public:
    // Stands in for the name "Default" where a restored program or a preset binding carries it.
    static const String& getDefaultName();

    // parameterCount placeholders with the value 0.5.
    Program(const String& name, int parameterCount, const String& model);
    // Everything but the modified flag, which starts clear.
    Program(const Program& other);
    Program& operator=(const Program& other);

    // A writable, saved, copyable copy named newName whose defaults are the copied values.
    static Program createCopy(const String& newName, const Program& source);
    static Program createCopy(const String& newName, const Program& source, const String& bankName, int version);

    using ParametricComponent::setParameterValue;
    // Stores only a value that differs (a NaN always does) and then marks the program modified.
    void setParameterValue(int index, float value) override;
    using ParametricComponent::setParameterDefault;
    // Ignored when read-only.
    void setParameterDefault(int index, float value) override;
    // Stores only a value that differs (a void value always does), then marks the program modified.
    void setMetadataValue(const String& key, const Variant& value) override;
    // Ignored when read-only.
    void setMetadataDefault(const String& key, const Variant& value) override;
    void resetToDefaults(bool notify) override;
    // Ignored when read-only.
    void storeCurrentAsDefaults() override;

    // Sets every parameter and metadata value whose id or key both programs have.
    void copyValuesFrom(const Program& other);

    const String& getName() const noexcept { return name; }
    // Ignored when read-only.
    void setName(const String& newName);
    const String& getModel() const noexcept { return model; }
    const String& getBankName() const noexcept { return bankName; }
    void setBankName(const String& newBankName) { bankName = newBankName; }
    void setBankNameAndVersion(const String& newBankName, int newVersion);
    int getVersion() const noexcept { return version; }
    bool isModified() const noexcept { return modified.load(std::memory_order_relaxed); }
    void setModified(bool flag) noexcept { modified.store(flag, std::memory_order_relaxed); }
    bool isReadOnly() const noexcept { return readOnly; }
    void setReadOnly(bool flag) noexcept { readOnly = flag; }
    bool isUnsaved() const noexcept { return unsaved; }
    void setUnsaved(bool flag) noexcept { unsaved = flag; }
    bool isCopyable() const noexcept { return copyable; }

    // Writes "Model", "Name", "Attributes", "Parameters" and, when any key is declared,
    // "Metadata" into object; entries flagged NotStored are left out.
    void toJSON(Variant& object) const;
    // Reads a program object over this one. Values read become the defaults too and are
    // pinned to 0..1; ids and keys this program lacks go to the handler, or are ignored.
    // A failure may leave the program partly read.
    Result fromJSON(const Variant& object, MissingParameterHandler* handler = nullptr);

private:
    void readAttributes(const Variant& attributes);

    String model;
    String name;
    // Host parameter changes mark the program from the audio thread.
    std::atomic<bool> modified{false};
    bool readOnly = false;
    bool unsaved = false;
    bool copyable = true;
    String bankName;
    int version = 0;
};

} // namespace Pyrane
