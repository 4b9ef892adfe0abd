#pragma once

#include <juce_core/juce_core.h>

#include <istream>
#include <ostream>

/** Runs the offline renderer for a command line; writes the report to `out` and errors, one
    line each, to `err`. The preset folder is the plug-in's, under `documentsFolder` (the
    user's Documents folder for the tool). Returns the process exit code: 0 when every file
    was rendered, 1 when a render failed, 2 when the command line is wrong. The progress bar is
    drawn on `err` when it is a terminal (for runs long enough to need it) or --progress asks.
    `standardInput` is what --files-from - reads (nullptr: there is none). */
int runRenderCommand (const juce::StringArray& arguments, const juce::File& workingDirectory,
                      const juce::File& documentsFolder, std::ostream& out, std::ostream& err,
                      bool errorStreamIsTerminal = false, std::istream* standardInput = nullptr);
