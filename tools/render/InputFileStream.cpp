/*
 * Opens files for reading without ever waiting on a pipe or device, and explains a refusal in
 * words. The file is opened first and examined through its descriptor, which then passes to a
 * stream that closes it. The stream keeps its own position and the size the file had when opened.
 */
#include "InputFileStream.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String describeKind (mode_t mode)
{
    if (S_ISFIFO (mode)) return "a named pipe, not a file";
    if (S_ISSOCK (mode)) return "a socket, not a file";
    if (S_ISCHR (mode) || S_ISBLK (mode)) return "a device, not a file";
    if (S_ISDIR (mode)) return "a folder, not a file";
    return "not a regular file";
}

juce::String describeOpenError (int error)
{
    switch (error)
    {
        case ENOENT: return "no such file";
        case ELOOP: return "a loop of symbolic links (a link that leads back to itself)";
        case EACCES: return "permission denied";
        default: return juce::String (std::strerror (error)).toLowerCase();
    }
}

/** Reads a file through its descriptor, which it owns. */
class DescriptorInputStream : public juce::InputStream
{
public:
    DescriptorInputStream (int fd, juce::int64 size) : descriptor (fd), length (size) {}
    ~DescriptorInputStream() override { ::close (descriptor); }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // Positions outside the file are pulled to its nearest end instead of being refused, so
        // the call always succeeds: with length 100, asking for 150 gives 100.
        position = juce::jlimit<juce::int64> (0, length, newPosition);
        return true;
    }

    // Returns what one pread delivers, which may be less than `size`. An error gives 0 just like
    // the end of the file, so a caller must compare its count with the expected length to tell
    // them apart.
    int read (void* destination, int size) override
    {
        if (size <= 0)
            return 0;
        for (;;)
        {
            // pread takes the offset from `position` and leaves the descriptor's own offset alone.
            // A call interrupted by a signal has read nothing and is simply repeated.
            const auto got = ::pread (descriptor, destination, static_cast<size_t> (size), static_cast<off_t> (position));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return 0;
            position += got;
            return static_cast<int> (got);
        }
    }

private:
    int descriptor;
    juce::int64 length, position = 0;
};
} // namespace

juce::String whyNotARegularFile (const juce::File& file)
{
    struct stat status {};
    // stat follows symbolic links, so a link is judged by the file it leads to.
    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return describeOpenError (errno);
    return S_ISREG (status.st_mode) ? juce::String() : describeKind (status.st_mode);
}

std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file, juce::String& reason)
{
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
    {
        reason = describeOpenError (errno);
        return nullptr;
    }

    struct stat status {};
    // Checking the descriptor and not the path means that the file examined is the one read, even
    // if the name is pointed elsewhere in between.
    if (::fstat (descriptor, &status) != 0 || ! S_ISREG (status.st_mode))
    {
        // `status` starts zeroed, so if fstat itself fails the reason falls through to "not a
        // regular file".
        reason = describeKind (status.st_mode);
        ::close (descriptor);
        return nullptr;
    }

    // A regular file: reads may block as usual from here on.
    ::fcntl (descriptor, F_SETFL, ::fcntl (descriptor, F_GETFL) & ~O_NONBLOCK);
    // From here the stream owns the descriptor; on the refusals above it was closed or never
    // opened.
    return std::make_unique<DescriptorInputStream> (descriptor, static_cast<juce::int64> (status.st_size));
}
