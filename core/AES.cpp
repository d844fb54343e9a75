/*
 * Encrypts and decrypts byte buffers with AES-128, in ECB or CBC mode. The four public entry
 * points only choose the mode: CBC passes a pointer to an initial block down to encrypt or
 * decrypt, ECB passes null. Those two size the output, copy the input into it, expand the key and
 * then transform the copy in place, block by block, through cipher or invCipher. Both directions
 * share one key schedule, which decryption walks backwards. The lookup tables are compile-time
 * constants, so no call leaves state behind for the next.
 */
#include "core/AES.h"

#include <algorithm>
#include <cstring>

namespace Pyrane
{
namespace
{
using Table = std::array<std::uint8_t, 256>;

// Multiplies by x in GF(2^8). A bit shifted out of the top is folded back by XOR with 0x1b: 0x57
// gives 0xae, and 0xae gives 0x15c ^ 0x1b, cut to 0x47.
constexpr std::uint8_t xtime(std::uint8_t x)
{
    return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) != 0 ? 0x1b : 0x00));
}

// Shift-and-add multiplication: a doubles at each step and joins the product, by XOR, wherever b
// has a set bit. For 0x57 times 3 that is 0x57 ^ 0xae = 0xf9.
constexpr std::uint8_t gfMultiply(std::uint8_t a, std::uint8_t b)
{
    std::uint8_t product = 0;
    for (; b != 0; b >>= 1, a = xtime(a))
        if ((b & 1) != 0)
            product ^= a;
    return product;
}

// n must lie in 1..7; the callers use 1 to 4. The shift happens in int, so the cast is what drops
// the bits above the eighth: 0x81 by 1 gives 0x103, cut to 0x03.
constexpr std::uint8_t rotateLeft(std::uint8_t x, int n)
{
    return static_cast<std::uint8_t>((x << n) | (x >> (8 - n)));
}

// The tables are derived from the field arithmetic at compile time rather than typed in, so a
// mistyped entry cannot slip past the known-answer tests on some rarely used byte.
constexpr Table makeSBox()
{
    Table box{};
    for (int x = 0; x < 256; ++x)
    {
        // x^254 is the multiplicative inverse in GF(2^8) (and maps 0 to 0).
        std::uint8_t inverse = 1;
        // Square-and-multiply over the bits of 254 from the top: the exponent grows 1, 3, 7, 15,
        // 31, 63, 127, and the last bit, being 0, only squares to reach 254.
        for (int bit = 7; bit >= 0; --bit)
        {
            inverse = gfMultiply(inverse, inverse);
            if (((254 >> bit) & 1) != 0)
                inverse = gfMultiply(inverse, static_cast<std::uint8_t>(x));
        }
        box[static_cast<std::size_t>(x)] =
            static_cast<std::uint8_t>(inverse ^ rotateLeft(inverse, 1) ^ rotateLeft(inverse, 2) ^
                                      rotateLeft(inverse, 3) ^ rotateLeft(inverse, 4) ^ 0x63);
    }
    return box;
}

constexpr Table sBox = makeSBox();

// Works only for a box that is a permutation; otherwise some entries would stay 0 and others be
// overwritten. As sBox[0x00] is 0x63, invSBox[0x63] becomes 0x00.
constexpr Table makeInverse(const Table& box)
{
    Table inverse{};
    for (std::size_t x = 0; x < 256; ++x)
        inverse[box[x]] = static_cast<std::uint8_t>(x);
    return inverse;
}

constexpr Table invSBox = makeInverse(sBox);

constexpr Table makeProducts(std::uint8_t factor)
{
    Table products{};
    for (std::size_t x = 0; x < 256; ++x)
        products[x] = gfMultiply(static_cast<std::uint8_t>(x), factor);
    return products;
}

constexpr Table mul2 = makeProducts(2), mul3 = makeProducts(3);
constexpr Table mul9 = makeProducts(9), mul11 = makeProducts(11), mul13 = makeProducts(13), mul14 = makeProducts(14);

// Entry 0x00 covers the byte that has no inverse, where only the constant 0x63 remains.
static_assert(sBox[0x00] == 0x63 && sBox[0x53] == 0xed && sBox[0xff] == 0x16);

// Each constant is xtime of the one before, hence 0x1b after 0x80. keyExpansion uses one for each
// round key after the first.
constexpr std::uint8_t roundConstants[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};
constexpr int rounds = 10;

// XOR undoes itself, so cipher and invCipher share this step.
void addRoundKey(std::uint8_t* state, const std::uint8_t* roundKey)
{
    for (std::size_t i = 0; i < AES::blockSize; ++i)
        state[i] ^= roundKey[i];
}

void subBytes(std::uint8_t* state, const Table& box)
{
    for (std::size_t i = 0; i < AES::blockSize; ++i)
        state[i] = box[state[i]];
}

