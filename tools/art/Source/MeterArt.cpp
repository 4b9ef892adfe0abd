/*
 * Draws a gain reduction meter in two parts: a fixed face for the panel, and a strip with one
 * frame per needle position. The strip frames hold only the needle, the shading and the glass
 * sheen and stay transparent elsewhere. Both parts take angles from degreesForReduction around the
 * same pivot, in coordinates that start at the window's top-left corner, which keeps needle and
 * scale in register. Frames are stored squeezed in width and in bottom-up order; stretchAsShown
 * and meterFrameAsShown turn them back into the picture on screen.
 */
#include "MeterArt.h"

#include "Engraving.h"
#include "FilmStrip.h"
#include "Metal.h"
#include "PanelGeometry.h"

namespace korva::art
{
namespace geo = geometry;
namespace mg = geometry::meter;

namespace
{
    const juce::Colour printInk { 0xff1c1b19 };
    const juce::Colour warningRed { 0xffc0392b };

    struct ScaleMark
    {
        // Gain reduction in dB. Only major marks get a number, which is cut to an int, so they
        // must be whole values.
        float db;
        bool major;
    };

    // Numbered marks, closer together at the low end where the scale is spread.
    const ScaleMark scaleMarks[] = {
        { 0.0f, true },  { 0.5f, false }, { 1.0f, true },  { 1.5f, false }, { 2.0f, true },
        { 2.5f, false }, { 3.0f, true },  { 4.0f, false }, { 5.0f, true },  { 6.0f, false },
        { 7.0f, true },  { 8.0f, false }, { 9.0f, false }, { 10.0f, true }, { 12.5f, false },
        { 15.0f, true }, { 17.5f, false }, { 20.0f, true }, { 25.0f, false }, { 30.0f, true },
    };

    // Moved to the origin, because the face and the strip frames are both drawn with the window's
    // corner at 0, 0; drawBezel uses windowBounds with its place on the panel instead.
    juce::Rectangle<float> windowArea() { return mg::windowBounds.toFloat().withZeroOrigin(); }

    juce::Path windowShape()
    {
        juce::Path shape;
        shape.addRoundedRectangle (windowArea(), mg::windowCornerRadius);
        return shape;
    }

    juce::Path coverShape()
    {
        juce::Path cover;
        cover.addEllipse (mg::pivot.x - mg::coverRadius, mg::pivot.y - mg::coverRadius,
                          mg::coverRadius * 2.0f, mg::coverRadius * 2.0f);
        return cover;
    }

    // An arc band around the pivot between two readings.
    juce::Path scaleArc (float fromDb, float toDb, float innerRadius, float outerRadius)
    {
        const auto a0 = geo::radiansFromTwelve (mg::degreesForReduction (fromDb));
        const auto a1 = geo::radiansFromTwelve (mg::degreesForReduction (toDb));
        juce::Path band;
        band.addCentredArc (mg::pivot.x, mg::pivot.y, outerRadius, outerRadius, 0.0f, a0, a1, true);
        band.addCentredArc (mg::pivot.x, mg::pivot.y, innerRadius, innerRadius, 0.0f, a1, a0, false);
        band.closeSubPath();
        return band;
    }

    // Paints from the outside in, each shape covering the middle of the one before. Once
    // drawFacePrint has filled the window, 12 pixels of frame and 6 of chamfer remain around it.
    void drawBezel (juce::Graphics& g)
    {
        const auto window = mg::windowBounds.toFloat();
        const auto outer = window.expanded (18.0f);

        juce::Path outerShape;
        outerShape.addRoundedRectangle (outer, 26.0f);
        drawSoftShadow (g, outerShape, juce::Colours::black.withAlpha (0.45f), 18, { 3, 9 });

        // Dark anodised frame, a little brighter along its top edge.
        g.setGradientFill ({ juce::Colour (0xff3b3d41), outer.getX(), outer.getY(),
                             juce::Colour (0xff141516), outer.getX(), outer.getBottom(), false });
        g.fillPath (outerShape);
        g.setGradientFill ({ juce::Colours::white.withAlpha (0.35f), outer.getX(), outer.getY(),
                             juce::Colours::white.withAlpha (0.0f), outer.getX(), outer.getY() + 30.0f, false });
        g.strokePath (outerShape, juce::PathStrokeType (1.5f));

        // The chamfer down into the window: shaded at the top, lit at the bottom.
        const auto chamfer = window.expanded (6.0f);
        g.setGradientFill ({ juce::Colour (0xff08090a), chamfer.getX(), chamfer.getY(),
                             juce::Colour (0xff4a4d52), chamfer.getX(), chamfer.getBottom(), false });
        // The corner radius grows by the same 6 pixels as the rectangle, so the chamfer keeps an
        // even width round the corners.
        g.fillRoundedRectangle (chamfer, mg::windowCornerRadius + 6.0f);
    }

