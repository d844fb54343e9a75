/*
 * Guards one record with one lock and hands out copies, so callers never hold a reference into it.
 * A token enters only through setFromToken, after its claims have been read.
 */
#include "online/VarnettaSession.h"

#include "online/TokenClaims.h"

VarnettaSession& VarnettaSession::getInstance()
{
    static VarnettaSession session;
    return session;
}

void VarnettaSession::setFromToken(const juce::String& sessionToken, const juce::String& email,
                                   const juce::String& userName)
{
    // Decoded before the lock is taken, so parsing does not hold up other threads.
    const juce::var payload = decodeJwtPayload(sessionToken);
    const juce::ScopedLock guard(lock);
    // Emptied before the checks, so the early return cannot leave an older token in use; the
    // e-mail, user name and product version stay.
    fields.sessionToken = {};
    fields.subject = {};
    fields.expiryMs = 0;
    const juce::var subject = payload.getProperty("sub", juce::var());
    const auto expiry = expiryMillisOf(payload);
    if (!subject.isString() || !expiry.has_value())
        return;
    fields.sessionToken = sessionToken;
    fields.subject = subject.toString();
    fields.email = email;
    fields.userName = userName;
    fields.expiryMs = *expiry;
}

void VarnettaSession::setProductVersion(const juce::String& version)
{
    const juce::ScopedLock guard(lock);
    fields.productVersion = version;
}

void VarnettaSession::clear()
{
    const juce::ScopedLock guard(lock);
    // This drops the product version as well, so it must be set again if it is needed afterwards.
    fields = Fields();
}

VarnettaSession::Fields VarnettaSession::get() const
{
    const juce::ScopedLock guard(lock);
    return fields;
}

juce::String VarnettaSession::getSessionToken() const
{
    const juce::ScopedLock guard(lock);
    return fields.sessionToken;
}

std::string VarnettaSession::getSessionUserEmail() const
{
    const juce::ScopedLock guard(lock);
    return fields.email.toStdString();
}
