#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Opens an input for reading, only when it is a regular file (a link to one is fine): a named
    pipe, a socket, a device or a folder is refused without being waited on, since the file is
    opened without blocking and checked (fstat) before anything is read. Returns the stream, or
    nullptr with `reason` set to one line ("a named pipe, not a file", "a loop of symbolic
    links"). */
std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file, juce::String& reason);

/** The same check without opening the file (stat only): empty when `file` is a regular file. */
juce::String whyNotARegularFile (const juce::File& file);
