#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

/** Runs the offline renderer for a command line; writes the report to `out` and any
    error, as one line, to `err`. Returns the process exit code: 0 on success, 1 when
    the render failed, 2 when the command line is wrong. */
int runRenderCommand (const juce::StringArray& arguments, const juce::File& workingDirectory,
                      std::ostream& out, std::ostream& err);
