#pragma once

#include <juce_core/juce_core.h>

#include <istream>
#include <vector>

/** The names of a --files-from list, taken apart. A list that holds a NUL byte is NUL-separated
    (find -print0, xargs -0: any name, newlines included); any other is one name per line, with
    the carriage return of a CRLF line end dropped. Empty entries are skipped; everything else
    is kept byte for byte (spaces included) and decoded as a command-line argument is. */
juce::StringArray splitFileList (const char* bytes, size_t size);

/** The files of a --files-from list, in the list's order: relative names are resolved against
    `workingDirectory`, as names on the command line are. `listFile` must be a regular file;
    with `fromStandardInput` the list is read from `standardInput` instead (nullptr: there is
    none). Throws a RenderError (exit status 2) saying why when the list cannot be read. */
std::vector<juce::File> readFileList (const juce::File& listFile, bool fromStandardInput, std::istream* standardInput,
                                      const juce::File& workingDirectory);
