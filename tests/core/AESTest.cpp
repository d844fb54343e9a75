#include "core/AES.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using Pyrane::AES;

namespace
{
using Bytes = std::vector<std::uint8_t>;

Bytes hex(const std::string& text)
{
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

Bytes pattern(std::size_t length, std::uint8_t seed)
{
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + 31 * i);
    return bytes;
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t count)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

const Bytes fipsKey = hex("000102030405060708090a0b0c0d0e0f");
const Bytes nistKey = hex("2b7e151628aed2a6abf7158809cf4f3c");
const Bytes nistIv = hex("000102030405060708090a0b0c0d0e0f");
} // namespace

// Known answers: FIPS-197 appendices B and C.1 and NIST SP 800-38A F.1.1 (ECB); the padding
// block's ciphertext was produced by `openssl enc -aes-128-ecb`.
TEST(AES, EcbMatchesPublishedVectorsAndAppendsPaddingBlock)
{
    struct Case
    {
        Bytes key, plain;
        std::string cipher;
    };
    const Case cases[] = {
        {fipsKey, hex("00112233445566778899aabbccddeeff"), "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {nistKey, hex("3243f6a8885a308d313198a2e0370734"), "3925841d02dc09fbdc118597196a0b32"},
        {nistKey, hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"),
         "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"},
    };
    for (const auto& c : cases)
    {
        Bytes out;
        AES::encryptECB(c.plain, out, c.key);
        ASSERT_EQ(out.size(), c.plain.size() + 16);
        EXPECT_EQ(slice(out, 0, c.plain.size()), hex(c.cipher));
    }

    Bytes out;
    AES::encryptECB(hex("00112233445566778899aabbccddeeff"), out, fipsKey);
    EXPECT_EQ(slice(out, 16, 16), hex("954f64f2e4e86e9eee82d20216684899"));
    AES::encryptECB({}, out, fipsKey);
    EXPECT_EQ(out, hex("954f64f2e4e86e9eee82d20216684899"));
}

TEST(AES, CbcMatchesSp800_38aVectors)
{
    const Bytes plain = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                            "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    Bytes out;
    AES::encryptCBC(plain, out, nistKey, nistIv);
    ASSERT_EQ(out.size(), 80u);
    EXPECT_EQ(slice(out, 0, 64), hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                                     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"));
    Bytes back;
    AES::decryptCBC(out, back, nistKey, nistIv);
    EXPECT_EQ(back, plain);
}

TEST(AES, PaddingRoundTripsEveryLength)
{
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 255u, 256u})
    {
        SCOPED_TRACE(length);
        const Bytes plain = pattern(length, 7);
        const std::size_t padded = (length / 16 + 1) * 16;

        Bytes ecb, cbc, back;
        AES::encryptECB(plain, ecb, nistKey);
        AES::encryptCBC(plain, cbc, nistKey, nistIv);
        ASSERT_EQ(ecb.size(), padded);
        ASSERT_EQ(cbc.size(), padded);
        AES::decryptECB(ecb, back, nistKey);
        EXPECT_EQ(back, plain);
        AES::decryptCBC(cbc, back, nistKey, nistIv);
        EXPECT_EQ(back, plain);
    }
}

TEST(AES, ChainingAndBlockIndependence)
{
    const Bytes twoEqualBlocks = hex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    Bytes ecb;
    AES::encryptECB(twoEqualBlocks, ecb, fipsKey);
    EXPECT_EQ(slice(ecb, 0, 16), slice(ecb, 16, 16));

    Bytes first, second;
    AES::encryptCBC(twoEqualBlocks, first, fipsKey, nistIv);
    AES::encryptCBC(twoEqualBlocks, second, fipsKey, hex("0f0e0d0c0b0a09080706050403020100"));
    EXPECT_NE(slice(first, 0, 16), slice(first, 16, 16));
    EXPECT_NE(first, second);
}

