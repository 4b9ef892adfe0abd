/*
 * Paints the fixed front panel into one opaque image, working from back to front. The public
 * function opens a single graphics context on that image and hands it to one helper per region, so
 * each helper paints over whatever earlier ones left and their order decides what covers what.
 * Sheet, ears and top bar go down before the printed scales, which are placed round a centre with
 * angles from the same geometry functions that map a knob's frame to its angle. Printing on the
 * light metal goes through two small engraving helpers or straight to the engraver as a path,
 * always in the same dark ink.
 */
#include "PanelArt.h"

#include "Engraving.h"
#include "KnobArt.h"
#include "Metal.h"
#include "MeterArt.h"
#include "PanelGeometry.h"
#include "PilotLamp.h"
#include "Screws.h"

namespace korva::art
{
namespace geo = geometry;

namespace
{
    using Weight = ArtFonts::Weight;

    const juce::Colour panelInk { 0xff26272a };       // print on the light metal
    const juce::Colour barInk { 0xffc9ccd1 };         // engraving on the dark bar
    const juce::Colour logoWhite { 0xffeeeeea };
    const juce::Colour accentOrange { 0xffff7a12 };

    // Turns a centre and radius into the bounding box that Path::addEllipse expects: radius 5
    // gives a 10 x 10 box whose corner lies 5 px up and left of the centre.
    juce::Rectangle<float> circle (juce::Point<float> centre, float radius)
    {
        return { centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f };
    }

    // The light sheet between the ears and below the top bar: x 78 to 1965 and y 140 to 800, so
    // 1887 x 660. Derived from the geometry constants, so shading, edges and screws follow if the
    // ears or the bar change size.
    juce::Rectangle<int> metalArea()
    {
        return { geo::rackEarWidth, geo::topBarHeight,
                 geo::panelWidth - 2 * geo::rackEarWidth, geo::panelHeight - geo::topBarHeight };
    }

    // A printed dot, engraved slightly into the metal.
    void engravedDot (juce::Graphics& g, juce::Point<float> centre, float radius)
    {
        juce::Path dot;
        dot.addEllipse (circle (centre, radius));
        engraveOnLightMetal (g, dot, panelInk);
    }

    // Text becomes an outline path first, so lettering goes through the same engraving routine as
    // dots, ticks and the wedge. The point is the middle of the text, not its baseline, which lets
    // callers place labels directly on a dial radius.
    void engravedLabel (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Point<float> centre)
    {
        engraveOnLightMetal (g, centredTextPath (font, text, centre), panelInk);
    }

    //==========================================================================
    void drawMetalAndEars (juce::Graphics& g)
    {
        // Made at full panel size, ears and bar included, which gives the whole opaque image a
        // base. The ears and the top bar plate are painted over it later, so this has to come
        // first.
        const auto metal = makeBrushedMetal (geo::panelWidth, geo::panelHeight, juce::Colour (0xffc6c8cb), 6.0f, 1,
                                             juce::Image::RGB);
        g.drawImageAt (metal, 0, 0);

        // The sheet is lit from above: a touch brighter at the top.
        const auto area = metalArea().toFloat();
        g.setGradientFill ({ juce::Colours::white.withAlpha (0.10f), 0.0f, area.getY(),
                             juce::Colours::black.withAlpha (0.07f), 0.0f, area.getBottom(), false });
        g.fillRect (area);

        const auto ear = makeBrushedMetal (geo::rackEarWidth, geo::panelHeight, juce::Colour (0xff2c2e31), 3.0f, 2,
                                           juce::Image::RGB);
        const auto rightEarX = geo::panelWidth - geo::rackEarWidth;
        // One ear image serves both sides, at x 0 and x 1965, so both carry identical grain.
        g.drawImageAt (ear, 0, 0);
        g.drawImageAt (ear, rightEarX, 0);

        // The ears are folded back a little: shade where they meet the panel.
        const auto earWidth = (float) geo::rackEarWidth;
        // The shade occupies the innermost 18 px of the left ear, from clear at x 60 to 45% black
        // at x 78. The right ear mirrors it from x 1965 to 1983, which is why its gradient runs
        // from the higher x to the lower.
        g.setGradientFill ({ juce::Colours::black.withAlpha (0.0f), earWidth - 18.0f, 0.0f,
                             juce::Colours::black.withAlpha (0.45f), earWidth, 0.0f, false });
        g.fillRect (earWidth - 18.0f, 0.0f, 18.0f, (float) geo::panelHeight);
        g.setGradientFill ({ juce::Colours::black.withAlpha (0.0f), (float) rightEarX + 18.0f, 0.0f,
                             juce::Colours::black.withAlpha (0.45f), (float) rightEarX, 0.0f, false });
        g.fillRect ((float) rightEarX, 0.0f, 18.0f, (float) geo::panelHeight);

        // Outer edges of the ears catch the light.
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.fillRect (0.0f, 0.0f, 1.5f, (float) geo::panelHeight);
        g.fillRect ((float) geo::panelWidth - 1.5f, 0.0f, 1.5f, (float) geo::panelHeight);

        // Slots sit on each ear's centre line, x 39 and 2004, and 92 px from the top and bottom
        // edges (800 - 92 = 708). The test against 1000 only tells left ear from right, to turn
        // their screws differently.
        for (auto x : { earWidth * 0.5f, (float) rightEarX + earWidth * 0.5f })
            for (auto y : { 92.0f, 708.0f })
                drawRackSlotWithScrew (g, { x, y }, 44.0f, 11.0f, x < 1000.0f ? 12.0f : -28.0f);
    }

