/*
 * Parses the command line into RenderOptions and holds the usage text and the table of output
 * formats. parseRenderOptions walks the arguments once, storing options and collecting file names,
 * then checks the combinations that cannot be judged until everything has been read. The tables
 * drive the work: one gives the numeric parameters their ranges and target fields, one lists the
 * other options that take a value, and one ties each format to its keyword, extensions and title.
 * The first mistake ends parsing, and its message is returned in the result instead of being
 * thrown.
 */
#include "RenderOptions.h"

#include "AudioInput.h"

namespace
{
// A numeric plug-in parameter with its inclusive range. The target is a pointer to an optional
// member, so a parameter that was not given stays empty and can be told from one set to 0.
struct NumberOption
{
    const char* flag;
    double minimum, maximum;
    std::optional<float> RenderOptions::*target;
};

// A row here is enough for the parser to accept, check and store a parameter; the usage text
// repeats the ranges by hand and must be changed along with it.
const NumberOption parameterOptions[] = {
    { "--predrive", -48.0, -15.0, &RenderOptions::preDrive },
    { "--postgain", -24.0, 24.0, &RenderOptions::postGain },
    { "--mix", 0.0, 100.0, &RenderOptions::mix },
    { "--drivetype", 1.0, 6.0, &RenderOptions::driveType },
};

// Each name needs its own branch in parseRenderOptions. A branch whose name is missing here is
// never reached, because the option is refused as unknown first; a name without a branch falls
// through to the parameter loop, matches nothing there and is ignored.
const char* const optionsWithValues[] = { "--block", "--bits", "--state", "--power", "--preset",
                                          "--out-dir", "--oversample", "--output-format", "--jobs", "--files-from" };

// Reads the whole text as one finite number, or returns nothing; ranges are left to the callers.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    // strtod would also take "inf", "nan" and hexadecimal such as "0x10"; allowing only decimal
    // characters keeps those out.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return std::nullopt;

    // Points into trimmed, which therefore has to outlive the parse.
    const auto* start = trimmed.toRawUTF8();
    char* end = nullptr;
    const auto value = std::strtod (start, &end);

