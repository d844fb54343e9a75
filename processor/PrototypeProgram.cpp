/*
 * Builds the prototype program from the product's tables. Parameters are added first, in index
 * order, then each metadata key with a default that metadataDefault converts from its table row.
 */
#include "processor/PrototypeProgram.h"

#include "processor/ParameterTable.h"

using namespace Pyrane;

Variant metadataDefault(int kind, const char* text, double number)
{
    switch (static_cast<ProductParameters::MetadataKind>(kind))
    {
    case ProductParameters::MetadataKind::text:
        return Variant(String(text));
    case ProductParameters::MetadataKind::boolean:
        // Booleans share the table's number column, where anything but 0 means true.
        return Variant(number != 0.0);
    case ProductParameters::MetadataKind::number:
        return Variant(number);
    case ProductParameters::MetadataKind::json:
        // JSON defaults leave the switch and become the void value, as does a kind outside the
        // enumeration.
        break;
    }
    return Variant();
}

Program createPrototypeProgram()
{
    Program program("Default", ProductParameters::numParameters, String());
    const ParametricComponent::Parameter::Attributes attributes(0.0f, 1.0f, 0, String(""), 2);
    for (int index = 0; index < ProductParameters::numParameters; ++index)
    {
        // The loop position becomes the parameter's index and info.index is not consulted, so the
        // table's rows must stay in index order.
        const auto& info = ProductParameters::parameters[static_cast<std::size_t>(index)];
        program.addParameter(index, String(info.id), info.defaultValue, attributes, String(info.displayName), false,
                             info.versionHint);
    }
    for (const auto& entry : ProductParameters::programMetadata)
        program.addMetadata(String(entry.key), metadataDefault(static_cast<int>(entry.kind), entry.text, entry.number));
    return program;
}
