#pragma once

#include <cstdint>
#include <string>

#include <juce_core/juce_core.h>

// The process's session with the web service: the service's token from the last sign-in with its
// claims, and the account it was made for. One record for the whole process; every field is read
// and written under its lock.
class VarnettaSession
{
public:
    static VarnettaSession& getInstance();

    struct Fields
    {
        juce::String sessionToken, subject, email, userName, productVersion;
        std::int64_t expiryMs = 0;
    };

    // Keeps the token, e-mail and user name when the token's payload has a text "sub" and a
    // whole-number "exp"; otherwise only the token, subject and expiry are emptied.
    void setFromToken(const juce::String& sessionToken, const juce::String& email, const juce::String& userName);
    void setProductVersion(const juce::String& version);
    void clear();

    Fields get() const;
    juce::String getSessionToken() const;
    // The session e-mail as UTF-8 bytes.
    std::string getSessionUserEmail() const;

private:
    VarnettaSession() = default;

    mutable juce::CriticalSection lock;
    Fields fields;
};
