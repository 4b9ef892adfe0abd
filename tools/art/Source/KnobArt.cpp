/*
 * Paints the frames of three rotary knobs and the shadows they cast on the panel. For the two
 * skirted knobs, the parts that look the same at every angle are painted once into layers; each
 * frame then stacks the under-grip layer, the ridges at the current turn, the cap and the pointer
 * mark. The fluted selector redraws its body per frame, since its outline itself turns, and shares
 * only the cap. Gradients and gloss take their direction from lightDegrees, not from the turn,
 * which keeps the light still.
 */
#include "KnobArt.h"

#include "FilmStrip.h"
#include "Metal.h"
#include "PanelGeometry.h"

namespace korva::art
{
namespace geo = geometry;

namespace
{
    // The light comes from above, slightly from the left.
    constexpr float lightDegrees = 0.0f;

    juce::Rectangle<float> circle (juce::Point<float> centre, float radius)
    {
        return { centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f };
    }

    // A gradient along the light direction across a disc: lit side to shaded side.
    juce::ColourGradient litAcross (juce::Point<float> centre, float radius, juce::Colour lit, juce::Colour shaded)
    {
        const auto towardsLight = geo::pointOnDial (centre, radius, lightDegrees);
        const auto awayFromLight = geo::pointOnDial (centre, radius, lightDegrees + 180.0f);
        return { lit, towardsLight, shaded, awayFromLight, false };
    }

    // A ring's edge, bright where it faces the light and dark opposite.
    void strokeLitEdge (juce::Graphics& g, juce::Point<float> centre, float radius, float width,
                        float brightAlpha, float darkAlpha)
    {
        g.setGradientFill (litAcross (centre, radius,
                                      juce::Colours::white.withAlpha (brightAlpha),
                                      juce::Colours::black.withAlpha (darkAlpha)));
        // The stroke is centred half its width inside the radius, so its outer side ends at the
        // radius and does not widen the disc: radius 100 and width 2 draw from 98 to 100.
        g.drawEllipse (circle (centre, radius - width * 0.5f), width);
    }

    // Grip ridges between two radii, turned with the knob.
    void drawGripRidges (juce::Graphics& g, juce::Point<float> centre, float innerRadius, float outerRadius,
                         int count, float turnDegrees, float ridgeAlpha)
    {
        // Ridges sit 2 pi / count apart and this half-width fills 45% of that pitch: with 48
        // ridges the pitch is 7.5 degrees and each ridge covers about 3.4, leaving the rest as
        // gap.
        const auto halfWidth = juce::MathConstants<float>::pi / (float) count * 0.45f;

        for (int i = 0; i < count; ++i)
        {
            const auto a = geo::radiansFromTwelve (turnDegrees) + juce::MathConstants<float>::twoPi * (float) i / (float) count;
            juce::Path ridge;
            // The outer arc runs forwards and the inner one back, so closing the path gives one
            // segment of the ring instead of a shape that crosses itself.
            ridge.addCentredArc (centre.x, centre.y, outerRadius, outerRadius, 0.0f, a - halfWidth, a + halfWidth, true);
            ridge.addCentredArc (centre.x, centre.y, innerRadius, innerRadius, 0.0f, a + halfWidth, a - halfWidth, false);
            ridge.closeSubPath();

            // Ridges facing the light catch it; those facing away are in shade.
            const auto facing = std::cos (a - geo::radiansFromTwelve (lightDegrees));
            // Strength grows with how squarely a ridge faces towards or away from the light. At
            // ridgeAlpha 0.32, a ridge facing it gets white at 0.32, one side-on gets black at
            // about 0.19, and one directly opposite black at 0.32.
            const auto colour = facing > 0.0f ? juce::Colours::white.withAlpha (ridgeAlpha * (0.35f + 0.65f * facing))
                                              : juce::Colours::black.withAlpha (ridgeAlpha * (0.6f - 0.4f * facing));
            g.setColour (colour);
            g.fillPath (ridge);
        }
    }

