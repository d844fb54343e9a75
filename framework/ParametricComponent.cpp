/*
 * Stores parameters in an owned list, addressed by position, and metadata in a hash table,
 * addressed by key. Calls by id look up the position and go on to the virtual overload by index,
 * so a subclass overrides the index form to catch both. The base setters end in plain relaxed
 * stores, which subclasses can also call directly to bypass overrides. Copies are deep: each
 * component owns its own Parameter objects.
 */
#include "framework/ParametricComponent.h"

namespace Pyrane
{

ParametricComponent::Parameter::Attributes::Attributes(float min, float max, int curveType, const String& unitLabel,
                                                       int numDecimals)
    : range(min, max, curveType, true, true), decimals(numDecimals), label(unitLabel)
{
}

ParametricComponent::Parameter::Parameter(const String& parameterId, float initialValue,
                                          const Attributes& parameterAttributes)
    : id(parameterId), value(initialValue), defaultValue(initialValue), attributes(parameterAttributes)
{
    // The attributes were copied from the caller and may carry another parameter's owner, so the
    // pointer is set after the copy.
    attributes.owner = this;
}

// Written out because atomics cannot be copied. Value and default are two separate loads, so a
// concurrent writer may change one between them.
ParametricComponent::Parameter::Parameter(const Parameter& other)
    : id(other.id), value(other.getValue()), defaultValue(other.getDefaultValue()), attributes(other.attributes)
{
    attributes.owner = this;
}

ParametricComponent::ParametricComponent(int count, float defaultValue)
{
    for (int i = 0; i < count; ++i)
    {
        const String id = String("Parameter ") + i;
        Parameter::Attributes attributes;
        attributes.displayName = id;
        parameters.add(new Parameter(id, defaultValue, attributes));
    }
}

ParametricComponent::ParametricComponent(const ParametricComponent& other) : metadata(other.metadata)
{
    copyFrom(other);
}

ParametricComponent& ParametricComponent::operator=(const ParametricComponent& other)
{
    // Without this test, self-assignment would delete the parameters that copyFrom is about to
    // read.
    if (this != &other)
    {
        // Destroys the old Parameter objects, so references obtained from getParameter or
        // getParameterAttributes end here. The count becomes that of the other component.
        parameters.clear();
        copyFrom(other);
        metadata = other.metadata;
    }
    return *this;
}

void ParametricComponent::copyFrom(const ParametricComponent& other)
{
    parameters.ensureCapacity(other.parameters.size());
    for (const Parameter* p : other.parameters)
        parameters.add(new Parameter(*p));
}

void ParametricComponent::addParameter(int index, const String& id, float defaultValue,
                                       const Parameter::Attributes& attributes, const String& displayName, bool meta,
                                       int versionHint)
{
    // With three parameters, index 1 replaces the second one, while index 3 is ignored rather than
    // appended.
    const bool replaces = isIndex(index);
    if (!replaces && !(index == 0 && parameters.size() == 0))
        return;
    // Built completely before the old parameter is removed, so the arguments may refer to the very
    // parameter being replaced.
    auto* parameter = new Parameter(id, defaultValue, attributes);
    // The separate arguments win over the display name, meta and versionHint carried in the
    // attributes.
    parameter->attributes.displayName = displayName.isEmpty() ? id : displayName;
    parameter->attributes.meta = meta;
    parameter->attributes.versionHint = versionHint;
    if (replaces)
        parameters.remove(index);
    // Inserting at the position just freed keeps the indices of all later parameters.
    parameters.insert(index, parameter);
}

void ParametricComponent::addParameter(int index, const String& id, float defaultValue, const ParameterRange& range,
                                       const String& displayName, bool meta, int versionHint)
{
    Parameter::Attributes attributes;
    attributes.range = range;
    addParameter(index, id, defaultValue, attributes, displayName, meta, versionHint);
}

void ParametricComponent::addMetadata(const String& key, const Variant& defaultValue)
{
    metadata.put(key, Metadata{key, defaultValue, defaultValue, 0});
}

void ParametricComponent::setParameterValue(const String& id, float value)
{
    const int index = indexOfParameter(id);
    if (index >= 0)
        setParameterValue(index, value);
}

// Stores the value as given; nothing here limits it to 0..1.
void ParametricComponent::setParameterValue(int index, float value)
{
    storeParameterValue(index, value);
}

void ParametricComponent::setParameterDefault(const String& id, float value)
{
    const int index = indexOfParameter(id);
    if (index >= 0)
        setParameterDefault(index, value);
}

void ParametricComponent::setParameterDefault(int index, float value)
{
    storeParameterDefault(index, value);
}

void ParametricComponent::setParameterRange(const String& id, const ParameterRange& range)
{
    const int index = indexOfParameter(id);
    if (index >= 0)
        setParameterRange(index, range);
}

// The normalised value stays as it is, so its real value moves with the range: 0.5 on a linear
// 0..10 means 5, and after a change to 0..20 it means 10.
void ParametricComponent::setParameterRange(int index, const ParameterRange& range)
{
    if (isIndex(index))
        parameters[index]->attributes.range = range;
}

void ParametricComponent::setParameterRealValue(const String& id, float realValue)
{
    const int index = indexOfParameter(id);
    if (index >= 0)
        setParameterRealValue(index, realValue);
}

void ParametricComponent::setParameterRealValue(int index, float realValue)
{
    // Goes through the virtual setter, so overrides see this change too. On a linear 0..10, a real
    // value of 12 is stored as 1.
    if (isIndex(index))
        setParameterValue(index, parameters[index]->attributes.range.toNormalised(realValue, true));
}

void ParametricComponent::addParameterFlags(const String& id, int flags)
{
    const int index = indexOfParameter(id);
    if (index >= 0)
        addParameterFlags(index, flags);
}

void ParametricComponent::addParameterFlags(int index, int flags)
{
    if (isIndex(index))
        parameters[index]->attributes.flags |= flags;
}

// Only a declared key is changed; addMetadata is the way to create one.
void ParametricComponent::setMetadataValue(const String& key, const Variant& value)
{
    if (Metadata* entry = findMetadata(key))
        entry->value = value;
}

void ParametricComponent::setMetadataDefault(const String& key, const Variant& value)
{
    if (Metadata* entry = findMetadata(key))
        entry->defaultValue = value;
}

void ParametricComponent::addMetadataFlags(const String& key, int flags)
{
    if (Metadata* entry = findMetadata(key))
        entry->flags |= flags;
}

void ParametricComponent::resetToDefaults(bool notify)
{
    // All values are stored before the first setter call below, so an override that reads other
    // parameters or metadata already finds their defaults.
    for (Parameter* p : parameters)
        p->value.store(p->getDefaultValue(), std::memory_order_relaxed);
    for (auto& entry : metadata)
        entry.value.value = entry.value.defaultValue;
    if (!notify)
        return;
    for (int i = 0; i < parameters.size(); ++i)
        setParameterValue(i, parameters[i]->getValue());
    for (auto& entry : metadata)
    {
        const Variant value = entry.value.value; // the setter assigns over the entry
        setMetadataValue(entry.key, value);
    }
}

void ParametricComponent::storeCurrentAsDefaults()
{
    for (Parameter* p : parameters)
        p->defaultValue.store(p->getValue(), std::memory_order_relaxed);
    for (auto& entry : metadata)
        entry.value.defaultValue = entry.value.value;
}

float ParametricComponent::getParameterDefaultRealValue(int index) const
{
    return parameters[index]->attributes.range.fromNormalised(parameters[index]->getDefaultValue());
}

// Linear scan over the list. With duplicate ids the later ones can be reached by index only.
int ParametricComponent::indexOfParameter(const String& id) const
{
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i]->id.equals(id))
            return i;
    return -1;
}

