#pragma once

#include "processor/HostParameter.h"

#include <array>

// The product's vocabulary: the 157 parameters of its prototype program (index order; the id is
// also the key in bank files and the host parameter id), the program metadata every preset
// carries and the session metadata kept in the host session. Every parameter is normalised
// 0..1, linear, continuous with 2 decimals; each block maps values to its own units.
namespace ProductParameters
{

struct ParameterInfo
{
    HostParameter::Index index; // the row's name, which is also its position
    const char* id;
    float defaultValue;
    const char* displayName;
    int versionHint;
};

inline constexpr int numParameters = 157;
// Factory banks store parameters 0..116 only; the cabinet parameters after them came later.
inline constexpr int numFactoryStoredParameters = 117;
inline constexpr int firstVersion2Parameter = 131;

extern const std::array<ParameterInfo, numParameters> parameters;

enum class MetadataKind
{
    text,
    boolean,
    number,
    json
};

struct MetadataInfo
{
    const char* key;
    MetadataKind kind;
    const char* text; // default of a text value
    double number;    // default of a number or boolean value
};

inline constexpr int numProgramMetadata = 19;
inline constexpr int numSessionMetadata = 8;
extern const std::array<MetadataInfo, numProgramMetadata> programMetadata;
extern const std::array<MetadataInfo, numSessionMetadata> sessionMetadata;

// Routing modes 0, 1 and 2, and the values of the "ActiveView" session key.
inline constexpr std::array<const char*, 3> routingModes = {"Mono", "Mono/Stereo", "Stereo"};
inline constexpr std::array<const char*, 7> viewNames = {"AmpA", "AmpB", "CabA", "CabB", "FX", "Mixer", "Stomps"};

} // namespace ProductParameters
