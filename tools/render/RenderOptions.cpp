#include "RenderOptions.h"

namespace
{
struct NumberOption
{
    const char* flag;
    double minimum, maximum;
    std::optional<float> RenderOptions::*target;
};

const NumberOption parameterOptions[] = {
    { "--predrive", -48.0, -15.0, &RenderOptions::preDrive },
    { "--postgain", -24.0, 24.0, &RenderOptions::postGain },
    { "--mix", 0.0, 100.0, &RenderOptions::mix },
    { "--drivetype", 1.0, 6.0, &RenderOptions::driveType },
};

std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return std::nullopt;

    const auto* start = trimmed.toRawUTF8();
    char* end = nullptr;
    const auto value = std::strtod (start, &end);

    if (end == start || *end != '\0' || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

juce::String rangeError (const juce::String& flag, double minimum, double maximum, const juce::String& given)
{
    return flag + " must be a number from " + juce::String (minimum) + " to " + juce::String (maximum)
         + " (got '" + given + "')";
}
} // namespace

juce::String renderUsage()
{
    return "usage: korva-render [options] INPUT OUTPUT.wav\n"
           "       korva-render --demo [options] OUTPUT.wav\n"
           "Renders an audio file (WAV, AIFF, FLAC) through KORVA and writes a WAV file.\n"
           "options:\n"
           "  --demo            render a built-in drums-and-bass demo instead of an input file\n"
           "  --block N         block size in samples, 1 to 65536 (default 512)\n"
           "  --bits N          output sample format: 16, 24 (default) or 32 (float)\n"
           "  --state FILE      load a saved state or preset file before rendering\n"
           "  --predrive DB     pre-drive, -48 to -15 dB\n"
           "  --postgain DB     post gain, -24 to 24 dB\n"
           "  --mix PERCENT     dry/wet mix, 0 to 100\n"
           "  --drivetype N     drive type, 1 (slow) to 6 (fast)\n"
           "  --power on|off    main power (off passes the input through)\n"
           "  --help            show this text\n"
           "  --version         show the version\n";
}

ParsedRenderOptions parseRenderOptions (const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    ParsedRenderOptions parsed;
    auto& options = parsed.options;
    juce::StringArray positional;

    auto fail = [&parsed] (const juce::String& message)
    {
        parsed.error = message;
        return parsed;
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (! argument.startsWith ("--") || argument == "--")
        {
            positional.add (argument);
            continue;
        }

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

        if (argument == "--demo")
        {
            options.demo = true;
            continue;
        }

        const auto takesValue = argument == "--block" || argument == "--bits" || argument == "--state"
                             || argument == "--power"
                             || std::any_of (std::begin (parameterOptions), std::end (parameterOptions),
                                             [&argument] (const NumberOption& option) { return argument == option.flag; });

        if (! takesValue)
            return fail ("unknown option '" + argument + "' (see --help)");

        if (i + 1 >= arguments.size())
            return fail (argument + " needs a value");

        const auto value = arguments[++i];

        if (argument == "--block")
        {
            const auto number = parseNumber (value);
            if (! number || *number < 1.0 || *number > 65536.0 || *number != std::floor (*number))
                return fail ("--block must be a whole number from 1 to 65536 (got '" + value + "')");
            options.blockSize = static_cast<int> (*number);
        }
        else if (argument == "--bits")
        {
            if (value != "16" && value != "24" && value != "32")
                return fail ("--bits must be 16, 24 or 32 (got '" + value + "')");
            options.bitsPerSample = value.getIntValue();
        }
        else if (argument == "--state")
        {
            options.stateFile = workingDirectory.getChildFile (value);
        }
        else if (argument == "--power")
        {
            if (value != "on" && value != "off")
                return fail ("--power must be on or off (got '" + value + "')");
            options.power = value == "on";
        }
        else
        {
            for (const auto& option : parameterOptions)
            {
                if (argument != option.flag)
                    continue;

                const auto number = parseNumber (value);
                if (! number || *number < option.minimum || *number > option.maximum)
                    return fail (rangeError (argument, option.minimum, option.maximum, value));

                options.*(option.target) = static_cast<float> (*number);
            }
        }
    }

    const auto expectedPositionals = options.demo ? 1 : 2;

    if (positional.size() != expectedPositionals)
        return fail (options.demo ? "--demo takes one output file (see --help)"
                                  : "expected an input file and an output file (see --help)");

    if (! options.demo)
        options.input = workingDirectory.getChildFile (positional[0]);

    options.output = workingDirectory.getChildFile (positional[expectedPositionals - 1]);
    return parsed;
}
