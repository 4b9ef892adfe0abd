#pragma once

#include "PresetFileDialog.h"

#include <memory>

namespace juce
{
class FileChooser;
}

/** The platform's file dialog, launched asynchronously. The chooser is kept alive while it
    is open; destroying this object closes it without calling back. */
class NativePresetFileDialog : public PresetFileDialog
{
public:
    NativePresetFileDialog();
    ~NativePresetFileDialog() override;

    /** A request made while a dialog is already open is answered at once as cancelled. */
    void show (const PresetFileDialogRequest& request, ResultCallback onResult) override;

    /** The platform's message box; the answer is dropped if this object goes first. */
    void confirmOverwrite (const juce::File& existingFile, AnswerCallback onAnswer) override;

private:
    std::unique_ptr<juce::FileChooser> openChooser;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (NativePresetFileDialog)
};