    void drawPanelEdges (juce::Graphics& g)
    {
        const auto area = metalArea().toFloat();

        // Where the sheet meets each ear: a lit edge on the left of the sheet,
        // a darker one on its right.
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.fillRect (area.getX(), area.getY(), 1.5f, area.getHeight());
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRect (area.getRight() - 1.5f, area.getY(), 1.5f, area.getHeight());

        // Bottom edge of the panel.
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRect (area.getX(), area.getBottom() - 2.0f, area.getWidth(), 2.0f);

        // The screws that hold the sheet to the chassis.
        const float inset = 24.0f;
        // Consumed in loop order, rows outside and columns inside: top left 20, top right -35,
        // bottom left 55, bottom right 5. The array must hold one angle per corner, because the
        // index is not checked.
        const float screwAngles[] = { 20.0f, -35.0f, 55.0f, 5.0f };
        int i = 0;

        for (auto y : { area.getY() + inset, area.getBottom() - inset })
            for (auto x : { area.getX() + inset, area.getRight() - inset })
                drawScrew (g, { x, y }, 7.5f, screwAngles[i++]);
    }

    //==========================================================================
    void drawTopBar (juce::Graphics& g, const ArtFonts& fonts)
    {
        const auto bar = juce::Rectangle<float> ((float) geo::rackEarWidth, 0.0f,
                                                 (float) (geo::panelWidth - 2 * geo::rackEarWidth),
                                                 (float) geo::topBarHeight);

        // The bar is a separate anodised plate standing slightly proud.
        juce::Path barShape;
        barShape.addRectangle (bar);
        // Painted before the plate, which then hides everything but the part falling below the
        // bar. It must also follow the sheet and its edges, or they would cover the shadow.
        drawSoftShadow (g, barShape, juce::Colours::black.withAlpha (0.5f), 10, { 0, 4 });

        const auto plate = makeBrushedMetal ((int) bar.getWidth(), (int) bar.getHeight(), juce::Colour (0xff2a2b2e),
                                             2.5f, 3, juce::Image::RGB);
        g.drawImageAt (plate, (int) bar.getX(), 0);
        g.setGradientFill ({ juce::Colours::white.withAlpha (0.06f), 0.0f, 0.0f,
                             juce::Colours::black.withAlpha (0.18f), 0.0f, bar.getBottom(), false });
        g.fillRect (bar);

        // Chamfered lower edge.
        g.setColour (juce::Colours::white.withAlpha (0.16f));
        g.fillRect (bar.getX(), bar.getBottom() - 3.0f, bar.getWidth(), 1.2f);
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillRect (bar.getX(), bar.getBottom() - 1.2f, bar.getWidth(), 1.2f);

        // Model line at the left.
        engraveOnDarkMetal (g, baselineTextPath (fonts.get (Weight::bold, 31.0f, 0.12f), "NEURAL DRIVE COMPRESSOR",
                                                 118.0f, 82.0f, juce::Justification::left),
                            barInk);

        // Preset label and the recessed field the selector sits in.
        const auto field = geo::presetFieldBounds;
        // The label ends 20 px left of the field, at x 748. Its baseline is the field's centre
        // plus 11, 71 + 11 = 82, the same as the model line's, so the two read as one row.
        engraveOnDarkMetal (g, baselineTextPath (fonts.get (Weight::bold, 31.0f, 0.14f), "PRESETS",
                                                 field.getX() - 20.0f, field.getCentreY() + 11.0f,
                                                 juce::Justification::right),
                            barInk);

        g.setColour (juce::Colours::white.withAlpha (0.14f));
        // A pale shape 1.5 px larger all round and moved down 1 px, mostly hidden by the dark
        // field drawn next. What remains is 2.5 px at the bottom and 0.5 px at the top, which
        // makes the field look sunk and lit from above.
        g.fillRoundedRectangle (field.expanded (1.5f).translated (0.0f, 1.0f), 11.0f);
        g.setColour (juce::Colour (0xff0b0b0c));
        g.fillRoundedRectangle (field, 10.0f);
        // Shadow cast by the upper lip: it fades out within 12 px, and the rest of the fill stays
        // clear because a gradient holds its end colour beyond its last point.
        g.setGradientFill ({ juce::Colours::black.withAlpha (0.7f), 0.0f, field.getY(),
                             juce::Colours::black.withAlpha (0.0f), 0.0f, field.getY() + 12.0f, false });
        g.fillRoundedRectangle (field, 10.0f);
        g.setGradientFill ({ juce::Colours::white.withAlpha (0.0f), 0.0f, field.getCentreY(),
                             juce::Colours::white.withAlpha (0.05f), 0.0f, field.getBottom(), false });
        g.fillRoundedRectangle (field.reduced (2.0f), 8.0f);

        // Logo and maker's line at the right, with the lamp's orange as accent.
        const auto logoRight = bar.getRight() - 44.0f;
        const auto logo = baselineTextPath (fonts.get (Weight::extraBold, 70.0f, 0.10f), "KORVA", logoRight, 86.0f,
                                            juce::Justification::right);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillPath (logo, juce::AffineTransform::translation (0.0f, 2.0f));
        g.setGradientFill ({ juce::Colours::white, 0.0f, logo.getBounds().getY(),
                             juce::Colour (0xffc9cacc), 0.0f, logo.getBounds().getBottom(), false });
        g.fillPath (logo);

        const auto makerFont = fonts.get (Weight::bold, 31.0f, 0.12f);
        const auto maker = baselineTextPath (makerFont, "VANTRELL", logoRight, 125.0f, juce::Justification::right);
        g.setColour (barInk);
        g.fillPath (maker);
        const auto makerLeft = maker.getBounds().getX();
        g.setColour (accentOrange);
        // The rule fills the space from the logo's left edge to 14 px short of the maker's line.
        // With the logo starting at 1600 and the line at 1700 it is 86 px wide; jmax brings it to
        // zero when the line reaches too far left, instead of a negative width.
        g.fillRect (logo.getBounds().getX(), 115.0f, juce::jmax (0.0f, makerLeft - 14.0f - logo.getBounds().getX()), 3.5f);
    }

