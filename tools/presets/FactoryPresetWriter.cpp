#include "FactoryPresetWriter.h"

#include <plugin/Parameters.h>
#include <plugin/PluginProcessor.h>
#include <presets/PresetManager.h>

namespace
{
void setParameter (VeltoAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.valueTreeState->getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
} // namespace

juce::File presetFileFor (const FactoryPresetDesign& design, const juce::File& folder)
{
    return folder.getChildFile (design.folder).getChildFile (juce::String (design.name) + ".osp");
}

juce::Array<juce::File> writeFactoryPresets (const std::vector<FactoryPresetDesign>& designs, const juce::File& folder)
{
    // The processor keeps its own preset folder in a scratch documents folder.
    const juce::TemporaryFile scratch;
    VeltoAudioProcessor processor (scratch.getFile());
    juce::Array<juce::File> written;

    for (const auto& design : designs)
    {
        setParameter (processor, ParameterIds::preDrive, design.preDrive);
        setParameter (processor, ParameterIds::postGain, design.postGain);
        setParameter (processor, ParameterIds::mix, design.mix);
        setParameter (processor, ParameterIds::driveType, static_cast<float> (design.driveType));
        setParameter (processor, ParameterIds::power, 1.0f);

        const auto file = presetFileFor (design, folder);

        if (! file.getParentDirectory().createDirectory().wasOk())
            return {};

        processor.presetManager->savePresetInternal (nullptr, file);

        if (! file.existsAsFile())
            return {};

        written.add (file);
    }

    scratch.getFile().deleteRecursively();
    return written;
}

void removeStalePresetFiles (const std::vector<FactoryPresetDesign>& designs, const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.osp", juce::File::findFiles))
    {
        const auto named = std::any_of (designs.begin(), designs.end(), [&] (const FactoryPresetDesign& design)
        {
            return presetFileFor (design, folder) == entry.getFile();
        });

        if (! named)
            entry.getFile().deleteFile();
    }

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
        if (entry.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            entry.getFile().deleteFile();
}