// Byte r + 4c is row r of column c; row r rotates left by r columns.
void shiftRows(std::uint8_t* state)
{
    // The copy is needed because the rows wrap around: byte 13 (row 1, column 3) takes byte 1,
    // which the loop has already overwritten by then. Row 0 stays put, so r starts at 1.
    std::uint8_t copy[AES::blockSize];
    std::memcpy(copy, state, sizeof copy);
    for (int r = 1; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            state[r + 4 * c] = copy[r + 4 * ((c + r) % 4)];
}

// Uses the index pairs of shiftRows with source and target exchanged, so byte 13 goes back to byte
// 1.
void invShiftRows(std::uint8_t* state)
{
    std::uint8_t copy[AES::blockSize];
    std::memcpy(copy, state, sizeof copy);
    for (int r = 1; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            state[r + 4 * ((c + r) % 4)] = copy[r + 4 * c];
}

void xorBlock(std::uint8_t* target, const std::uint8_t* other)
{
    for (std::size_t i = 0; i < AES::blockSize; ++i)
        target[i] ^= other[i];
}

// Plain stores of zero may be dropped by the optimiser for memory about to die.
template <typename T> void wipe(T& object)
{
    // Clears only the object's own bytes, so T must hold its data inline, as std::array does;
    // memory behind a pointer member would keep its content.
    volatile auto* bytes = reinterpret_cast<volatile unsigned char*>(&object);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = 0;
}
// Sizes the output, reporting false (and leaving it empty) when it cannot grow that far.
bool resizeOutput(AES::Bytes& output, std::size_t size)
{
    // Success is judged by reading the size back, so callers must not touch the data unless this
    // returns true.
    output.setSize(static_cast<std::int64_t>(size));
    if (static_cast<std::size_t>(output.getSize()) == size)
        return true;
    output.setSize(0);
    return false;
}

} // namespace

AES::Block AES::firstBlockOf(const Bytes& bytes)
{
    Block block{};
    if (bytes.getData() != nullptr && bytes.getSize() > 0)
        std::memcpy(block.data(), bytes.getData(),
                    std::min<std::size_t>(static_cast<std::size_t>(bytes.getSize()), blockSize));
    return block;
}

// Fills 44 words of 4 bytes, which make 11 round keys of 16 bytes, the first being the key itself.
// Each word is the XOR of the word four places back and the previous word, so they must be built
// in ascending order.
void AES::keyExpansion(const Block& key, Schedule& schedule)
{
    std::copy(key.begin(), key.end(), schedule.begin());
    for (std::size_t word = 4; word < 44; ++word)
    {
        std::uint8_t temp[4];
        std::memcpy(temp, &schedule[4 * (word - 1)], 4);
        if (word % 4 == 0)
        {
            // Every fourth word is rotated by one byte and substituted first. The old first byte
            // is saved because temp[0] is replaced before temp[3] needs it. Word 4 takes
            // roundConstants[0], word 40 takes roundConstants[9].
            const std::uint8_t first = temp[0];
            temp[0] = static_cast<std::uint8_t>(sBox[temp[1]] ^ roundConstants[word / 4 - 1]);
            temp[1] = sBox[temp[2]];
            temp[2] = sBox[temp[3]];
            temp[3] = sBox[first];
        }
        for (std::size_t i = 0; i < 4; ++i)
            schedule[4 * word + i] = static_cast<std::uint8_t>(schedule[4 * (word - 4) + i] ^ temp[i]);
    }
}

void AES::mixColumns(std::uint8_t* state)
{
    for (int c = 0; c < 4; ++c)
    {
        std::uint8_t* s = state + 4 * c;
        // All four outputs depend on all four old bytes, so these are read before the first store.
        const std::uint8_t a0 = s[0], a1 = s[1], a2 = s[2], a3 = s[3];
        s[0] = static_cast<std::uint8_t>(mul2[a0] ^ mul3[a1] ^ a2 ^ a3);
        s[1] = static_cast<std::uint8_t>(a0 ^ mul2[a1] ^ mul3[a2] ^ a3);
        s[2] = static_cast<std::uint8_t>(a0 ^ a1 ^ mul2[a2] ^ mul3[a3]);
        s[3] = static_cast<std::uint8_t>(mul3[a0] ^ a1 ^ a2 ^ mul2[a3]);
    }
}

// Multiplies each column by the inverse of the matrix in mixColumns, so the factors 14, 11, 13 and
// 9 must keep these positions for the two to cancel.
void AES::invMixColumns(std::uint8_t* state)
{
    for (int c = 0; c < 4; ++c)
    {
        std::uint8_t* s = state + 4 * c;
        const std::uint8_t a0 = s[0], a1 = s[1], a2 = s[2], a3 = s[3];
        s[0] = static_cast<std::uint8_t>(mul14[a0] ^ mul11[a1] ^ mul13[a2] ^ mul9[a3]);
        s[1] = static_cast<std::uint8_t>(mul9[a0] ^ mul14[a1] ^ mul11[a2] ^ mul13[a3]);
        s[2] = static_cast<std::uint8_t>(mul13[a0] ^ mul9[a1] ^ mul14[a2] ^ mul11[a3]);
        s[3] = static_cast<std::uint8_t>(mul11[a0] ^ mul13[a1] ^ mul9[a2] ^ mul14[a3]);
    }
}

void AES::cipher(std::uint8_t* state, const Schedule& schedule)
{
    addRoundKey(state, schedule.data());
    for (int round = 1; round <= rounds; ++round)
    {
        subBytes(state, sBox);
        shiftRows(state);
        // The last round has no column mixing; invCipher relies on this by starting without
        // invMixColumns.
        if (round != rounds)
            mixColumns(state);
        addRoundKey(state, schedule.data() + blockSize * static_cast<std::size_t>(round));
    }
}

// Undoes cipher from the last round key to the first. The key must be removed before
// invMixColumns, because the schedule holds the encryption round keys unaltered; swapping the two
// would need transformed keys.
void AES::invCipher(std::uint8_t* state, const Schedule& schedule)
{
    addRoundKey(state, schedule.data() + blockSize * rounds);
    for (int round = rounds - 1; round >= 0; --round)
    {
        invShiftRows(state);
        subBytes(state, invSBox);
        addRoundKey(state, schedule.data() + blockSize * static_cast<std::size_t>(round));
        if (round != 0)
            invMixColumns(state);
    }
}

void AES::encrypt(const Bytes& input, Bytes& output, const Bytes& key, const Block* iv)
{
    const auto length = static_cast<std::size_t>(std::max<std::int64_t>(input.getSize(), 0));
    // Yields 1 to 16, never 0: 20 bytes get 12 more, while 16 bytes get a whole extra block, so
    // the last byte of the plaintext is a padding count even for empty input.
    const std::size_t padding = blockSize - length % blockSize;
    // The output is resized before the input is read, which is why the two must be distinct
    // objects. Returning here leaves no key material to wipe, as none has been copied yet.
    if (!resizeOutput(output, length + padding))
        return;
    std::uint8_t* bytes = output.getData();
    // memcpy requires valid pointers even for zero bytes, and an empty input may have none.
    if (length > 0)
        std::memcpy(bytes, input.getData(), length);
    std::memset(bytes + length, static_cast<int>(padding), padding);

    Block keyBlock = firstBlockOf(key);
    Schedule schedule;
    keyExpansion(keyBlock, schedule);
    Block chain = iv != nullptr ? *iv : Block{};
    for (std::size_t offset = 0; offset < length + padding; offset += blockSize)
    {
        std::uint8_t* block = bytes + offset;
        if (iv != nullptr)
            xorBlock(block, chain.data());
        cipher(block, schedule);
        // The next block is XORed with this ciphertext in CBC mode; in ECB mode chain is kept up
        // to date but not read.
        std::memcpy(chain.data(), block, blockSize);
    }
    wipe(schedule);
    wipe(keyBlock);
}

void AES::decrypt(const Bytes& input, Bytes& output, const Bytes& key, const Block* iv)
{
    const auto inputLength = static_cast<std::size_t>(std::max<std::int64_t>(input.getSize(), 0));
    const std::size_t length = inputLength - inputLength % blockSize;
    // The zero test also protects the read of bytes[length - 1] at the end. With 32 deciphered
    // bytes, a last byte of 12 leaves 20, and one of 200 is clamped to 32 and leaves none.
    if (!resizeOutput(output, length) || length == 0)
        return;
    std::uint8_t* bytes = output.getData();
    std::memcpy(bytes, input.getData(), length);

    Block keyBlock = firstBlockOf(key);
    Schedule schedule;
    keyExpansion(keyBlock, schedule);
    Block chain = iv != nullptr ? *iv : Block{};
    for (std::size_t offset = 0; offset < length; offset += blockSize)
    {
        std::uint8_t* block = bytes + offset;
        // invCipher overwrites the block in place, yet the following block needs this ciphertext
        // for its XOR, so it is saved first.
        Block cipherText;
        std::memcpy(cipherText.data(), block, blockSize);
        invCipher(block, schedule);
        if (iv != nullptr)
            xorBlock(block, chain.data());
        chain = cipherText;
    }
    wipe(schedule);
    wipe(keyBlock);

    // The padding is taken on trust: any last byte is accepted and only clamped to the length.
    output.setSize(static_cast<std::int64_t>(length - std::min<std::size_t>(bytes[length - 1], length)));
}

void AES::encryptECB(const Bytes& input, Bytes& output, const Bytes& key)
{
    encrypt(input, output, key, nullptr);
}

void AES::encryptCBC(const Bytes& input, Bytes& output, const Bytes& key, const Bytes& iv)
{
    // The local block gives a non-null pointer even when iv is empty, so the mode stays CBC. It
    // outlives the call that reads it.
    const Block chain = firstBlockOf(iv);
    encrypt(input, output, key, &chain);
}

void AES::decryptECB(const Bytes& input, Bytes& output, const Bytes& key)
{
    decrypt(input, output, key, nullptr);
}

void AES::decryptCBC(const Bytes& input, Bytes& output, const Bytes& key, const Bytes& iv)
{
    const Block chain = firstBlockOf(iv);
    decrypt(input, output, key, &chain);
}

} // namespace Pyrane
