#pragma once

#include "FactoryPresetTable.h"

#include <juce_core/juce_core.h>

/** Writes one preset file per design into folder/<design.folder>/<design.name>.osp through
    the plug-in's own save, so every file is exactly what a user's save of those settings
    writes. Returns the files written; an empty array when any write failed. */
juce::Array<juce::File> writeFactoryPresets (const std::vector<FactoryPresetDesign>& designs, const juce::File& folder);

/** Removes the preset files under folder that no design names, then folders left empty,
    so a renamed preset does not stay behind. Only preset files are ever deleted. */
void removeStalePresetFiles (const std::vector<FactoryPresetDesign>& designs, const juce::File& folder);

/** The file a design is written to below folder. */
juce::File presetFileFor (const FactoryPresetDesign& design, const juce::File& folder);
