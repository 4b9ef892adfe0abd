#pragma once

#include <juce_graphics/juce_graphics.h>

#include <ostream>
#include <utility>
#include <vector>

/** What the editor is drawn with: its scale (of the 2043 x 800 reference size), parameter
    values in their own units (by parameter ID) and the meter's reading. */
struct EditorPictureSettings
{
    double scale = 0.5;
    double gainReductionDb = 0.0;
    std::vector<std::pair<const char*, double>> parameterValues;
};

/** The real editor, drawn without a window, with its settings and presets in a temporary
    folder: nothing of the user's is read or written. Needs a message manager. */
juce::Image renderEditorPicture (const EditorPictureSettings& settings);

/** Renders the editor, without a window, into the PNG file a command line names; writes
    the report to `out` and any error to `err`. Returns the process exit code: 0 on success,
    1 when the picture could not be written, 2 when the command line is wrong. The run
    keeps its editor settings and presets in a temporary folder: nothing of the user's is
    read or written. */
int runSnapshotCommand (const juce::StringArray& arguments, const juce::File& workingDirectory,
                        std::ostream& out, std::ostream& err);