    // A soft specular highlight, fixed with the light.
    void drawGloss (juce::Graphics& g, juce::Point<float> centre, float radius, float alpha)
    {
        // The spot is placed without the knob's turn and fades to nothing at 0.75 of the radius;
        // filling only the disc keeps it off the surroundings.
        const auto spot = geo::pointOnDial (centre, radius * 0.55f, lightDegrees);
        juce::ColourGradient gloss (juce::Colours::white.withAlpha (alpha), spot,
                                    juce::Colours::white.withAlpha (0.0f), spot.translated (radius * 0.75f, 0.0f), true);
        g.setGradientFill (gloss);
        g.fillEllipse (circle (centre, radius));
    }

    juce::Image blankFrame (int width, int height)
    {
        // Cleared to transparent, because the drawing covers only part of the frame and the
        // corners must stay see-through.
        return { juce::Image::ARGB, width, height, true, juce::SoftwareImageType() };
    }

    // What lies under a knob's grip: a flat skirt, the shadow the body throws onto it,
    // and the tapered side wall, which faces up towards the light at the top.
    struct KnobBase
    {
        float skirtRadius, skirtEdgeWidth;
        float bodyRadius, bodyEdgeWidth;
        float bodyShadowAlpha;
        int bodyShadowRadius;
        juce::Point<int> bodyShadowOffset;
    };

    // Paints from the panel upwards: skirt, skirt edge, body shadow, body, body edge. The shadow
    // has to precede the body, so that only the part spilling onto the skirt shows. Everything
    // here is round and lit from a fixed side, so the result holds for each turn and callers can
    // paint it once into a layer.
    void drawKnobBase (juce::Graphics& g, juce::Point<float> c, const KnobBase& base)
    {
        g.setGradientFill (litAcross (c, base.skirtRadius, juce::Colour (0xff4a4c50), juce::Colour (0xff151618)));
        g.fillEllipse (circle (c, base.skirtRadius));
        strokeLitEdge (g, c, base.skirtRadius, base.skirtEdgeWidth, 0.35f, 0.5f);

        juce::Path body;
        body.addEllipse (circle (c, base.bodyRadius));
        drawSoftShadow (g, body, juce::Colours::black.withAlpha (base.bodyShadowAlpha), base.bodyShadowRadius, base.bodyShadowOffset);

        g.setGradientFill (litAcross (c, base.bodyRadius, juce::Colour (0xff6a6d72), juce::Colour (0xff111214)));
        g.fillEllipse (circle (c, base.bodyRadius));
        strokeLitEdge (g, c, base.bodyRadius, base.bodyEdgeWidth, 0.4f, 0.6f);
    }

    //==========================================================================
    // The drive knob: a skirted knob with a tapered, knurled side and a spun cap.
    struct DriveKnobLayers
    {
        juce::Image underGrip, cap;
    };

    DriveKnobLayers makeDriveKnobLayers()
    {
        const auto w = geo::drive::frameBounds.getWidth();
        const auto h = geo::drive::frameBounds.getHeight();
        const auto c = geo::drive::centreInFrame;

        DriveKnobLayers layers { blankFrame (w, h), {} };
        juce::Graphics g (layers.underGrip);

        // A wide, flat skirt under a tall body: a deep shadow.
        drawKnobBase (g, c, { geo::drive::skirtRadius, 2.0f, geo::drive::bodyRadius, 1.5f, 0.7f, 10, { 0, 5 } });

        // Spun cap, with a bevel where it meets the side wall.
        layers.cap = makeSpunMetalDisc (w, h, c, geo::drive::capRadius, juce::Colour (0xff3a3c40), 34.0f, lightDegrees, 17);
        juce::Graphics capGraphics (layers.cap);
        strokeLitEdge (capGraphics, c, geo::drive::capRadius, 2.5f, 0.45f, 0.7f);
        return layers;
    }