    //==========================================================================
    void drawDriveSection (juce::Graphics& g, const ArtFonts& fonts)
    {
        const auto c = geo::drive::centre;
        drawKnobShadow (g, KnobKind::drive, c);

        constexpr int dots = 11;

        for (int i = 0; i < dots; ++i)
        {
            // Dividing by dots - 1 puts a dot on both end stops: -150, -120 and so on to 150, with
            // dot 5 at twelve o'clock. The knob's 77 frames span the same range, so frame 38 also
            // points at 0.
            const auto degrees = geo::drive::startDegrees
                               + (geo::drive::endDegrees - geo::drive::startDegrees) * (float) i / (float) (dots - 1);
            const auto atEnd = i == 0 || i == dots - 1;
            engravedDot (g, geo::pointOnDial (c, geo::drive::dotRingRadius, degrees), atEnd ? 5.0f : 3.4f);
        }

        const auto markFont = fonts.get (Weight::bold, 31.0f, 0.04f);
        // The end marks stand 38 px outside the dot ring and 14 degrees beyond the end dots, at
        // -164 and 164, so they don't sit in line with the dots they name.
        engravedLabel (g, markFont, "MIN", geo::pointOnDial (c, geo::drive::dotRingRadius + 38.0f, geo::drive::startDegrees - 14.0f));
        engravedLabel (g, markFont, "MAX", geo::pointOnDial (c, geo::drive::dotRingRadius + 38.0f, geo::drive::endDegrees + 14.0f));

        engravedLabel (g, fonts.get (Weight::bold, 34.0f, 0.28f), "DRIVE", { c.x, 600.0f });
    }

