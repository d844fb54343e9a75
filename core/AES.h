#pragma once

#include "core/HeapBlock.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Pyrane
{

// AES-128 (FIPS-197) over whole byte blocks, in ECB or CBC mode, with PKCS#7 padding added on
// encryption and cut on decryption. Stateless: every call expands the key afresh and wipes its
// key schedule before returning, so calls may run on any thread at once.
//
// Keys: the first 16 bytes are used; a shorter key is completed with zero bytes. The same holds
// for the CBC initialisation vector. Decryption does not check the padding and reports nothing:
// the output is cut by the value of its last byte (clamped at zero). Ciphertext whose length is
// not a multiple of 16 is deciphered up to its last whole block; the cut tail is dropped.
// `input` and `output` must be distinct. When `output` cannot grow to the size needed, it is
// left empty.
class AES
{
public:
    using Bytes = HeapBlock<std::uint8_t>;

    static void encryptECB(const Bytes& input, Bytes& output, const Bytes& key);
    static void encryptCBC(const Bytes& input, Bytes& output, const Bytes& key, const Bytes& iv);
    static void decryptECB(const Bytes& input, Bytes& output, const Bytes& key);
    static void decryptCBC(const Bytes& input, Bytes& output, const Bytes& key, const Bytes& iv);

    static constexpr std::size_t blockSize = 16;

private:
    using Block = std::array<std::uint8_t, blockSize>;
    using Schedule = std::array<std::uint8_t, 176>;

    static Block firstBlockOf(const Bytes& bytes);
    static void keyExpansion(const Block& key, Schedule& schedule);
    static void cipher(std::uint8_t* state, const Schedule& schedule);
    static void invCipher(std::uint8_t* state, const Schedule& schedule);
    static void mixColumns(std::uint8_t* state);
    static void invMixColumns(std::uint8_t* state);

    static void encrypt(const Bytes& input, Bytes& output, const Bytes& key, const Block* iv);
    static void decrypt(const Bytes& input, Bytes& output, const Bytes& key, const Block* iv);
};

} // namespace Pyrane
