#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The inputs of a run, known by what they really are, so that no output of the run can be
    one of them by another name: a symbolic link anywhere in either path, "..", or a hard link. */
class RunInputs
{
public:
    RunInputs() = default;
    explicit RunInputs (const std::vector<juce::File>& inputs);

    /** True when writing `output` would replace one of the inputs. */
    bool contains (const juce::File& output) const;

private:
    struct Identity
    {
        juce::String path; // every component resolved
        unsigned long long device = 0, inode = 0;
        bool exists = false;
    };

    static Identity identify (const juce::File& file);
    std::vector<Identity> inputs;
};

/** The path with every component resolved (symbolic links, "." and ".."); the part that does
    not exist yet is kept as it is. */
juce::String resolvedPath (const juce::File& file);
