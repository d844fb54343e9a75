/*
 * Serves bytes at any offset from a regular file or a memory block through one interface. Both
 * readers cut a request at their length, so reading past the end gives fewer bytes, or 0, instead
 * of an error. A file's length is taken once, when it is opened.
 */
#include "core/ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Pyrane
{
namespace
{
// Owns the descriptor and closes it on destruction; copying is deleted because two owners would
// close it twice.
class FileByteSource final : public ByteSource
{
public:
    FileByteSource(int descriptor, std::uint64_t fileSize) : fd(descriptor), length(fileSize) {}
    ~FileByteSource() override { ::close(fd); }

    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    std::uint64_t size() const override { return length; }

    std::size_t read(std::uint64_t offset, void* destination, std::size_t n) override
    {
        if (offset >= length)
            return 0;
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, length - offset));
        auto* out = static_cast<char*>(destination);
        std::size_t done = 0;
        // pread may deliver less than asked, so the loop goes on until n bytes are in or the file
        // yields no more.
        while (done < n)
        {
            const ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            // An error or an early end, as when the file shrank after opening, leaves a short
            // count for the caller to notice.
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

private:
    int fd;
    std::uint64_t length;
};
} // namespace

std::size_t MemoryByteSource::read(std::uint64_t offset, void* destination, std::size_t n)
{
    // Testing the offset first keeps length - offset from wrapping.
    if (offset >= length || n == 0)
        return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, length - offset));
    std::memcpy(destination, bytes + offset, n);
    return n;
}

std::unique_ptr<ByteSource> ByteSource::openFile(const char* utf8Path)
{
    if (utf8Path == nullptr || *utf8Path == '\0')
        return nullptr;
    // Devices and pipes are never opened (opening some has effects of its own). The type is
    // checked again on the descriptor, in case the path changed in between; non-blocking, so
    // that a pipe swapped in cannot hang the open.
    struct stat info;
    if (::stat(utf8Path, &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    const int fd = ::open(utf8Path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
    {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileByteSource>(fd, static_cast<std::uint64_t>(info.st_size));
}

} // namespace Pyrane