    void drawDriveTypeSection (juce::Graphics& g, const ArtFonts& fonts)
    {
        const auto c = geo::driveType::centre;
        drawKnobShadow (g, KnobKind::driveType, c);

        // Taken from the first and last detent, -60 and 120 degrees, so the wedge spans exactly
        // the dots drawn below.
        const auto first = geo::driveType::degreesForFrame (0);
        const auto last = geo::driveType::degreesForFrame (geo::driveType::frameCount - 1);

        // A wedge that widens from slow to fast, outside the dots.
        juce::Path wedge;
        constexpr int steps = 90;
        const auto inner = geo::driveType::dotRingRadius + 14.0f;

        for (int i = 0; i <= steps; ++i)
        {
            const auto t = (float) i / (float) steps;
            const auto p = geo::pointOnDial (c, inner, first + (last - first) * t);
            i == 0 ? wedge.startNewSubPath (p) : wedge.lineTo (p);
        }

        // The outer edge is walked backwards so the outline closes without crossing itself. Its
        // distance from the inner edge at radius 130 grows from 1.5 px at the slow end to 10.5 px
        // at the fast end, in steps of 2 degrees.
        for (int i = steps; i >= 0; --i)
        {
            const auto t = (float) i / (float) steps;
            wedge.lineTo (geo::pointOnDial (c, inner + 1.5f + 9.0f * t, first + (last - first) * t));
        }

        wedge.closeSubPath();
        engraveOnLightMetal (g, wedge, panelInk);

        for (int frame = 0; frame < geo::driveType::frameCount; ++frame)
            engravedDot (g, geo::pointOnDial (c, geo::driveType::dotRingRadius, geo::driveType::degreesForFrame (frame)), 4.6f);

        const auto endFont = fonts.get (Weight::bold, 31.0f, 0.06f);
        engravedLabel (g, endFont, "SLOW", geo::pointOnDial (c, geo::driveType::dotRingRadius + 66.0f, first - 12.0f));
        engravedLabel (g, endFont, "FAST", geo::pointOnDial (c, geo::driveType::dotRingRadius + 66.0f, last + 12.0f));

        engravedLabel (g, fonts.get (Weight::bold, 31.0f, 0.2f), "DRIVE TYPE", { c.x + 20.0f, 236.0f });
    }

