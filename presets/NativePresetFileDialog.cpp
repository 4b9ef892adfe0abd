/*
 * Puts JUCE's asynchronous file chooser and message box behind the callback interface. The member
 * openChooser both owns the running chooser and marks a dialog as open, so it must be emptied
 * before another can be shown. The message box is not owned here; its callback checks the alive
 * token instead.
 */
#include "NativePresetFileDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

NativePresetFileDialog::NativePresetFileDialog() = default;

NativePresetFileDialog::~NativePresetFileDialog() = default;

void NativePresetFileDialog::show (const PresetFileDialogRequest& request, ResultCallback onResult)
{
    if (openChooser != nullptr)
    {
        if (onResult)
            onResult ({});

        return;
    }

    // Held in a member because launchAsync returns at once and the chooser must outlive this call.
    openChooser = std::make_unique<juce::FileChooser> (request.title,
                                                       request.initialLocation,
                                                       request.filePatterns,
                                                       true,     // the platform's own dialog
                                                       false,    // file packages are files
                                                       nullptr); // no parent component

    const auto flags = request.purpose == PresetFileDialogRequest::Purpose::saveFile
                           ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                 | juce::FileBrowserComponent::warnAboutOverwriting
                           : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    openChooser->launchAsync (flags, [this, onResult = std::move (onResult)] (const juce::FileChooser& chooser)
    {
        const auto chosen = chooser.getResult();

        // The chooser has finished with itself by now; releasing it lets the next dialog open.
        const auto finishedChooser = std::move (openChooser);

        // openChooser is already empty here, so the callback may call show again. The finished
        // chooser lives in a local until the lambda ends, and no member is used after the
        // callback.
        if (onResult)
            onResult (chosen);
    });
}

void NativePresetFileDialog::confirmOverwrite (const juce::File& existingFile, AnswerCallback onAnswer)
{
    // The callback holds only a weak pointer: a shared one would keep the token alive itself, and
    // the expiry check could not notice that this object is gone. The "Replace" button gives
    // result 1 and "Cancel" gives 0, so cancelling answers false.
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon,
                                        "Replace preset?",
                                        "\"" + existingFile.getFileName() + "\" already exists in \""
                                            + existingFile.getParentDirectory().getFullPathName() + "\". Do you want to replace it?",
                                        "Replace",
                                        "Cancel",
                                        nullptr,
                                        juce::ModalCallbackFunction::create ([alive = std::weak_ptr<bool> (alive), onAnswer = std::move (onAnswer)] (int result)
                                        {
                                            // The box may outlive the plug-in instance that asked.
                                            if (! alive.expired() && onAnswer)
                                                onAnswer (result == 1);
                                        }));
}
