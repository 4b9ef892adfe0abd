/*
 * Reads a list of file names whole into memory, from a regular file or from standard input, and
 * only then cuts it into names and resolves each one. The splitter sees plain bytes and does not
 * know where they came from. A list that cannot be opened ends in a RenderError before any name is
 * taken.
 */
#include "FileList.h"

#include "InputFileStream.h"
#include "RenderError.h"

#include <algorithm>
#include <iterator>
#include <string>

juce::StringArray splitFileList (const char* bytes, size_t size)
{
    const auto* end = bytes + size;
    const auto nulSeparated = std::find (bytes, end, '\0') != end;
    const auto separator = nulSeparated ? '\0' : '\n';

    juce::StringArray names;
    for (const auto* start = bytes; start < end;)
    {
        const auto* stop = std::find (start, end, separator);
        auto length = static_cast<size_t> (stop - start);

        // Only one carriage return is dropped, and only in line mode: "a\r" gives "a", while a
        // line holding just "\r" shrinks to length 0 and is skipped as empty.
        if (! nulSeparated && length > 0 && start[length - 1] == '\r')
            --length;
        if (length > 0)
            names.add (juce::String::fromUTF8 (start, static_cast<int> (length)));

        start = stop + 1;
    }
    return names;
}

std::vector<juce::File> readFileList (const juce::File& listFile, bool fromStandardInput, std::istream* standardInput,
                                      const juce::File& workingDirectory)
{
    std::string bytes;

    if (fromStandardInput)
    {
        if (standardInput == nullptr)
            throw RenderError { "--files-from -: there is no standard input to read the list from here", 2 };

        bytes.assign (std::istreambuf_iterator<char> (*standardInput), std::istreambuf_iterator<char>());
        if (standardInput->bad())
            throw RenderError { "--files-from -: cannot read the list from standard input", 2 };
    }
    else
    {
        // A named pipe would be waited on, perhaps for ever: the list is a file or standard input.
        juce::String reason;
        const auto stream = openRegularFile (listFile, reason);
        if (stream == nullptr)
            throw RenderError { "cannot read the list of files '" + listFile.getFullPathName() + "': " + reason
                                    + (reason.startsWith ("a named pipe") ? " (a stream is read from standard input: --files-from -)" : ""),
                                2 };

        juce::MemoryBlock content;
        const auto expected = static_cast<size_t> (stream->getTotalLength());
        // The stream returns 0 both at its end and on a read error, so only the comparison with
        // the size taken at opening reveals a list that was cut short.
        if (static_cast<size_t> (stream->readIntoMemoryBlock (content)) != expected)
            throw RenderError { "cannot read the list of files '" + listFile.getFullPathName() + "': a read failed", 2 };
        bytes.assign (static_cast<const char*> (content.getData()), content.getSize());
    }

    std::vector<juce::File> files;
    for (const auto& name : splitFileList (bytes.data(), bytes.size()))
        files.push_back (workingDirectory.getChildFile (name));
    return files;
}
