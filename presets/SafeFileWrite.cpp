#include "SafeFileWrite.h"

namespace
{
constexpr int writeBufferSize = 16384;
} // namespace

bool writeFileReplacingSafely (const juce::File& target, const juce::MemoryBlock& data)
{
    if (data.isEmpty() || target.getFullPathName().isEmpty() || target.isDirectory())
        return false;

    // Hidden and ending in .tmp: a left-over after a crash is never taken for a preset.
    const auto temporary = target.getParentDirectory().getNonexistentChildFile ("." + target.getFileName(), ".tmp", false);
    auto complete = false;

    {
        juce::FileOutputStream output (temporary, writeBufferSize);

        if (! output.openedOk())
            return false;

        complete = output.write (data.getData(), data.getSize());
        output.flush();
        complete = complete && output.getStatus().wasOk();
    }

    // A short write is not always reported by the stream, but it shows in the file's size.
    complete = complete && temporary.getSize() == static_cast<juce::int64> (data.getSize());

    if (complete && temporary.replaceFileIn (target))
        return true;

    temporary.deleteFile();
    return false;
}
