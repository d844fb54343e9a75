/*
 * Checks AES with sixteen-byte keys in ECB and CBC mode against published vectors, by round trips
 * and with malformed input. The tests work on plain byte vectors: small wrappers copy them into
 * heap blocks, run one operation and copy the result back, so size and contents are compared
 * together. Enciphering appends padding, and deciphering removes as many bytes as the last
 * deciphered byte says, capped at the data length. Several expectations are computed from that
 * cutting rule instead of being stored as constants.
 */
#include "core/AES.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using Pyrane::AES;

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Reads two digits per byte, so "2b7e" gives 0x2b, 0x7e. The bound i + 1 < size drops an odd last
// digit, and std::stoi throws if a pair does not start with a hex digit.
Bytes hex(const std::string& text)
{
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The cast wraps modulo 256: with seed 5, byte 8 is 253 and byte 9 is 284 - 256 = 28. As 31 is
// odd, values repeat only after 256 bytes, so swapped or shifted blocks show up in a comparison.
Bytes pattern(std::size_t length, std::uint8_t seed)
{
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + 31 * i);
    return bytes;
}

// There is no bounds check: from + count must not exceed the size, which is why tests assert sizes
// before slicing results whose length is in question.
Bytes slice(const Bytes& bytes, std::size_t from, std::size_t count)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

const Bytes zeroBlock(16, 0);

Pyrane::HeapBlock<std::uint8_t> block(const Bytes& bytes)
{
    Pyrane::HeapBlock<std::uint8_t> b(static_cast<std::int64_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), b.getData());
    return b;
}

// The length comes from the block itself, so an operation that left the stale five-byte size in
// place would fail the comparison.
Bytes bytesOf(const Pyrane::HeapBlock<std::uint8_t>& b)
{
    return Bytes(b.getData(), b.getData() + b.getSize());
}

// The operations with byte vectors in and out. Each output block starts with stale bytes that
// the operation must replace.
Pyrane::HeapBlock<std::uint8_t> staleOutput()
{
    return block({1, 2, 3, 4, 5});
}

Bytes encryptECB(const Bytes& input, const Bytes& key)
{
    auto out = staleOutput();
    AES::encryptECB(block(input), out, block(key));
    return bytesOf(out);
}

Bytes decryptECB(const Bytes& input, const Bytes& key)
{
    auto out = staleOutput();
    AES::decryptECB(block(input), out, block(key));
    return bytesOf(out);
}

Bytes encryptCBC(const Bytes& input, const Bytes& key, const Bytes& iv)
{
    auto out = staleOutput();
    AES::encryptCBC(block(input), out, block(key), block(iv));
    return bytesOf(out);
}

Bytes decryptCBC(const Bytes& input, const Bytes& key, const Bytes& iv)
{
    auto out = staleOutput();
    AES::decryptCBC(block(input), out, block(key), block(iv));
    return bytesOf(out);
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
        const Bytes out = encryptECB(c.plain, c.key);
        // Input of whole blocks still grows by one block: 16 bytes become 32, and 32 become 48.
        ASSERT_EQ(out.size(), c.plain.size() + 16);
        EXPECT_EQ(slice(out, 0, c.plain.size()), hex(c.cipher));
    }

    // Sixteen bytes of value 16 enciphered under fipsKey. ECB ignores position, so the same block
    // follows a full block and is also the whole result for empty input.
    const Bytes paddingBlock = hex("954f64f2e4e86e9eee82d20216684899");
    EXPECT_EQ(slice(encryptECB(hex("00112233445566778899aabbccddeeff"), fipsKey), 16, 16), paddingBlock);
    EXPECT_EQ(encryptECB({}, fipsKey), paddingBlock);
}

TEST(AES, CbcMatchesSp800_38aVectors)
{
    const Bytes plain = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                            "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const Bytes out = encryptCBC(plain, nistKey, nistIv);
    ASSERT_EQ(out.size(), 80u);
    // The published vectors cover the four data blocks; the fifth is padding, which the round trip
    // below checks.
    EXPECT_EQ(slice(out, 0, 64), hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                                     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"));
    EXPECT_EQ(decryptCBC(out, nistKey, nistIv), plain);
}

TEST(AES, PaddingRoundTripsEveryLength)
{
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 255u, 256u})
    {
        SCOPED_TRACE(length);
        const Bytes plain = pattern(length, 7);
        // Rounds up to the next multiple of 16, strictly above the length: 0 and 15 give 16, 16
        // gives 32, 255 gives 256 and 256 gives 272.
        const std::size_t padded = (length / 16 + 1) * 16;
        const Bytes ecb = encryptECB(plain, nistKey);
        const Bytes cbc = encryptCBC(plain, nistKey, nistIv);
        ASSERT_EQ(ecb.size(), padded);
        ASSERT_EQ(cbc.size(), padded);
        EXPECT_EQ(decryptECB(ecb, nistKey), plain);
        EXPECT_EQ(decryptCBC(cbc, nistKey, nistIv), plain);
    }
}

