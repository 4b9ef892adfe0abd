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

private:
    std::unique_ptr<juce::FileChooser> openChooser;

    JUCE_DECLARE_NON_COPYABLE (NativePresetFileDialog)
};
