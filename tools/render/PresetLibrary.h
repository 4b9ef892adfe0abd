#pragma once

#include <juce_core/juce_core.h>

#include <ostream>
#include <vector>

/** The presets under a preset folder, found as the plug-in's preset menu finds them: every
    entry with the preset extension is a preset named after its file without the extension,
    every other folder is a sub-menu. Looks presets up by the name the menu shows. */
class PresetLibrary
{
public:
    struct Preset
    {
        juce::String name;         // as the menu shows it
        juce::String relativePath; // "Folder/Sub-folder/Name", from the preset folder, no extension
        juce::File file;
    };

    struct Folder
    {
        juce::String name;
        std::vector<Folder> folders; // sorted by name, without regard to case
        std::vector<Preset> presets; // sorted by path, without regard to case, as the menu sorts them
    };

    PresetLibrary (const juce::File& presetFolder, const juce::String& presetExtension);

    const juce::File& getFolder() const { return root; }
    const Folder& getTree() const { return tree; }
    /** Every preset, depth first: a folder's sub-folders before its own presets. */
    std::vector<Preset> allPresets() const;

    struct Lookup
    {
        std::vector<Preset> matches; // exactly one when found
        std::vector<Preset> closeMatches;

        bool found() const { return matches.size() == 1; }
    };

    /** Finds a preset by its name or, to tell presets of the same name apart, by its path
        ("Folder/Name"). The exact spelling wins; otherwise case is ignored. */
    Lookup find (const juce::String& nameOrPath) const;

    /** A one-line explanation of a failed lookup, naming the candidates. */
    juce::String describeFailure (const juce::String& nameOrPath, const Lookup& lookup) const;

    /** Writes the tree, folders first, two spaces of indent per level. */
    void printTree (std::ostream& out) const;

private:
    juce::File root;
    juce::String extension;
    Folder tree;
};
