/*
 * Sends several UTF-8 texts through juce::String and Pyrane::String and back, checking that
 * content and length survive and that an empty string stays distinct from a null one.
 */
#include "core/JuceStringConversions.h"

#include <gtest/gtest.h>

using Pyrane::String;

TEST(JuceStringConversions, RoundTripsUtf8Text)
{
    // The third text is 9 bytes but 3 code points.
    const char* texts[] = {"", "plain", "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", "Cab A Mic X"};
    for (const char* text : texts)
    {
        const juce::String j = juce::String::fromUTF8(text);
        const String s = String::fromJuceString(j);
        EXPECT_FALSE(s.isNull());
        EXPECT_EQ(s.toStdString(), text);
        EXPECT_EQ(s.length(), j.length()); // both count code points
        EXPECT_EQ(s.toJuceString(), j);
        EXPECT_EQ(String::toJuceString(s), j);
        EXPECT_TRUE(String(j).equals(s));
    }
    EXPECT_TRUE(String().toJuceString().isEmpty());
    EXPECT_FALSE(String::fromJuceString(juce::String()).isNull()); // never null
}
