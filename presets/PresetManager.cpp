#include "PresetManager.h"

#include "FactoryPresetInstaller.h"
#include "NativePresetFileDialog.h"
#include "SafeFileWrite.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <limits>

ProcessorPresetManager::ProcessorPresetManager (juce::AudioProcessor& processorToUse,
                                                juce::AudioProcessorValueTreeState& treeStateToUse,
                                                const juce::File& documentsFolder)
    : processor (processorToUse),
      treeState (&treeStateToUse),
      presetModifiedId ("Preset_Has_Been_Modified"),
      currentPresetId ("Current_Selected_Preset"),
      presetDirectory (presetFolderIn (documentsFolder)),
      presetExtension (".osp")
{
    // An existing entry of that name, even a file, is left alone.
    if (! presetDirectory.exists())
        presetDirectory.createDirectory();

    auto& state = treeState->state;
    state.setProperty (currentPresetId, "Default", nullptr);
    state.setProperty (presetModifiedId, false, nullptr);

    const auto defaultPreset = presetDirectory.getChildFile ("Default" + presetExtension);

    if (! defaultPreset.existsAsFile())
    {
        savePresetInternal (nullptr, defaultPreset);

        // The first default preset written in this folder brings the factory library, once.
        // Later runs leave the library to the user, deletions and edits included.
        if (defaultPreset.existsAsFile())
            installFactoryPresets (presetDirectory);
    }
    else if (holdsCurrentState (defaultPreset))
        rememberCurrentPresetFile (defaultPreset); // an untouched default preset is the one running
}

ProcessorPresetManager::~ProcessorPresetManager() = default;

juce::File ProcessorPresetManager::presetFolderIn (const juce::File& documentsFolder)
{
    return documentsFolder.getChildFile ("Vantrell/Presets/KORVA/");
}

void ProcessorPresetManager::savePresetInternal (juce::ValueTree::Listener* listenerToExclude,
                                                 juce::File file,
                                                 std::function<void()> whenFinished)
{
    if (file.getFullPathName().isNotEmpty())
    {
        writePreset (listenerToExclude, file);

        if (whenFinished)
            whenFinished();

        return;
    }

    PresetFileDialogRequest request;
    request.purpose = PresetFileDialogRequest::Purpose::saveFile;
    request.title = "Choose output file location...";
    request.initialLocation = firstFreePresetFile ("New Preset");
    request.filePatterns = "*" + presetExtension;

    // The dialog belongs to this manager, so it cannot call back after the manager is gone.
    getFileDialog().show (request, [this, listenerToExclude, whenFinished = std::move (whenFinished)] (const juce::File& chosen)
    {
        writeChosenPreset (listenerToExclude, chosen, whenFinished);
    });
}

void ProcessorPresetManager::writeChosenPreset (juce::ValueTree::Listener* listenerToExclude,
                                                const juce::File& chosen,
                                                std::function<void()> whenFinished)
{
    const auto finish = [&whenFinished]
    {
        if (whenFinished)
            whenFinished();
    };

    if (chosen.getFullPathName().isEmpty())
        return finish();

    // Some dialogs (JUCE's own, on Linux) do not add the extension; a file without it would
    // be in no menu and no open dialog.
    if (chosen.hasFileExtension (presetExtension))
    {
        writePreset (listenerToExclude, chosen);
        return finish();
    }

    const auto file = chosen.getSiblingFile (chosen.getFileName() + presetExtension);

    if (! file.existsAsFile())
    {
        writePreset (listenerToExclude, file);
        return finish();
    }

    // The dialog warned about the name as typed, not about this file.
    getFileDialog().confirmOverwrite (file, [this, listenerToExclude, file, whenFinished] (bool replace)
    {
        if (replace)
            writePreset (listenerToExclude, file);

        if (whenFinished)
            whenFinished();
    });
}

void ProcessorPresetManager::writePreset (juce::ValueTree::Listener* listenerToExclude, const juce::File& file)
{
    // Values still waiting for the parameter state's timer go into the tree first, so that
    // they are saved and do not mark the newly saved preset as modified afterwards.
    treeState->copyState();

    // The properties go first so that the saved state carries the new name and a clean flag.
    setPresetProperties (listenerToExclude, file.getFileNameWithoutExtension());

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // A failure stays silent: the old file, if any, is still there.
    rememberCurrentPresetFile (writeFileReplacingSafely (file, state) ? file : juce::File());
}

void ProcessorPresetManager::setPresetProperties (juce::ValueTree::Listener* listenerToExclude, const juce::String& presetName)
{
    auto& state = treeState->state;

    if (listenerToExclude != nullptr)
    {
        state.setPropertyExcludingListener (listenerToExclude, currentPresetId, presetName, nullptr);
        state.setPropertyExcludingListener (listenerToExclude, presetModifiedId, false, nullptr);
    }
    else
    {
        state.setProperty (currentPresetId, presetName, nullptr);
        state.setProperty (presetModifiedId, false, nullptr);
    }
}

juce::File ProcessorPresetManager::firstFreePresetFile (const juce::String& baseName) const
{
    // "Name", then "Name (2)", "Name (3)", ...; the library's own numbering leaves out the space.
    auto candidate = presetDirectory.getChildFile (baseName + presetExtension);

    for (int number = 2; candidate.exists(); ++number)
        candidate = presetDirectory.getChildFile (baseName + " (" + juce::String (number) + ")" + presetExtension);

    return candidate;
}

bool ProcessorPresetManager::loadPreset (const juce::File& file)
{
    juce::FileInputStream input (file);

    if (! input.openedOk())
        return false;

    // An entry that opens but cannot be read, such as a folder, gives an empty block.
    juce::MemoryBlock content;

    while (input.getPosition() < input.getTotalLength())
        if (input.readIntoMemoryBlock (content) == 0)
            break;

    const auto stateBefore = treeState->state;

    if (content.getSize() <= static_cast<size_t> (std::numeric_limits<int>::max()))
        processor.setStateInformation (content.getData(), static_cast<int> (content.getSize()));

    // A state that took the file's content is a new tree; one that ignored it is the old one.
    if (treeState->state != stateBefore)
        rememberCurrentPresetFile (file);

    return true;
}

juce::File ProcessorPresetManager::getCurrentPresetFile() const
{
    return treeState->state == currentPresetFileState ? currentPresetFile : juce::File();
}

void ProcessorPresetManager::rememberCurrentPresetFile (const juce::File& file)
{
    currentPresetFile = file;
    currentPresetFileState = file == juce::File() ? juce::ValueTree() : treeState->state;
}

bool ProcessorPresetManager::holdsCurrentState (const juce::File& file) const
{
    juce::MemoryBlock state, content;
    processor.getStateInformation (state);
    return file.getSize() == static_cast<juce::int64> (state.getSize()) && file.loadFileAsData (content) && content == state;
}

PresetFileDialog& ProcessorPresetManager::getFileDialog()
{
    if (fileDialog == nullptr)
        fileDialog = std::make_unique<NativePresetFileDialog>();

    return *fileDialog;
}

void ProcessorPresetManager::setFileDialog (std::unique_ptr<PresetFileDialog> dialog)
{
    fileDialog = std::move (dialog);
}