    void drawDriveKnobFrame (juce::Graphics& g, const DriveKnobLayers& layers, int frame)
    {
        const auto c = geo::drive::centreInFrame;
        const auto turn = geo::drive::degreesForFrame (frame);

        g.drawImageAt (layers.underGrip, 0, 0);
        // The band is kept 1 pixel clear of the cap and of the body's rim. With 48 ridges the
        // pattern repeats every 7.5 degrees of turn.
        drawGripRidges (g, c, geo::drive::capRadius + 1.0f, geo::drive::bodyRadius - 1.0f, 48, turn, 0.32f);
        g.drawImageAt (layers.cap, 0, 0);

        // The white dot, sunk into the cap near its rim.
        const auto dot = geo::pointOnDial (c, geo::drive::capRadius - 15.0f, turn);
        // With the dark surround below, the dot reaches 8.2 pixels from its centre, which lies 15
        // inside the cap's rim, so 6.8 pixels of cap remain outside it.
        const auto dotRadius = 7.0f;
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillEllipse (circle (dot, dotRadius + 1.2f));
        g.setColour (juce::Colour (0xfff4f4f0));
        g.fillEllipse (circle (dot, dotRadius));
        g.setColour (juce::Colours::black.withAlpha (0.25f));
        // This thin ring sits 0.8 lower than the dot. Its outer side reaches 7.7 pixels below the
        // dot's centre, still within the 8.2 of the dark surround.
        g.drawEllipse (circle (dot.translated (0.0f, 0.8f), dotRadius - 0.6f), 1.0f);

        drawGloss (g, c, geo::drive::capRadius, 0.08f);
    }

    //==========================================================================
    // The drive-type selector: a fluted knob with a raised centre and a line.
    juce::Path flutedOutline (juce::Point<float> centre, float radius, int flutes, float depth, float turnDegrees)
    {
        juce::Path outline;
        // Half a degree per step. The last step, i == steps, lands on the starting point again,
        // since the flute count is a whole number and the phase returns to 0.
        constexpr int steps = 720;

        for (int i = 0; i <= steps; ++i)
        {
            const auto t = (float) i / (float) steps;
            const auto degrees = turnDegrees + 360.0f * t;
            // Each flute is a rounded scoop; the land between flutes is flat.
            const auto phase = std::fmod (t * (float) flutes + 0.5f, 1.0f) - 0.5f;
            // phase runs from -0.5 to 0.5 across one flute pitch. The scoop is deepest at 0 and
            // ends at 0.32, so it takes 64% of the pitch: at phase 0.16 the factor is sqrt(1 -
            // 0.25) = 0.87, and a depth of 8 cuts in by 6.9 pixels. The comparison also keeps the
            // square root's argument from going negative.
            const auto scoop = std::abs (phase) < 0.32f ? std::sqrt (1.0f - juce::square (phase / 0.32f)) : 0.0f;
            const auto p = geo::pointOnDial (centre, radius - depth * scoop, degrees);

            if (i == 0)
                outline.startNewSubPath (p);
            else
                outline.lineTo (p);
        }

        outline.closeSubPath();
        return outline;
    }

    constexpr int driveTypeFlutes = 12;
    constexpr float driveTypeFluteDepth = 8.0f;

    juce::Image makeDriveTypeCap()
    {
        return makeSpunMetalDisc (geo::driveType::frameBounds.getWidth(), geo::driveType::frameBounds.getHeight(),
                                  geo::driveType::centreInFrame, geo::driveType::capRadius,
                                  juce::Colour (0xff36383c), 34.0f, lightDegrees, 23);
    }

