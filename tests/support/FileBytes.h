#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Whole files as bytes, for tests that check what the program wrote (or leaves alone).
inline std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}
