/*
 * Turns a token's text into an expiry time and compares that with a clock value the caller passes
 * in. The middle part is cut out, padded, decoded from Base64, checked as UTF-8 and parsed as
 * JSON; its "exp" then goes from seconds to milliseconds. Where one of these steps refuses its
 * input the result is a void value, which holds no "exp", so the token counts as not valid. No
 * state is kept between calls.
 */
#include "online/TokenClaims.h"

#include "online/OutsideText.h"

#include <limits>
#include <stdexcept>

namespace
{
// Longer tokens are not read: nothing of ours needs one, and the payload is parsed recursively.
constexpr int maxTokenLength = 16384;

int sextetOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+' || c == '-')
        return 62;
    if (c == '/' || c == '_')
        return 63;
    // Padding counts as zero bits, so a padded group goes through the same arithmetic as a full
    // one; decode cuts the surplus bytes off at the end.
    if (c == '=')
        return 0;
    throw std::runtime_error("Base64::decode input data holds a character outside the alphabet");
}

std::int64_t saturatedMillis(std::int64_t seconds)
{
    // The limit is 9223372036854775 seconds. One second more would overflow when multiplied by
    // 1000, so such values are pinned to the end of the range.
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1000;
    return seconds > limit    ? std::numeric_limits<std::int64_t>::max()
           : seconds < -limit ? std::numeric_limits<std::int64_t>::min()
                              : seconds * 1000;
}

// now + minutes < expiry without overflow.
bool isLaterThan(std::int64_t expiryMs, int minutes, std::int64_t nowMs)
{
    // With nowMs 1000000 and 5 minutes this is 1300000: an expiry of 1300000 is not later, 1300001
    // is.
    const long double ahead = static_cast<long double>(nowMs) + static_cast<long double>(minutes) * 60000.0L;
    return ahead < static_cast<long double>(expiryMs);
}
} // namespace

namespace Base64
{
std::string decode(const std::string& text)
{
    if (text.size() % 4 != 0)
        throw std::runtime_error("Base64::decode input data size is not a multiple of 4");
    if (text.empty())
        return {};
    std::size_t length = text.size() / 4 * 3;
    // Only the last two characters can shorten the result: "TWE=" gives 3 - 1 = 2 bytes. The text
    // has at least four characters here, so the subtraction cannot wrap.
    for (std::size_t i = text.size() - 2; i < text.size(); ++i)
        if (text[i] == '=')
            --length;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4)
    {
        // Four sextets make 24 bits, which are three bytes: "TWFu" is 19, 22, 5 and 46, together
        // 0x4D616E, the text "Man".
        const std::uint32_t group = static_cast<std::uint32_t>(sextetOf(text[i])) << 18 |
                                    static_cast<std::uint32_t>(sextetOf(text[i + 1])) << 12 |
                                    static_cast<std::uint32_t>(sextetOf(text[i + 2])) << 6 |
                                    static_cast<std::uint32_t>(sextetOf(text[i + 3]));
        out.push_back(static_cast<char>(group >> 16 & 0xff));
        out.push_back(static_cast<char>(group >> 8 & 0xff));
        out.push_back(static_cast<char>(group & 0xff));
    }
    out.resize(length);
    return out;
}
} // namespace Base64

juce::var decodeJwtPayload(const juce::String& token)
{
    if (token.isEmpty() || token.length() > maxTokenLength)
        return {};
    // Exactly three parts, empty ones counted.
    const std::string text = token.toStdString();
    const std::size_t first = text.find('.');
    // Without a first dot the search is skipped and npos carried on, so the next test covers both
    // a missing first and a missing second dot.
    const std::size_t second = first == std::string::npos ? first : text.find('.', first + 1);
    if (second == std::string::npos || text.find('.', second + 1) != std::string::npos)
        return {};
    std::string payload = text.substr(first + 1, second - first - 1);
    // Token parts are normally written without padding, which decode would refuse: a payload of 6
    // characters gets two "=" here.
    while (payload.size() % 4 != 0)
        payload.push_back('=');
    try
    {
        const std::string bytes = Base64::decode(payload);
        juce::String text;
        juce::var value;
        if (OutsideText::utf8ToText(bytes.data(), bytes.size(), text) && OutsideText::parseJson(text, value))
            return value;
    }
    catch (const std::runtime_error&)
    {
    }
    return {};
}

std::optional<std::int64_t> expiryMillisOf(const juce::var& payload)
{
    if (!payload.isObject())
        return std::nullopt;
    const juce::var exp = payload.getProperty("exp", juce::var());
    // Only integers count. An "exp" written as text or with a fraction gives nothing, as a missing
    // one does.
    if (!exp.isInt() && !exp.isInt64())
        return std::nullopt;
    return saturatedMillis(static_cast<juce::int64>(exp));
}

bool isTokenValidFor(const juce::String& token, int minutes, std::int64_t nowMs)
{
    const std::optional<std::int64_t> expiry = expiryMillisOf(decodeJwtPayload(token));
    return expiry.has_value() && isLaterThan(*expiry, minutes, nowMs);
}

bool isExpiryLaterThan(std::int64_t expiryMs, int minutes, std::int64_t nowMs)
{
    return isLaterThan(expiryMs, minutes, nowMs);
}
