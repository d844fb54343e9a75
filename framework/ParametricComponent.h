#pragma once

#include "core/HashMap.h"
#include "core/PointersArray.h"
#include "core/String.h"
#include "core/Variant.h"
#include "framework/ParameterRange.h"

#include <atomic>
#include <functional>
#include <vector>

namespace Pyrane
{

// The framework's store of parameters and metadata. Every parameter value is normalised to
// 0..1; a real value (hertz, decibels, ms) exists only when asked for through the parameter's
// range. Metadata are named JSON values kept beside the parameters (cabinet names, file paths,
// link switches). Programs, the blocks' parameter mix-in and the host parameters build on it.
//
// A parameter's index is its position; hosts, bindings and MIDI refer to it. Declarations happen
// before the component is handed to another thread; afterwards the value operations by index
// may run on the audio thread while the message thread reads, so values and defaults are
// atomic words. No lock is taken.
class ParametricComponent
{
public:
    // Flags of parameters and metadata entries; they are only ever added.
    enum Flags : int
    {
        NotStored = 2, // left out when a program is written
        Locked = 4     // the blocks' parameter mix-in refuses changes
    };

    class Parameter
    {
    public:
        // Everything that describes a parameter beyond its value.
        struct Attributes
        {
            // [0, 1] linear with both ends included, continuous, two decimals.
            Attributes() = default;
            // The range includes both ends.
            Attributes(float min, float max, int curveType, const String& unitLabel, int numDecimals);

            const Parameter* owner = nullptr; // set when placed into a parameter
            ParameterRange range;
            int kind = 1; // below 2 continuous; 2 and above a choice among choiceLabels
            int decimals = 2;
            String label; // unit shown after the number
            std::vector<String> choiceLabels;
            int flags = 0;
            String displayName;
            // Replaces the default value text when set: (value, maximum length) -> text.
            std::function<String(float, int)> valueToText;
            bool meta = false;
            int versionHint = 1;
        };

        Parameter(const String& parameterId, float initialValue, const Attributes& parameterAttributes);
        Parameter(const Parameter& other);
        Parameter& operator=(const Parameter&) = delete;

        const String& getId() const noexcept { return id; }
        float getValue() const noexcept { return value.load(std::memory_order_relaxed); }
        float getDefaultValue() const noexcept { return defaultValue.load(std::memory_order_relaxed); }
        const Attributes& getAttributes() const noexcept { return attributes; }

    private:
        friend class ParametricComponent;

        String id; // compared byte for byte; also the member name in program files
        std::atomic<float> value;
        std::atomic<float> defaultValue;
        Attributes attributes;
    };

    struct Metadata
    {
        String name;
        Variant value;
        Variant defaultValue;
        int flags = 0;
    };

    using MetadataTable = HashMap<String, Metadata>;

    // count placeholders "Parameter 0", "Parameter 1", ... with value and default defaultValue.
    ParametricComponent(int count, float defaultValue);
    ParametricComponent(const ParametricComponent& other);
    ParametricComponent& operator=(const ParametricComponent& other);
    virtual ~ParametricComponent() = default;

    // Replaces the parameter at index; the count never changes. An index outside the list
    // changes nothing, except index 0 on an empty component, which adds the first parameter.
    // An empty display name shows the id.
    void addParameter(int index, const String& id, float defaultValue, const Parameter::Attributes& attributes,
                      const String& displayName = String(), bool meta = false, int versionHint = 1);
    void addParameter(int index, const String& id, float defaultValue, const ParameterRange& range,
                      const String& displayName = String(), bool meta = false, int versionHint = 1);
    // Enters the key with value and default defaultValue and no flags, replacing an entry of
    // the same key.
    void addMetadata(const String& key, const Variant& defaultValue);

    // Operations by id or key do nothing for an unknown one; operations by index ignore an
    // index outside the list.
    virtual void setParameterValue(const String& id, float value);
    virtual void setParameterValue(int index, float value);
    virtual void setParameterDefault(const String& id, float value);
    virtual void setParameterDefault(int index, float value);
    virtual void setParameterRange(const String& id, const ParameterRange& range);
    virtual void setParameterRange(int index, const ParameterRange& range);
    virtual void setParameterRealValue(const String& id, float realValue);
    // Sets the value through the range, pinned to 0 or 1 outside it.
    virtual void setParameterRealValue(int index, float realValue);
    virtual void addParameterFlags(const String& id, int flags);
    virtual void addParameterFlags(int index, int flags);
    virtual void setMetadataValue(const String& key, const Variant& value);
    virtual void setMetadataDefault(const String& key, const Variant& value);
    virtual void addMetadataFlags(const String& key, int flags);
    // Values become their defaults; with notify, each one is then set again through the
    // virtual setters, parameters in index order and metadata in table order, so that an
    // override sees every value as set.
    virtual void resetToDefaults(bool notify);
    virtual void storeCurrentAsDefaults();

    int getNumParameters() const noexcept { return parameters.size(); }
    // Index queries expect an index below getNumParameters.
    const Parameter& getParameter(int index) const { return *parameters[index]; }
    float getParameterValue(int index) const { return parameters[index]->getValue(); }
    float getParameterDefault(int index) const { return parameters[index]->getDefaultValue(); }
    const Parameter::Attributes& getParameterAttributes(int index) const { return parameters[index]->attributes; }
    const ParameterRange& getParameterRange(int index) const { return parameters[index]->attributes.range; }
    int getParameterFlags(int index) const { return parameters[index]->attributes.flags; }
    const String& getParameterDisplayName(int index) const { return parameters[index]->attributes.displayName; }
    float getParameterDefaultRealValue(int index) const;
    // The first index whose id equals byte for byte, or -1.
    int indexOfParameter(const String& id) const;

    bool hasMetadata(const String& key) const { return metadata.findEntry(key) != nullptr; }
    // Null for an undeclared key.
    const Metadata* getMetadataEntry(const String& key) const;
    // A void value for an undeclared key.
    const Variant& getMetadataValue(const String& key) const;
    // 0 for an undeclared key.
    int getMetadataFlags(const String& key) const;
    // Bucket order, which carries no meaning.
    const MetadataTable& getMetadataTable() const noexcept { return metadata; }

protected:
    bool isIndex(int index) const noexcept { return index >= 0 && index < parameters.size(); }
    // Plain stores of the base behaviour, for overrides and readers.
    void storeParameterValue(int index, float value) noexcept;
    void storeParameterDefault(int index, float value) noexcept;
    Metadata* findMetadata(const String& key) const;

private:
    void copyFrom(const ParametricComponent& other);

    OwnedPointersArray<Parameter> parameters;
    MetadataTable metadata{16, 0.75f};
};

} // namespace Pyrane
