/*
 * Writes a new file through one 64 KiB buffer that holds a single contiguous run of bytes. write()
 * fills it, and writeBuffered() sends it with pwrite at an explicit offset, so seeking only
 * changes a number and the descriptor's own offset plays no part. The first error sticks in
 * `failure`, after which writes and seeks are refused. finish() must come last: it alone syncs the
 * file and checks the close.
 */
#include "CheckedFileStream.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr size_t bufferSize = 1 << 16;
} // namespace

juce::String describeSystemError (int error)
{
    return juce::String (std::strerror (error)).toLowerCase();
}

CheckedFileStream::CheckedFileStream (const juce::File& file) : buffer (bufferSize)
{
    // O_EXCL makes an existing file an error instead of overwriting it, and O_CLOEXEC keeps the
    // descriptor out of programs this process executes.
    descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        failure = errno;
}

// Bytes still buffered are dropped here and the result of close is ignored; finish() has to run
// first for a complete file.
CheckedFileStream::~CheckedFileStream()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

juce::String CheckedFileStream::failureReason() const
{
    return failure != 0 ? describeSystemError (failure) : juce::String();
}

void CheckedFileStream::fail (int error)
{
    // Zero means "no failure" in this field, so an error that arrives without an errno is stored
    // as EIO.
    if (failure == 0)
        failure = error != 0 ? error : EIO;
}

bool CheckedFileStream::writeBuffered()
{
    const auto* data = buffer.get();
    auto remaining = buffered;
    auto at = bufferStart;
    // Cleared before writing: after a failure these bytes are not tried again, since `failure`
    // blocks what follows.
    buffered = 0;

    while (remaining > 0 && failure == 0)
    {
        // pwrite may take only part of the data, so the loop advances by what it took and goes on.
        const auto done = ::pwrite (descriptor, data, remaining, static_cast<off_t> (at));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
        {
            // A write that takes nothing without saying why is a full disk by another name.
            fail (done == 0 ? ENOSPC : errno);
            break;
        }
        data += done;
        at += done;
        remaining -= static_cast<size_t> (done);
    }
    return failure == 0;
}

void CheckedFileStream::flush()
{
    if (descriptor >= 0 && buffered > 0)
        writeBuffered();
}

bool CheckedFileStream::setPosition (juce::int64 newPosition)
{
    if (newPosition < 0 || failure != 0)
        return false;
    position = newPosition;
    return true;
}

bool CheckedFileStream::write (const void* data, size_t numBytes)
{
    if (descriptor < 0 || failure != 0)
        return false;

    // The buffer holds one run of bytes: a write elsewhere (a header rewritten) sends it first.
    if (buffered > 0 && position != bufferStart + static_cast<juce::int64> (buffered) && ! writeBuffered())
        return false;
    // With 100 bytes buffered from 0, a seek to 4 and a write send those 100 first, and the new
    // run starts at 4.
    if (buffered == 0)
        bufferStart = position;

    const auto* bytes = static_cast<const char*> (data);
    while (numBytes > 0)
    {
        const auto count = std::min (numBytes, bufferSize - buffered);
        std::memcpy (buffer.get() + buffered, bytes, count);
        buffered += count;
        bytes += count;
        numBytes -= count;
        position += static_cast<juce::int64> (count);

        // Emptying a full buffer at once leaves room for the next pass, so `count` is never 0. A
        // write of 70000 bytes at 0 sends 65536 and keeps 4464 buffered from 65536 on.
        if (buffered == bufferSize)
        {
            if (! writeBuffered())
                return false;
            bufferStart = position;
        }
    }

    // The maximum, because rewriting a header near the start must not shorten the reported length.
    greatestEnd = std::max (greatestEnd, position);
    return true;
}

juce::int64 CheckedFileStream::readAt (juce::int64 at, void* destination, juce::int64 size)
{
    // pread sees only what has reached the system, so buffered bytes go out first; `position` is
    // left alone.
    flush();
    if (descriptor < 0 || failure != 0 || size <= 0)
        return 0;
    const auto got = ::pread (descriptor, destination, static_cast<size_t> (size), static_cast<off_t> (at));
    return got < 0 ? 0 : got;
}

juce::int64 CheckedFileStream::length()
{
    return greatestEnd;
}

bool CheckedFileStream::finish()
{
    if (descriptor < 0) // never opened, or finished already
        return failure == 0;

    flush();
    // Some file systems (NFS, quotas, delayed allocation) report a full disk only here.
    if (failure == 0)
        while (::fsync (descriptor) != 0)
            if (errno != EINTR)
            {
                // Pipes and some special files cannot be synced; that loses nothing.
                if (errno != EINVAL && errno != EROFS)
                    fail (errno);
                break;
            }

    // The descriptor is set to -1 whatever close returns, so the destructor cannot close it twice.
    // On Linux an interrupted close has already released it, so EINTR is neither retried nor
    // counted.
    if (::close (std::exchange (descriptor, -1)) != 0 && errno != EINTR)
        fail (errno);

    return failure == 0;
}
