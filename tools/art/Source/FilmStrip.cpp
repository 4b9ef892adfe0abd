/*
 * Stacks frames into one tall image and writes images to disk. renderFilmStrip takes each frame's
 * top row from frameTop, so code that reads a strip must use the same FrameOrder to find a frame
 * again. writePng encodes an ordinary PNG through JUCE, while writeFramePng passes the frame
 * height on to SegmentedPng.
 */
#include "FilmStrip.h"

#include <gui/SegmentedPng.h>

#include <stdexcept>

namespace korva::art
{
int frameTop (int frameHeight, int frameCount, int frame, FrameOrder order)
{
    // With 3 frames of 261 rows, bottomUp puts frame 0 at row 522 and frame 2 at row 0.
    return order == FrameOrder::topDown ? frame * frameHeight
                                        : (frameCount - 1 - frame) * frameHeight;
}

juce::Image renderFilmStrip (int width, int frameHeight, int frameCount, FrameOrder order,
                             const std::function<void (juce::Graphics&, int frame)>& drawFrame)
{
    juce::Image strip (juce::Image::ARGB, width, frameHeight * frameCount, true, juce::SoftwareImageType());
    juce::Graphics g (strip);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    for (int frame = 0; frame < frameCount; ++frame)
    {
        // Restores origin and clip after each frame; otherwise the offsets would add up down the
        // strip.
        juce::Graphics::ScopedSaveState state (g);
        const auto top = frameTop (frameHeight, frameCount, frame, order);
        g.reduceClipRegion (0, top, width, frameHeight);
        g.setOrigin (0, top);
        drawFrame (g, frame);
    }

    return strip;
}

void writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so an old picture has to go first or its bytes
    // would stay in front.
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (! out.openedOk())
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());

    juce::PNGImageFormat png;

    if (! png.writeImageToStream (image, out))
        throw std::runtime_error ("cannot encode " + file.getFullPathName().toStdString());

    out.flush();
}
void writeFramePng (const juce::Image& image, int frameHeight, const juce::File& file)
{
    const auto bytes = SegmentedPng::write (image, frameHeight);

    if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
}
} // namespace korva::art