    void drawSmallKnobSection (juce::Graphics& g, const ArtFonts& fonts, juce::Rectangle<int> frameBounds,
                               const juce::String& title, const juce::String& minText, const juce::String& midText,
                               const juce::String& maxText)
    {
        namespace sk = geo::smallKnob;
        const auto c = sk::centreOf (frameBounds);
        drawKnobShadow (g, KnobKind::small, c);

        // Eleven ticks from frame 0 to frame 73, the last frame the plug-in shows.
        constexpr int ticks = 11;

        for (int i = 0; i < ticks; ++i)
        {
            // The scale ends at the last shown frame, not the last one in the strip: frame 73 lies
            // at 135 degrees, while frame 76 would be at about 146 and the printed maximum could
            // never be reached. Ticks fall every 27 degrees.
            const auto degrees = sk::degreesForFrame (0) + (sk::degreesForFrame (sk::topShownFrame) - sk::degreesForFrame (0))
                                                            * (float) i / (float) (ticks - 1);
            // Long ticks mark both ends and the middle, where the three numbers go. The tick count
            // has to stay odd for ticks / 2 to land on twelve o'clock: 5 of 0 to 10 gives 0
            // degrees.
            const auto major = i == 0 || i == ticks / 2 || i == ticks - 1;
            const auto outer = sk::scaleInnerRadius + (major ? 10.0f : 6.0f);
            juce::Path tick;
            tick.startNewSubPath (geo::pointOnDial (c, sk::scaleInnerRadius, degrees));
            tick.lineTo (geo::pointOnDial (c, outer, degrees));
            juce::Path stroke;
            // A two-point line encloses no area, so it is widened into an outline before
            // engraving. The rounded ends add half the thickness beyond each end, 1.3 px on a long
            // tick.
            juce::PathStrokeType (major ? 2.6f : 1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded)
                .createStrokedPath (stroke, tick);
            engraveOnLightMetal (g, stroke, panelInk);
        }

        const auto numberFont = fonts.get (Weight::bold, 31.0f);
        // Base radius 77; the end numbers move out to 83 and the middle one in to 71. Turning the
        // ends 16 degrees up the dial, to 119 either side, lifts them from about y 751 to 733,
        // while the title is centred on 774.
        const auto numberRadius = sk::scaleInnerRadius + 31.0f;
        // Beside the scale's ends rather than under them, clear of the title below.
        engravedLabel (g, numberFont, minText, geo::pointOnDial (c, numberRadius + 6.0f, sk::degreesForFrame (0) + 16.0f));
        engravedLabel (g, numberFont, midText, geo::pointOnDial (c, numberRadius - 6.0f, 0.0f));
        engravedLabel (g, numberFont, maxText, geo::pointOnDial (c, numberRadius + 6.0f, sk::degreesForFrame (sk::topShownFrame) - 16.0f));

        engravedLabel (g, fonts.get (Weight::bold, 31.0f, 0.16f), title, { c.x, 774.0f });
    }

    void drawPowerSection (juce::Graphics& g, const ArtFonts& fonts)
    {
        drawPilotLamp (g, geo::lamp::centre, geo::lamp::lensRadius, geo::lamp::bezelRadius);
        engravedLabel (g, fonts.get (Weight::bold, 31.0f, 0.16f), "POWER",
                       { geo::lamp::centre.x, geo::lamp::centre.y + geo::lamp::bezelRadius + 32.0f });
    }
}

// The fonts are only read here and passed on to the helpers that print text. Returning the image
// is cheap, since juce::Image is a reference-counted handle to its pixels.
juce::Image renderBackground (const ArtFonts& fonts)
{
    // The software image type keeps the pixels in ordinary memory, drawn by JUCE's own renderer
    // rather than a native graphics context. RGB has no alpha, so translucent fills blend into
    // what is already there and the result stays opaque.
    juce::Image panel (juce::Image::RGB, geo::panelWidth, geo::panelHeight, true, juce::SoftwareImageType());
    juce::Graphics g (panel);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // This call covers the whole image and must stay first. The edges come before the top bar so
    // that the bar's shadow also falls across them.
    drawMetalAndEars (g);
    drawPanelEdges (g);
    drawTopBar (g, fonts);
    drawDriveSection (g, fonts);
    drawMeterFace (g, fonts);
    drawDriveTypeSection (g, fonts);
    drawSmallKnobSection (g, fonts, geo::smallKnob::outputFrameBounds, "OUTPUT", "-24", "0", "+24");
    drawSmallKnobSection (g, fonts, geo::smallKnob::mixFrameBounds, "MIX", "0", "50", "100");
    drawPowerSection (g, fonts);
    return panel;
}
} // namespace korva::art
