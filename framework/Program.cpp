/*
 * Adds a name, model, bank, version and access flags to the parameter store, and reads and writes
 * the whole as JSON. The overridden setters pass real changes to the base class and then mark the
 * program modified. Read-only protects the name and the defaults, while current values stay
 * editable and can be reset. Loading bypasses the setters and uses the base class's direct stores,
 * so a file can fill a read-only program as well.
 */
#include "framework/Program.h"

namespace Pyrane
{

namespace
{
// These names are the file format, shared by toJSON and fromJSON. Changing one makes existing
// files lose that member on reading.
const String modelMember("Model");
const String nameMember("Name");
const String attributesMember("Attributes");
const String parametersMember("Parameters");
const String metadataMember("Metadata");
const String readOnlyMember("Read Only");
const String copyableMember("Copyable");
const String bankMember("Bank");
const String versionMember("Version");

// A null string is written as a default Variant rather than as text. On reading it fails the
// isString test, so fromJSON keeps the model or bank name it already had.
Variant stringOrNull(const String& text)
{
    return text.isNull() ? Variant() : Variant(text);
}

// A stored value outside 0..1 (an edited or damaged file) would reach every block unchecked.
float normalisedFrom(const Variant& number)
{
    const double value = number.isInt() ? static_cast<double>(number.getInt()) : number.getDouble();
    // The negated comparison also catches NaN, for which value >= 0.0 is false. So NaN and -0.2
    // give 0, and 1.7 gives 1.
    if (!(value >= 0.0))
        return 0.0f;
    return value > 1.0 ? 1.0f : static_cast<float>(value);
}
} // namespace

const String& Program::getDefaultName()
{
    static const String name("User Preset 1");
    return name;
}

Program::Program(const String& programName, int parameterCount, const String& programModel)
    : ParametricComponent(parameterCount, 0.5f), model(programModel), name(programName)
{
}

Program::Program(const Program& other)
    : ParametricComponent(other), model(other.model), name(other.name), readOnly(other.readOnly),
      unsaved(other.unsaved), copyable(other.copyable), bankName(other.bankName), version(other.version)
{
}

Program& Program::operator=(const Program& other)
{
    if (this != &other)
    {
        // Copies parameters and metadata without calling the setters, so the read-only flag of the
        // target does not hold it back.
        ParametricComponent::operator=(other);
        model = other.model;
        name = other.name;
        setModified(false);
        readOnly = other.readOnly;
        unsaved = other.unsaved;
        copyable = other.copyable;
        bankName = other.bankName;
        version = other.version;
    }
    return *this;
}

// The copy keeps the source's model, bank name and version; the overload below replaces the last
// two.
Program Program::createCopy(const String& newName, const Program& source)
{
    Program copy(source);
    // Must come before storeCurrentAsDefaults, which returns without effect on a read-only
    // program.
    copy.readOnly = false;
    copy.unsaved = false;
    copy.copyable = true;
    copy.name = newName;
    // Makes the copied values the defaults, so a later reset returns to the state at copying and
    // not to the source's own defaults.
    copy.storeCurrentAsDefaults();
    return copy;
}

Program Program::createCopy(const String& newName, const Program& source, const String& newBankName, int newVersion)
{
    Program copy = createCopy(newName, source);
    copy.setBankNameAndVersion(newBankName, newVersion);
    return copy;
}

void Program::setParameterValue(int index, float value)
{
    // The index is checked first because getParameterValue needs a valid one. Setting an equal
    // value does not count as a modification.
    if (!isIndex(index) || value == getParameterValue(index))
        return;
    ParametricComponent::setParameterValue(index, value);
    setModified(true);
}

void Program::setParameterDefault(int index, float value)
{
    if (!readOnly)
        ParametricComponent::setParameterDefault(index, value);
}

void Program::setMetadataValue(const String& key, const Variant& value)
{
    const Metadata* entry = getMetadataEntry(key);
    if (entry == nullptr || entry->value == value)
        return;
    ParametricComponent::setMetadataValue(key, value);
    setModified(true);
}

void Program::setMetadataDefault(const String& key, const Variant& value)
{
    if (!readOnly)
        ParametricComponent::setMetadataDefault(key, value);
}

void Program::resetToDefaults(bool notify)
{
    ParametricComponent::resetToDefaults(notify);
    // Cleared after the base call, because with notify that call runs the setters, which can mark
    // the program modified.
    setModified(false);
}

void Program::storeCurrentAsDefaults()
{
    if (readOnly)
        return;
    ParametricComponent::storeCurrentAsDefaults();
    setModified(false);
}

// Matches by id, not position: a "Gain" at index 4 in the other program lands wherever this one
// has "Gain". Ids and keys not declared here are skipped, and only differing values mark the
// program modified.
void Program::copyValuesFrom(const Program& other)
{
    for (int i = 0; i < other.getNumParameters(); ++i)
    {
        const int index = indexOfParameter(other.getParameter(i).getId());
        if (index >= 0)
            setParameterValue(index, other.getParameterValue(i));
    }
    for (const auto& entry : other.getMetadataTable())
        if (hasMetadata(entry.key))
            setMetadataValue(entry.key, entry.value.value);
}

void Program::setName(const String& newName)
{
    if (!readOnly)
        name = newName;
}

void Program::setBankNameAndVersion(const String& newBankName, int newVersion)
{
    bankName = newBankName;
    version = newVersion;
}

void Program::toJSON(Variant& object) const
{
    object.setProperty(modelMember, stringOrNull(model));
    object.setProperty(nameMember, Variant(name));

    Variant attributes(Variant::TypeObject);
    attributes.setProperty(readOnlyMember, Variant(readOnly));
    attributes.setProperty(copyableMember, Variant(copyable));
    attributes.setProperty(bankMember, stringOrNull(bankName));
    attributes.setProperty(versionMember, Variant(static_cast<int32_t>(version)));
    object.setProperty(attributesMember, std::move(attributes));

    // Each parameter becomes its own one-member object in index order, such as [{"Gain": 0.5},
    // {"Mix": 1.0}]. fromJSON relies on this shape and matches by id, so the order may change
    // between files.
    Variant parameters(Variant::TypeArray);
    for (int i = 0; i < getNumParameters(); ++i)
    {
        const Parameter& parameter = getParameter(i);
        if ((parameter.getAttributes().flags & NotStored) != 0)
            continue;
        Variant element(Variant::TypeObject);
        element.setProperty(parameter.getId(), Variant(static_cast<double>(parameter.getValue())));
        parameters.asArray().add(element);
    }
    object.setProperty(parametersMember, std::move(parameters));

    // An empty table writes no Metadata member, which fromJSON accepts. A table holding only
    // NotStored entries writes an empty object.
    if (getMetadataTable().size() == 0)
        return;
    Variant metadata(Variant::TypeObject);
    for (const auto& entry : getMetadataTable())
        if ((entry.value.flags & NotStored) == 0)
            metadata.setProperty(entry.key, entry.value.value);
    object.setProperty(metadataMember, std::move(metadata));
}

void Program::readAttributes(const Variant& attributes)
{
    if (!attributes.isObject())
        return;
    // The flags have opposite fallbacks: without a proper boolean, a program is not read-only but
    // is copyable.
    const Variant& readOnlyValue = attributes.getProperty(readOnlyMember);
    readOnly = readOnlyValue.isBool() && readOnlyValue.getBool();
    const Variant& copyableValue = attributes.getProperty(copyableMember);
    copyable = !copyableValue.isBool() || copyableValue.getBool();
    const Variant& bankValue = attributes.getProperty(bankMember);
    if (bankValue.isString())
        bankName = bankValue.asString();
    version = attributes.getProperty(versionMember).getInt();
}

// Nothing is rolled back on failure. A bad parameters array is noticed after model and attributes
// were taken over, and bad metadata after the parameters were stored. Parameters and metadata that
// the file does not mention keep their present values.
Result Program::fromJSON(const Variant& object, MissingParameterHandler* handler)
{
    if (!object.isObject())
        return Result::failure("JSON root is not an Object.");
    const Variant& nameValue = object.getProperty(nameMember);
    if (!nameValue.isString())
        return Result::failure("Program Name not valid.");
    const Variant& modelValue = object.getProperty(modelMember);
    if (modelValue.isString())
        model = modelValue.asString();
    readAttributes(object.getProperty(attributesMember));

    const Variant& parameters = object.getProperty(parametersMember);
    if (!parameters.isArray())
        return Result::failure("Parameters array not valid.");
    // Set directly: the name and defaults of a read-only program come from its file too.
    name = nameValue.asString();

    for (const Variant& element : parameters.asArray())
    {
        // A malformed element is skipped and does not fail the load. Only the first member of an
        // element is read.
        if (!element.isObject() || element.getNumProperties() == 0 || !element.getPropertyValue(0).isNumber())
            continue;
        const String& id = element.getPropertyName(0);
        const float value = normalisedFrom(element.getPropertyValue(0));
        // Unknown ids go to the handler, if there is one, as a temporary Parameter with default
        // attributes that lives only for that call.
        const int index = indexOfParameter(id);
        if (index >= 0)
        {
            // Value and default both come from the file, so resetToDefaults returns to the loaded
            // state.
            storeParameterValue(index, value);
            storeParameterDefault(index, value);
        }
        else if (handler != nullptr)
            handler->onMissingParameter(*this, Parameter(id, value, Parameter::Attributes()));
    }

    const Variant& metadata = object.getProperty(metadataMember);
    if (!metadata.isVoid())
    {
        if (!metadata.isObject())
            return Result::failure("Metadata object not valid.");
        for (int i = 0; i < metadata.getNumProperties(); ++i)
        {
            const String& key = metadata.getPropertyName(i);
            const Variant& value = metadata.getPropertyValue(i);
            // Writing through the entry avoids setMetadataDefault, which would refuse once the
            // file has made the program read-only.
            if (Metadata* entry = findMetadata(key))
            {
                entry->value = value;
                entry->defaultValue = value;
            }
            else if (handler != nullptr)
                handler->onMissingMetadata(*this, Metadata{key, value, value, 0});
        }
    }

    // Done last, so that setter calls made by a handler do not leave a freshly loaded program
    // marked as modified.
    setModified(false);
    return Result::success();
}

} // namespace Pyrane
