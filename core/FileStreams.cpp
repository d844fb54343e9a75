/*
 * Moves bytes between memory and POSIX file descriptors, and builds whole-file writes on top of
 * that. The input stream passes reads straight to the descriptor and puts off seeking until the
 * next read. The output stream collects small writes in a buffer that has to be emptied before the
 * descriptor is moved, synced, cut or closed. The free functions write the content to a temporary
 * sibling file, check the stream's status after closing it, and only then rename or link it to the
 * target name.
 */
#include "core/FileStreams.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace Pyrane
{

namespace
{
// write() until everything went out or a real error happened.
int64_t writeAll(int handle, const char* data, int64_t numBytes)
{
    // The result is the count that really went out, so callers detect failure by comparing it with
    // what they asked for: if 4 of 10 bytes are written before an error, it returns 4.
    int64_t done = 0;
    while (done < numBytes)
    {
        const ssize_t n = ::write(handle, data + done, static_cast<size_t>(numBytes - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}
} // namespace

FileInputStream::FileInputStream(const File& source) : file(source)
{
    handle = ::open(file.getPath().toUTF8() != nullptr ? file.getPath().toUTF8() : "", O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        status = Result::fromLastError();
}

FileInputStream::~FileInputStream()
{
    close();
}

void FileInputStream::close()
{
    if (handle >= 0)
        ::close(handle);
    // The -1 makes a second close, such as the destructor's, do nothing; the system may already
    // have given the old descriptor number to another file.
    handle = -1;
}

int FileInputStream::read(void* destination, int numBytes)
{
    if (handle < 0 || numBytes <= 0)
        return 0;
    // A changed position reaches the descriptor only here, so several setPosition calls in a row
    // cost one lseek.
    if (needsSeek)
    {
        if (::lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0)
            return 0;
        needsSeek = false;
    }
    // One call may deliver fewer bytes than asked for. A read error returns 0 just as the end of
    // the file does, and the status tells them apart.
    ssize_t n;
    do
        n = ::read(handle, destination, static_cast<size_t>(numBytes));
    while (n < 0 && errno == EINTR);
    if (n < 0)
    {
        status = Result::fromLastError();
        return 0;
    }
    position += n;
    return static_cast<int>(n);
}

bool FileInputStream::setPosition(int64_t newPosition)
{
    if (newPosition == position)
        return true;
    // Requests outside the file are clamped and still return true: with a length of 100, asking
    // for 250 lands on 100 and asking for -5 lands on 0.
    const int64_t clamped = std::max<int64_t>(0, std::min(newPosition, getTotalLength()));
    if (clamped != position)
    {
        position = clamped;
        needsSeek = true;
    }
    return true;
}

FileOutputStream::FileOutputStream(const File& target, int64_t size)
    : file(target), buffer(size > 0 ? size : 0), bufferSize(size > 0 ? size : 0)
{
    const char* path = file.getPath().toUTF8();
    // There is no O_TRUNC, so existing content stays and the seek below makes writing continue
    // after it. The umask narrows the 0666 mode.
    handle = ::open(path != nullptr ? path : "", O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (handle < 0)
    {
        setStatus(Result::fromLastError());
        return;
    }
    const off_t end = ::lseek(handle, 0, SEEK_END);
    if (end < 0)
    {
        setStatus(Result::fromLastError());
        ::close(handle);
        handle = -1;
        return;
    }
    position = end;
}

FileOutputStream::~FileOutputStream()
{
    close();
}

bool FileOutputStream::write(const char* text)
{
    return writeText(String(text));
}

bool FileOutputStream::write(const void* data, int64_t numBytes)
{
    if (numBytes < 0)
        return false;
    // Without a file nothing can ever reach the disk: say so at once.
    if (handle < 0)
        return false;
    // The strict comparison means the buffer is never filled to the brim. With a size of 16384 and
    // 16000 bytes waiting, 383 more are only copied, while 384 first push out the waiting bytes. A
    // size of 0 sends every write directly to the file.
    if (bytesInBuffer + numBytes < bufferSize)
    {
        std::memcpy(buffer.getData() + bytesInBuffer, data, static_cast<size_t>(numBytes));
        bytesInBuffer += numBytes;
        // The position counts buffered bytes too, so it can run ahead of the descriptor's own
        // offset.
        position += numBytes;
        return true;
    }
    if (!writeOutBuffer())
        return false;
    // Data at least as large as the buffer bypasses it. The older bytes have already gone out
    // above, which keeps the order in the file.
    if (numBytes >= bufferSize)
    {
        const int64_t written = writeAll(handle, static_cast<const char*>(data), numBytes);
        if (written != numBytes)
            setStatus(Result::fromLastError());
        position += written;
        return written == numBytes;
    }
    std::memcpy(buffer.getData(), data, static_cast<size_t>(numBytes));
    bytesInBuffer = numBytes;
    position += numBytes;
    return true;
}

bool FileOutputStream::writeOutBuffer()
{
    if (bytesInBuffer == 0)
        return true;
    const int64_t waiting = bytesInBuffer;
    // Cleared before writing, so after a failure a later flush or close does not send the same
    // bytes again.
    bytesInBuffer = 0;
    if (handle < 0)
        return false;
    const int64_t written = writeAll(handle, buffer.getData(), waiting);
    if (written != waiting)
    {
        setStatus(errno != 0 ? Result::fromLastError() : Result::failure("Write failed"));
        return false;
    }
    return true;
}

void FileOutputStream::flush()
{
    const bool wrote = writeOutBuffer();
    // EINVAL and EROFS mean that the descriptor does not support syncing, which is not counted as
    // a failed write.
    if (handle >= 0 && ::fsync(handle) != 0 && errno != EINVAL && errno != EROFS)
        setStatus(Result::fromLastError());
    (void)wrote;
}

bool FileOutputStream::setPosition(int64_t newPosition)
{
    if (newPosition == position)
        return true;
    // Waiting bytes belong at the old offset, so they must go out before the descriptor moves.
    writeOutBuffer();
    if (handle < 0)
        return false;
    const off_t now = ::lseek(handle, static_cast<off_t>(newPosition), SEEK_SET);
    if (now < 0)
        return false;
    position = now;
    return position == newPosition;
}

void FileOutputStream::close()
{
    writeOutBuffer();
    if (handle < 0)
        return;
    if (::fsync(handle) != 0 && errno != EINVAL && errno != EROFS)
        setStatus(Result::fromLastError());
    if (::close(handle) != 0)
        setStatus(Result::fromLastError());
    handle = -1;
}

Result FileOutputStream::truncate()
{
    setPosition(0);
    return setEndOfFile();
}

Result FileOutputStream::setEndOfFile()
{
    if (handle < 0)
        return getStatus();
    // Flushing brings the descriptor's offset up to the buffered data; otherwise the cut below
    // would fall too early.
    flush();
    const off_t here = ::lseek(handle, 0, SEEK_CUR);
    if (here < 0 || ::ftruncate(handle, here) != 0)
        return Result::fromLastError();
    return Result::success();
}

namespace
{

// Writes a temporary file beside target and hands its path to place, which puts it where it
// belongs; the temporary file never outlives the call.
Result writeBeside(const File& target, const std::function<bool(OutputStream&)>& write,
                   const std::function<Result(const std::string& temporary)>& place)
{
    // Together with the process id, the counter keeps temporary names apart between calls and
    // threads: "a.txt" in "/data" could become "/data/.a.txt.tmp-1234-0". The name stays in the
    // target's folder because rename and link cannot cross file systems.
    static std::atomic<unsigned> counter{0};
    const File folder = target.getParentDirectory();
    const Result made = folder.createDirectory();
    if (!made.ok)
        return made;
    const std::string temporaryName = folder.getPath().toStdString() + "/." + target.getFileName(true).toStdString() +
                                      ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // The braces keep this from being parsed as a function declaration. A leftover of the same
    // name is unlinked next, since the output stream would append to it.
    const File temporary{String(temporaryName)};
    ::unlink(temporaryName.c_str());

    Result status = Result::success();
    {
        FileOutputStream stream(temporary, 16384);
        if (!stream.isOpen())
            return stream.getStatus();
        const bool written = write(stream);
        // Closing comes before the status is read because errors from the last buffered bytes, the
        // sync or the close itself show up only then.
        stream.close();
        status = stream.getStatus();
        if (status.ok && !written)
            status = Result::failure(String("Could not write ") + target.getPath());
    }
    // After a rename the temporary name is already gone and the unlink below finds nothing; after
    // a link it drops the extra name and the target keeps the content.
    if (status.ok)
        status = place(temporaryName);
    ::unlink(temporaryName.c_str());
    return status;
}

} // namespace

Result replaceFile(const File& target, const std::function<bool(OutputStream&)>& write)
{
    // Capturing target by reference is enough, as the callback runs before writeBeside returns.
    return writeBeside(target, write,
                       [&target](const std::string& temporary) {
                           return ::rename(temporary.c_str(), target.getPath().toUTF8()) == 0 ? Result::success()
                                                                                              : Result::fromLastError();
                       });
}

Result createFileIfMissing(const File& target, const std::function<bool(OutputStream&)>& write)
{
    const Result created = createNewFile(target, write);
    // The second look at target turns a lost race into success: if another process creates the
    // file first, link fails but the file is there.
    return created.ok || target.exists() ? Result::success() : created;
}

Result createNewFile(const File& target, const std::function<bool(OutputStream&)>& write)
{
    // This early check saves writing the content for nothing; the link below is what decides.
    if (target.exists())
        return Result::fromErrorNumber(EEXIST);
    // link() refuses an existing name, so a file that appeared meanwhile (another process
    // writing the same file) is kept whole and never overwritten.
    return writeBeside(target, write,
                       [&target](const std::string& temporary) {
                           return ::link(temporary.c_str(), target.getPath().toUTF8()) == 0 ? Result::success()
                                                                                            : Result::fromLastError();
                       });
}

Result replaceFileWithText(const File& target, const String& text)
{
    return replaceFile(target, [&text](OutputStream& stream) { return stream.writeText(text); });
}

Result replaceFileWithBytes(const File& target, const String& text)
{
    return replaceFile(target,
                       [&text](OutputStream& stream) { return stream.write(text.toUTF8(), text.getNumBytes(false)); });
}

} // namespace Pyrane
