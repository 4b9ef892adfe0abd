// korva-presets: writes the factory presets from their table into the folder that the
// plug-in embeds, and measures what each does to its test material (the table in docs/guide.md).
#include "FactoryPresetTable.h"
#include "FactoryPresetWriter.h"
#include "PresetMeasurement.h"

#include <korva/Version.h>

#include <juce_events/juce_events.h>

#include <cstdio>
#include <iostream>

namespace
{
const char* usage = "usage: korva-presets --write [FOLDER]   write the factory presets (default: the source tree's resources/presets)\n"
                    "       korva-presets --measure [FOLDER] measure each preset on its material and print a Markdown table\n"
                    "       korva-presets --help | --version\n";

// Returns the process exit code: 0 on success, 1 when fewer or more files were written than the
// table has presets.
int write (const juce::File& folder)
{
    const auto& table = factoryPresetTable();
    const auto written = writeFactoryPresets (table, folder);

    if (written.size() != static_cast<int> (table.size()))
    {
        std::cerr << "korva-presets: could not write the presets into " << folder.getFullPathName() << "\n";
        return 1;
    }

    // Runs only after a complete write, so a failed one returns before any stale file is removed
    // from the folder.
    removeStalePresetFiles (table, folder);
    std::cout << "wrote " << written.size() << " presets into " << folder.getFullPathName() << "\n";
    return 0;
}

juce::String formatDb (float value, bool withSign = true)
{
    // Values that would print as zero at one decimal become exactly zero, so -0.04 gives "0.0"
    // rather than "-0.0", and 0.04 gets no plus sign.
    const auto rounded = std::abs (value) < 0.05f ? 0.0f : value;
    return (withSign && rounded > 0.0f ? "+" : "") + juce::String (rounded, 1);
}

// Measures the files in the folder, not the table's settings, which only fill the descriptive
// columns; after a change to the table the files must be written again for the two to agree. The
// table goes to standard output and errors to standard error, so the output can be redirected into
// a document.
int measure (const juce::File& folder)
{
    std::cout << "| Folder | Preset | For | Drive type | Pre-drive | Post gain | Mix | Material | Gain reduction (most blocks, peak) | Level change | Added harmonics |\n"
                 "|---|---|---|---|---|---|---|---|---|---|---|\n";

    for (const auto& design : factoryPresetTable())
    {
        const auto file = presetFileFor (design, folder);

        // The first missing file ends the run with 1. Rows already printed remain, so the exit
        // code tells whether the table is complete.
        if (! file.existsAsFile())
        {
            std::cerr << "korva-presets: missing " << file.getFullPathName() << " (run --write first)\n";
            return 1;
        }

        const auto measured = measurePreset (file, design.material);
        std::cout << "| " << design.folder << " | " << design.name << " | " << design.purpose << " | " << design.driveType
                  << " | " << formatDb (design.preDrive) << " dB | " << formatDb (design.postGain) << " dB | "
                  << juce::String (design.mix, 0) << " % | " << materialName (design.material) << " | "
                  << formatDb (measured.lowReductionDb, false) << "–" << formatDb (measured.highReductionDb, false) << " dB, "
                  << formatDb (measured.peakReductionDb, false) << " dB | "
                  << formatDb (measured.levelChangeDb) << " dB | " << formatDb (measured.harmonicsDb) << " dB |\n";
    }

    return 0;
}
} // namespace

// Exit codes are 0 for success, 1 for a failed write or a missing preset file, and 2 for wrong
// usage.
int main (int argc, char* argv[])
{
    // Keeps JUCE initialised until main returns, so it must stay ahead of the commands that use
    // the processor.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::String command = argc > 1 ? argv[1] : "";
    // A relative folder is resolved against the working directory, and an absolute path is taken
    // as it is.
    const auto folder = argc > 2 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]) : juce::File (KORVA_FACTORY_PRESETS_DIR);

    // Help that was asked for goes to standard output with 0; a missing command or too many
    // arguments print the same text to standard error with 2.
    if (argc > 3 || command == "--help" || command.isEmpty())
    {
        (command == "--help" ? std::cout : std::cerr) << usage;
        return command == "--help" ? 0 : 2;
    }

    if (command == "--version")
    {
        std::cout << "korva-presets " << korva::version << "\n";
        return 0;
    }

    if (command == "--write")
        return write (folder);

    if (command == "--measure")
        return measure (folder);

    std::cerr << "korva-presets: unknown option '" << command << "'\n" << usage;
    return 2;
}
