#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Helpers for tests whose expected data come from another program (python3, zip, sox) run at
// test time in a temporary folder.
namespace ExternalTool
{
inline std::string quote(const std::filesystem::path& path)
{
    std::string quoted = "'";
    for (char c : path.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell command in `folder`; fails the calling test when it does not exit with 0.
inline void run(const std::filesystem::path& folder, const std::string& command)
{
    const std::string line = "cd " + quote(folder) + " && " + command;
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// Runs a Python 3 script written to a file in `folder`.
inline void python(const std::filesystem::path& folder, const std::string& script)
{
    std::ofstream(folder / "script.py") << script;
    run(folder, "python3 script.py");
}

inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
} // namespace ExternalTool
