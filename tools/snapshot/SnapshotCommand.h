#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

/** Renders the editor, without a window, into the PNG file a command line names; writes
    the report to `out` and any error to `err`. Returns the process exit code: 0 on success,
    1 when the picture could not be written, 2 when the command line is wrong. The run
    keeps its editor settings and presets in a temporary folder: nothing of the user's is
    read or written. */
int runSnapshotCommand (const juce::StringArray& arguments, const juce::File& workingDirectory,
                        std::ostream& out, std::ostream& err);
