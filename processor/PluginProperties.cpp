#include "processor/PluginProperties.h"

using Pyrane::File;
using Pyrane::String;

namespace
{

constexpr int fourCharacterCode(const char (&text)[5])
{
    return static_cast<int>((static_cast<unsigned>(text[0]) << 24) | (static_cast<unsigned>(text[1]) << 16) |
                            (static_cast<unsigned>(text[2]) << 8) | static_cast<unsigned>(text[3]));
}

File productFile(int location, const char* relative)
{
    return File(File::getSpecialLocation(location).getPath() + String(relative));
}

} // namespace

PluginProperties* PluginProperties::getInstance()
{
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
    setNumParameters(157);
}

File PluginProperties::getBanksFolder() const
{
    static const File folder = productFile(File::userDocumentsDirectory, "/QZV/Corvanta/Orsk Talvo/Banks");
    return folder;
}

File PluginProperties::getResourcesFolder()
{
    static const File folder = productFile(File::commonApplicationDataDirectory, "/QZV/Corvanta/Orsk Talvo/Resources");
    return folder;
}

String PluginProperties::getResourceFileExtension()
{
    return String("rsc");
}

File PluginProperties::getUserManualFile()
{
    static const File file = productFile(File::userDocumentsDirectory,
                                         "/QZV/Corvanta/Orsk Talvo/Manual/QZV Corvanta - Orsk Talvo - User Manual.pdf");
    return file;
}

File PluginProperties::getGlobalMidiBindingsFile()
{
    static const File file =
        File(File::getSpecialLocation(File::userDocumentsDirectory).getPath() +
             String("/QZV/Corvanta/Orsk Talvo/GlobalMidiBindings.") + getMidiBindingsFileExtension());
    return file;
}

String PluginProperties::getMidiBindingsFileExtension()
{
    return String("zvmb");
}

File PluginProperties::getFactoryBanksFolder()
{
    static const File folder = productFile(File::userDocumentsDirectory, "/QZV/Corvanta/Orsk Talvo/Banks");
    return folder;
}
