/*
 * Scans a preset folder once, at construction, into a tree of folders and presets, and answers
 * lookups and listings from that tree without going back to the disk. Later changes on disk
 * therefore show only in a new object. A lookup flattens the tree and compares in stages: exact,
 * then without case, then by likeness, each stage running only when the one before found nothing.
 * What the last stage finds serves just the error text, since a near miss does not count as found.
 */
#include "PresetLibrary.h"

#include <presets/PresetFolderListing.h>

#include <algorithm>

namespace
{
constexpr size_t maxCloseMatches = 5;

// Counts the single-character insertions, deletions and replacements that turn a into b, keeping
// two rows of the usual table. Before row i, previous[j] is the distance from the first i - 1
// characters of a to the first j of b. "mix" and "max" give 1; an empty string gives the other's
// length.
int editDistance (const juce::String& a, const juce::String& b)
{
    const auto lengthA = a.length(), lengthB = b.length();
    std::vector<int> previous (static_cast<size_t> (lengthB + 1)), current (previous.size());

    for (int j = 0; j <= lengthB; ++j)
        previous[static_cast<size_t> (j)] = j;

    for (int i = 1; i <= lengthA; ++i)
    {
        current[0] = i;
        for (int j = 1; j <= lengthB; ++j)
        {
            const auto substitution = previous[static_cast<size_t> (j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[static_cast<size_t> (j)] = std::min ({ previous[static_cast<size_t> (j)] + 1, current[static_cast<size_t> (j - 1)] + 1, substitution });
        }
        // The finished row is now in previous, which is why the result is read from there, even
        // when a is empty and the loop has not run.
        std::swap (previous, current);
    }

    return previous[static_cast<size_t> (lengthB)];
}

// Appends without clearing, so the recursion can share one vector. Sub-folders have to come first,
// the order printFolder uses too.
void collect (const PresetLibrary::Folder& folder, std::vector<PresetLibrary::Preset>& presets)
{
    for (const auto& subFolder : folder.folders)
        collect (subFolder, presets);
    presets.insert (presets.end(), folder.presets.begin(), folder.presets.end());
}

void printFolder (std::ostream& out, const PresetLibrary::Folder& folder, int depth)
{
    const auto indent = std::string (static_cast<size_t> (2 * depth), ' ');

    for (const auto& subFolder : folder.folders)
    {
        out << indent << subFolder.name << "/\n";
        printFolder (out, subFolder, depth + 1);
    }

    for (const auto& preset : folder.presets)
        out << indent << preset.name << "\n";
}

juce::String quotedList (const std::vector<PresetLibrary::Preset>& presets)
{
    juce::StringArray names;
    for (const auto& preset : presets)
        names.add ("'" + preset.relativePath + "'");
    return names.joinIntoString (", ");
}
} // namespace

PresetLibrary::PresetLibrary (const juce::File& presetFolder, const juce::String& presetExtension)
    : root (presetFolder), extension (presetExtension)
{
    // A std::function because the lambda has to call itself. prefix carries the path so far with
    // its closing slash: under "Bass/" the file "Warm" gets the relative path "Bass/Warm".
    std::function<void (Folder&, const juce::File&, const juce::String&, int)> scan =
        [&] (Folder& folder, const juce::File& directory, const juce::String& prefix, int depth)
    {
        const auto listing = listPresetFolder (directory, extension);

        for (const auto& subDirectory : listing.subFolders)
        {
            Folder subFolder;
            subFolder.name = subDirectory.getFileNameWithoutExtension();
            // A folder that is not opened stays in the tree without contents, so printTree still
            // shows its name.
            if (opensPresetSubFolder (subDirectory, depth))
                scan (subFolder, subDirectory, prefix + subFolder.name + "/", depth + 1);
            folder.folders.push_back (std::move (subFolder));
        }

        for (const auto& file : listing.presets)
            folder.presets.push_back ({ file.getFileNameWithoutExtension(), prefix + file.getFileNameWithoutExtension(), file });
    };

    if (root.isDirectory())
        scan (tree, root, {}, 0);
}

std::vector<PresetLibrary::Preset> PresetLibrary::allPresets() const
{
    std::vector<Preset> presets;
    collect (tree, presets);
    return presets;
}

PresetLibrary::Lookup PresetLibrary::find (const juce::String& nameOrPath) const
{
    const auto byPath = nameOrPath.containsChar ('/');
    const auto presets = allPresets();
    const auto keyOf = [byPath] (const Preset& preset) { return byPath ? preset.relativePath : preset.name; };

    Lookup lookup;
    for (const auto& preset : presets)
        if (keyOf (preset) == nameOrPath)
            lookup.matches.push_back (preset);

    // Runs only without an exact match, so a request for "Warm" is not made ambiguous by a "warm"
    // elsewhere.
    if (lookup.matches.empty())
        for (const auto& preset : presets)
            if (keyOf (preset).equalsIgnoreCase (nameOrPath))
                lookup.matches.push_back (preset);

    if (! lookup.matches.empty())
        return lookup;

    // Close: one name holds the other, they share a word, or they are a few typing mistakes
    // apart; a path is also compared by its last part, the name.
    const auto wanted = nameOrPath.toLowerCase();
    const auto wantedName = wanted.fromLastOccurrenceOf ("/", false, false);
    juce::StringArray wantedWords;
    wantedWords.addTokens (wantedName, " ", "");
    wantedWords.removeEmptyStrings();

    std::vector<std::pair<int, Preset>> scored;
    for (const auto& preset : presets)
    {
        const auto candidate = keyOf (preset).toLowerCase();
        const auto candidateName = preset.name.toLowerCase();
        const auto distance = std::min (editDistance (wanted, candidate), editDistance (wantedName, candidateName));
        // Longer requests may hold more mistakes: 5 characters allow 2, 12 allow 4.
        const auto allowed = std::max (2, wanted.length() / 3);
        juce::StringArray candidateWords;
        candidateWords.addTokens (candidateName, " ", "");
        const auto sharesAWord = std::any_of (wantedWords.begin(), wantedWords.end(), [&candidateWords] (const juce::String& word)
                                              { return word.length() >= 3 && candidateWords.contains (word); });

        if (candidate.contains (wanted) || wanted.contains (candidate) || sharesAWord || distance <= allowed)
            scored.emplace_back (distance, preset);
    }

    // Stable, so equally distant candidates keep their tree order.
    std::stable_sort (scored.begin(), scored.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < std::min (maxCloseMatches, scored.size()); ++i)
        lookup.closeMatches.push_back (scored[i].second);

    return lookup;
}

// Expects a lookup for which found() is false; with a single match it would still say that no
// preset has the name.
juce::String PresetLibrary::describeFailure (const juce::String& nameOrPath, const Lookup& lookup) const
{
    if (lookup.matches.size() > 1)
        return "preset name '" + nameOrPath + "' is ambiguous: " + quotedList (lookup.matches)
             + " (give the folder too, as in --preset \"" + lookup.matches.front().relativePath + "\")";

    auto message = "no preset named '" + nameOrPath + "' in " + root.getFullPathName();
    if (! lookup.closeMatches.empty())
        return message + " (close matches: " + quotedList (lookup.closeMatches) + ")";

    return message + " (--list-presets shows them all)";
}

void PresetLibrary::printTree (std::ostream& out) const
{
    printFolder (out, tree, 0);
}
