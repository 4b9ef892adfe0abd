/*
 * Decides whether an output would land on one of the run's inputs. Each input is identified once,
 * on construction, by its resolved path and, if it exists, its device and inode; contains()
 * identifies the output the same way and accepts either match.
 */
#include "FileIdentity.h"

#include <climits>
#include <cstdlib>

#include <sys/stat.h>

juce::String resolvedPath (const juce::File& file)
{
    // The longest leading part that exists is resolved by the system; the rest is appended.
    juce::StringArray missing;
    auto existing = file;
    // realpath needs the whole path to exist, so names are taken off the end until it succeeds.
    // They collect deepest first, which is why they are put back in reverse.
    for (;;)
    {
        char resolved[PATH_MAX];
        if (::realpath (existing.getFullPathName().toRawUTF8(), resolved) != nullptr)
        {
            auto path = juce::String::fromUTF8 (resolved);
            for (int i = missing.size(); --i >= 0;)
                path = path.trimCharactersAtEnd ("/") + "/" + missing[i];
            return path;
        }

        const auto parent = existing.getParentDirectory();
        // The root is its own parent; with nothing left to strip, the path is returned unresolved.
        if (parent == existing)
            return file.getFullPathName();
        missing.add (existing.getFileName());
        existing = parent;
    }
}

RunInputs::RunInputs (const std::vector<juce::File>& files)
{
    for (const auto& file : files)
        inputs.push_back (identify (file));
}

RunInputs::Identity RunInputs::identify (const juce::File& file)
{
    Identity identity;
    identity.path = resolvedPath (file);
    struct stat status {};
    if (::stat (file.getFullPathName().toRawUTF8(), &status) == 0)
    {
        identity.exists = true;
        identity.device = static_cast<unsigned long long> (status.st_dev);
        identity.inode = static_cast<unsigned long long> (status.st_ino);
    }
    return identity;
}

bool RunInputs::contains (const juce::File& output) const
{
    const auto candidate = identify (output);
    return std::any_of (inputs.begin(), inputs.end(), [&candidate] (const Identity& input)
    {
        // The path catches an output that does not exist yet, the inode a hard link. Inode numbers
        // are unique only within one device, so both must agree.
        return input.path == candidate.path
            || (input.exists && candidate.exists && input.device == candidate.device && input.inode == candidate.inode);
    });
}
