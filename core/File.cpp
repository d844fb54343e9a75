/*
 * Turns path text into absolute paths and runs file-system queries and changes on them. Text given
 * to a File has a leading placeholder expanded, then is made absolute and loses trailing slashes;
 * the helpers for this build File objects themselves, so these steps can re-enter one another.
 * Special locations come from an override table shared under a lock, or else from the environment
 * and the desktop's settings. Existence and size are asked of the system at each call. Creation
 * makes missing parents first, and listing reads one entry ahead.
 */
#include "core/File.h"

#include "core/FileStreams.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Pyrane
{

namespace
{
// Indexed by location type, so the order must follow the SpecialLocationType values; the lookup
// skips the null entry.
const char* const placeholders[] = {
    "${home}",
    "${documents}",
    "${desktop}",
    "${music}",
    "${videos}",
    "${pictures}",
    "${user_application_data}",
    "${common_application_data}",
    nullptr, // the all-users documents folder has no placeholder
    "${programs}",
    "${temp}",
    "${current_executable_file}",
    "${current_application_file}",
    "${current_working_directory}",
    "${invoked_executable_file}",
    "${host_application_path}",
};
constexpr int numSpecialLocations = 16;

// Guards overrides, where a null entry means that the system's own location applies.
std::mutex overridesLock;
String overrides[numSpecialLocations];

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string homeFolder()
{
    return environment("HOME");
}

// XDG base folder: the variable when it holds an absolute path, else the fallback below home.
std::string xdgBase(const char* variable, const char* fallbackBelowHome)
{
    const std::string value = environment(variable);
    if (!value.empty() && value[0] == '/')
        return value;
    return homeFolder() + "/" + fallbackBelowHome;
}

// A user folder from user-dirs.dirs (as the desktop writes it), else the usual default.
std::string xdgUserFolder(const char* key, const char* fallbackBelowHome)
{
    std::ifstream file(xdgBase("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    const std::string prefix = std::string(key) + "=\"";
    std::string line;
    while (std::getline(file, line))
    {
        // The length test keeps the opening quote from passing as the closing one when nothing
        // follows it.
        if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"')
            continue;
        // For XDG_MUSIC_DIR="$HOME/Audio" the prefix is 15 of 27 characters, so 11 remain once the
        // closing quote is dropped; the next step puts the home folder in place of the five
        // characters of $HOME.
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        if (value.rfind("$HOME", 0) == 0)
            value = homeFolder() + value.substr(5);
        if (!value.empty() && value[0] == '/')
            return value;
    }
    return homeFolder() + "/" + fallbackBelowHome;
}

std::string executablePath()
{
    std::vector<char> buffer(4096);
    // readlink adds no terminator, so the string is built from the returned length; a failure
    // gives an empty string.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return length > 0 ? std::string(buffer.data(), static_cast<size_t>(length)) : std::string();
}

std::string systemLocation(int type)
{
    switch (type)
    {
    case File::userHomeDirectory:
        return homeFolder();
    case File::userDocumentsDirectory:
        return xdgUserFolder("XDG_DOCUMENTS_DIR", "Documents");
    case File::userDesktopDirectory:
        return xdgUserFolder("XDG_DESKTOP_DIR", "Desktop");
    case File::userMusicDirectory:
        return xdgUserFolder("XDG_MUSIC_DIR", "Music");
    case File::userMoviesDirectory:
        return xdgUserFolder("XDG_VIDEOS_DIR", "Videos");
    case File::userPicturesDirectory:
        return xdgUserFolder("XDG_PICTURES_DIR", "Pictures");
    case File::userApplicationDataDirectory:
        return xdgBase("XDG_CONFIG_HOME", ".config");
    // Installed, read-only resources; the product points this at its data folder.
    case File::commonApplicationDataDirectory:
        return "/usr/local/share";
    // Linux has no writable all-users documents folder: the user's own data folder serves.
    case File::commonDocumentsDirectory:
        return xdgBase("XDG_DATA_HOME", ".local/share");
    case File::globalApplicationsDirectory:
        return "/usr/local/bin";
    case File::tempDirectory:
    {
        const std::string temp = environment("TMPDIR");
        return !temp.empty() && temp[0] == '/' ? temp : "/tmp";
    }
    case File::currentWorkingDirectory:
        return File::getCurrentWorkingDirectory().getPath().toStdString();
    // All four give the program of the running process, which for a plug-in is the host.
    case File::currentExecutableFile:
    case File::currentApplicationFile:
    case File::invokedExecutableFile:
    case File::hostApplicationPath:
        return executablePath();
    default:
        return {};
    }
}

// info is filled only when this returns true. stat follows symbolic links, so a link is judged by
// its target and a dangling one counts as absent.
bool statPath(const String& path, struct stat& info)
{
    if (path.isNullOrEmpty())
        return false;
    return ::stat(path.toUTF8(), &info) == 0;
}
} // namespace

// Expansion has to come first: "${home}/x" does not begin with a slash, so normalising would place
// it below the working directory.
File::File(const String& text) : path(normalisePath(expandSpecialLocations(text)))
{
}

bool File::operator==(const File& other) const noexcept
{
    // Linux file systems are case-sensitive: one path, one byte sequence.
    return !path.isNull() && !other.path.isNull() && path.equals(other.path);
}

int File::getSpecialLocationType(const String& placeholder)
{
    for (int type = 0; type < numSpecialLocations; ++type)
        if (placeholders[type] != nullptr && placeholder.equals(String(placeholders[type])))
            return type;
    return -1;
}

String File::expandSpecialLocations(const String& text)
{
    if (!text.startsWith(String("${")))
        return text;
    // In "${music}/a.wav" the brace is at 7, so the first 8 characters name type 3 and "/a.wav" is
    // appended to its folder. Text with an unknown or unclosed placeholder, or one without a
    // location, comes back as it is.
    const int64_t close = text.indexOf(static_cast<uint32_t>('}'));
    if (close < 0)
        return text;
    const int type = getSpecialLocationType(text.substring(0, close + 1));
    if (type < 0)
        return text;
    const File location = getSpecialLocation(type);
    if (location.getPath().isNull())
        return text;
    return location.getPath() + text.substring(close + 1);
}

String File::normalisePath(const String& text)
{
    if (text.isNullOrEmpty())
        return String::emptyString;
    // getChildFile joins the text to the working directory and builds a File from the result,
    // which starts with a slash and so does not come back to this branch.
    if (!text.startsWith(static_cast<uint32_t>('/')))
        return getCurrentWorkingDirectory().getChildFile(text).getPath();
    String result = text;
    while (result.length() > 1 && result.endsWith(static_cast<uint32_t>('/')))
        result = result.substring(0, result.length() - 1);
    return result;
}

File File::getSpecialLocation(int type)
{
    if (type < 0 || type >= numSpecialLocations)
        return File();
    {
        std::lock_guard<std::mutex> guard(overridesLock);
        if (!overrides[type].isNull())
            return File(overrides[type]);
    }
    const std::string location = systemLocation(type);
    if (location.empty())
        return File();
    return File(String(location));
}

void File::setSpecialLocation(SpecialLocationType type, const String& location)
{
    if (static_cast<int>(type) < 0 || static_cast<int>(type) >= numSpecialLocations)
        return;
    std::lock_guard<std::mutex> guard(overridesLock);
    // A null location removes the override.
    overrides[type] = location;
}

File File::getCurrentWorkingDirectory()
{
    // Grows the buffer while the path does not fit, as getcwd asks.
    for (size_t size = 1024;; size = size == 1024 ? 4096 : size + 1024)
    {
        std::vector<char> buffer(size);
        if (::getcwd(buffer.data(), size) != nullptr)
        {
            File result;
            result.path = String(buffer.data());
            return result;
        }
        // Only a short buffer is worth another try. The empty path ends the matter, because
        // normalisePath returns it without asking for the working directory again.
        if (errno != ERANGE)
            return File(String::emptyString);
    }
}

File File::getChildFile(const String& relativeText) const
{
    if (relativeText.startsWith(static_cast<uint32_t>('/')))
        return File(relativeText);

    String base = path;
    String relative = relativeText;
    // Leading "./" and "../" parts are consumed; anything else stays in the relative text.
    while (relative.startsWith(static_cast<uint32_t>('.')))
    {
        if (relative.startsWith(String("./")))
        {
            relative = relative.substring(2);
        }
        else if (relative.startsWith(String("../")) || relative.equals(String("..")))
        {
            // From "/a/b", "../c.wav" cuts the base to "/a" and gives "/a/c.wav". At the root the
            // base stays "/", so extra "../" parts change nothing.
            const int64_t slash = base.lastIndexOf(static_cast<uint32_t>('/'));
            if (slash >= 0)
                base = slash == 0 ? String("/") : base.substring(0, slash);
            relative = relative.length() > 3 ? relative.substring(3) : String::emptyString;
        }
        else
        {
            break;
        }
    }
    if (!base.endsWith(static_cast<uint32_t>('/')))
        base = base + "/";
    return File(base + relative);
}

// The root, and a path without a slash, are their own parent; create and createDirectory rely on
// that to stop climbing.
File File::getParentDirectory() const
{
    const int64_t slash = path.lastIndexOf(static_cast<uint32_t>('/'));
    if (slash < 0)
        return *this;
    if (slash == 0)
        return File(String("/"));
    return File(path.substring(0, slash));
}

String File::getFileName(bool withExtension) const
{
    if (path.isNull())
        return String("<null>");
    const int64_t slash = path.lastIndexOf(static_cast<uint32_t>('/'));
    const String name = slash >= 0 ? path.substring(slash + 1) : path;
    if (withExtension)
        return name;
    const int64_t dot = name.lastIndexOf(static_cast<uint32_t>('.'));
    // A dot at index 0 marks no extension, so ".profile" stays whole, while "take.1.wav" gives
    // "take.1".
    return dot > 0 ? name.substring(0, dot) : name;
}

String File::getExtension(bool withDot) const
{
    const int64_t dot = path.lastIndexOf(static_cast<uint32_t>('.'));
    const int64_t slash = path.lastIndexOf(static_cast<uint32_t>('/'));
    // A dot before the last slash belongs to a folder name: "/a.b/c" has no extension.
    if (dot < 0 || dot < slash)
        return String::emptyString;
    return path.substring(withDot ? dot : dot + 1);
}

bool File::isAbsolutePath() const
{
    return !path.isNullOrEmpty() && path.startsWith(static_cast<uint32_t>('/'));
}

bool File::exists() const
{
    struct stat info;
    return statPath(path, info);
}

bool File::existsAsDirectory() const
{
    struct stat info;
    return statPath(path, info) && S_ISDIR(info.st_mode);
}

// Counts pipes and devices too, as anything but a folder passes; isRegularFile is the narrower
// test.
bool File::existsAsFile() const
{
    struct stat info;
    return statPath(path, info) && !S_ISDIR(info.st_mode);
}

bool File::isFile() const
{
    return existsAsFile();
}

bool File::isRegularFile() const
{
    struct stat info;
    return statPath(path, info) && S_ISREG(info.st_mode);
}

bool File::isHidden() const
{
    return exists() && getFileName(true).startsWith(static_cast<uint32_t>('.'));
}

int64_t File::getSize() const
{
    struct stat info;
    return statPath(path, info) ? static_cast<int64_t>(info.st_size) : 0;
}

Result File::create() const
{
    if (!path.isNullOrEmpty() && exists())
        return Result(true, "File already exists");
    const File parent = getParentDirectory();
    if (parent.path.equals(path))
        return Result(false, "Cannot create parent directory");
    Result made = parent.createDirectory();
    if (!made.ok)
        return made;
    // Opening the stream is what makes the file, once its folders exist; the result is the
    // stream's status after closing.
    FileOutputStream stream(*this, 8);
    stream.close();
    return stream.getStatus();
}

Result File::createDirectory() const
{
    if (existsAsDirectory())
        return Result(true, "Directory already exists");
    const File parent = getParentDirectory();
    if (parent.path.equals(path))
        return Result(false, "Cannot create parent directory");
    // Builds the missing levels from the top down: for "/a/b/c" with only "/a" present, "/a/b" is
    // made before "/a/b/c". A failure higher up is returned as it is.
    Result made = parent.createDirectory();
    if (!made.ok)
        return made;
    // Another process making the same folder at the same moment is not a failure.
    if (::mkdir(path.toUTF8(), 0777) == 0 || (errno == EEXIST && existsAsDirectory()))
        return Result::success();
    return Result::fromLastError();
}

Result File::remove() const
{
    if (path.isNullOrEmpty() || !exists())
        return Result::success();
    // rmdir takes away empty folders alone, so a folder with content stays and the result is a
    // failure.
    const bool removed = existsAsDirectory() ? ::rmdir(path.toUTF8()) == 0 : ::unlink(path.toUTF8()) == 0;
    return Result(removed, String::nullString);
}

FileIterator File::getFileIterator() const
{
    return FileIterator(*this);
}

int File::CaseInsensitiveTypeAndNameComparator::compare(const File& a, const File& b) const
{
    // Puts folders ahead of files; names decide between two of a kind or when either is missing.
    // The kinds are looked up on disk again at each comparison.
    if (a.existsAsFile() && b.existsAsDirectory())
        return 1;
    if (b.existsAsFile() && a.existsAsDirectory())
        return -1;
    return a.getFileName(true).compareIgnoreCase(b.getFileName(true));
}

bool File::CaseInsensitiveTypeAndNameComparator::equals(const File& a, const File& b) const
{
    if ((a.existsAsFile() && b.existsAsDirectory()) || (a.existsAsDirectory() && b.existsAsFile()))
        return false;
    return a.getFileName(true).equalsIgnoreCase(b.getFileName(true));
}

// Owns the open directory stream and closes it on destruction; a null stream lists nothing.
struct FileIterator::Handle
{
    DIR* directory = nullptr;
    ~Handle()
    {
        if (directory != nullptr)
            ::closedir(directory);
    }
};

// A path that is no folder lists the folder that holds it. The first entry is fetched here so that
// pending is already right before the first next().
FileIterator::FileIterator(const File& listed)
    : handle(std::make_unique<Handle>()), folder(listed.existsAsDirectory() ? listed : listed.getParentDirectory())
{
    if (!folder.getPath().isNullOrEmpty())
        handle->directory = ::opendir(folder.getPath().toUTF8());
    advance();
}

FileIterator::FileIterator(FileIterator&& other) noexcept
    : handle(std::move(other.handle)), folder(other.folder), pending(other.pending), pendingPath(other.pendingPath)
{
    // The source has lost its handle, so it must not offer the entry now held by this iterator.
    other.pending = false;
}

// Defined here, where Handle is a complete type, as unique_ptr needs that to delete it.
FileIterator::~FileIterator() = default;

void FileIterator::advance()
{
    pending = false;
    if (handle == nullptr || handle->directory == nullptr)
        return;
    if (const dirent* entry = ::readdir(handle->directory))
    {
        const String& base = folder.getPath();
        // Copied at once, because the next readdir may overwrite the entry. The root is not given
        // a second slash.
        pendingPath = (base.equals(String("/")) ? base : base + "/") + entry->d_name;
        pending = true;
    }
}

File FileIterator::next()
{
    if (!pending)
        return File();
    // Taken before advance, which replaces pendingPath with the following entry.
    File result(pendingPath);
    advance();
    return result;
}

} // namespace Pyrane
