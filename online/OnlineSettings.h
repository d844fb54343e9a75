#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <juce_core/juce_core.h>

// The settings of the online services: where the service lives, how long a request may take,
// the session file's key, the usage database's key and thresholds, and the clocks. The defaults are the product's; an
// embedder (or a test) replaces them before the online objects are made, and each object copies them when it is made.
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

    // The usage database's key (an empty one is refused: the database is never written in the
    // clear) and how long a connection waits for another process's lock.
    std::string databasePassphrase = "3f9c2b7e41d08a56c3e7f19b2d4a6085e1c7b3f90a2d4e6c8b1f3a5d7e9c0b24";
    int databaseBusyTimeoutMs = 500000;

    // The usage rows: an open row is written at most once per periodicWrite across all rows and
    // closed past rowLimitUsec; closed rows go up in batches of minRows to maxRows, at most one
    // batch per uploadInterval and one look at the table per uploadAttemptInterval.
    std::chrono::steady_clock::duration periodicWrite = std::chrono::seconds(300);
    std::chrono::steady_clock::duration uploadInterval = std::chrono::seconds(360);
    std::chrono::steady_clock::duration uploadAttemptInterval = std::chrono::seconds(15);
    int minRows = 10;
    int maxRows = 50;
    std::uint32_t rowLimitUsec = 1500000000;
    // How long an idle usage thread sleeps between looks.
    std::chrono::milliseconds idleSleep{100};
    // Records the insert thread holds while the database is busy; more are dropped and counted.
    int backlogCapacity = 32768;
    // The clock of the usage thresholds.
    std::function<std::chrono::steady_clock::time_point()> steadyClock = []
    { return std::chrono::steady_clock::now(); };

    OnlineSettings();

    // A copy of the process's settings; any thread.
    static OnlineSettings get();
    // Replaces them for objects made from now on; any thread.
    static void set(const OnlineSettings& settings);
};
