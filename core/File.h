#pragma once

#include "core/AbstractComparator.h"
#include "core/Result.h"
#include "core/String.h"
#include "core/Uncopyable.h"

#include <cstdint>
#include <memory>

namespace Pyrane
{

class FileIterator;

// The path value of the whole system: one absolute, normalised POSIX path ("/" separated, no
// trailing separator but for the root). A path may begin with a special-location placeholder
// such as "${documents}", expanded when the File is made. A File may also hold the null
// String, which is what a finished FileIterator returns.
class File
{
public:
    enum SpecialLocationType
    {
        userHomeDirectory = 0,
        userDocumentsDirectory = 1,
        userDesktopDirectory = 2,
        userMusicDirectory = 3,
        userMoviesDirectory = 4,
        userPicturesDirectory = 5,
        userApplicationDataDirectory = 6,
        commonApplicationDataDirectory = 7,
        commonDocumentsDirectory = 8,
        globalApplicationsDirectory = 9,
        tempDirectory = 10,
        currentExecutableFile = 11,
        currentApplicationFile = 12,
        currentWorkingDirectory = 13,
        invokedExecutableFile = 14,
        hostApplicationPath = 15,
    };

    File() = default;
    File(const String& path);
    File(const char* path) : File(String(path)) {}

    const String& getPath() const noexcept { return path; }
    bool operator==(const File& other) const noexcept;
    bool operator!=(const File& other) const noexcept { return !operator==(other); }

    static File getSpecialLocation(int type);
    static File getCurrentWorkingDirectory();

    // Replaces where a special location points (a null path restores the system's folder).
    // The product sets the all-users data folders here; tests point any folder at a temporary
    // one without touching the process environment.
    static void setSpecialLocation(SpecialLocationType type, const String& path);

    // -1 when the text is not one of the placeholders (compared byte for byte).
    static int getSpecialLocationType(const String& placeholder);
    static String expandSpecialLocations(const String& path);
    static String normalisePath(const String& path);

    File getChildFile(const String& relative) const;
    File getParentDirectory() const;
    String getFileName(bool withExtension = true) const;
    String getExtension(bool withDot = true) const;
    bool isAbsolutePath() const;

    bool exists() const;
    bool existsAsDirectory() const;
    bool isDirectory() const { return existsAsDirectory(); }
    bool existsAsFile() const;
    bool isFile() const;
    bool isRegularFile() const;
    bool isHidden() const;
    int64_t getSize() const;

    Result create() const;
    Result createDirectory() const;
    Result remove() const;

    FileIterator getFileIterator() const;

    // Folders before files, then names ignoring case: the order of folder listings.
    class CaseInsensitiveTypeAndNameComparator : public AbstractComparator<File>,
                                                 public Singleton<CaseInsensitiveTypeAndNameComparator>,
                                                 public Uncopyable
    {
    public:
        int compare(const File& a, const File& b) const override;
        bool equals(const File& a, const File& b) const override;
    };

private:
    String path;
};

// Lists the entries of a folder in the order the file system gives them, "." and ".."
// included; callers filter and sort.
class FileIterator : public Uncopyable
{
public:
    explicit FileIterator(const File& folder);
    FileIterator(FileIterator&& other) noexcept;
    ~FileIterator();

    bool hasNext() const noexcept { return pending; }
    File next();

private:
    void advance();

    struct Handle;
    std::unique_ptr<Handle> handle;
    File folder;
    bool pending = false;
    String pendingPath;
};

} // namespace Pyrane
