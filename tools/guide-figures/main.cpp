// korva-guide-figures: draws the figures of the user's guide (docs/guide/) from the real
// editor and from measurements through the real processor, and prints what it measured.
#include "GuideFigures.h"

#include <korva/Version.h>
#include <plugin/EditorSettings.h>

#include <juce_events/juce_events.h>

#include <cstdio>
#include <iostream>

// Returns 0 after drawing, --version or --help, 1 when the folder or a picture cannot be written,
// and 2 for a wrong command line. Pictures written before a failure stay in the folder.
int main (int argc, char* argv[])
{
    // Lives for the whole of main, because drawing the real editor at the end needs JUCE's message
    // manager.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::File outputFolder (KORVA_DEFAULT_GUIDE_FIGURES_DIR);
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--version")
        {
            std::cout << "korva-guide-figures " << korva::version << "\n";
            return 0;
        }
        // --help also lands here through its "--" prefix and is told apart only by the exit code.
        // A second argument is refused even without a prefix: with "out extra", i is 2 at "extra",
        // so the usage is printed and 2 returned.
        if (argument.rfind ("--", 0) == 0 || i > 1)
        {
            std::cerr << "usage: korva-guide-figures [OUTPUT_DIR]  (default " << KORVA_DEFAULT_GUIDE_FIGURES_DIR << ")\n"
                      << "Draws drive-type-1.png ... drive-type-6.png and editor-controls.png.\n";
            return argument == "--help" ? 0 : 2;
        }
        // A relative path is taken from the current working directory; an absolute one replaces
        // it.
        outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
    }

    if (! outputFolder.createDirectory())
    {
        std::cerr << "korva-guide-figures: cannot create " << outputFolder.getFullPathName() << "\n";
        return 1;
    }

    // The processors and the editor keep their presets and settings away from the user's.
    const EditorSettings::ScopedSandbox sandbox ("korva-guide-figures");

    std::printf ("%-6s %-26s %-22s %-10s %s\n", "type", "stage", "compressor", "input", "harmonics 2..9 (dB re fundamental); all together");
    for (int driveType = 1; driveType <= 6; ++driveType)
    {
        // One measurement feeds both the printed rows and the picture, so the two agree.
        const auto data = measureDriveType (driveType, sandbox.documents());
        for (size_t level = 0; level < data.harmonics.size(); ++level)
        {
            std::printf ("%-6d %-26s %4g:1 %4g/%-4g ms   %+5.0f dBFS ", driveType, data.name.c_str(), data.compressor.ratio,
                         data.compressor.attackMs, data.compressor.releaseMs, data.inputLevelsDb[level]);
            for (const auto db : data.harmonics[level].harmonicsDb)
                std::printf (" %7.1f", db);
            std::printf ("; %6.1f (fundamental %.2f dBFS)\n", data.harmonics[level].totalDb(), data.harmonics[level].fundamentalDbfs);
        }

        const auto file = outputFolder.getChildFile (driveTypeFigureName (driveType));
        if (! drawDriveTypeFigure (data).writePng (file.getFullPathName().toStdString()))
        {
            std::cerr << "korva-guide-figures: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }

    const auto file = outputFolder.getChildFile (editorControlsFigureName);
    // JUCE opens an existing file for appending, so without this the new picture would follow the
    // old one's bytes.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    // The stream is tested first, so the editor is not drawn when the file cannot be opened.
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (drawEditorControlsFigure(), stream))
    {
        std::cerr << "korva-guide-figures: cannot write " << file.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "wrote the figures into " << outputFolder.getFullPathName() << "\n";
    return 0;
}
