/*
 * Turns the outcome of a render into text for people and JSON for programs. The levels and lengths
 * come from the RenderResult, the paths from the RenderJob and the settings from the
 * ReportContext, and nothing is kept between calls. The detailed report writes straight to a
 * stream, while the others return strings for the caller to print. The JSON report takes its
 * warning from the same function that serves the text form, so both judge a short input alike.
 */
#include "RenderReport.h"

#include "JsonText.h"
#include "OutputFile.h"

#include <iomanip>

namespace
{
juce::String decibels (double value)
{
    return juce::String (value, 1);
}

juce::String settingsText (const ReportContext& context)
{
    auto text = describeFormat (context.options.format, context.options.bitsPerSample);
    if (context.options.oversampling > 1)
        text << ", " << context.options.oversampling << "x oversampled";
    if (context.preset.isNotEmpty())
        text << ", preset '" << context.preset << "'";
    return text;
}

double rounded (double value, int decimals)
{
    // Halves go away from zero: -12.346 with 2 decimals becomes -1234.6, then -1235, then -12.35.
    const auto scale = std::pow (10.0, decimals);
    return std::round (value * scale) / scale;
}
} // namespace

void printDetailedReport (std::ostream& out, const RenderJob& job, const RenderResult& result, const ReportContext& context)
{
    // These manipulators stay set on the caller's stream, so a figure that needs another precision
    // must set it first, as the seconds do, and set it back after.
    out << std::fixed << std::setprecision (1)
        << "input:  " << result.channels << " ch, " << result.sampleRate << " Hz, "
        << std::setprecision (2) << result.seconds << " s, "
        << std::setprecision (1) << "peak " << result.inputPeakDb << " dBFS, RMS " << result.inputRmsDb << " dBFS"
        << (job.demo ? " (built-in demo)" : ", " + result.inputFormat) << "\n"
        << "output: peak " << result.outputPeakDb << " dBFS, RMS " << result.outputRmsDb << " dBFS\n"
        << "largest compressor gain reduction: " << result.largestGainReductionDb << " dB\n"
        << "wrote " << job.output.getFullPathName() << " (" << settingsText (context) << ")\n";
}

juce::String batchReportLine (const RenderJob& job, const RenderResult& result)
{
    return job.input.getFileName() + " -> " + job.output.getFullPathName() + ": "
         + juce::String (result.channels) + " ch, " + juce::String (result.sampleRate, 0) + " Hz, "
         + juce::String (result.seconds, 2) + " s; in peak " + decibels (result.inputPeakDb) + " / RMS "
         + decibels (result.inputRmsDb) + " dBFS; out peak " + decibels (result.outputPeakDb) + " / RMS "
         + decibels (result.outputRmsDb) + " dBFS; gain reduction up to " + decibels (result.largestGainReductionDb) + " dB";
}

juce::String shortInputWarning (const RenderResult& result)
{
    const auto held = juce::String (result.seconds, 3) + " s";

    // A decoder failure is tested first because it deserves a warning even when no length was
    // announced, and its reason says more than the missing length would.
    if (result.decodeFailure.isNotEmpty())
        return "the stream stops decoding after " + held + " (" + result.decodeFailure + "): rendered what it holds";

    // Without an announced length there is nothing to compare. Half a sample of slack absorbs
    // floating-point error yet still catches one lost sample: at 48000 Hz the slack is about
    // 0.00001 s and a sample lasts about 0.00002 s.
    if (result.announcedSeconds <= 0.0 || result.seconds >= result.announcedSeconds - 0.5 / result.sampleRate)
        return {};

    return "the file ends after " + held + ", before the length its header announces: rendered what it holds";
}

// A null result selects the failure form, and `error` is read only then. The paths and settings
// are written in both forms.
juce::String jsonReport (const RenderJob& job, const RenderResult* result, const juce::String& error, const ReportContext& context)
{
    auto* report = new juce::DynamicObject();
    // The var holds a reference to the counted object and frees it on return, so `report` is
    // usable only while `object` lives.
    const juce::var object (report);

    if (job.demo)
        report->setProperty ("input", "(built-in demo)");
    else
        setNameProperty (*report, "input", job.input.getFullPathName());
    setNameProperty (*report, "output", job.output.getFullPathName());
    report->setProperty ("ok", result != nullptr);

    if (result == nullptr)
    {
        report->setProperty ("error", validUtf8 (error));
    }
    else
    {
        report->setProperty ("channels", result->channels);
        report->setProperty ("sampleRate", result->sampleRate);
        // Six decimals still tell neighbouring sample counts apart at common rates, since one
        // sample at 48000 Hz is about 0.000021 s.
        report->setProperty ("seconds", rounded (result->seconds, 6));
        report->setProperty ("inputPeakDb", rounded (result->inputPeakDb, 2));
        report->setProperty ("inputRmsDb", rounded (result->inputRmsDb, 2));
        report->setProperty ("outputPeakDb", rounded (result->outputPeakDb, 2));
        report->setProperty ("outputRmsDb", rounded (result->outputRmsDb, 2));
        report->setProperty ("largestGainReductionDb", rounded (result->largestGainReductionDb, 2));
        if (result->inputFormat.isNotEmpty())
            report->setProperty ("inputFormat", result->inputFormat);
        // Both keys are absent for a complete input, so a reader must test for them. After a
        // decoder failure the announced length may be zero.
        if (const auto warning = shortInputWarning (*result); warning.isNotEmpty())
        {
            report->setProperty ("announcedSeconds", rounded (result->announcedSeconds, 6));
            report->setProperty ("warning", warning);
        }
    }

    report->setProperty ("format", formatKeyword (context.options.format));
    report->setProperty ("bits", context.options.bitsPerSample);
    report->setProperty ("oversampling", context.options.oversampling);
    // An empty var is written as null, which keeps the key present when no preset was asked for.
    report->setProperty ("preset", context.preset.isNotEmpty() ? juce::var (context.preset) : juce::var());

    return juce::JSON::toString (object, true);
}

juce::String jsonFailure (const juce::String& error)
{
    auto* report = new juce::DynamicObject();
    const juce::var object (report);
    report->setProperty ("ok", false);
    report->setProperty ("error", validUtf8 (error));
    return juce::JSON::toString (object, true);
}
