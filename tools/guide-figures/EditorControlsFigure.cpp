/*
 * Draws the guide's labelled picture of the plug-in editor. The editor is rendered at a reduced
 * scale and placed on a white page, then a table of callouts is worked through, each with text in
 * the margin and a leader line to its control. Targets are given in the editor's reference
 * coordinates and labels in page pixels; onFigure converts the former, so both the picture and the
 * leaders depend on the same scale and origin.
 */
#include "GuideFigures.h"

#include <plugin/EditorLayout.h>
#include <tools/snapshot/SnapshotCommand.h>

#include <stdexcept>

#ifndef KORVA_GUIDE_FONT_DIR
// Applies only when the build names no font folder. The regular and bold Open Sans files must be
// there, or drawing ends with an exception.
#define KORVA_GUIDE_FONT_DIR "/usr/share/fonts/truetype/open-sans"
#endif

namespace
{
constexpr int width = 1100, height = 544;
// Used both for rendering the editor and in onFigure; if the two differed, the leaders would miss
// their controls.
constexpr double scale = 0.4;
// Keep these whole numbers: the picture is placed at integer pixels while the leaders use the
// exact values.
const juce::Point<float> editorOrigin { 24.0f, 96.0f };

const juce::Colour ink { 40, 40, 48 };
const juce::Colour quiet { 96, 98, 108 };
const juce::Colour leader { 214, 96, 40 };

juce::Typeface::Ptr loadFace (const char* fileName)
{
    juce::MemoryBlock bytes;
    const auto file = juce::File (KORVA_GUIDE_FONT_DIR).getChildFile (fileName);
    // A missing or empty file stops the drawing, because the text widths that place boxes and
    // leaders are measured with these fonts.
    if (! file.loadFileAsData (bytes) || bytes.getSize() == 0)
        throw std::runtime_error ("cannot read font " + file.getFullPathName().toStdString());
    return juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
}

/** One callout: a control's name and what it does, placed at `label` (the text's top
    left, or its top right when `alignRight`), with a leader line to `target`, a point of
    the control at the editor's reference size. */
struct Callout
{
    const char* name;
    // A line break here starts a new line of text and makes the callout's box taller.
    const char* description;
    juce::Point<float> target;
    juce::Point<float> label;
    bool alignRight = false;
    bool leaderFromLeft = false; // the leader leaves from the text's left side, wherever the control lies
};

juce::Point<float> onFigure (juce::Point<float> reference)
{
    // Scale first, then shift: reference point (1000, 500) lands on (424, 296).
    return editorOrigin + reference * static_cast<float> (scale);
}

juce::Point<float> centreOf (const juce::Rectangle<int>& bounds)
{
    return bounds.toFloat().getCentre();
}

/** The visible upper half of an image button. */
juce::Point<float> buttonFaceOf (const juce::Rectangle<int>& bounds)
{
    // For a button 80 high this is the point 20 below its top edge, where the plain centre would
    // lie on the lower rim of the visible half.
    return bounds.toFloat().removeFromTop (static_cast<float> (bounds.getHeight()) / 2.0f).getCentre();
}
} // namespace

