/*
 * Turns a command line into rendered files, reports and an exit code. runRenderCommand parses the
 * arguments and answers help, version and syntax errors itself; the rest goes to render, whose
 * RenderErrors it turns into one line on the error stream. render reads the file list first, then
 * either serves a preset-folder command or settles the starting state, builds the jobs and hands
 * them to runBatch, where a single file is a run of one. The callbacks report outcomes around the
 * progress bar and keep the counts behind the summary and exit code.
 */
#include "RenderCommand.h"

#include "BatchRun.h"
#include "FileList.h"
#include "FileRender.h"
#include "PresetLibrary.h"
#include "ProgressBar.h"
#include "RenderError.h"
#include "RenderOptions.h"
#include "RenderReport.h"
#include "StopRequest.h"

#include <korva/Version.h>
#include <plugin/PluginProcessor.h>
#include <presets/FactoryPresetInstaller.h>
#include <presets/PresetManager.h>

#include <csignal>
#include <map>
#include <memory>

namespace
{
/** The plug-in's preset library, as the plug-in would see it now: constructing a processor
    creates the preset folder and its first presets when they are missing. */
PresetLibrary openPresetLibrary (const juce::File& documentsFolder)
{
    // The manager belongs to this local processor, so the folder and extension must be read before
    // the function returns; the library keeps members of its own for both.
    VeltoAudioProcessor processor (documentsFolder);
    const auto& manager = *processor.presetManager;
    return PresetLibrary (manager.presetDirectory, manager.presetExtension);
}

// JSON mode prints one object per line and no heading, so each line parses by itself and a folder
// without presets prints nothing.
void listPresets (const PresetLibrary& library, bool json, std::ostream& out)
{
    if (! json)
    {
        out << "presets in " << library.getFolder().getFullPathName() << ":\n";
        library.printTree (out);
        return;
    }

    for (const auto& preset : library.allPresets())
    {
        // The var on the next line takes a counted reference to the new object and frees it at the
        // end of each pass; it must not be deleted by hand.
        auto* entry = new juce::DynamicObject();
        const juce::var object (entry);
        entry->setProperty ("name", preset.name);
        entry->setProperty ("path", preset.relativePath);
        entry->setProperty ("file", preset.file.getFullPathName());
        out << juce::JSON::toString (object, true) << "\n";
    }
}

/** Writes back what is missing of the factory library and says what it did, file by file. */
int installFactoryLibrary (const juce::File& documentsFolder, bool json, std::ostream& out, std::ostream& err)
{
    const auto presetFolder = ProcessorPresetManager::presetFolderIn (documentsFolder);
    const auto result = installFactoryPresets (presetFolder);

    // Failures go to the error stream in both modes; the JSON report lists them again under
    // "failed".
    for (const auto& file : result.failed)
        err << "korva-render: cannot write '" << file.getFullPathName() << "'\n";

    if (json)
    {
        const auto paths = [] (const juce::Array<juce::File>& files)
        {
            juce::Array<juce::var> list;
            for (const auto& file : files)
                list.add (file.getFullPathName());
            return juce::var (list);
        };

        auto* report = new juce::DynamicObject();
        const juce::var object (report);
        report->setProperty ("folder", presetFolder.getChildFile (factoryFolderName).getFullPathName());
        report->setProperty ("written", paths (result.written));
        report->setProperty ("kept", paths (result.kept));
        report->setProperty ("failed", paths (result.failed));
        out << juce::JSON::toString (object, true) << "\n";
    }
    else
    {
        for (const auto& file : result.written)
            out << "wrote " << file.getFullPathName() << "\n";

        out << "factory presets in " << presetFolder.getChildFile (factoryFolderName).getFullPathName() << ": "
            << result.written.size() << " written, " << result.kept.size() << " already there and left as they are"
            << (result.failed.isEmpty() ? juce::String() : ", " + juce::String (result.failed.size()) + " could not be written") << "\n";
    }

    return result.ok() ? 0 : 1;
}

// Pairs inputs with outputs before anything is rendered, so a naming clash stops the whole run
// while no file has been written. The jobs share one RunInputs, which lives as long as the last
// job holding it.
std::vector<RenderJob> makeJobs (const RenderOptions& options)
{
    // Every output is checked against every input of the run, by what the paths really name;
    // the list of files is one of them.
    auto protectedFiles = options.inputs;
    if (options.fileList != juce::File())
        protectedFiles.push_back (options.fileList);
    const auto inputs = std::make_shared<const RunInputs> (protectedFiles);

    // Outside a batch there is exactly one job; the parser leaves the inputs empty only for the
    // demo, which gets a default File as its input.
    if (! options.isBatch())
        return { { options.inputs.empty() ? juce::File() : options.inputs.front(), options.output, options.demo, inputs } };

    std::vector<RenderJob> jobs;
    std::map<juce::String, juce::File> inputOfOutput;

    for (const auto& input : options.inputs)
    {
        const auto output = options.outputFolder.getChildFile (input.getFileNameWithoutExtension() + fileExtension (options.format));
        // emplace keeps the earlier entry when the path is taken, so the error can name both
        // inputs. With WAV output, a/kick.flac and b/kick.mp3 both map to kick.wav and clash, and
        // so does the same file given twice.
        const auto [entry, added] = inputOfOutput.emplace (output.getFullPathName(), input);

        if (! added)
            throw RenderError { "'" + entry->second.getFullPathName() + "' and '" + input.getFullPathName()
                                    + "' would both be written to '" + output.getFullPathName() + "'",
                                2 };

        jobs.push_back ({ input, output, false, inputs });
    }

    // Created only after the clash check, so a refused run leaves no new folder. An empty file
    // list still gets this far and then returns no jobs.
    if (! options.outputFolder.isDirectory() && ! options.outputFolder.createDirectory())
        throw RenderError { "cannot create the output folder '" + options.outputFolder.getFullPathName() + "'" };

    return jobs;
}

// Options are taken by value because the listed files are appended to the inputs here. Returns 0,
// 1 or a failed file's own code, or 128 plus the signal number after a stop; failures that concern
// the whole run are thrown as RenderError.
int render (RenderOptions options, const juce::File& documentsFolder, const juce::File& workingDirectory,
            std::istream* standardInput, bool errorStreamIsTerminal, std::ostream& out, std::ostream& err)
{
    if (options.hasFileList())
    {
        // Before anything else is done: a list that cannot be read renders nothing.
        const auto listed = readFileList (options.fileList, options.fileListFromStandardInput, standardInput, workingDirectory);
        options.inputs.insert (options.inputs.end(), listed.begin(), listed.end());
    }

    // Built after the listed files have joined the inputs; the preset path is filled in below,
    // once the lookup has succeeded.
    ReportContext context { options, {} };
    juce::File startingState = options.stateFile;

    if (options.installFactoryPresets)
        return installFactoryLibrary (documentsFolder, options.json, out, err);

    if (options.presetName.isNotEmpty() || options.listPresets)
    {
        const auto library = openPresetLibrary (documentsFolder);

        if (options.listPresets)
        {
            listPresets (library, options.json, out);
            return 0;
        }

        // An unknown or ambiguous name ends the run with code 2 before any job is made. When
        // found() holds there is exactly one match, so front() is valid.
        const auto lookup = library.find (options.presetName);
        if (! lookup.found())
            throw RenderError { library.describeFailure (options.presetName, lookup), 2 };

        startingState = lookup.matches.front().file;
        context.preset = lookup.matches.front().relativePath;
    }

    const auto jobs = makeJobs (options);

    // The bar weighs each file by its size: no input is opened before its turn, so one that
    // cannot be read (a named pipe, a file on a stalled network share) holds up nothing.
    std::vector<double> weights;
    // An empty or missing file reports size 0, so the minimum of 1 keeps each weight positive.
    for (const auto& job : jobs)
        weights.push_back (job.demo ? 1.0 : static_cast<double> (std::max<juce::int64> (1, job.input.getSize())));

    ProgressBar progress (err, options.progress ? ProgressBar::Mode::always
                             : errorStreamIsTerminal ? ProgressBar::Mode::longRunsOnly : ProgressBar::Mode::off);
    // Takes the bar off the terminal, writes the line, then draws the bar again; a line written
    // directly would run into the bar's text.
    const auto report = [&progress] (std::ostream& stream, const juce::String& line)
    {
        progress.clear();
        stream << line << "\n" << std::flush;
        progress.redraw();
    };

    int failures = 0, exitCode = 0;
    size_t notStarted = 0;
    // A batch renders its files in parallel; one file stays on one thread (the plug-in runs in order).
    const auto threads = options.isBatch() ? (options.jobs > 0 ? options.jobs : usableProcessors()) : 1;

    runBatch (
        weights, threads,
        [&] (size_t i, const std::function<void (double)>& fraction)
        { return renderFile (jobs[i], options, documentsFolder, startingState, fraction); },
        [&] (size_t i, const BatchOutcome& outcome)
        {
            // An outcome is one of three things: not started because of a stop, a result, or an
            // error. Only the last counts as a failure.
            const auto& job = jobs[i];
            if (! outcome.started)
            {
                ++notStarted;
                // Under --json a file that was never started still gets its object; in text mode
                // it shows up only in the final counts.
                if (options.json)
                    report (out, jsonReport (job, nullptr, "not rendered: the run was stopped before its turn", context));
                return;
            }

            if (outcome.result)
            {
                const auto& result = *outcome.result;
                if (const auto warning = shortInputWarning (result); warning.isNotEmpty())
                    report (err, "korva-render: " + job.input.getFileName() + ": " + warning);

                if (options.json)
                    report (out, jsonReport (job, &result, {}, context));
                else if (options.isBatch())
                    report (out, batchReportLine (job, result));
                else
                {
                    // Only a single file in text mode gets here. Ending the bar's line first lets
                    // the detailed report start on a fresh one.
                    progress.finish();
                    printDetailedReport (out, job, result, context);
                }
                return;
            }

            ++failures;
            // A batch reports 1 however its files failed, while a single file passes on its own
            // code.
            exitCode = options.isBatch() ? 1 : outcome.exitCode;
            report (err, "korva-render: " + (options.isBatch() ? job.input.getFileName() + ": " : juce::String()) + outcome.error);

            if (options.json)
                report (out, jsonReport (job, nullptr, outcome.error, context));
        },
        [&] (double shareDone) { progress.update (shareDone); });

    progress.finish();

    // Derived rather than counted: 10 jobs with 2 failures and 3 not started make 5 rendered.
    const auto rendered = jobs.size() - static_cast<size_t> (failures) - notStarted;
    if (options.isBatch() && ! options.json)
        out << "rendered " << rendered << " of " << jobs.size() << " files"
            << (failures > 0 ? "; " + juce::String (failures) + " failed" : juce::String())
            << (notStarted > 0 ? "; " + juce::String (notStarted) + " not started" : juce::String()) << "\n";

    // A stop takes precedence over failures in the exit code: SIGINT (2) gives 130 and SIGTERM
    // (15) gives 143, as shells report them.
    if (const auto signal = stopSignal(); signal != 0)
    {
        // Every output there is whole: running the same command again renders the rest.
        err << "korva-render: stopped (" << (signal == SIGINT ? "interrupted" : "terminated") << "): " << rendered << " of "
            << jobs.size() << " files rendered, none left half-written; the same command again renders the rest\n";
        return 128 + signal;
    }

    return exitCode;
}

/** Under --json, a failure of the whole command is a JSON object too. */
bool asksForJson (const juce::StringArray& arguments)
{
    for (const auto& argument : arguments)
    {
        // After "--" the word --json is a file name, so the search ends here just as the parser's
        // does.
        if (argument == "--")
            return false;
        if (argument == "--json")
            return true;
    }
    return false;
}
} // namespace

// Only RenderError is caught here; other exceptions pass through to the caller.
int runRenderCommand (const juce::StringArray& arguments, const juce::File& workingDirectory,
                      const juce::File& documentsFolder, std::ostream& out, std::ostream& err, bool errorStreamIsTerminal,
                      std::istream* standardInput)
{
    const auto parsed = parseRenderOptions (arguments, workingDirectory);

    if (! parsed.ok())
    {
        err << "korva-render: " << parsed.error << "\n";
        // Parsing stops at the first error, perhaps before it reached --json, so the raw arguments
        // are searched instead of options.json.
        if (asksForJson (arguments))
            out << jsonFailure (parsed.error) << "\n";
        return 2;
    }

    if (parsed.options.showHelp)
    {
        out << renderUsage();
        return 0;
    }

    if (parsed.options.showVersion)
    {
        out << "korva-render " << korva::version << "\n";
        return 0;
    }

    try
    {
        return render (parsed.options, documentsFolder, workingDirectory, standardInput, errorStreamIsTerminal, out, err);
    }
    catch (const RenderError& error)
    {
        err << "korva-render: " << error.message << "\n";
        if (parsed.options.json)
            out << jsonFailure (error.message) << "\n";
        return error.exitCode;
    }
}
