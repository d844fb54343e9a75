/*
 * Checks the reading of sign-in tokens from the bottom up: Base64 text to bytes, the middle part
 * of a three-part token to JSON, and the expiry in that JSON to a yes or no. Base64::decode
 * reports bad input by throwing, while the token functions answer with a void value or false. The
 * current time is passed in as an argument, so no result depends on the clock of the machine.
 */
#include <gtest/gtest.h>

#include "online/TokenClaims.h"
#include "tests/online/OnlineTestSupport.h"

#include <stdexcept>

using OnlineTest::makeToken;

TEST(Base64, DecodesTheStandardAndTheUrlSafeAlphabet)
{
    // "+" and "-" both stand for 62, "/" and "_" both for 63. Either spelling thus gives the bits
    // 111110 111111 twice, which regroup into fb ff bf.
    const struct
    {
        // The expected bytes can contain a zero, at which a C string would end.
        std::string text, bytes;
    } cases[] = {
        {"", ""},
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"+/+/", "\xfb\xff\xbf"},
        {"-_-_", "\xfb\xff\xbf"},
        // "=" inside a group counts as zero bits; only the last two characters shorten it.
        {"TQ=u", std::string("M\0", 2)},
        {"T=Qu", "L\x04."},
    };
    // In "T=Qu" the characters count as 19, 0, 16 and 46, which pack into 4c 04 2e. All three
    // bytes stay, because the "=" is the second character.
    for (const auto& c : cases)
        EXPECT_EQ(Base64::decode(c.text), c.bytes) << c.text;
}

TEST(Base64, RefusesLengthsThatAreNoMultipleOfFourAndForeignCharacters)
{
    for (const std::string text : {"TWF", "T", "TWFuT"})
    {
        try
        {
            Base64::decode(text);
            ADD_FAILURE() << text << " decoded";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "Base64::decode input data size is not a multiple of 4") << text;
        }
    }
    // Both texts have four characters, so the length is fine and the refusal must come from the
    // character itself. A blank is not skipped.
    EXPECT_THROW(Base64::decode("TW*u"), std::runtime_error);
    EXPECT_THROW(Base64::decode("TW u"), std::runtime_error);
}

TEST(TokenClaims, PayloadOfAThreePartTokenOnly)
{
    // Reading this token first proves its payload good, so the rows below that reuse it fail only
    // for their number of parts.
    const juce::String good = makeToken("{\"sub\":\"a\",\"exp\":5}");
    EXPECT_EQ(decodeJwtPayload(good).getProperty("sub", {}).toString(), "a");

    const juce::String payload = good.fromFirstOccurrenceOf(".", false, false).upToFirstOccurrenceOf(".", false, false);
    const juce::String voids[] = {
        "",
        "a." + payload,                                                 // two parts
        "a." + payload + ".b.c",                                        // four parts
        "a." + payload + ".b.",                                         // an empty fourth part still counts
        "a.bm90IGpzb24.c",                                              // "not json"
        "a.*.c",                                                        // not Base64
        makeToken(std::string(200, '[') + "1" + std::string(200, ']')), // nested past what we read
        "a." + juce::String(OnlineTest::base64Url("\xff\xfe")) + ".c",  // not UTF-8
    };
    // An exception that escaped from any of these would fail the test as well.
    for (const juce::String& token : voids)
        EXPECT_TRUE(decodeJwtPayload(token).isVoid()) << token;
}

TEST(TokenClaims, PayloadWithUrlSafeCharactersDecodes)
{
    // "~~~" and "???" encode to groups ending in "+" and "/", which a token carries as "-" and "_".
    const std::string encoded = OnlineTest::base64Url("{\"sub\":\"~~~???\",\"exp\":1}");
    // Without both characters in the text the test would pass while never touching the URL-safe
    // alphabet.
    ASSERT_NE(encoded.find('-'), std::string::npos) << encoded;
    ASSERT_NE(encoded.find('_'), std::string::npos) << encoded;
    EXPECT_EQ(decodeJwtPayload(juce::String("h." + encoded + ".s")).getProperty("sub", {}).toString(), "~~~???");
}

TEST(TokenClaims, ValidityNeedsAWholeNumberExpiryBeyondTheMinutes)
{
    const std::int64_t now = 1700000000000;
    // The expiry in a token counts seconds, while now counts milliseconds. For 5 minutes the limit
    // is 1700000000 + 300, so 301 passes and 300 does not; 240 fails there but passes for 3
    // minutes, where the limit is 180.
    const std::int64_t nowSeconds = now / 1000;
    const struct
    {
        std::string payload;
        int minutes;
        bool valid;
    } cases[] = {
        {"{\"exp\":" + std::to_string(nowSeconds + 301) + "}", 5, true},
        {"{\"exp\":" + std::to_string(nowSeconds + 300) + "}", 5, false}, // exactly 5 minutes is not more
        {"{\"exp\":" + std::to_string(nowSeconds + 240) + "}", 5, false},
        {"{\"exp\":" + std::to_string(nowSeconds + 240) + "}", 3, true},
        {"{\"exp\":" + std::to_string(nowSeconds + 100000) + ".5}", 5, false}, // fractional, however far
        {"{\"exp\":\"" + std::to_string(nowSeconds + 100000) + "\"}", 5, false},
        {"{\"exp\":true}", 5, false},
        {"{\"sub\":\"x\"}", 5, false},
        {"[1,2]", 5, false},
        {"{\"exp\":9223372036854775807}", 5, true}, // saturates instead of overflowing
        {"{\"exp\":-9223372036854775807}", 5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isTokenValidFor(makeToken(c.payload), c.minutes, now), c.valid) << c.payload << ", " << c.minutes;
    EXPECT_FALSE(isTokenValidFor("", 5, now));
    EXPECT_FALSE(isTokenValidFor("no-token", 5, now));
}

TEST(TokenClaims, ExpiryLaterThanCountsWholeMinutesFromNow)
{
    const std::int64_t now = 1700000000000;
    // Three minutes are 180000 ms: 240000 ahead is later, 120000 is not, and exactly 180000 is not
    // either.
    EXPECT_TRUE(isExpiryLaterThan(now + 4 * 60000, 3, now));
    EXPECT_FALSE(isExpiryLaterThan(now + 2 * 60000, 3, now));
    EXPECT_FALSE(isExpiryLaterThan(now + 3 * 60000, 3, now));
    // Zero is also the expiry of an emptied session record, and it must read as expired.
    EXPECT_FALSE(isExpiryLaterThan(0, 3, now));
    // No overflow near the ends of the range.
    EXPECT_FALSE(
        isExpiryLaterThan(std::numeric_limits<std::int64_t>::max(), 3, std::numeric_limits<std::int64_t>::max()));
}