TEST(AES, KeyAndIvAreCutOrCompletedToSixteenBytes)
{
    const Bytes plain = pattern(40, 3);
    Bytes reference, out;

    AES::encryptECB(plain, reference, hex("0102030000000000000000000000000000"));
    AES::encryptECB(plain, out, hex("010203"));
    EXPECT_EQ(out, reference);

    AES::encryptECB(plain, reference, fipsKey);
    Bytes longKey = fipsKey;
    longKey.insert(longKey.end(), {0xde, 0xad, 0xbe, 0xef});
    AES::encryptECB(plain, out, longKey);
    EXPECT_EQ(out, reference);

    AES::encryptCBC(plain, reference, fipsKey, hex("aabb0000000000000000000000000000"));
    AES::encryptCBC(plain, out, fipsKey, hex("aabb"));
    EXPECT_EQ(out, reference);
    AES::encryptCBC(plain, out, fipsKey, {});
    AES::encryptCBC(plain, reference, fipsKey, Bytes(16, 0));
    EXPECT_EQ(out, reference);
}

TEST(AES, WrongKeyCutsByLastByteWithoutError)
{
    const Bytes wrongKey = hex("ffeeddccbbaa99887766554433221100");
    for (std::uint8_t seed = 0; seed < 8; ++seed)
    {
        const Bytes plain = pattern(48, seed);
        Bytes cipher, out;
        AES::encryptECB(plain, cipher, fipsKey);
        AES::decryptECB(cipher, out, wrongKey);

        // The uncut decipherment: append a block that the wrong key deciphers to a full padding
        // block, so exactly that block is cut again.
        Bytes paddingBlock, raw;
        AES::encryptECB({}, paddingBlock, wrongKey);
        Bytes extended = cipher;
        extended.insert(extended.end(), paddingBlock.begin(), paddingBlock.end());
        AES::decryptECB(extended, raw, wrongKey);
        ASSERT_EQ(raw.size(), cipher.size());

        const std::size_t cut = std::min<std::size_t>(raw.back(), raw.size());
        EXPECT_EQ(out, slice(raw, 0, raw.size() - cut));
    }
}

// Ciphertexts built so that their last deciphered byte is a chosen padding value; lengths that
// are not a multiple of 16. None may read or write outside the blocks (the sanitizers watch).
TEST(AES, HostilePaddingAndLengthsStayInBounds)
{
    struct Case
    {
        std::uint8_t lastByte;
        std::size_t expectedLength;
    };
    const Case cases[] = {{0, 16}, {1, 15}, {15, 1}, {16, 0}, {17, 0}, {128, 0}, {255, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.lastByte));
        Bytes block = pattern(16, 5);
        block[15] = c.lastByte;
        Bytes ecb, cbc, out;
        AES::encryptECB(block, ecb, fipsKey);
        AES::encryptCBC(block, cbc, fipsKey, nistIv);
        ecb.resize(16);
        cbc.resize(16);

        AES::decryptECB(ecb, out, fipsKey);
        EXPECT_EQ(out, slice(block, 0, c.expectedLength));
        AES::decryptCBC(cbc, out, fipsKey, nistIv);
        EXPECT_EQ(out, slice(block, 0, c.expectedLength));
    }

    const Bytes plain = pattern(20, 9);
    Bytes cipher;
    AES::encryptECB(plain, cipher, fipsKey);
    for (std::size_t length : {0u, 1u, 15u, 17u, 31u, 33u})
    {
        SCOPED_TRACE(length);
        const Bytes cut = slice(cipher, 0, length);
        Bytes out = pattern(3, 1);
        AES::decryptECB(cut, out, fipsKey);
        EXPECT_LE(out.size(), length - length % 16);
        AES::decryptCBC(cut, out, fipsKey, hex("01"));
        EXPECT_LE(out.size(), length - length % 16);
    }
    // The first whole block of a cut ciphertext still deciphers to its plaintext.
    Bytes out;
    AES::decryptECB(slice(cipher, 0, 31), out, fipsKey);
    const Bytes expected = slice(plain, 0, 16 - std::min<std::size_t>(plain[15], 16));
    EXPECT_EQ(out, expected);
}
