/*
 * Walks the embedded preset table once, maps each entry to a file below the factory folder and
 * records it as written, kept or failed; a failure does not stop the entries after it.
 */
#include "FactoryPresetInstaller.h"

#include "FactoryPresetFiles.h"
#include "SafeFileWrite.h"

namespace
{
/** The embedded path as a file below root, or an empty file for a path that would leave it. */
juce::File fileBelow (const juce::File& root, const juce::String& relativePath)
{
    // getChildFile takes a path with a leading slash as absolute and would ignore root.
    if (relativePath.isEmpty() || relativePath.startsWithChar ('/') || relativePath.contains ("\\"))
        return {};

    // Empty parts are refused too: "A//B" splits into "A", "" and "B".
    for (const auto& part : juce::StringArray::fromTokens (relativePath, "/", {}))
        if (part.isEmpty() || part == "." || part == "..")
            return {};

    return root.getChildFile (relativePath);
}
} // namespace

FactoryPresetInstallResult installFactoryPresets (const juce::File& presetDirectory)
{
    FactoryPresetInstallResult result;
    const auto factoryFolder = presetDirectory.getChildFile (factoryFolderName);

    for (size_t i = 0; i < numFactoryPresetFiles; ++i)
    {
        const auto& embedded = factoryPresetFiles[i];
        const auto target = fileBelow (factoryFolder, juce::String::fromUTF8 (embedded.relativePath));

        // A refused path is skipped and appears in none of the result lists.
        if (target == juce::File())
            continue;

        if (target.exists())
        {
            result.kept.add (target);
            continue;
        }

        const juce::MemoryBlock content (embedded.data, embedded.size);
        // This also succeeds when the folder already exists.
        const auto folderReady = target.getParentDirectory().createDirectory().wasOk();

        if (folderReady && writeFileReplacingSafely (target, content))
            result.written.add (target);
        else
            result.failed.add (target);
    }

    return result;
}
