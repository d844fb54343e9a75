/*
 * Runs a component's parameters and metadata on two parallel programs: the current one holds the
 * live values, the reference one answers for defaults, ranges and flags. A checked change passes
 * validation, is stored in the current program, and is then reported to the component's own hook
 * and to the listeners. Bulk loading can skip the checks, store everything first and then run the
 * hooks without telling listeners. Parameters, ranges and flags must be added to both programs at
 * the same index, because getters combine the two.
 */
#include "framework/ProgrammableComponent.h"

#include <algorithm>

namespace Pyrane
{

// Both programs start alike, and the component's name becomes their model.
ProgrammableComponent::ProgrammableComponent(const String& componentName, int parameterCount)
    : name(componentName), currentProgram("Default", parameterCount, componentName),
      referenceProgram("Default", parameterCount, componentName)
{
}

bool ProgrammableComponent::passesChecks(int index, float value)
{
    // The range test comes first so that isLocked and validateParameterValue see only valid
    // indices.
    return index >= 0 && index < getNumParameters() && !isLocked(index) && validateParameterValue(index, value);
}

void ProgrammableComponent::change(int index, float value, bool notifyListeners)
{
    // The order matters: this hook runs while the old value can still be read from the current
    // program, parameterChanged after the new one is stored, and listeners last. Setting the value
    // already held still runs them all, though the program then stores nothing.
    parameterAboutToChange(index, value);
    currentProgram.setParameterValue(index, value);
    parameterChanged(index, value);
    if (notifyListeners)
        for (ParameterChangeListener* listener : listeners)
            listener->parameterValueChanged(this, index, value);
}

bool ProgrammableComponent::setParameterValue(int index, float value)
{
    if (!passesChecks(index, value))
        return false;
    change(index, value, true);
    return true;
}

// Sends the value already stored through change again, so that hooks, and listeners if wanted, act
// on it. Skipping the checks lets a locked parameter through, but never an index out of range.
bool ProgrammableComponent::applyParameterValue(int index, bool skipChecks, bool notifyListeners)
{
    if (index < 0 || index >= getNumParameters())
        return false;
    const float value = currentProgram.getParameterValue(index);
    if (!skipChecks && !passesChecks(index, value))
        return false;
    change(index, value, notifyListeners);
    return true;
}

bool ProgrammableComponent::setParameterRealValue(int index, float realValue)
{
    // Tested here because the range is looked up before setParameterValue can check the index.
    if (index < 0 || index >= getNumParameters())
        return false;
    return setParameterValue(index, referenceProgram.getParameterRange(index).toNormalised(realValue, true));
}

// The live value stays; only what a reset will bring back changes. With a value of 0.2 and a new
// default of 0.7, the parameter stays at 0.2 until resetToDefaults makes it 0.7. Locked parameters
// are accepted too.
bool ProgrammableComponent::setParameterDefault(int index, float value)
{
    if (index < 0 || index >= getNumParameters() || !validateParameterValue(index, value))
        return false;
    currentProgram.setParameterDefault(index, value);
    referenceProgram.setParameterDefault(index, value);
    // resetToDefaults loads the reference program's values, not its defaults, so the two must stay
    // equal.
    referenceProgram.setParameterValue(index, value);
    parameterDefaultChanged(index, value);
    return true;
}

void ProgrammableComponent::addParameterFlags(int index, int flags)
{
    currentProgram.addParameterFlags(index, flags);
    referenceProgram.addParameterFlags(index, flags);
}

Result ProgrammableComponent::setMetadataValue(const String& key, const Variant& value)
{
    // The lock is read from the reference program, which is why addMetadataFlags writes to both.
    if ((referenceProgram.getMetadataFlags(key) & ParametricComponent::Locked) != 0)
        return Result::failure("Metadata locked");
    Result result = validateMetadata(key, value);
    if (!result.ok)
        return result;
    currentProgram.setMetadataValue(key, value);
    metadataChanged(key, value);
    for (ParameterChangeListener* listener : listeners)
        listener->metadataValueChanged(this, key, value);
    return result;
}

void ProgrammableComponent::addMetadataFlags(const String& key, int flags)
{
    currentProgram.addMetadataFlags(key, flags);
    referenceProgram.addMetadataFlags(key, flags);
}

const ParametricComponent::Parameter& ProgrammableComponent::getParameter(int index) const
{
    return referenceProgram.getParameter(index);
}

float ProgrammableComponent::getParameterDefault(int index) const
{
    return referenceProgram.getParameterDefault(index);
}

float ProgrammableComponent::getParameterValue(int index) const
{
    return currentProgram.getParameterValue(index);
}

float ProgrammableComponent::getParameterRealValue(int index) const
{
    // The stored value is normalised; the reference program's range turns it into real units.
    return referenceProgram.getParameterRange(index).fromNormalised(currentProgram.getParameterValue(index));
}

int ProgrammableComponent::getParameterFlags(int index) const
{
    return referenceProgram.getParameterFlags(index);
}

const ParameterRange& ProgrammableComponent::getParameterRange(int index) const
{
    return referenceProgram.getParameterRange(index);
}

const ParametricComponent::MetadataTable& ProgrammableComponent::getMetadata() const
{
    return currentProgram.getMetadataTable();
}

const Variant& ProgrammableComponent::getMetadataValue(const String& key) const
{
    return currentProgram.getMetadataValue(key);
}

int ProgrammableComponent::getMetadataFlags(const String& key) const
{
    return referenceProgram.getMetadataFlags(key);
}

void ProgrammableComponent::storeCurrentAsDefaults()
{
    // A read-only current program ignores this call, but the steps on the reference program still
    // run.
    currentProgram.storeCurrentAsDefaults();
    for (int i = 0; i < getNumParameters(); ++i)
        referenceProgram.setParameterDefault(i, currentProgram.getParameterValue(i));
    for (const auto& entry : currentProgram.getMetadataTable())
        referenceProgram.setMetadataDefault(entry.key, entry.value.value);
    // Makes the reference program's values follow the defaults just set; otherwise a later reset
    // would load the old ones.
    referenceProgram.resetToDefaults(true);
    defaultsStored();
}

// Runs the hooks for every stored value, changed or not. Neither parameterAboutToChange nor the
// listeners are called.
void ProgrammableComponent::applyAll()
{
    for (int i = 0; i < getNumParameters(); ++i)
        parameterChanged(i, currentProgram.getParameterValue(i));
    for (const auto& entry : currentProgram.getMetadataTable())
        metadataChanged(entry.key, entry.value.value);
}

void ProgrammableComponent::resetToDefaults()
{
    // Without checks, so locked parameters are reset as well.
    loadProgram(referenceProgram, false);
}

// Parameters are matched by id, not position: an id at index 3 in the source may be at index 5
// here. Ids and keys unknown here are skipped, and those the source lacks keep their values.
void ProgrammableComponent::loadProgram(const Program& source, bool withChecks)
{
    for (int i = 0; i < source.getNumParameters(); ++i)
    {
        const int index = currentProgram.indexOfParameter(source.getParameter(i).getId());
        if (index < 0)
            continue;
        // A refused value, such as one for a locked parameter, keeps the old one and loading goes
        // on.
        if (withChecks)
            setParameterValue(index, source.getParameterValue(i));
        else
            currentProgram.setParameterValue(index, source.getParameterValue(i));
    }
    for (const auto& entry : source.getMetadataTable())
    {
        if (!currentProgram.hasMetadata(entry.key))
            continue;
        if (withChecks)
            setMetadataValue(entry.key, entry.value.value);
        else
            currentProgram.setMetadataValue(entry.key, entry.value.value);
    }
    // Runs only after everything is stored, so a hook that reads other parameters sees the
    // complete new set.
    if (!withChecks)
        applyAll();
}

void ProgrammableComponent::setParameterRange(int index, const ParameterRange& range)
{
    currentProgram.setParameterRange(index, range);
    referenceProgram.setParameterRange(index, range);
    parameterRangeChanged(index, range);
}

void ProgrammableComponent::addParameter(int index, const String& id, float defaultValue, const ParameterRange& range)
{
    // The same index in both programs keeps them parallel.
    currentProgram.addParameter(index, id, defaultValue, range);
    referenceProgram.addParameter(index, id, defaultValue, range);
}

void ProgrammableComponent::addMetadata(const String& key, const Variant& defaultValue)
{
    currentProgram.addMetadata(key, defaultValue);
    referenceProgram.addMetadata(key, defaultValue);
}

// With this body, passesChecks refuses only indices out of range and locked parameters.
bool ProgrammableComponent::validateParameterValue(int, float)
{
    return true;
}

Result ProgrammableComponent::validateMetadata(const String&, const Variant&)
{
    return Result::success();
}

// This hook and those after it do nothing here. Their callers run this one before the value is
// stored and the others after their change is made.
void ProgrammableComponent::parameterAboutToChange(int, float)
{
}
void ProgrammableComponent::parameterChanged(int, float)
{
}
void ProgrammableComponent::parameterDefaultChanged(int, float)
{
}
void ProgrammableComponent::parameterRangeChanged(int, const ParameterRange&)
{
}
void ProgrammableComponent::defaultsStored()
{
}
void ProgrammableComponent::metadataChanged(const String&, const Variant&)
{
}

void ProgrammableComponent::addListener(ParameterChangeListener* listener)
{
    // Null is ignored, and a listener added twice is kept once, so it hears of each change once.
    // Only the pointer is kept: a listener must be removed before it is destroyed.
    if (listener != nullptr && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void ProgrammableComponent::removeListener(ParameterChangeListener* listener)
{
    // The remaining listeners keep their order; a pointer that was never added changes nothing.
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

} // namespace Pyrane
