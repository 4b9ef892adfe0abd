#pragma once

#include "PresetFileDialog.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace juce
{
class AudioProcessor;
class AudioProcessorValueTreeState;
} // namespace juce

/** Knows the preset folder and file extension, writes presets (asking for a file when none
    is given), writes the default preset on first use, and keeps the current preset's name and
    the modified flag on the root of the parameter state tree.

    A preset file holds exactly the processor's state blob. Everything here runs on the
    message thread. */
class ProcessorPresetManager
{
public:
    /** Creates the preset folder under the given documents folder when it is missing, names
        the state "Default" and writes the default preset file if there is none. */
    ProcessorPresetManager (juce::AudioProcessor& processor,
                            juce::AudioProcessorValueTreeState& treeState,
                            const juce::File& documentsFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    ~ProcessorPresetManager();

    /** The preset folder that a manager given this documents folder uses. */
    static juce::File presetFolderIn (const juce::File& documentsFolder);

    /** Writes the current state to a preset file and makes it the current preset.

        With an empty file the user is asked for one first; the dialog does not block, so the
        save happens when the user answers, and a cancelled dialog changes nothing. A name
        chosen without the preset extension gets it (after asking before an existing file of
        that name is replaced), so that the preset can be found again. The
        listener to exclude, when given, is not told about the two preset properties. The
        file is replaced only once the complete new content is on disk, so a failed write
        keeps the old preset. whenFinished runs after the save or the cancel (at once when a
        file is given); a caller that may be gone by then must guard its own lifetime. */
    void savePresetInternal (juce::ValueTree::Listener* listenerToExclude,
                             juce::File file,
                             std::function<void()> whenFinished = {});

    /** Reads a whole preset file and hands it to the processor's setStateInformation.
        Returns false only when the file cannot be opened; content that is not a valid state
        leaves the state as it was. */
    bool loadPreset (const juce::File& file);

    /** The preset file that the current state was last saved to or loaded from, or an empty
        file when that is not known: the state has been replaced since (by the host), or it
        was never saved or loaded. Several presets may share a name; this tells them apart. */
    juce::File getCurrentPresetFile() const;

    /** The dialog used to ask for preset files; the platform's own unless replaced. */
    PresetFileDialog& getFileDialog();
    void setFileDialog (std::unique_ptr<PresetFileDialog> dialog);

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState* treeState;
    juce::Identifier presetModifiedId;
    juce::Identifier currentPresetId;
    juce::Array<juce::File> presetFiles;
    juce::File presetDirectory;
    juce::String presetExtension;

private:
    void writePreset (juce::ValueTree::Listener* listenerToExclude, const juce::File& file);
    void writeChosenPreset (juce::ValueTree::Listener* listenerToExclude, const juce::File& chosen, std::function<void()> whenFinished);
    juce::File firstFreePresetFile (const juce::String& baseName) const;
    void setPresetProperties (juce::ValueTree::Listener* listenerToExclude, const juce::String& presetName);
    void rememberCurrentPresetFile (const juce::File& file);
    bool holdsCurrentState (const juce::File& file) const;

    std::unique_ptr<PresetFileDialog> fileDialog;
    juce::File currentPresetFile;
    juce::ValueTree currentPresetFileState; // the state tree object that file was saved from or loaded into

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorPresetManager)
};