    // Text can pass the character check and still be no number: "e5" converts nothing, "1-2" stops
    // at the minus sign, and "1e999" overflows to infinity.
    if (end == start || *end != '\0' || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

juce::String rangeError (const juce::String& flag, double minimum, double maximum, const juce::String& given)
{
    return flag + " must be a number from " + juce::String (minimum) + " to " + juce::String (maximum)
         + " (got '" + given + "')";
}

// Covers both tables, so the parser knows whether to consume the next argument before it looks at
// which option it has.
bool takesValue (const juce::String& argument)
{
    return std::any_of (std::begin (optionsWithValues), std::end (optionsWithValues),
                        [&argument] (const char* flag) { return argument == flag; })
        || std::any_of (std::begin (parameterOptions), std::end (parameterOptions),
                        [&argument] (const NumberOption& option) { return argument == option.flag; });
}

// What one output format is called in each place: on the command line, in file names and in
// messages.
struct OutputFormatName
{
    OutputFormat format;
    const char* keyword;
    // Separated by semicolons, the form in which File::hasFileExtension takes several extensions
    // at once.
    const char* extensions; // the first is the one written
    const char* title;
};

// The WAV row must stay first, since nameOf falls back to it.
const OutputFormatName outputFormats[] = {
    { OutputFormat::wav, "wav", ".wav", "WAV" },
    { OutputFormat::flac, "flac", ".flac", "FLAC" },
    { OutputFormat::aiff, "aiff", ".aiff;.aif", "AIFF" },
    { OutputFormat::caf, "caf", ".caf", "CAF" },
    { OutputFormat::w64, "w64", ".w64", "W64" },
};

// Returns a reference into the static table, valid for the whole run. A value without a row gets
// the WAV entry.
const OutputFormatName& nameOf (OutputFormat format)
{
    for (const auto& entry : outputFormats)
        if (entry.format == format)
            return entry;
    return outputFormats[0];
}

// The comparison ignores case, so "Mix.AIF" counts as AIFF. An unknown or absent extension gives
// nothing, which leaves the choice to --output-format or the default.
std::optional<OutputFormat> formatOfExtension (const juce::File& file)
{
    for (const auto& entry : outputFormats)
        if (file.hasFileExtension (entry.extensions))
            return entry.format;
    return std::nullopt;
}

// Unlike extensions, keywords must match exactly: "WAV" is refused.
std::optional<OutputFormat> formatOfKeyword (const juce::String& keyword)
{
    for (const auto& entry : outputFormats)
        if (keyword == entry.keyword)
            return entry.format;
    return std::nullopt;
}
} // namespace

juce::String fileExtension (OutputFormat format)
{
    // Cuts at the first semicolon: ".aiff;.aif" gives ".aiff", while ".wav" has none and is
    // returned whole. The leading dot is included, so callers append the result directly to a base
    // name.
    return juce::String (nameOf (format).extensions).upToFirstOccurrenceOf (";", false, false);
}

juce::String formatKeyword (OutputFormat format)
{
    return nameOf (format).keyword;
}

juce::String formatTitle (OutputFormat format)
{
    return nameOf (format).title;
}

juce::String renderUsage()
{
    // The readable formats, channel limit and sample rates come from the input code and follow it.
    // The other ranges and defaults are plain text here and have to be kept in step with the
    // parser.
    return "usage: korva-render [options] INPUT OUTPUT\n"
           "       korva-render [options] --out-dir DIR INPUT...\n"
           "       korva-render [options] --out-dir DIR --files-from LIST [INPUT...]\n"
           "       korva-render --demo [options] OUTPUT\n"
           "       korva-render --list-presets\n"
           "       korva-render --install-factory-presets\n"
           "Renders audio files through KORVA and writes WAV, FLAC, AIFF, CAF or W64 files.\n"
           "Inputs: " + describeReadableFormats() + " files of 1 to " + juce::String (AudioInput::maxChannels) + " channels\n"
           "(7.1.4 and ambisonics up to seventh order) at " + juce::String (AudioInput::minSampleRate) + " to "
           + juce::String (AudioInput::maxSampleRate) + " Hz; other files are refused. A file\n"
           "that holds less audio than its header announces is rendered as far as it goes, with a warning.\n"
           "An existing output file is never replaced without --overwrite, and an input never.\n"
           "options:\n"
           "  --demo              render a built-in drums-and-bass demo instead of an input file\n"
           "  --out-dir DIR       render every INPUT into DIR, each under its own base name\n"
           "                      (DIR is created when missing); one failed file does not stop the others\n"
           "  --files-from LIST   render the files named in LIST too (after any INPUT), with --out-dir;\n"
           "                      LIST is a file or - for standard input; NUL-separated when it holds\n"
           "                      a NUL byte (find -print0), else one name per line (a CR before the\n"
           "                      line end dropped); empty entries are skipped, relative names are\n"
           "                      taken from the current folder; an empty list renders nothing\n"
           "  --overwrite         replace output files that already exist\n"
           "  --jobs N            render N files of a batch at once (default: one per processor);\n"
           "                      reports keep the inputs' order, outputs are the same as one at a time\n"
           "  --output-format F   wav, flac, aiff, caf or w64 (default: from OUTPUT's extension, else\n"
           "                      wav); WAV becomes RF64 past 4 GB, W64 holds any length too\n"
           "  --bits N            sample format: 16, 24 (default) or 32 (float; not FLAC)\n"
           "  --oversample N      run the plug-in at N times the file's rate: 1 (default), 2, 4 or 8;\n"
           "                      linear-phase resampling, output aligned with the input sample for sample\n"
           "  --block N           block size in samples at the file's rate, 1 to 65536 (default 512)\n"
           "  --preset NAME       start from the preset of that name in the preset folder, as the\n"
           "                      plug-in's preset menu shows it (\"Folder/Name\" picks one of several)\n"
           "  --list-presets      print the preset folder as a tree and exit\n"
           "  --install-factory-presets\n"
           "                      write the factory presets that are missing from the preset folder\n"
           "                      (an existing file is never replaced), say which, and exit\n"
           "  --state FILE        start from a saved state or preset file (instead of --preset)\n"
           "  --predrive DB       pre-drive, -48 to -15 dB\n"
           "  --postgain DB       post gain, -24 to 24 dB\n"
           "  --mix PERCENT       dry/wet mix, 0 to 100\n"
           "  --drivetype N       drive type, 1 (slow) to 6 (fast)\n"
           "  --power on|off      main power (off passes the input through)\n"
           "                      (parameter options override the preset or state)\n"
           "  --json              report one JSON object per file on standard output, nothing else there\n"
           "  --progress          draw the progress bar even when standard error is not a terminal\n"
           "  --                  the arguments after it are files, even those that start with --\n"
           "  --help              show this text\n"
           "  --version           show the version\n"
           "Ctrl-C stops a run cleanly, leaving no half-written file; the same command again renders\n"
           "the rest (existing outputs are kept without --overwrite).\n"
           "Exit status: 0 when every file was rendered, 1 when a render failed, 2 when the\n"
           "command line is wrong (an unknown preset or a list of files that cannot be read included),\n"
           "130 when stopped by Ctrl-C.\n";
}

// Works in two stages: the loop checks each option by itself, and the code after it checks how
// they fit together, so the order of options on the command line does not matter there. Relative
// paths are resolved against workingDirectory; an absolute path stays as given. Files named by
// --files-from are not read here, only the list's location is recorded.
ParsedRenderOptions parseRenderOptions (const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    ParsedRenderOptions parsed;
    auto& options = parsed.options;
    juce::StringArray positional;
    // Kept apart from options.format until the end, so that "not asked for" can be told from an
    // explicit wav.
    std::optional<OutputFormat> requestedFormat;

    // Records the message and returns a copy of the result, so each error can leave the parser in
    // one statement.
    auto fail = [&parsed] (const juce::String& message)
    {
        parsed.error = message;
        return parsed;
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // "--" ends the options: a file may then be called "--json".
        if (argument == "--")
        {
            // The increment steps past "--" itself; when it is the last argument nothing is added.
            for (++i; i < arguments.size(); ++i)
                positional.add (arguments[i]);
            break;
        }

        // Only a double dash marks an option, so "-" or "-take1.wav" is taken as a file name.
        if (! argument.startsWith ("--"))
        {
            positional.add (argument);
            continue;
        }

        // Returns at once, so whatever follows --help is not checked; a mistake before it has
        // already ended the parse. --version works the same way.
        if (argument == "--help")
        {
            options.showHelp = true;
            return parsed;
        }

        if (argument == "--version")
        {
            options.showVersion = true;
            return parsed;
        }

        // Options without a value, each mapped to the flag it sets. Repeating one only sets it to
        // true again.
        const std::pair<const char*, bool RenderOptions::*> switches[] = {
            { "--demo", &RenderOptions::demo },
            { "--list-presets", &RenderOptions::listPresets },
            { "--install-factory-presets", &RenderOptions::installFactoryPresets },
            { "--overwrite", &RenderOptions::overwrite },
            { "--json", &RenderOptions::json },
            { "--progress", &RenderOptions::progress },
        };

        if (const auto* found = std::find_if (std::begin (switches), std::end (switches),
                                              [&argument] (const auto& entry) { return argument == entry.first; });
            found != std::end (switches))
        {
            options.*(found->second) = true;
            continue;
        }

        // Checked before the value is fetched, so an unknown option at the end of the line is
        // called unknown rather than told it needs a value.
        if (! takesValue (argument))
            return fail ("unknown option '" + argument + "' (see --help)");

        if (i + 1 >= arguments.size())
            return fail (argument + " needs a value");

        // The index moves on with the value, so the next pass does not see it. That is how the -20
        // of "--predrive -20" avoids being taken for a file name.
        const auto value = arguments[++i];

        if (argument == "--block")
        {
            const auto number = parseNumber (value);
            // Comparing with the floor refuses fractions: 512.5 fails, while "5.12e2" is 512 and
            // passes. The range check also ensures that the cast to int fits.
            if (! number || *number < 1.0 || *number > 65536.0 || *number != std::floor (*number))
                return fail ("--block must be a whole number from 1 to 65536 (got '" + value + "')");
            options.blockSize = static_cast<int> (*number);
        }
        else if (argument == "--jobs")
        {
            const auto number = parseNumber (value);
            // There is no way to ask for 0; leaving the option out is what selects one job per
            // processor in the render command.
            if (! number || *number < 1.0 || *number > 256.0 || *number != std::floor (*number))
                return fail ("--jobs must be a whole number from 1 to 256 (got '" + value + "')");
            options.jobs = static_cast<int> (*number);
        }
        else if (argument == "--bits")
        {
            // Compared as text, so "16.0" or "024" is refused and getIntValue only meets one of
            // the three accepted spellings.
            if (value != "16" && value != "24" && value != "32")
                return fail ("--bits must be 16, 24 or 32 (got '" + value + "')");
            options.bitsPerSample = value.getIntValue();
        }
        else if (argument == "--oversample")
        {
            if (value != "1" && value != "2" && value != "4" && value != "8")
                return fail ("--oversample must be 1, 2, 4 or 8 (got '" + value + "')");
            options.oversampling = value.getIntValue();
        }
        else if (argument == "--output-format")
        {
            // An explicit format is only noted here; whether it agrees with the output's extension
            // can be judged once the output is known.
            requestedFormat = formatOfKeyword (value);
            if (! requestedFormat)
                return fail ("--output-format must be wav, flac, aiff, caf or w64 (got '" + value + "')");
        }
        else if (argument == "--state")
        {
            options.stateFile = workingDirectory.getChildFile (value);
        }
        else if (argument == "--preset")
        {
            // A blank name has to be refused here: an empty presetName means that no preset was
            // asked for, so the option would be silently ignored.
            if (value.trim().isEmpty())
                return fail ("--preset needs a preset name (see --list-presets)");
            options.presetName = value.trim();
        }
        else if (argument == "--files-from")
        {
            if (options.hasFileList())
                return fail ("give --files-from once");
            if (value.isEmpty())
                return fail ("--files-from needs a file, or - for standard input");
            // Only a bare "-" means standard input; a file of that name can still be given as
            // "./-".
            options.fileListFromStandardInput = value == "-";
            if (! options.fileListFromStandardInput)
                options.fileList = workingDirectory.getChildFile (value);
        }
        else if (argument == "--out-dir")
        {
            options.outputFolder = workingDirectory.getChildFile (value);
        }
        else if (argument == "--power")
        {
            if (value != "on" && value != "off")
                return fail ("--power must be on or off (got '" + value + "')");
            options.power = value == "on";
        }
        else
        {
            // takesValue has already vouched for the option and the branches above have dealt with
            // the others, so one row of the table matches.
            for (const auto& option : parameterOptions)
            {
                if (argument != option.flag)
                    continue;

                const auto number = parseNumber (value);
                // Both ends belong to the range: --predrive accepts -48 and -15 but refuses -10.
                // Values outside are reported, not clamped.
                if (! number || *number < option.minimum || *number > option.maximum)
                    return fail (rangeError (argument, option.minimum, option.maximum, value));

                options.*(option.target) = static_cast<float> (*number);
            }
        }
    }

    // These commands render nothing, so they return before the checks that would demand input and
    // output files.
    if (options.listPresets || options.installFactoryPresets)
    {
        const auto* flag = options.listPresets ? "--list-presets" : "--install-factory-presets";

        if (options.listPresets && options.installFactoryPresets)
            return fail ("give --list-presets and --install-factory-presets one at a time");
        if (! positional.isEmpty() || options.demo || options.isBatch() || options.hasFileList())
            return fail (juce::String (flag) + " takes no files (see --help)");
        return parsed;
    }

    // Either option could have come first, so the conflict is tested only after the whole line is
    // read.
    if (options.presetName.isNotEmpty() && options.stateFile != juce::File())
        return fail ("--preset and --state both choose the starting state: give one of them");

    if (options.isBatch())
    {
        if (options.demo)
            return fail ("--demo writes one file: give it an OUTPUT instead of --out-dir");
        // A file list alone is enough, even if it turns out to be empty when read.
        if (positional.isEmpty() && ! options.hasFileList())
            return fail ("--out-dir needs at least one input file (see --help)");

        // These come first in the run; the render command appends the listed files after them.
        for (const auto& input : positional)
            options.inputs.push_back (workingDirectory.getChildFile (input));
    }
    else if (options.hasFileList())
    {
        return fail ("--files-from needs --out-dir DIR: the listed files are rendered as a batch");
    }
    else
    {
        // The demo has no input, so its only file name is the output. In both cases the output is
        // the last one: index 0 for the demo, index 1 otherwise.
        const auto expectedPositionals = options.demo ? 1 : 2;

        if (positional.size() != expectedPositionals)
            return fail (options.demo ? "--demo takes one output file (see --help)"
                         : positional.size() > 2 ? "several input files need --out-dir DIR (see --help)"
                                                 : "expected an input file and an output file (see --help)");

        if (! options.demo)
            options.inputs.push_back (workingDirectory.getChildFile (positional[0]));

        options.output = workingDirectory.getChildFile (positional[expectedPositionals - 1]);

        // The output's own extension chooses the format unless one is asked for; a clash is a mistake.
        const auto formatByName = formatOfExtension (options.output);
        // Only a recognised extension can clash: flac with "out.wav" fails, while flac with
        // "out.take2" passes and the name is kept.
        if (requestedFormat && formatByName && *requestedFormat != *formatByName)
            return fail ("--output-format " + formatKeyword (*requestedFormat)
                         + " does not match the output file's extension '" + options.output.getFileExtension() + "'");
        if (! requestedFormat)
            requestedFormat = formatByName;
    }

    // WAV is left for a batch without --output-format and for an output whose extension is not
    // recognised.
    options.format = requestedFormat.value_or (OutputFormat::wav);

    // Has to wait until the format is settled, because FLAC may come from the output's extension
    // alone, as in "--bits 32 in.wav out.flac".
    if (options.format == OutputFormat::flac && options.bitsPerSample == 32)
        return fail ("FLAC holds 16 or 24 bits: --bits 32 (float) needs WAV, AIFF, CAF or W64 output");

    return parsed;
}