    void drawDriveTypeFrame (juce::Graphics& g, const juce::Image& cap, int frame)
    {
        const auto c = geo::driveType::centreInFrame;
        const auto turn = geo::driveType::degreesForFrame (frame);
        // Flutes sit between pointer positions so the line runs over a land.
        const auto fluteTurn = turn + 180.0f / (float) driveTypeFlutes;
        // fluteTurn is 15 degrees past the pointer. One scoop is centred there and the others
        // follow every 30 degrees, so the pointer stands midway between two scoops, on a land 10.8
        // degrees wide.
        const auto body = flutedOutline (c, geo::driveType::bodyRadius, driveTypeFlutes, driveTypeFluteDepth, fluteTurn);

        drawSoftShadow (g, body, juce::Colours::black.withAlpha (0.45f), 6, { 0, 3 });
        g.setGradientFill (litAcross (c, geo::driveType::bodyRadius, juce::Colour (0xff5c5f64), juce::Colour (0xff101113)));
        g.fillPath (body);

        // Light runs along the flutes' edges.
        g.setGradientFill (litAcross (c, geo::driveType::bodyRadius, juce::Colours::white.withAlpha (0.45f),
                                      juce::Colours::black.withAlpha (0.6f)));
        g.strokePath (body, juce::PathStrokeType (1.6f));

        // Each flute runs down the side as a shallow groove: its lower wall
        // catches the light, the upper one is in shade.
        for (int i = 0; i < driveTypeFlutes; ++i)
        {
            const auto degrees = fluteTurn + 360.0f * (float) i / (float) driveTypeFlutes - 180.0f / (float) driveTypeFlutes;
            const auto outer = geo::pointOnDial (c, geo::driveType::bodyRadius - driveTypeFluteDepth, degrees);
            const auto inner = geo::pointOnDial (c, geo::driveType::capRadius + 5.0f, degrees);
            g.setColour (juce::Colours::black.withAlpha (0.28f));
            g.drawLine ({ inner, outer }, 7.0f);
            g.setColour (juce::Colours::white.withAlpha (0.07f));
            g.drawLine ({ inner.translated (0.0f, 2.0f), outer.translated (0.0f, 2.0f) }, 2.0f);
        }

        // Painted before the raised centre, whose shadow and cap then cover its middle part.
        drawGloss (g, c, geo::driveType::bodyRadius, 0.12f);

        // Raised centre.
        juce::Path capShape;
        capShape.addEllipse (circle (c, geo::driveType::capRadius));
        drawSoftShadow (g, capShape, juce::Colours::black.withAlpha (0.55f), 6, { 0, 3 });
        g.drawImageAt (cap, 0, 0);
        strokeLitEdge (g, c, geo::driveType::capRadius, 2.0f, 0.5f, 0.6f);

        // Pointer: a white line from the centre across the rim.
        const auto from = geo::pointOnDial (c, 16.0f, turn);
        const auto to = geo::pointOnDial (c, geo::driveType::bodyRadius - 4.0f, turn);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        // The dark line is 1.5 pixels wider and 1 pixel lower than the white one. For a horizontal
        // pointer it shows 1.75 pixels below the white line and nothing above it.
        g.drawLine ({ from.translated (0.0f, 1.0f), to.translated (0.0f, 1.0f) }, 6.5f);
        g.setColour (juce::Colour (0xfff4f4f0));
        g.drawLine ({ from, to }, 5.0f);
        g.fillEllipse (circle (from, 2.5f));
        g.fillEllipse (circle (to, 2.5f));

        drawGloss (g, c, geo::driveType::capRadius, 0.08f);
    }

    //==========================================================================
    // The small knob: skirt, knurled body, spun cap and a line pointer.
    struct SmallKnobLayers
    {
        juce::Image underGrip, cap;
    };

    SmallKnobLayers makeSmallKnobLayers()
    {
        const auto c = geo::smallKnob::centreInFrame;
        // The 90 x 87 frame size is written out here, for the cap below and in
        // renderSmallKnobStrip; all three must agree, or the layers no longer fit the frames.
        SmallKnobLayers layers { blankFrame (90, 87), {} };
        juce::Graphics g (layers.underGrip);

        drawKnobBase (g, c, { geo::smallKnob::skirtRadius, 1.2f, geo::smallKnob::bodyRadius, 1.0f, 0.6f, 4, { 0, 2 } });

        layers.cap = makeSpunMetalDisc (90, 87, c, geo::smallKnob::capRadius, juce::Colour (0xff3a3c40), 30.0f, lightDegrees, 29);
        juce::Graphics capGraphics (layers.cap);
        strokeLitEdge (capGraphics, c, geo::smallKnob::capRadius, 1.5f, 0.45f, 0.7f);
        return layers;
    }

