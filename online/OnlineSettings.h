#pragma once

#include <cstdint>
#include <functional>

#include <juce_core/juce_core.h>

// The settings of the online services: where the service lives, how long a request may take,
// the session file's key, and the clocks. The defaults are the product's; an embedder (or a test)
// replaces them before the online objects are made, and each object copies them when it is made.
struct OnlineSettings
{
    // Base addresses without a trailing slash (the build's settings PYRANE_SERVICE_URL and
    // PYRANE_FALLBACK_SERVICE_URL). The fallback serves when the override file holds an address
    // we do not accept.
    juce::String defaultServiceUrl;
    juce::String fallbackServiceUrl;

    // The whole of one request, connection to last byte, and the largest answer read.
    int requestDeadlineMs = 10000;
    std::int64_t maxAnswerBytes = 1 << 20;

    // The session file's 16-byte key; empty: derived from the file's path (the first 16 hex
    // characters of its MD5).
    juce::String sessionFileKey;

    // Wall-clock milliseconds since 1970: token expiry is judged against it.
    std::function<std::int64_t()> wallClockMs = [] { return juce::Time::currentTimeMillis(); };

    OnlineSettings();

    // A copy of the process's settings; any thread.
    static OnlineSettings get();
    // Replaces them for objects made from now on; any thread.
    static void set(const OnlineSettings& settings);
};
