/*
 * Builds each icon as a list of closed outlines in a 60 x 60 frame and fills them with one colour.
 * Lines are turned into outlines while the icon is built, so the drawing step only fills and needs
 * to know nothing about line widths. The button picture draws the same icon twice, once per frame,
 * changing only the colour and the origin.
 */
#include "ButtonArt.h"

#include <vector>

namespace korva::art
{
namespace
{
    const juce::Colour restingGrey { 0xff8a8d91 };
    const juce::Colour pressedWhite { 0xffffffff };
    constexpr float lineWidth = 3.2f;

    juce::PathStrokeType roundStroke (float width)
    {
        return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }

    // Floppy disk: a body with one cut corner, the metal shutter at the top and
    // the paper label at the bottom.
    using IconParts = std::vector<juce::Path>;

    // Converts a centre line into the shape its stroke would cover. Half the width falls on each
    // side, so the default 3.2 adds 1.6 around the given coordinates.
    juce::Path stroked (const juce::Path& line, float width = lineWidth)
    {
        juce::Path outline;
        roundStroke (width).createStrokedPath (outline, line);
        return outline;
    }

    IconParts floppyDisk()
    {
        // The body's centre lines run from 16 to 44; with the stroke added it covers 14.4 to 45.6
        // and stays centred in the frame.
        const float left = 16.0f, top = 16.0f, right = 44.0f, bottom = 44.0f, cut = 6.0f;

        juce::Path body;
        // Starts 2 units in from the corner to leave room for the curve that closes the outline
        // there. Three corners are rounded this way; the top right one is cut by 6.
        body.startNewSubPath (left + 2.0f, top);
        body.lineTo (right - cut, top);
        body.lineTo (right, top + cut);
        body.lineTo (right, bottom - 2.0f);
        body.quadraticTo (right, bottom, right - 2.0f, bottom);
        body.lineTo (left + 2.0f, bottom);
        body.quadraticTo (left, bottom, left, bottom - 2.0f);
        body.lineTo (left, top + 2.0f);
        body.quadraticTo (left, top, left + 2.0f, top);
        body.closeSubPath();

        juce::Path shutter;
        // Left open at the top, where the body's own edge completes the rectangle.
        shutter.startNewSubPath (22.0f, top);
        shutter.lineTo (22.0f, 25.0f);
        shutter.lineTo (35.0f, 25.0f);
        shutter.lineTo (35.0f, top);

        juce::Path shutterSlot;
        shutterSlot.addRoundedRectangle (29.5f, 18.5f, 3.0f, 4.5f, 0.8f);

        juce::Path label;
        label.addRoundedRectangle (21.0f, 32.0f, 18.0f, 12.0f, 1.5f);

        // The slot goes in unstroked and is filled solid, since a stroke of 3.2 would swamp a
        // shape only 3 wide.
        return { stroked (body), stroked (shutter), shutterSlot, stroked (label) };
    }

    // Waste bin: lid with handle and a tapered can with three ribs.
    IconParts wasteBin()
    {
        juce::Path lines;
        // Lid, handle and can are separate sub-paths of one path, so a single call strokes them
        // all at the same width.
        lines.startNewSubPath (15.0f, 20.0f);
        lines.lineTo (45.0f, 20.0f);
        lines.startNewSubPath (25.0f, 20.0f);
        lines.lineTo (26.0f, 15.5f);
        lines.lineTo (34.0f, 15.5f);
        lines.lineTo (35.0f, 20.0f);

        lines.startNewSubPath (18.5f, 24.0f);
        lines.lineTo (20.5f, 43.0f);
        lines.quadraticTo (20.8f, 45.0f, 22.8f, 45.0f);
        lines.lineTo (37.2f, 45.0f);
        lines.quadraticTo (39.2f, 45.0f, 39.5f, 43.0f);
        lines.lineTo (41.5f, 24.0f);

        juce::Path ribs;

        for (auto x : { 25.0f, 30.0f, 35.0f })
        {
            ribs.startNewSubPath (x, 28.0f);
            ribs.lineTo (x, 40.0f);
        }

        // The ribs are kept apart from the other lines because they use a thinner stroke.
        return { stroked (lines), stroked (ribs, 2.2f) };
    }

    // Tip and tail swap between x 24 and 36, so the two directions are mirror images about the
    // frame's centre at 30.
    IconParts chevron (bool pointsLeft)
    {
        juce::Path line;
        const float tipX = pointsLeft ? 24.0f : 36.0f;
        const float tailX = pointsLeft ? 36.0f : 24.0f;
        line.startNewSubPath (tailX, 17.0f);
        line.lineTo (tipX, 30.0f);
        line.lineTo (tailX, 43.0f);

        juce::Path outline;
        // Does not use the shared stroke, as its curved joints would round off the tip; the mitred
        // joint keeps it pointed while the ends stay round.
        juce::PathStrokeType (4.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded)
            .createStrokedPath (outline, line);
        return { outline };
    }

    // Each part is filled on its own, so overlapping strokes never cancel out.
    IconParts iconParts (ButtonIcon icon)
    {
        switch (icon)
        {
            case ButtonIcon::save:     return floppyDisk();
            case ButtonIcon::remove:   return wasteBin();
            case ButtonIcon::previous: return chevron (true);
            case ButtonIcon::next:     return chevron (false);
        }

        // Reached only by a value outside the enum; the empty list then draws nothing.
        return {};
    }
}

void drawButtonIcon (juce::Graphics& g, ButtonIcon icon, juce::Colour colour)
{
    g.setColour (colour);

    for (const auto& part : iconParts (icon))
        g.fillPath (part);
}

juce::Image renderButton (ButtonIcon icon)
{
    // The image is cleared on creation, which leaves everything around the icon transparent.
    juce::Image picture (juce::Image::ARGB, buttonFrameSize, buttonFrameSize * 2, true, juce::SoftwareImageType());
    juce::Graphics g (picture);
    drawButtonIcon (g, icon, restingGrey);

    // Moves the origin down by one frame, so the same icon coordinates now land in the lower half.
    g.setOrigin (0, buttonFrameSize);
    drawButtonIcon (g, icon, pressedWhite);
    return picture;
}
} // namespace korva::art