const ParametricComponent::Metadata* ParametricComponent::getMetadataEntry(const String& key) const
{
    return findMetadata(key);
}

// Returns a reference, either into the table or to the shared null value, so copy it before
// changing the entry.
const Variant& ParametricComponent::getMetadataValue(const String& key) const
{
    const Metadata* entry = findMetadata(key);
    return entry != nullptr ? entry->value : Variant::nullVariant;
}

int ParametricComponent::getMetadataFlags(const String& key) const
{
    const Metadata* entry = findMetadata(key);
    return entry != nullptr ? entry->flags : 0;
}

// Relaxed order makes each float whole on its own but orders nothing between parameters: a reader
// may see a later store before an earlier one.
void ParametricComponent::storeParameterValue(int index, float value) noexcept
{
    if (isIndex(index))
        parameters[index]->value.store(value, std::memory_order_relaxed);
}

void ParametricComponent::storeParameterDefault(int index, float value) noexcept
{
    if (isIndex(index))
        parameters[index]->defaultValue.store(value, std::memory_order_relaxed);
}

// Gives a mutable pointer even from a const component, so that setters and const queries share one
// lookup. Callers must handle null for an undeclared key.
ParametricComponent::Metadata* ParametricComponent::findMetadata(const String& key) const
{
    auto* entry = metadata.findEntry(key);
    return entry != nullptr ? &entry->value : nullptr;
}

} // namespace Pyrane
