// korva-editor-open: the cold first open of the editor, each run in a fresh process.
//
// A run constructs the processor, then times constructing the editor and painting it once
// into an image at its default size (and, for comparison, a second open in the same
// process). A second kind of run, also in a fresh process, times the parts of that work one
// by one (decoding what the first paint shows of each picture, the typeface), beside
// decoding each picture whole with JUCE's decoder, to show where the time goes.
#include <gui/LazyFilmStrip.h>
#include <plugin/EditorSettings.h>
#include <plugin/PluginEditor.h>

#include <BinaryData.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void report (const char* key, double value)
{
    std::cout << key << ' ' << value << '\n';
}

/** Starts JUCE, and keeps the run's editor settings and presets away from the user's. */
struct Sandbox
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    EditorSettings::ScopedSandbox files { "korva-editor-open" };
};

int runColdOpen()
{
    Sandbox sandbox;
    VeltoAudioProcessor processor { sandbox.files.documents() };
    report ("resident_mb_without_editor", residentMegabytes());

    const auto start = Clock::now();
    auto editor = std::make_unique<VeltoAudioProcessorEditor> (processor);
    report ("construct_ms", millisecondsSince (start));

    const auto paintStart = Clock::now();
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    report ("first_paint_ms", millisecondsSince (paintStart));
    report ("cold_open_ms", millisecondsSince (start));
    report ("resident_mb_with_editor", residentMegabytes());

    const auto warmStart = Clock::now();
    editor.reset();
    editor = std::make_unique<VeltoAudioProcessorEditor> (processor);
    editor->createComponentSnapshot (editor->getLocalBounds());
    report ("warm_open_ms", millisecondsSince (warmStart));
    return image.isValid() ? 0 : 1;
}

int runParts()
{
    Sandbox sandbox;
    VeltoAudioProcessor processor { sandbox.files.documents() };

    struct Shown
    {
        const char* name;
        const char* data;
        int size, top, height;
    };

    // What the first paint at the default settings decodes: the panel and one frame of each strip.
    const Shown shown[] = {
        { "background", BinaryData::background_png, BinaryData::background_pngSize, 0, 800 },
        { "preDriveKnob", BinaryData::preDriveKnob_png, BinaryData::preDriveKnob_pngSize, 28 * 287, 287 },
        { "driveTypeKnob", BinaryData::driveTypeKnob_png, BinaryData::driveTypeKnob_pngSize, 0, 278 },
        { "smallKnob", BinaryData::smallKnob_png, BinaryData::smallKnob_pngSize, 37 * 87, 87 },
        { "meterStrip", BinaryData::meterStrip_png, BinaryData::meterStrip_pngSize, 20097 - 261, 261 },
    };

    double shownTotal = 0.0;
    for (const auto& picture : shown)
    {
        const auto start = Clock::now();
        LazyFilmStrip strip (picture.data, picture.size);
        const auto valid = strip.withRowsDecoded (picture.top, picture.height).isValid();
        const auto elapsed = millisecondsSince (start);
        report (("decode_shown_" + std::string (picture.name) + "_ms").c_str(), elapsed);
        shownTotal += elapsed;
        if (! valid)
            return 1;
    }
    report ("decode_shown_all_ms", shownTotal);

    // For comparison, each picture decoded whole by JUCE's decoder, as the editor once did.
    double wholeTotal = 0.0;
    for (const auto& picture : shown)
    {
        const auto start = Clock::now();
        const auto image = juce::ImageFileFormat::loadFrom (picture.data, static_cast<size_t> (picture.size));
        const auto elapsed = millisecondsSince (start);
        report (("juce_decode_whole_" + std::string (picture.name) + "_ms").c_str(), elapsed);
        wholeTotal += elapsed;
        if (! image.isValid())
            return 1;
    }
    report ("juce_decode_whole_all_ms", wholeTotal);

    const auto typefaceStart = Clock::now();
    auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::presetFont_ttf, BinaryData::presetFont_ttfSize);
    report ("typeface_ms", millisecondsSince (typefaceStart));
    return typeface != nullptr ? 0 : 1;
}

struct Figures
{
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> values;

    void add (const juce::String& output)
    {
        for (const auto& line : juce::StringArray::fromLines (output))
        {
            const auto key = line.upToFirstOccurrenceOf (" ", false, false).toStdString();
            if (key.empty() || ! line.containsChar (' '))
                continue;
            if (values.find (key) == values.end())
                order.push_back (key);
            values[key].push_back (line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue());
        }
    }

    void print() const
    {
        std::printf ("%-28s %9s %9s %9s\n", "figure", "median", "min", "max");
        for (const auto& key : order)
        {
            auto sorted = values.at (key);
            std::sort (sorted.begin(), sorted.end());
            std::printf ("%-28s %9.1f %9.1f %9.1f\n", key.c_str(), sorted[sorted.size() / 2], sorted.front(), sorted.back());
        }
    }
};

bool runChild (const char* mode, Figures& figures)
{
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    if (! child.start (juce::StringArray { self, mode }, juce::ChildProcess::wantStdOut))
        return false;

    figures.add (child.readAllProcessOutput());
    return child.waitForProcessToFinish (60000) && child.getExitCode() == 0;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::String first = argc > 1 ? argv[1] : "";

    if (first == "--child-open")
        return runColdOpen();
    if (first == "--child-parts")
        return runParts();

    int runs = 9;
    if (first == "--runs" && argc > 2)
        runs = std::max (1, juce::String (argv[2]).getIntValue());
    else if (first.isNotEmpty())
    {
        std::cerr << "usage: korva-editor-open [--runs N]\n"
                     "Times the editor's first open (construct, paint once at the default size) in N fresh processes\n"
                     "(default 9), then the parts of that work in N more.\n";
        return 2;
    }

    Figures open, parts;
    for (int run = 0; run < runs; ++run)
        if (! runChild ("--child-open", open) || ! runChild ("--child-parts", parts))
        {
            std::cerr << "korva-editor-open: a run failed\n";
            return 1;
        }

    std::printf ("Cold first open, %d fresh processes (milliseconds, megabytes):\n", runs);
    open.print();
    std::printf ("\nWhere the time goes, %d fresh processes (milliseconds):\n", runs);
    parts.print();
    return 0;
}
