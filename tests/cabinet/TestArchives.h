/*
 * Builds ZIP and WAV files as byte vectors, so tests can shape archives freely without touching
 * the disk. Everything rests on little-endian writers that append to a vector; storedZip adds the
 * checksum and both ZIP directories' fields, while wav16 and text produce member contents for it.
 * Nothing is validated, so damaged contents can be packed as easily as good ones.
 */
#pragma once

// Small in-memory builders for crafted response-set archives: a stored (uncompressed) ZIP
// writer and a 16-bit mono WAV writer.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace PyraneTest
{

using Bytes = std::vector<std::uint8_t>;

// Works bit by bit, without a table. The term 0u - (crc & 1u) is all ones when the lowest bit is
// set and zero otherwise, so the polynomial is applied without a branch.
inline std::uint32_t crc32(const Bytes& data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : data)
    {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Low byte first, as ZIP and WAV require; bits above the sixteenth are dropped.
inline void put16(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The low half goes first, so 0x04034b50 is written as 50 4B 03 04.
inline void put32(Bytes& out, std::uint32_t v)
{
    put16(out, v & 0xFFFFu);
    put16(out, v >> 16);
}

inline void putText(Bytes& out, const std::string& s)
{
    out.insert(out.end(), s.begin(), s.end());
}

// Members are stored in the order given.
inline Bytes storedZip(const std::vector<std::pair<std::string, Bytes>>& members)
{
    Bytes out, directory;
    for (const auto& [name, data] : members)
    {
        // Taken before the local header is written, because the directory entry must point at the
        // start of that header.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32(data);
        const auto size = static_cast<std::uint32_t>(data.size());
        const auto nameSize = static_cast<std::uint32_t>(name.size());
        put32(out, 0x04034b50u);
        put16(out, 20);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        // The size appears twice because stored data has equal compressed and uncompressed sizes.
        put32(out, size);
        put32(out, size);
        put16(out, nameSize);
        put16(out, 0);
        putText(out, name);
        out.insert(out.end(), data.begin(), data.end());

        // Directory entries are collected separately, since they must follow the last member. A
        // repeated name simply gets a second entry.
        put32(directory, 0x02014b50u);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, nameSize);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        putText(directory, name);
    }
    // Must be read before the directory is appended, otherwise it would point past it.
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put32(out, 0x06054b50u);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(members.size()));
    put16(out, static_cast<std::uint32_t>(members.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

// Samples must lie within -1 to 1; scaling truncates toward zero, so 0.01 is stored as 327.
inline Bytes wav16(const std::vector<float>& samples, std::uint32_t rate = 44100)
{
    Bytes data;
    for (float s : samples)
        put16(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(s * 32767.0f)));
    Bytes out;
    putText(out, "RIFF");
    // Counts everything after the first 8 bytes: four samples give 8 data bytes, a size of 44 and
    // a file of 52 bytes.
    put32(out, static_cast<std::uint32_t>(36 + data.size()));
    putText(out, "WAVEfmt ");
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, rate);
    put32(out, rate * 2);
    put16(out, 2);
    put16(out, 16);
    putText(out, "data");
    put32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

} // namespace PyraneTest