    void drawFacePrint (juce::Graphics& g, const ArtFonts& fonts)
    {
        // Warm, backlit card: brightest behind the middle of the scale.
        const auto face = windowArea();
        juce::ColourGradient card (juce::Colour (0xfffbf3dc), mg::pivot.x, 110.0f,
                                   juce::Colour (0xffd9cca6), mg::pivot.x + 330.0f, 110.0f, true);
        g.setGradientFill (card);
        g.fillRoundedRectangle (face, mg::windowCornerRadius);
        g.reduceClipRegion (windowShape());

        // Red band over the heaviest reduction, then the scale's arc.
        g.setColour (warningRed);
        // The band begins where the 2-pixel scale line of the next fill ends, at scaleRadius + 1,
        // so the two touch without overlapping.
        g.fillPath (scaleArc (20.0f, 30.0f, mg::scaleRadius + 1.0f, mg::scaleRadius + 7.0f));
        g.setColour (printInk);
        g.fillPath (scaleArc (0.0f, 30.0f, mg::scaleRadius - 1.0f, mg::scaleRadius + 1.0f));

        const auto numerals = fonts.get (ArtFonts::Weight::bold, 29.0f);

        for (const auto& mark : scaleMarks)
        {
            const auto degrees = mg::degreesForReduction (mark.db);
            const auto tickLength = mark.major ? 17.0f : 9.0f;
            // Ticks start at the inner side of the scale line so that no gap shows. A major tick
            // ends 17 pixels outside scaleRadius and its number is centred at 33, 16 pixels
            // further out.
            const auto inner = geo::pointOnDial (mg::pivot, mg::scaleRadius - 1.0f, degrees);
            const auto outer = geo::pointOnDial (mg::pivot, mg::scaleRadius + tickLength, degrees);
            g.setColour (mark.db >= 20.0f ? warningRed.darker (0.3f) : printInk);
            g.drawLine ({ inner, outer }, mark.major ? 2.6f : 1.8f);

            if (mark.major)
            {
                const auto label = centredTextPath (numerals, juce::String ((int) mark.db),
                                                    geo::pointOnDial (mg::pivot, mg::scaleRadius + 33.0f, degrees));
                g.fillPath (label);
            }
        }

        g.setColour (printInk);
        g.fillPath (centredTextPath (fonts.get (ArtFonts::Weight::bold, 34.0f), "dB", { mg::pivot.x, 124.0f }));
        g.fillPath (centredTextPath (fonts.get (ArtFonts::Weight::bold, 31.0f, 0.06f), "GAIN REDUCTION",
                                     { mg::pivot.x, 170.0f }));

        // The dark cover over the needle's pivot.
        const auto cover = coverShape();
        g.setGradientFill ({ juce::Colour (0xff2e3034), mg::pivot.x, mg::pivot.y - mg::coverRadius,
                             juce::Colour (0xff0e0f10), mg::pivot.x, mg::pivot.y, false });
        g.fillPath (cover);
        g.setColour (juce::Colours::white.withAlpha (0.25f));
        g.strokePath (cover, juce::PathStrokeType (1.2f));
        g.setColour (juce::Colour (0xffb4b7bc));
        g.fillPath (centredTextPath (fonts.get (ArtFonts::Weight::bold, 31.0f, 0.2f), "KORVA",
                                     { mg::pivot.x, mg::pivot.y - mg::coverRadius + 36.0f }));
    }

    // The needle, as a slim tapered blade from the pivot.
    juce::Path needleShape (float degrees)
    {
        juce::Path blade;
        blade.startNewSubPath (-1.9f, 0.0f);
        blade.lineTo (-0.7f, -mg::needleLength);
        blade.lineTo (0.7f, -mg::needleLength);
        blade.lineTo (1.9f, 0.0f);
        blade.closeSubPath();
        // Rotation has to come before the move to the pivot; the other way round, the blade would
        // swing about the window's corner.
        blade.applyTransform (juce::AffineTransform::rotation (geo::radiansFromTwelve (degrees))
                                  .translated (mg::pivot));
        return blade;
    }

