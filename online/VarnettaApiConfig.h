#pragma once

#include <array>

#include <juce_core/juce_core.h>

namespace juce
{
class AudioProcessor;
}

// What the product tells the web service about itself, the addresses of the service's endpoints,
// the request time-out and the paths of the session file, the usage database and the image cache.
// A plain value: every holder keeps its own copy.
struct VarnettaApiConfig
{
    // The service's endpoints, in the order of `endpoints`.
    enum Endpoint
    {
        registerUser,
        login,
        loginV2,
        presets,
        presetsMultiple,
        presetsFolders,
        presetsFoldersOneShot,
        actionsDownload,
        actionsLike,
        userActionsFollow,
        userInfo,
        userFollowingFollowers,
        userFollowingFollowees,
        sonvilaJobs,
        usageReports,
        searchUser,
        numEndpoints
    };

    juce::String productId;
    std::array<juce::String, numEndpoints> endpoints;
    juce::String productName;
    juce::String productVersion;
    juce::String presetApiVersion;
    juce::String systemInformation;
    juce::File sessionFile;
    juce::File databaseFile;
    juce::File imageCacheFolder;
    int timeoutMs = 10000;

    const juce::String& getEndpoint(Endpoint endpoint) const { return endpoints[static_cast<std::size_t>(endpoint)]; }

    // A configuration for the given system information, read afresh (the override file included).
    static VarnettaApiConfig create(const juce::String& systemInformation);

    // The paths of every endpoint, in order.
    static const std::array<const char*, numEndpoints>& getEndpointPaths();
};

// The service's base address: the override file's when it holds one we accept (https, or http to
// the loopback interface: a host, an optional port and path, trimmed, without a trailing slash),
// the settings' fallback when the file holds anything else, their default without a file.
juce::String getVarnettaServiceUrl();

// "<wrapper type>||<operating system>||<host>" of a running processor (null: none).
juce::String describeSystem(const juce::AudioProcessor* processor);

// The product folder below the all-users documents folder (our stand-in: XDG_DATA_HOME).
juce::File getSharedProductFolder();
