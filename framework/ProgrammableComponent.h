#pragma once

#include "core/Result.h"
#include "framework/Program.h"

#include <vector>

namespace Pyrane
{

// The parameter mix-in of every block that has parameters. It keeps the block's own numbered
// parameters and keyed metadata in two programs: the current one holds the live values, the
// reference one the declarations, defaults, ranges and flags. Every change goes through it:
// locked entries are refused, the block validates the value, the value is stored, and then the
// block's change hook runs (where it recomputes its coefficients), then the listeners.
//
// No lock is taken: changes run on the thread that makes them (the host's audio thread or the
// message thread) and call the hooks there. A block that must not change state while it
// processes publishes the change for its audio thread itself. Local indices are the block's
// own; callers pass declared indices and keys.
class ProgrammableComponent
{
public:
    // Told about every accepted change; not owned.
    class ParameterChangeListener
    {
    public:
        virtual ~ParameterChangeListener() = default;
        virtual void parameterValueChanged(ProgrammableComponent* component, int index, float value) = 0;
        virtual void metadataValueChanged(ProgrammableComponent* component, const String& key,
                                          const Variant& value) = 0;
    };

    // Both programs get parameterCount placeholders of value 0.5, the model name and the
    // program name "Default"; the block then declares its parameters and metadata.
    ProgrammableComponent(const String& name, int parameterCount);
    virtual ~ProgrammableComponent() = default;

    // False, with no hook run, when the parameter is locked or the block refuses the value.
    // parameterChanged and the listeners run even when the value is the stored one.
    virtual bool setParameterValue(int index, float value);
    // Runs the hooks again with the current value; checks and listeners as asked.
    virtual bool applyParameterValue(int index, bool skipChecks, bool notifyListeners);
    // Through the reference range, pinned to 0 or 1 outside it.
    virtual bool setParameterRealValue(int index, float realValue);
    // Validated, then the default of both programs; not refused by a lock.
    virtual bool setParameterDefault(int index, float value);
    virtual void addParameterFlags(int index, int flags);
    // "Metadata locked" for a locked key; a refusal of the block comes back unchanged.
    virtual Result setMetadataValue(const String& key, const Variant& value);
    virtual void addMetadataFlags(const String& key, int flags);
    virtual const ParametricComponent::Parameter& getParameter(int index) const;
    virtual float getParameterDefault(int index) const;
    virtual float getParameterValue(int index) const;
    virtual float getParameterRealValue(int index) const;
    virtual int getParameterFlags(int index) const;
    virtual const ParameterRange& getParameterRange(int index) const;
    virtual const ParametricComponent::MetadataTable& getMetadata() const;
    // A void value for an undeclared key.
    virtual const Variant& getMetadataValue(const String& key) const;
    // 0 for an undeclared key.
    virtual int getMetadataFlags(const String& key) const;
    // The current values become the defaults of both programs.
    virtual void storeCurrentAsDefaults();
    // Runs parameterChanged for every parameter and metadataChanged for every key with the
    // current values; no check, no listener.
    virtual void applyAll();
    virtual void resetToDefaults();
    // Takes the values of source's ids and keys that are declared here. With checks, each goes
    // through the guarded setters; without, they are stored directly and applyAll runs.
    virtual void loadProgram(const Program& source, bool withChecks);
    virtual void setParameterRange(int index, const ParameterRange& range);
    // Declares the parameter in both programs; the id is shown as its name.
    virtual void addParameter(int index, const String& id, float defaultValue, const ParameterRange& range);
    virtual void addMetadata(const String& key, const Variant& defaultValue);

    // Hooks of the block; the base accepts everything and does nothing.
    virtual bool validateParameterValue(int index, float value);
    virtual Result validateMetadata(const String& key, const Variant& value);
    virtual void parameterAboutToChange(int index, float value);
    virtual void parameterChanged(int index, float value);
    virtual void parameterDefaultChanged(int index, float value);
    virtual void parameterRangeChanged(int index, const ParameterRange& range);
    virtual void defaultsStored();
    virtual void metadataChanged(const String& key, const Variant& value);

    // Listeners are told in registration order; a listener is held once. Register them before
    // the block is handed to another thread.
    void addListener(ParameterChangeListener* listener);
    void removeListener(ParameterChangeListener* listener);

    const String& getComponentName() const noexcept { return name; }
    int getNumParameters() const noexcept { return referenceProgram.getNumParameters(); }
    const Program& getCurrentProgram() const noexcept { return currentProgram; }
    const Program& getReferenceProgram() const noexcept { return referenceProgram; }

private:
    bool isLocked(int index) const
    {
        return (referenceProgram.getParameterFlags(index) & ParametricComponent::Locked) != 0;
    }
    bool passesChecks(int index, float value);
    void change(int index, float value, bool notifyListeners);

    String name;
    Program currentProgram;
    Program referenceProgram;
    std::vector<ParameterChangeListener*> listeners;
};

} // namespace Pyrane
