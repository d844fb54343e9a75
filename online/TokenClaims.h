#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <juce_core/juce_core.h>

// Reading the claims of a session or account token (three parts joined by ".", the middle one
// Base64 of a JSON object) without checking its signature. The claims only time a renewal; they
// never grant anything.

namespace Base64
{
// RFC 4648 Base64 with "=" padding; the URL-safe "-" and "_" decode as "+" and "/". Throws
// std::runtime_error when the length is not a multiple of 4 or a character is outside both
// alphabets.
std::string decode(const std::string& text);
} // namespace Base64

// The payload as a JSON value; void for anything that is not a three-part token with a JSON
// payload.
juce::var decodeJwtPayload(const juce::String& token);

// "exp" of a payload in milliseconds since 1970 when it is a whole number (saturated, so a
// hostile value cannot overflow); nothing otherwise.
std::optional<std::int64_t> expiryMillisOf(const juce::var& payload);

// True when the token's whole-number "exp" lies more than the minutes after nowMs.
bool isTokenValidFor(const juce::String& token, int minutes, std::int64_t nowMs);
// True when expiryMs lies more than the minutes after nowMs.
bool isExpiryLaterThan(std::int64_t expiryMs, int minutes, std::int64_t nowMs);
