/*
 * Builds pictures of the finished panel for a person to look at. For each row of positions,
 * composite pastes the chosen frames onto a copy of the background, and writePreviews saves the
 * result whole, at half size and as crops. After that it saves selected single frames and the four
 * buttons, laid over grey by onGrey because their own ground is transparent.
 */
#include "Previews.h"

#include "FilmStrip.h"
#include "KnobArt.h"
#include "MeterArt.h"
#include "PanelGeometry.h"

namespace korva::art
{
namespace geo = geometry;

namespace
{
    // Frame indices into the strips, plus a name that becomes part of the file names and so must
    // differ between rows. meterFrame goes through meterFrameAsShown, the others straight to
    // pasteFrame.
    struct ControlPositions
    {
        const char* name;
        int driveFrame, driveTypeFrame, outputFrame, mixFrame, meterFrame;
        bool buttonsPressed;
    };

    // Frame numbers as the plug-in picks them: the defaults (drive -36 dB,
    // type 1, output 0 dB, mix 100 %, no reduction) and a few others.
    const ControlPositions positions[] = {
        { "defaults", 28, 0, 37, 73, 0, false },
        { "busy", 50, 2, 20, 37, 22, true },
        { "minimum", 0, 5, 0, 0, 76, false },
        { "maximum", 76, 3, 73, 73, 50, false },
    };

    // Copies one frame without scaling. The height of bounds is also the distance between frames
    // in the strip, so it must equal the strip's frame height: with bounds 287 high, frame 28 is
    // read from row 8036. Strip columns beyond the width of bounds are left out.
    void pasteFrame (juce::Graphics& g, const juce::Image& strip, juce::Rectangle<int> bounds, int frame)
    {
        g.drawImage (strip, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                     0, frame * bounds.getHeight(), bounds.getWidth(), bounds.getHeight());
    }

    // A button picture holds the resting state in its top 60 rows and the pressed state below.
    // Only the position of bounds is used, the size is fixed at 60 x 60.
    void pasteButton (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> bounds, bool pressed)
    {
        g.drawImage (picture, bounds.getX(), bounds.getY(), 60, 60, 0, pressed ? 60 : 0, 60, 60);
    }

    juce::Image composite (const PanelPictures& p, const ControlPositions& at)
    {
        // JUCE images share their pixels when copied, so pasting needs an image of its own. The
        // conversion provides one when the background is in a format other than ARGB.
        auto panel = p.background.convertedToFormat (juce::Image::ARGB);
        juce::Graphics g (panel);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

        pasteFrame (g, p.driveKnob, geo::drive::frameBounds, at.driveFrame);
        pasteFrame (g, p.driveTypeKnob, geo::driveType::frameBounds, at.driveTypeFrame);
        pasteFrame (g, p.smallKnob, geo::smallKnob::outputFrameBounds, at.outputFrame);
        pasteFrame (g, p.smallKnob, geo::smallKnob::mixFrameBounds, at.mixFrame);
        g.drawImageAt (meterFrameAsShown (p.meter, at.meterFrame), geo::meter::windowBounds.getX(),
                       geo::meter::windowBounds.getY());
        // Only two of the four buttons follow buttonsPressed, so a pressed set shows both states
        // side by side.
        pasteButton (g, p.previousButton, geo::previousButtonBounds, at.buttonsPressed);
        pasteButton (g, p.nextButton, geo::nextButtonBounds, false);
        pasteButton (g, p.saveButton, geo::saveButtonBounds, false);
        pasteButton (g, p.deleteButton, geo::deleteButtonBounds, at.buttonsPressed);

        // Stand-in for the selector's text, as the plug-in would draw it.
        g.setColour (juce::Colours::white);
        g.setFont (25.0f);
        g.drawText ("Init", geo::presetSelectorBounds.withTrimmedLeft (6).withTrimmedRight (30),
                    juce::Justification::centredLeft);
        return panel;
    }

