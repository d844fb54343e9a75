#pragma once

#include "online/BoundedRequest.h"
#include "online/VarnettaApiConfig.h"

#include <cstdint>
#include <vector>

class VarnettaSession;

// One finished usage row as the service takes it.
struct UsageUploadItem
{
    juce::String packName;
    std::int32_t totalUsec = 0;
    std::int64_t initialTstamp = 0;
    std::int64_t lastCallTstamp = 0;
};

// Speaks to the web service, synchronously on the calling thread, with JSON bodies: the sign-in
// that trades the account token for a session token, and the upload of finished usage rows. Every
// request is bounded by the settings' deadline and answer cap and may be cancelled from another
// thread. Never changed after construction, so one client may serve several threads.
class VarnettaApiClient
{
public:
    struct LoginResult
    {
        int statusCode = 0;
        juce::String sessionToken;
        juce::String userName;
    };

    explicit VarnettaApiClient(const VarnettaApiConfig& config);
    VarnettaApiClient(const VarnettaApiClient& other) : VarnettaApiClient(other.config) {}

    const VarnettaApiConfig& getConfiguration() const { return config; }

    // The extra-header text of a request. A token that is not one line of printable ASCII goes
    // out empty, so it can never add a header line.
    static juce::String makeRequestHeaders(const juce::String& headerBlock, const juce::URL& address,
                                           const juce::String& token, bool json);

    // The session record gives the bearer token, and a 401 empties it.
    juce::Result performRequest(const juce::URL& address, const juce::URL::InputStreamOptions& options,
                                juce::var* answer, VarnettaSession& session,
                                RequestCancellation* cancellation = nullptr) const;
    juce::Result login(const juce::String& accountToken, LoginResult& result,
                       RequestCancellation* cancellation = nullptr) const;
    juce::Result uploadUsageReports(const std::vector<UsageUploadItem>& items, int* statusCode = nullptr,
                                    RequestCancellation* cancellation = nullptr) const;

    static const char* const connectionFailure;

private:
    BoundedRequest::Limits limitsFor(int connectionTimeoutMs) const;

    const VarnettaApiConfig config;
    const juce::String headerBlock;
    const int deadlineMs;
    const std::int64_t maxAnswerBytes;
};
