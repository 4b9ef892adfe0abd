/*
 * Shared helpers for the picture tests. One set of pictures is rendered afresh and kept for the
 * whole run, another is read from disk, and throughPng passes a rendered image through the same
 * decoder as the files. centroidOf and clockDegreesOf then turn pixels into a position and a
 * pointer angle.
 */
#include "ArtTestSupport.h"

#include "ArtFonts.h"
#include "ButtonArt.h"
#include "KnobArt.h"
#include "MeterArt.h"
#include "PanelArt.h"

#include <gtest/gtest.h>

namespace korva::art::test
{
juce::Image committedPicture (const juce::String& fileName)
{
    const auto file = juce::File (KORVA_ART_IMAGE_DIR).getChildFile (fileName);
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
    {
        // Neither this nor the check below stops the test, so callers can receive an invalid image
        // and must allow for it.
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return {};
    }

    auto image = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
    EXPECT_TRUE (image.isValid()) << fileName << " does not decode";
    return image;
}

const PanelPictures& freshPictures()
{
    // Rendered on the first call and shared afterwards, so tests must not draw into these images.
    static const PanelPictures pictures = []
    {
        const ArtFonts fonts (juce::File (KORVA_ART_DEFAULT_FONT_DIR));
        PanelPictures p;
        p.background = renderBackground (fonts);
        p.driveKnob = renderDriveKnobStrip();
        p.driveTypeKnob = renderDriveTypeKnobStrip();
        p.smallKnob = renderSmallKnobStrip();
        p.meter = renderMeterStrip();
        p.saveButton = renderButton (ButtonIcon::save);
        p.deleteButton = renderButton (ButtonIcon::remove);
        p.previousButton = renderButton (ButtonIcon::previous);
        p.nextButton = renderButton (ButtonIcon::next);
        return p;
    }();

    return pictures;
}

juce::Image throughPng (const juce::Image& image)
{
    juce::MemoryOutputStream encoded;
    juce::PNGImageFormat().writeImageToStream (image, encoded);
    return juce::ImageFileFormat::loadFrom (encoded.getData(), encoded.getDataSize());
}

std::optional<juce::Point<float>> centroidOf (const juce::Image& image,
                                              const std::function<bool (juce::Colour)>& isWanted)
{
    double sumX = 0.0, sumY = 0.0, weight = 0.0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);

            if (isWanted (c))
            {
                // Weighting by alpha lets soft edges count in part; the 0.5 takes the pixel's
                // centre, so a lone pixel at (3, 4) gives (3.5, 4.5).
                const auto w = (double) c.getFloatAlpha();
                sumX += w * (x + 0.5);
                sumY += w * (y + 0.5);
                weight += w;
            }
        }
    }

    // Nothing wanted, or only fully transparent pixels: there is no centre to divide out.
    if (weight <= 0.0)
        return std::nullopt;

    return juce::Point<float> ((float) (sumX / weight), (float) (sumY / weight));
}

float clockDegreesOf (juce::Point<float> centre, juce::Point<float> p)
{
    // Zero is straight up and angles grow clockwise: right gives 90, left gives -90.
    return juce::radiansToDegrees (std::atan2 (p.x - centre.x, centre.y - p.y));
}
} // namespace korva::art::test
