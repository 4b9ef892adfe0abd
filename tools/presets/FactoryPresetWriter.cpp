/*
 * Saves each design by setting the parameters of a real processor and letting its preset manager
 * write the file, and deletes preset files that no design accounts for. Writing and cleaning both
 * take their paths from presetFileFor, so with the same designs and folder the cleaning keeps what
 * was just written.
 */
#include "FactoryPresetWriter.h"

#include <plugin/EditorSettings.h>
#include <plugin/Parameters.h>
#include <plugin/PluginProcessor.h>
#include <presets/PresetManager.h>

// "Bass Growl" in "Bass" becomes Bass/Bass Growl.osp below the folder.
juce::File presetFileFor (const FactoryPresetDesign& design, const juce::File& folder)
{
    return folder.getChildFile (design.folder).getChildFile (juce::String (design.name) + ".osp");
}

juce::Array<juce::File> writeFactoryPresets (const std::vector<FactoryPresetDesign>& designs, const juce::File& folder)
{
    // The processor keeps its own preset folder in a scratch documents folder.
    const EditorSettings::ScopedSandbox scratch ("korva-presets");
    // One processor serves all designs, so each turn sets every value the table holds; one left
    // out would carry over from the design before.
    VeltoAudioProcessor processor (scratch.documents());
    juce::Array<juce::File> written;

    for (const auto& design : designs)
    {
        setPlainParameterValue (*processor.valueTreeState, ParameterIds::preDrive, design.preDrive);
        setPlainParameterValue (*processor.valueTreeState, ParameterIds::postGain, design.postGain);
        setPlainParameterValue (*processor.valueTreeState, ParameterIds::mix, design.mix);
        setPlainParameterValue (*processor.valueTreeState, ParameterIds::driveType, static_cast<float> (design.driveType));
        // The table has no power column; each preset is saved switched on.
        setPlainParameterValue (*processor.valueTreeState, ParameterIds::power, 1.0f);

        const auto file = presetFileFor (design, folder);

        // Succeeds if the folder exists already. After a failure the files saved so far stay on
        // disk, though the returned array is empty.
        if (! file.getParentDirectory().createDirectory().wasOk())
            return {};

        processor.presetManager->savePresetInternal (nullptr, file);

        if (! file.existsAsFile())
            return {};

        written.add (file);
    }

    return written;
}

void removeStalePresetFiles (const std::vector<FactoryPresetDesign>& designs, const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.osp", juce::File::findFiles))
    {
        // Whole paths are compared, so a file with a known name in the wrong folder goes too.
        const auto named = std::any_of (designs.begin(), designs.end(), [&] (const FactoryPresetDesign& design)
        {
            return presetFileFor (design, folder) == entry.getFile();
        });

        if (! named)
            entry.getFile().deleteFile();
    }

    // Runs after the files are gone, since only then can a folder have become empty. It looks at
    // direct sub-folders only, and one that still holds anything is kept.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
        if (entry.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            entry.getFile().deleteFile();
}
