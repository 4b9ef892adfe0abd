#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** What a preset file dialog is asked to show. */
struct PresetFileDialogRequest
{
    enum class Purpose
    {
        saveFile, // save mode, files only, warns before overwriting
        openFile  // open mode, files only
    };

    Purpose purpose = Purpose::openFile;
    juce::String title;
    juce::File initialLocation; // the suggested file (saving) or the folder to start in (opening)
    juce::String filePatterns;
};

/** Asks the user for a preset file without blocking the message thread.

    Plug-ins may not run modal loops, so the answer comes back through a callback. The
    preset manager owns the dialog; tests replace it with a scripted one. */
class PresetFileDialog
{
public:
    /** Receives the chosen file, or an empty file when the user cancelled. */
    using ResultCallback = std::function<void (const juce::File& chosenFile)>;

    virtual ~PresetFileDialog() = default;

    /** Shows the dialog and returns at once. The callback runs later on the message thread,
        unless the dialog is destroyed first. */
    virtual void show (const PresetFileDialogRequest& request, ResultCallback onResult) = 0;

    /** Receives true when the user agreed to replace the file. */
    using AnswerCallback = std::function<void (bool replace)>;

    /** Asks whether an existing file may be replaced, without blocking; the answer comes as
        show's does. Needed when the file to write is not the one the user picked (a name
        given without the preset extension), so the dialog's own warning did not cover it. */
    virtual void confirmOverwrite (const juce::File& existingFile, AnswerCallback onAnswer) = 0;
};