    // Lays the picture over opaque mid grey, against which both dark and light edges show, and
    // enlarges it by a whole factor.
    juce::Image onGrey (const juce::Image& picture, int scale)
    {
        juce::Image out (juce::Image::RGB, picture.getWidth() * scale, picture.getHeight() * scale, true,
                         juce::SoftwareImageType());
        juce::Graphics g (out);
        g.fillAll (juce::Colour (0xff808080));
        g.drawImage (picture, out.getBounds().toFloat());
        return out;
    }
}

void writePreviews (const PanelPictures& p, const juce::File& directory)
{
    directory.createDirectory();

    struct Crop
    {
        const char* name;
        juce::Rectangle<int> area;
    };

    // Close-ups at 1:1 of each part of the panel.
    const Crop crops[] = {
        { "bar-left", { 0, 0, 1000, 300 } },
        { "bar-right", { 1043, 0, 1000, 300 } },
        { "drive", { 250, 150, 480, 480 } },
        { "meter", { 740, 180, 640, 360 } },
        { "type", { 1400, 180, 480, 420 } },
        { "small", { 1380, 560, 663, 240 } },
        { "lamp", { 0, 560, 420, 240 } },
    };

    // Each set of positions gives nine files: the full panel, the half-size one and seven crops.
    for (const auto& at : positions)
    {
        const auto panel = composite (p, at);
        writePng (panel, directory.getChildFile (juce::String ("panel-") + at.name + ".png"));
        // Half of the 2043 x 800 panel, with the odd width rounded down.
        writePng (panel.rescaled (1021, 400, juce::Graphics::highResamplingQuality),
                  directory.getChildFile (juce::String ("panel-half-") + at.name + ".png"));

        // A clipped image is only a view into the panel's pixels; createCopy turns it into a
        // separate picture of the crop's size.
        for (const auto& crop : crops)
            writePng (panel.getClippedImage (crop.area).createCopy(),
                      directory.getChildFile (juce::String ("crop-") + crop.name + "-" + at.name + ".png"));
    }

    // The first, middle and last of the strip's 77 frames.
    for (auto frame : { 0, 38, 76 })
        writePng (onGrey (frameOf (p.driveKnob, 287, frame), 1),
                  directory.getChildFile ("drive-frame-" + juce::String (frame) + ".png"));

    for (int frame = 0; frame < 6; ++frame)
        writePng (onGrey (frameOf (p.driveTypeKnob, 278, frame), 1),
                  directory.getChildFile ("type-frame-" + juce::String (frame) + ".png"));

    // Frame 73 is the highest that the control positions above use, while 76 is the last in the
    // strip. These frames are small, hence the threefold enlargement.
    for (auto frame : { 0, 37, 73, 76 })
        writePng (onGrey (frameOf (p.smallKnob, 87, frame), 3),
                  directory.getChildFile ("small-frame-" + juce::String (frame) + ".png"));

    for (auto frame : { 0, 22, 76 })
        writePng (onGrey (meterFrameAsShown (p.meter, frame), 1),
                  directory.getChildFile ("meter-frame-" + juce::String (frame) + ".png"));

    // Four pictures of 60 x 120 fit side by side, each bringing its resting state above its
    // pressed one.
    juce::Image buttons (juce::Image::ARGB, 240, 120, true, juce::SoftwareImageType());
    {
        juce::Graphics g (buttons);
        g.fillAll (juce::Colour (0xff2a2b2e));
        int x = 0;

        for (const auto* picture : { &p.saveButton, &p.deleteButton, &p.previousButton, &p.nextButton })
        {
            g.drawImageAt (*picture, x, 0);
            x += 60;
        }
    }
    // The sheet is already filled with an opaque colour, so onGrey's ground stays hidden and the
    // call only enlarges it to 720 x 360.
    writePng (onGrey (buttons, 3), directory.getChildFile ("buttons.png"));
}
} // namespace korva::art
