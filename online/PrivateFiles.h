#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// File operations for what only the signed-in user may read: the session file and the usage
// database. Folders are made owner-only, files are written owner-only and atomically, and what is
// read must be a regular file of bounded size.
namespace PrivateFiles
{

// Makes every missing folder of the path, each with mode 0700 (folders that exist are left as
// they are). True when the path is a folder afterwards.
bool createOwnerOnlyFolders(const std::string& path);

// Writes the bytes to a new file beside the path (mode 0600) and renames it over the path, so
// the path holds either the old content or the whole new one. False when any step fails.
bool writeAtomically(const std::string& path, const void* data, std::size_t size);

enum class ReadOutcome
{
    missing,
    read,
    refused // not a regular file, larger than allowed, or unreadable
};

// Reads a whole regular file of at most maxBytes bytes.
ReadOutcome readRegularFile(const std::string& path, std::int64_t maxBytes, std::string& bytes);

// Removes the path unless it is a folder. True when nothing is left at the path.
bool removeFile(const std::string& path);

} // namespace PrivateFiles
