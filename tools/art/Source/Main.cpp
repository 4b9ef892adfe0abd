// korva-art OUTPUT_DIR [--fonts DIR] [--previews DIR] [--icon FILE]
//
// Renders every picture of the editor into OUTPUT_DIR. The output depends only
// on this code and the Open Sans font files: no clock, no unseeded randomness.

#include "AppIcon.h"
#include "ArtFonts.h"
#include "ButtonArt.h"
#include "FilmStrip.h"
#include "KnobArt.h"
#include "MeterArt.h"
#include "PanelArt.h"
#include "Previews.h"

#include <iostream>

namespace
{
using namespace korva::art;

struct Options
{
    // An empty juce::File means that nothing was given; parse and main test for that.
    juce::File outputDirectory;
    juce::File fontDirectory { KORVA_ART_DEFAULT_FONT_DIR };
    juce::File previewDirectory;
    juce::File iconFile; // the Standalone's desktop icon, drawn only when asked for
};

// Takes one output directory and options in any order; a repeated option overrides the earlier
// one. Returns false for an unknown option, a second directory or no directory at all, and options
// may then be partly filled.
bool parse (const juce::StringArray& args, Options& options)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if ((arg == "--fonts" || arg == "--previews") && i + 1 < args.size())
        {
            // ++i steps over the value. arg still refers to the option's own string, so the next
            // line can pick the field by it. getChildFile returns an absolute path as it is and
            // resolves a relative one against the working directory.
            const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
            (arg == "--fonts" ? options.fontDirectory : options.previewDirectory) = dir;
        }
        else if (arg == "--icon" && i + 1 < args.size())
        {
            options.iconFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        }
        else if (arg.startsWith ("-") || options.outputDirectory != juce::File())
        {
            // An option at the very end, such as a closing --fonts without a value, also lands
            // here, because the i + 1 test above failed.
            return false;
        }
        else
        {
            options.outputDirectory = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
        }
    }

    return options.outputDirectory != juce::File();
}

void save (const juce::Image& image, int frameHeight, const juce::File& directory, const char* name)
{
    const auto file = directory.getChildFile (name);
    writeFramePng (image, frameHeight, file);
    std::cout << name << ": " << image.getWidth() << " x " << image.getHeight()
              << (image.hasAlphaChannel() ? " RGBA, " : " RGB, ") << file.getSize() << " bytes\n";
}
}

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;

    if (! parse (args, options))
    {
        std::cerr << "usage: korva-art OUTPUT_DIR [--fonts DIR] [--previews DIR] [--icon FILE]\n";
        return 2;
    }

    try
    {
        // Starts before the fonts are loaded; the time printed covers drawing and saving but not
        // the previews or the icon.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const ArtFonts fonts (options.fontDirectory);

        if (! options.outputDirectory.createDirectory())
            throw std::runtime_error ("cannot create " + options.outputDirectory.getFullPathName().toStdString());

        // Everything is rendered before the first save, so an exception while drawing leaves no
        // new picture on disk. The pictures are kept afterwards for writePreviews.
        PanelPictures pictures;
        pictures.background = renderBackground (fonts);
        pictures.driveKnob = renderDriveKnobStrip();
        pictures.driveTypeKnob = renderDriveTypeKnobStrip();
        pictures.smallKnob = renderSmallKnobStrip();
        pictures.meter = renderMeterStrip();
        pictures.saveButton = renderButton (ButtonIcon::save);
        pictures.deleteButton = renderButton (ButtonIcon::remove);
        pictures.previousButton = renderButton (ButtonIcon::previous);
        pictures.nextButton = renderButton (ButtonIcon::next);

        const auto& out = options.outputDirectory;
        // The number is the segment height for SegmentedPng::write. For a strip it must be the
        // frame height, so that no frame straddles two segments: the 22099 rows of
        // preDriveKnob.png / 287 = 77 frames.
        save (pictures.background, 100, out, "background.png");
        save (pictures.driveKnob, 287, out, "preDriveKnob.png");
        save (pictures.driveTypeKnob, 278, out, "driveTypeKnob.png");
        save (pictures.smallKnob, 87, out, "smallKnob.png");
        save (pictures.meter, 261, out, "meterStrip.png");
        save (pictures.saveButton, 60, out, "saveButton.png");
        save (pictures.deleteButton, 60, out, "deleteButton.png");
        save (pictures.previousButton, 60, out, "previousButton.png");
        save (pictures.nextButton, 60, out, "nextButton.png");

        // The time goes to the console only, never into a picture.
        std::cout << "rendered in " << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - started) << " ms\n";

        if (options.previewDirectory != juce::File())
            writePreviews (pictures, options.previewDirectory);

        if (options.iconFile != juce::File())
        {
            // Goes through writePng as an ordinary PNG, without the segments used for the editor's
            // pictures.
            writePng (renderAppIcon (256), options.iconFile);
            std::cout << options.iconFile.getFileName() << ": 256 x 256 RGBA\n";
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << "korva-art: " << e.what() << "\n";
        return 1;
    }

    return 0;
}