juce::Image drawEditorControlsFigure()
{
    EditorPictureSettings settings;
    settings.scale = scale;
    settings.gainReductionDb = 6.0;
    const auto editor = renderEditorPicture (settings);

    const auto regular = loadFace ("OpenSans-Regular.ttf");
    const auto bold = loadFace ("OpenSans-Bold.ttf");
    const auto font = [] (const juce::Typeface::Ptr& face, float size)
    {
        juce::Font f (face);
        f.setHeight (size);
        return f;
    };

    juce::Image figure (juce::Image::RGB, width, height, true);
    juce::Graphics g (figure);
    g.fillAll (juce::Colours::white);
    g.drawImageAt (editor, static_cast<int> (editorOrigin.x), static_cast<int> (editorOrigin.y));

    namespace L = EditorLayout;
    // Both margins follow the rendered picture's real size, but the page's width and height are
    // fixed and must still leave room for the text beyond them.
    const auto rightMargin = editorOrigin.x + static_cast<float> (editor.getWidth()) + 24.0f;
    const auto belowEditor = editorOrigin.y + static_cast<float> (editor.getHeight()) + 26.0f;

    // Offsets added to a control's centre are in reference units too, so 75 across becomes 30
    // pixels on the page. The POWER lamp and window corner targets are plain coordinates, not
    // taken from EditorLayout, and must be moved by hand if the layout changes.
    const Callout callouts[] = {
        { "Preset menu", "pick a preset; * = unsaved changes", centreOf (L::presetSelector) + juce::Point<float> (-120.0f, 0.0f), { 190.0f, 10.0f } },
        { "Previous / next", "step through the presets", buttonFaceOf (L::previousButton) + juce::Point<float> (24.0f, 0.0f), { 470.0f, 10.0f } },
        { "Save", "save as a preset file", buttonFaceOf (L::saveButton), { 660.0f, 10.0f } },
        { "Delete", "delete the selected preset", buttonFaceOf (L::deleteButton), { 850.0f, 10.0f } },
        { "DRIVE TYPE", "six stages, slow to fast:\neach its drive and compressor", centreOf (L::driveTypeKnob) + juce::Point<float> (75.0f, 20.0f), { rightMargin, 204.0f } },
        { "OUTPUT", "-24 to +24 dB at the output", centreOf (L::postGainKnob), { rightMargin, 300.0f }, false, true },
        { "MIX", "0 % dry to 100 % processed", centreOf (L::mixKnob), { rightMargin, 384.0f }, false, true },
        { "POWER lamp", "always lit; power on and off\nis the host's Main Power", { 190.0f, 690.0f }, { 24.0f, belowEditor } },
        { "DRIVE", "how hard the signal is driven\nand compressed, MIN to MAX", centreOf (L::driveKnob), { 240.0f, belowEditor } },
        { "Gain-reduction meter", "how far the compressor turns\nthe level down, in dB", centreOf (L::meter) + juce::Point<float> (0.0f, 90.0f), { 470.0f, belowEditor } },
        { "Window size", "drag the corner to resize", { 2030.0f, 788.0f }, { static_cast<float> (width) - 20.0f, belowEditor + 24.0f }, true },
    };

    for (const auto& callout : callouts)
    {
        const auto target = onFigure (callout.target);
        const auto nameFont = font (bold, 21.0f), descriptionFont = font (regular, 18.5f);
        const auto lines = juce::StringArray::fromLines (callout.description);
        // The box is as wide as its widest line, be it the name or part of the description.
        auto textWidth = nameFont.getStringWidthFloat (callout.name);
        for (const auto& line : lines)
            textWidth = juce::jmax (textWidth, descriptionFont.getStringWidthFloat (line));
        const auto left = callout.alignRight ? callout.label.x - textWidth : callout.label.x;
        const juce::Rectangle<float> box { left, callout.label.y, textWidth, 27.0f + 22.0f * static_cast<float> (lines.size()) };

        // The leader leaves the text from the side that faces the control.
        const auto nearestX = juce::jlimit (box.getX() + 8.0f, box.getRight() - 8.0f, target.x);
        // The first match wins, so above and below come before the sides. Save has its box from y
        // 10 to 59 and its button lower down, so its leader starts at y 61, as near to the
        // target's x as the box allows with 8 pixels kept clear at each end.
        const auto anchor = callout.leaderFromLeft ? juce::Point<float> (box.getX() - 6.0f, box.getY() + 13.0f)
                          : target.y < box.getY()      ? juce::Point<float> (nearestX, box.getY() - 4.0f)
                          : target.y > box.getBottom() ? juce::Point<float> (nearestX, box.getBottom() + 2.0f)
                          : target.x < box.getX()      ? juce::Point<float> (box.getX() - 6.0f, box.getY() + 13.0f)
                                                       : juce::Point<float> (box.getRight() + 6.0f, box.getY() + 13.0f);

        // A wider, nearly opaque white stroke goes down first and leaves a light rim around the
        // coloured line and dot, so they stand out against the editor.
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.drawLine ({ anchor, target }, 4.5f);
        g.fillEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre (target));
        g.setColour (leader);
        g.drawLine ({ anchor, target }, 2.0f);
        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (target));

        g.setColour (ink);
        g.setFont (nameFont);
        const auto justification = callout.alignRight ? juce::Justification::topRight : juce::Justification::topLeft;
        g.drawText (callout.name, box.withHeight (27.0f), justification, false);
        g.setColour (quiet);
        g.setFont (descriptionFont);
        // Lines start 27, 49 and so on below the box's top. The top is trimmed before the height
        // is set, which gives every line the same 22 pixels.
        for (int line = 0; line < lines.size(); ++line)
            g.drawText (lines[line], box.withTrimmedTop (27.0f + 22.0f * static_cast<float> (line)).withHeight (22.0f), justification, false);
    }
    return figure;
}
