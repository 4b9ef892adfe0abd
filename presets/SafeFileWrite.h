#pragma once

#include <juce_core/juce_core.h>

/** Writes data to target through a temporary file in the same folder, which replaces the
    target only after all of the data is on disk. Returns false, leaving the target as it was
    and no temporary file behind, when anything fails (including empty data or a target that
    is a folder). */
bool writeFileReplacingSafely (const juce::File& target, const juce::MemoryBlock& data);
