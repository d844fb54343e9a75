#pragma once

#include "core/File.h"
#include "core/String.h"

#include <cstdint>

namespace Pyrane
{

// Identity of an application built on the framework: names, vendor, version in its text and
// code forms, the parameter count of its programs and its four-character code. Banks take
// their version and model name from it, and bank files must name its model.
//
// Two version schemes: `true` reads "a.b.c" as a*10000 + b*100 + c; `false` as
// a*1000 + b*100 + c*10 + d, where a part of 10 or more spills into the next digit (stored
// bank files rely on that).
class ApplicationDescriptor
{
public:
    explicit ApplicationDescriptor(bool versionScheme);
    virtual ~ApplicationDescriptor() = default;

    virtual bool equals(const ApplicationDescriptor& other) const;
    virtual int getPluginCode() const { return pluginCode; }
    virtual int getVersionCode() const { return versionCode; }
    virtual int getNumParameters() const { return numParameters; }
    virtual String getName() const { return name; }
    virtual String getModelName() const;
    virtual String getDescription() const { return description; }
    virtual String getVendor() const { return vendor; }
    virtual String getUrl() const { return url; }
    virtual String getEmail() const { return email; }
    virtual String getBundleIdentifier() const { return bundleIdentifier; }
    virtual String getTitle() const { return title; }
    virtual String getVersionString(bool full) const { return full ? fullVersion : version; }
    virtual String getExtraText() const { return extraText; }
    virtual String getBuildNumber() const { return buildNumber; }
    virtual String getBuildVersion() const { return buildVersion; }

    virtual void setPluginCode(int code) { pluginCode = code; }
    virtual void setVersionCode(int code);
    virtual void setNumParameters(int count) { numParameters = count; }
    virtual void setName(const String& text);
    virtual void setModelName(const String& text) { modelName = text; }
    virtual void setDescription(const String& text) { description = text; }
    virtual void setVendor(const String& text);
    virtual void setUrl(const String& text) { url = text; }
    virtual void setEmail(const String& text) { email = text; }
    virtual void setExtraText(const String& text) { extraText = text; }
    virtual void setBuildNumber(const String& text) { buildNumber = text; }
    virtual void setBuildVersion(const String& text) { buildVersion = text; }
    virtual void setVersion(const String& text);

private:
    void rebuildBundleIdentifier();
    void rebuildTitle();

    int pluginCode = 0;
    int versionCode = 100;
    int numParameters = 0;
    String name{"My Application"};
    String modelName;
    String description{"My Application Description"};
    String vendor{"Pyrane Amps"};
    String url{"https://www.pyrane-amps.invalid"};
    String email{"support@pyrane-amps.invalid"};
    String bundleIdentifier{"com.pyraneamps.myapplication"};
    String version{"0.1.0"};
    String fullVersion{"0.1.0.0"};
    String title{"My Application v0.1.0"};
    String extraText;
    const String architecture{"x86_64"};
    String buildNumber{"0"};
    String buildVersion{"0.0.0"};
    const bool versionScheme;
};

// What an audio application adds: channel counts, the folder of its bank files and the
// extension of its program files.
class AudioApplicationDescriptor : public ApplicationDescriptor
{
public:
    explicit AudioApplicationDescriptor(bool versionScheme) : ApplicationDescriptor(versionScheme) {}

    virtual int getNumInputChannels() const { return numInputChannels; }
    virtual int getNumOutputChannels() const { return numOutputChannels; }
    virtual bool getAudioFlag() const { return audioFlag; }
    // The override when it names an existing folder, else "${documents}/<vendor>/<name>/Banks"
    // (made on the first call of the process and kept).
    virtual File getBanksFolder() const;
    virtual String getProgramFileExtension() const { return programFileExtension; }
    virtual void setNumInputChannels(int count) { numInputChannels = count; }
    virtual void setNumOutputChannels(int count) { numOutputChannels = count; }
    virtual void setAudioFlag(bool flag) { audioFlag = flag; }
    virtual void setBanksFolder(const File& folder) { banksFolder = folder; }
    virtual void setProgramFileExtension(const String& text) { programFileExtension = text; }

private:
    int numInputChannels = 2;
    int numOutputChannels = 2;
    bool audioFlag = false;
    File banksFolder;
    String programFileExtension{"json"};
};

} // namespace Pyrane
