/*
 * Fills the application descriptor with the product's fixed identity and builds its file paths on
 * request. The identity is set once, when getInstance first runs the private constructor. The path
 * functions keep nothing between calls: each joins a special folder with a fixed relative text.
 */
#include "processor/PluginProperties.h"

#include "processor/ParameterTable.h"

using Pyrane::File;
using Pyrane::String;

namespace
{

// Packs four characters with the first in the highest byte: "ABCD" gives 0x41424344. The array of
// five admits only a four-character literal with its terminator, so a literal of another length
// does not compile.
constexpr int fourCharacterCode(const char (&text)[5])
{
    return static_cast<int>((static_cast<unsigned>(text[0]) << 24) | (static_cast<unsigned>(text[1]) << 16) |
                            (static_cast<unsigned>(text[2]) << 8) | static_cast<unsigned>(text[3]));
}

// The two parts are joined as plain text, so the relative part must begin with a slash.
File productFile(int location, const char* relative)
{
    return File(File::getSpecialLocation(location).getPath() + String(relative));
}

} // namespace

PluginProperties* PluginProperties::getInstance()
{
    // C++ constructs a local static once, even when several threads make the first call together.
    static PluginProperties instance;
    return &instance;
}

// The false version scheme: "2.0.2" is code 2020, which stored banks carry.
PluginProperties::PluginProperties() : AudioApplicationDescriptor(false)
{
    setPluginCode(fourCharacterCode("QZOT"));
    setName("QZV Corvanta - Orsk Talvo");
    setDescription("QZV Corvanta - Orsk Talvo");
    setVendor("QZV Tones");
    setVersion("2.0.2");
    setBuildNumber("163");
    setBuildVersion("2.0.2");
    setNumInputChannels(2);
    setNumOutputChannels(2);
    setAudioFlag(false);
    setNumParameters(ProductParameters::numParameters);
}

File PluginProperties::getBanksFolder() const
{
    return getFactoryBanksFolder();
}

File PluginProperties::getResourcesFolder()
{
    return productFile(File::commonApplicationDataDirectory, "/QZV/Corvanta/Orsk Talvo/Resources");
}

String PluginProperties::getResourceFileExtension()
{
    return String("rsc");
}

File PluginProperties::getUserManualFile()
{
    return productFile(File::userDocumentsDirectory,
                       "/QZV/Corvanta/Orsk Talvo/Manual/QZV Corvanta - Orsk Talvo - User Manual.pdf");
}

File PluginProperties::getGlobalMidiBindingsFile()
{
    // The extension has no dot of its own; the file name supplies it.
    return File(File::getSpecialLocation(File::userDocumentsDirectory).getPath() +
                String("/QZV/Corvanta/Orsk Talvo/GlobalMidiBindings.") + getMidiBindingsFileExtension());
}

String PluginProperties::getMidiBindingsFileExtension()
{
    return String("zvmb");
}

File PluginProperties::getFactoryBanksFolder()
{
    return productFile(File::userDocumentsDirectory, "/QZV/Corvanta/Orsk Talvo/Banks");
}