TEST(AES, ChainingAndBlockIndependence)
{
    const Bytes twoEqualBlocks = hex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    const Bytes ecb = encryptECB(twoEqualBlocks, fipsKey);
    EXPECT_EQ(slice(ecb, 0, 16), slice(ecb, 16, 16));

    const Bytes first = encryptCBC(twoEqualBlocks, fipsKey, nistIv);
    const Bytes second = encryptCBC(twoEqualBlocks, fipsKey, hex("0f0e0d0c0b0a09080706050403020100"));
    // CBC mixes the first ciphertext block into the second plaintext block, so equal plaintext
    // blocks no longer encipher alike.
    EXPECT_NE(slice(first, 0, 16), slice(first, 16, 16));
    EXPECT_NE(first, second);
}

TEST(AES, KeyAndIvAreCutOrCompletedToSixteenBytes)
{
    const Bytes plain = pattern(40, 3);
    Bytes longKey = fipsKey;
    // Twenty bytes now; the last four must have no effect.
    longKey.insert(longKey.end(), {0xde, 0xad, 0xbe, 0xef});

    EXPECT_EQ(encryptECB(plain, hex("010203")), encryptECB(plain, hex("01020300000000000000000000000000")));
    EXPECT_EQ(encryptECB(plain, {}), encryptECB(plain, zeroBlock));
    EXPECT_EQ(encryptECB(plain, longKey), encryptECB(plain, fipsKey));
    EXPECT_EQ(encryptCBC(plain, fipsKey, hex("aabb")),
              encryptCBC(plain, fipsKey, hex("aabb0000000000000000000000000000")));
    EXPECT_EQ(encryptCBC(plain, fipsKey, {}), encryptCBC(plain, fipsKey, zeroBlock));
    // Deciphering must complete the two-byte IV in the same way, or the first block would come
    // back altered.
    EXPECT_EQ(decryptCBC(encryptCBC(plain, fipsKey, hex("aabb")), fipsKey, hex("aabb")), plain);
}

TEST(AES, WrongKeyCutsByLastByteWithoutError)
{
    const Bytes wrongKey = hex("ffeeddccbbaa99887766554433221100");
    for (std::uint8_t seed = 0; seed < 8; ++seed)
    {
        const Bytes plain = pattern(48, seed);
        const Bytes cipher = encryptECB(plain, fipsKey);
        const Bytes out = decryptECB(cipher, wrongKey);

        // The uncut decipherment: append a block that the wrong key deciphers to a full padding
        // block, so exactly that block is cut again.
        const Bytes paddingBlock = encryptECB({}, wrongKey);
        // ECB blocks are independent, so the appended block leaves the others' decipherment
        // unchanged. The 48 plain bytes give 64 of ciphertext, 80 once extended, and cutting the
        // full padding block returns all 64 raw bytes.
        Bytes extended = cipher;
        extended.insert(extended.end(), paddingBlock.begin(), paddingBlock.end());
        const Bytes raw = decryptECB(extended, wrongKey);
        ASSERT_EQ(raw.size(), cipher.size());

        // A last byte of 5 leaves 59 of the 64 bytes, while 200 is capped at 64 and leaves none.
        const std::size_t cut = std::min<std::size_t>(raw.back(), raw.size());
        EXPECT_EQ(out, slice(raw, 0, raw.size() - cut));
    }
}

// Ciphertexts whose last deciphered byte is a chosen padding value, and lengths that are not a
// multiple of 16. None may read or write outside the blocks (the sanitizers watch).
TEST(AES, HostilePaddingAndLengthsStayInBounds)
{
    struct Case
    {
        std::uint8_t lastByte;
        std::size_t expectedLength;
    };
    // Zero cuts nothing, 1 to 16 cut that many bytes, and larger values are capped at the 16
    // available.
    const Case cases[] = {{0, 16}, {1, 15}, {15, 1}, {16, 0}, {17, 0}, {128, 0}, {255, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.lastByte));
        Bytes plain = pattern(16, 5);
        // The bytes before it stay as the pattern made them, so a count of 15 must cut 15 bytes
        // although the others do not match it.
        plain[15] = c.lastByte;
        // The first ciphertext block alone deciphers to `plain`, whose last byte is then taken
        // as the padding count.
        const Bytes ecb = slice(encryptECB(plain, fipsKey), 0, 16);
        const Bytes cbc = slice(encryptCBC(plain, fipsKey, nistIv), 0, 16);
        EXPECT_EQ(decryptECB(ecb, fipsKey), slice(plain, 0, c.expectedLength));
        EXPECT_EQ(decryptCBC(cbc, fipsKey, nistIv), slice(plain, 0, c.expectedLength));
    }

    // A cut ciphertext is deciphered up to its last whole block.
    const Bytes plain = pattern(20, 9);
    const Bytes cipher = encryptECB(plain, fipsKey);
    // Here plain[15] is 9 + 31 * 15 = 474, which wraps to 218 and is capped at 16, so the expected
    // text is empty.
    const Bytes firstBlock = slice(plain, 0, 16 - std::min<std::size_t>(plain[15], 16));
    struct Cut
    {
        std::size_t length;
        Bytes expected;
    };
    // Lengths below 16 hold no whole block and give empty output; 17 and 31 each hold one.
    const Cut cuts[] = {{0, {}}, {1, {}}, {15, {}}, {17, firstBlock}, {31, firstBlock}};
    for (const auto& c : cuts)
    {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(decryptECB(slice(cipher, 0, c.length), fipsKey), c.expected);
        // For CBC just the upper bound is checked: 31 bytes of input may give at most 16.
        EXPECT_LE(decryptCBC(slice(cipher, 0, c.length), fipsKey, hex("01")).size(), c.length - c.length % 16);
    }
}