    void drawSmallKnobFrame (juce::Graphics& g, const SmallKnobLayers& layers, int frame)
    {
        const auto c = geo::smallKnob::centreInFrame;
        const auto turn = geo::smallKnob::degreesForFrame (frame);

        g.drawImageAt (layers.underGrip, 0, 0);
        drawGripRidges (g, c, geo::smallKnob::capRadius + 0.5f, geo::smallKnob::bodyRadius - 0.5f, 24, turn, 0.35f);
        drawGloss (g, c, geo::smallKnob::bodyRadius, 0.10f);
        g.drawImageAt (layers.cap, 0, 0);

        const auto from = geo::pointOnDial (c, 7.0f, turn);
        // The pointer runs across cap and grip to 1.5 pixels short of the body's rim, so it has to
        // be painted after both the ridges and the cap.
        const auto to = geo::pointOnDial (c, geo::smallKnob::bodyRadius - 1.5f, turn);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawLine ({ from.translated (0.0f, 0.8f), to.translated (0.0f, 0.8f) }, 4.0f);
        g.setColour (juce::Colour (0xfff4f4f0));
        g.drawLine ({ from, to }, 2.8f);

        drawGloss (g, c, geo::smallKnob::capRadius, 0.08f);
    }
}

//==============================================================================
juce::Image renderDriveKnobStrip()
{
    // Built once for the strip, not per frame. The lambda borrows it by reference, which holds
    // because renderFilmStrip makes its calls before it returns and does not keep the function.
    const auto layers = makeDriveKnobLayers();
    return renderFilmStrip (geo::drive::frameBounds.getWidth(), geo::drive::frameBounds.getHeight(),
                            geo::drive::frameCount, FrameOrder::topDown,
                            [&] (juce::Graphics& g, int frame) { drawDriveKnobFrame (g, layers, frame); });
}

juce::Image renderDriveTypeKnobStrip()
{
    const auto cap = makeDriveTypeCap();
    return renderFilmStrip (geo::driveType::frameBounds.getWidth(), geo::driveType::frameBounds.getHeight(),
                            geo::driveType::frameCount, FrameOrder::topDown,
                            [&] (juce::Graphics& g, int frame) { drawDriveTypeFrame (g, cap, frame); });
}

juce::Image renderSmallKnobStrip()
{
    const auto layers = makeSmallKnobLayers();
    return renderFilmStrip (90, 87, geo::smallKnob::frameCount, FrameOrder::topDown,
                            [&] (juce::Graphics& g, int frame) { drawSmallKnobFrame (g, layers, frame); });
}

juce::Image frameOf (const juce::Image& strip, int frameHeight, int frame)
{
    // In a bottom-up strip this would return the last frame for frame 0. getClippedImage shares
    // the strip's pixels, so the copy makes the frame independent of the strip.
    return strip.getClippedImage ({ 0, frame * frameHeight, strip.getWidth(), frameHeight }).createCopy();
}

void drawKnobShadow (juce::Graphics& g, KnobKind kind, juce::Point<float> centre)
{
    const auto radius = kind == KnobKind::drive     ? geo::drive::skirtRadius
                      : kind == KnobKind::driveType ? geo::driveType::bodyRadius
                                                    : geo::smallKnob::skirtRadius;
    // The casts below cut off fractions. The small knob gets a blur of 13 offset by 2 and 7, then
    // 4 offset by 0 and 1; the larger ones get 22 with 4 and 12, then 6 with 0 and 3. The added 1
    // keeps the tight blur above zero even for a small reach.
    const auto reach = kind == KnobKind::small ? 0.6f : 1.0f;

    juce::Path footprint;
    footprint.addEllipse (circle (centre, radius));

    // A wide soft shadow down and away from the light, and a tight dark one
    // where the knob meets the panel.
    drawSoftShadow (g, footprint, juce::Colours::black.withAlpha (0.32f), (int) (22.0f * reach),
                    { (int) (4.0f * reach), (int) (12.0f * reach) });
    drawSoftShadow (g, footprint, juce::Colours::black.withAlpha (0.5f), (int) (5.0f * reach) + 1,
                    { 0, (int) (3.0f * reach) });
}
} // namespace korva::art
