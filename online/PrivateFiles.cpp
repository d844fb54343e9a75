/*
 * Wraps POSIX calls for files and folders. New content goes to a temporary file in the target's
 * folder, is flushed, and is renamed over the target as the last step. Reading checks the opened
 * descriptor and not the path, so the file that was checked is the file that is read. Failures
 * come back as return values.
 */
#include "online/PrivateFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace PrivateFiles
{

namespace
{
bool isFolder(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    // write may take fewer bytes than asked for, so the loop goes on from where it stopped; a call
    // interrupted by a signal is repeated.
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}
} // namespace

bool createOwnerOnlyFolders(const std::string& path)
{
    if (path.empty())
        return false;
    // For /a/b the prefixes are /a and then /a/b: the search starts at 1 to pass the root slash,
    // and the round that finds no further slash takes the whole path. A failed mkdir is passed
    // over, since the folder may simply exist; the check after the loop decides.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1))
    {
        const std::string prefix = path.substr(0, end);
        if (!prefix.empty() && prefix.back() != '/' && ::mkdir(prefix.c_str(), 0700) == 0)
            ::chmod(prefix.c_str(), 0700); // whatever the umask leaves
        if (end == std::string::npos)
            break;
    }
    return isFolder(path);
}

bool writeAtomically(const std::string& path, const void* data, std::size_t size)
{
    // mkstemp replaces the X characters in place, so it needs a writable buffer that ends in a
    // zero byte.
    std::vector<char> temporary(path.begin(), path.end());
    const std::string suffix = ".XXXXXX";
    temporary.insert(temporary.end(), suffix.begin(), suffix.end());
    temporary.push_back('\0');
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    // fsync comes before the rename, so that after a crash the path does not name content that
    // never reached the disk.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, static_cast<const char*>(data), size) && ::fsync(fd) == 0;
    // close stands left of && so that it runs after a failed step too; otherwise the descriptor
    // would leak.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.data(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.data());
    return ok;
}

ReadOutcome readRegularFile(const std::string& path, std::int64_t maxBytes, std::string& bytes)
{
    bytes.clear();
    // Non-blocking, so that a FIFO at the path cannot hold the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ReadOutcome::missing : ReadOutcome::refused;
    struct stat info;
    ReadOutcome outcome = ReadOutcome::refused;
    // The size is checked before the buffer is resized, so maxBytes also bounds the allocation.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes)
    {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        // A file that changed size while it was read is not taken.
        char extra;
        if (done == bytes.size() && ::read(fd, &extra, 1) == 0)
            outcome = ReadOutcome::read;
    }
    ::close(fd);
    if (outcome != ReadOutcome::read)
        bytes.clear();
    return outcome;
}

bool removeFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

} // namespace PrivateFiles
