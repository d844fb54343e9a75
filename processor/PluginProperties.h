#pragma once

#include "core/File.h"
#include "core/Uncopyable.h"
#include "framework/ApplicationDescriptor.h"

// The product's identity (names, vendor, version "2.0.2" with its code 2020, plug-in code,
// channel counts) and the product folders and files. One instance per process, made on first
// use; afterwards only read, from any thread (not the audio thread: the paths are made anew on
// each call, from the environment as it is then). Nothing here creates a folder.
class PluginProperties : public Pyrane::AudioApplicationDescriptor, private Pyrane::Uncopyable
{
public:
    static PluginProperties* getInstance();

    ~PluginProperties() override = default;

    Pyrane::File getBanksFolder() const override;

    // documents + "/QZV/Corvanta/Orsk Talvo/..." unless said otherwise.
    static Pyrane::File getResourcesFolder(); // under the all-users application data
    static Pyrane::String getResourceFileExtension();
    static Pyrane::File getUserManualFile();
    static Pyrane::File getGlobalMidiBindingsFile();
    static Pyrane::String getMidiBindingsFileExtension();
    // Where the factory bank writer puts its files; the same path as getBanksFolder.
    static Pyrane::File getFactoryBanksFolder();

private:
    PluginProperties();
};
