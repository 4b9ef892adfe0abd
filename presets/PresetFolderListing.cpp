#include "PresetFolderListing.h"

#include <algorithm>

namespace
{
// Sub-folders nested deeper than this (only reachable through links) are not opened.
constexpr int maxFolderDepth = 16;

/** True when folder is a link back to itself or to one of the folders above it. */
bool linksToAncestor (const juce::File& folder)
{
    if (! folder.isSymbolicLink())
        return false;

    const auto target = folder.getLinkedTarget();
    return target == folder.getParentDirectory() || folder.isAChildOf (target);
}
} // namespace

PresetFolderListing listPresetFolder (const juce::File& folder, const juce::String& presetExtension)
{
    PresetFolderListing listing;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::yes))
    {
        const auto file = entry.getFile();

        // Tested first, so a folder named with the extension is listed as a preset.
        if (file.hasFileExtension (presetExtension))
            listing.presets.add (file);
        else if (file.isDirectory())
            listing.subFolders.add (file);
    }

    const auto byPathIgnoringCase = [] (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    };
    std::stable_sort (listing.subFolders.begin(), listing.subFolders.end(), byPathIgnoringCase);
    std::stable_sort (listing.presets.begin(), listing.presets.end(), byPathIgnoringCase);
    return listing;
}

bool opensPresetSubFolder (const juce::File& subFolder, int depth)
{
    return depth < maxFolderDepth && ! linksToAncestor (subFolder);
}