    void drawNeedleAndGlass (juce::Graphics& g, float reductionDb)
    {
        const auto window = windowArea();
        g.reduceClipRegion (windowShape());

        {
            // The needle shows only above the cover.
            juce::Graphics::ScopedSaveState state (g);
            // With even-odd filling, the area inside both shapes counts twice and drops out,
            // leaving the window minus the cover. A part of the cover outside the window would
            // count once, but the clip set above removes it.
            juce::Path visibleFace;
            visibleFace.addRectangle (window);
            visibleFace.addPath (coverShape());
            visibleFace.setUsingNonZeroWinding (false);
            g.reduceClipRegion (visibleFace);

            const auto needle = needleShape (mg::degreesForReduction (reductionDb));
            g.setColour (juce::Colours::black.withAlpha (0.07f));
            // A wide faint stroke and a narrower, darker fill together give the needle's shadow a
            // soft edge; both are shifted down and right and come before the needle.
            g.strokePath (needle, juce::PathStrokeType (4.0f), juce::AffineTransform::translation (3.0f, 7.0f));
            g.setColour (juce::Colours::black.withAlpha (0.16f));
            g.fillPath (needle, juce::AffineTransform::translation (2.0f, 6.0f));
            g.setColour (juce::Colour (0xff141414));
            g.fillPath (needle);
        }

        // The bezel's shadow falls across the top and sides of the face.
        g.setGradientFill ({ juce::Colours::black.withAlpha (0.42f), 0.0f, 0.0f,
                             juce::Colours::black.withAlpha (0.0f), 0.0f, 24.0f, false });
        // Drawn after the clip around the cover is lifted, so the shading runs over the cover too.
        // Where the top and side strips meet in the corners, their darkness adds up.
        g.fillRect (window.withHeight (24.0f));
        g.setGradientFill ({ juce::Colours::black.withAlpha (0.25f), 0.0f, 0.0f,
                             juce::Colours::black.withAlpha (0.0f), 14.0f, 0.0f, false });
        g.fillRect (window.withWidth (14.0f));
        g.setGradientFill ({ juce::Colours::black.withAlpha (0.25f), window.getRight(), 0.0f,
                             juce::Colours::black.withAlpha (0.0f), window.getRight() - 14.0f, 0.0f, false });
        g.fillRect (window.withLeft (window.getRight() - 14.0f));

        // Reflection on the glass: a broad sheen over the upper part.
        juce::Path sheen;
        // The ellipse spans y from -560 to 100, so only its lowest 100 pixels reach into the
        // window, ending in a gentle curve.
        sheen.addEllipse (mg::pivot.x - 620.0f, -560.0f, 1240.0f, 660.0f);
        g.setGradientFill ({ juce::Colours::white.withAlpha (0.20f), 0.0f, 0.0f,
                             juce::Colours::white.withAlpha (0.05f), 0.0f, 100.0f, false });
        g.fillPath (sheen);
    }

    // A frame as stored: drawn in screen coordinates but squeezed, so that the
    // plug-in's stretch undoes it.
    void drawStoredFrame (juce::Graphics& g, int frame)
    {
        // Scales about the frame's left edge and leaves heights alone, so the strip's row
        // positions are not disturbed. With a factor of 1.25, say, x = 100 would be stored at 80.
        g.addTransform (juce::AffineTransform::scale (1.0f / mg::stripToScreenX, 1.0f));
        drawNeedleAndGlass (g, mg::reductionForFrame (frame));
    }
}

void drawMeterFace (juce::Graphics& g, const ArtFonts& fonts)
{
    drawBezel (g);

    // drawFacePrint narrows the clip without restoring it; this hands g back with the caller's
    // origin and clip.
    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (mg::windowBounds.getPosition());
    drawFacePrint (g, fonts);
}

juce::Image renderMeterStrip()
{
    // bottomUp puts frame 0 in the last rows, and meterFrameAsShown must pass the same order to
    // find it.
    return renderFilmStrip (mg::windowBounds.getWidth(), mg::windowBounds.getHeight(), mg::frameCount,
                            FrameOrder::bottomUp, drawStoredFrame);
}

juce::Image renderMeterFrame (int frame)
{
    juce::Image image (juce::Image::ARGB, mg::windowBounds.getWidth(), mg::windowBounds.getHeight(), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    drawStoredFrame (g, frame);
    return image;
}

juce::Image stretchAsShown (const juce::Image& storedFrame)
{
    const auto w = mg::windowBounds.getWidth();
    const auto h = mg::windowBounds.getHeight();

    juce::Image shown (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (shown);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The left shownSourceWidth columns are widened to w, which undoes the squeeze as long as that
    // width matches w / stripToScreenX. Height is not scaled, so the input must be one frame tall.
    g.drawImage (storedFrame, 0, 0, w, h, 0, 0, (int) mg::shownSourceWidth, h);
    return shown;
}

juce::Image meterFrameAsShown (const juce::Image& strip, int frame)
{
    const auto h = mg::windowBounds.getHeight();
    const auto top = frameTop (h, mg::frameCount, frame, FrameOrder::bottomUp);
    // The clipped image shares the strip's pixels; no copy is needed, because stretchAsShown only
    // reads them and returns a new image.
    return stretchAsShown (strip.getClippedImage ({ 0, top, strip.getWidth(), h }));
}
} // namespace korva::art
