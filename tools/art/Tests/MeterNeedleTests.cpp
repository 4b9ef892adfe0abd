// The meter strip as the plug-in uses it: frame k found from the bottom,
// its left 531 columns stretched to 539, must show k x 30 / 77 dB on the
// panel's printed scale.

#include "ArtTestSupport.h"
#include "MeterArt.h"
#include "PanelGeometry.h"

#include <gtest/gtest.h>

namespace korva::art::test
{
namespace mg = geometry::meter;

namespace
{
    constexpr int stripHeight = 20097;
    constexpr int frameHeight = 261;

    // The frame the plug-in draws for frame index k.
    juce::Image frameAsThePluginShowsIt (const juce::Image& strip, int k)
    {
        const auto top = stripHeight - frameHeight - frameHeight * k;
        return stretchAsShown (strip.getClippedImage ({ 0, top, strip.getWidth(), frameHeight }));
    }

    // Where the needle crosses one row: the centre of its opaque pixels. The
    // glass and the needle's shadow are far from opaque.
    std::optional<juce::Point<float>> needleOnRow (const juce::Image& shown, int row)
    {
        const auto centre = centroidOf (shown.getClippedImage ({ 0, row, shown.getWidth(), 1 }), [] (juce::Colour c)
        {
            return c.getAlpha() > 200 && c.getPerceivedBrightness() < 0.3f;
        });

        if (! centre)
            return std::nullopt;

        return centre->translated (0.0f, (float) row);
    }
}

TEST (MeterStrip, FrameKPointsAtItsReadingThroughThePivot)
{
    const auto strip = committedPicture ("meterStrip.png");
    ASSERT_TRUE (strip.isValid());

    for (int k : { 0, 1, 10, 22, 38, 50, 65, 76 })
    {
        SCOPED_TRACE ("frame " + juce::String (k));
        const auto shown = frameAsThePluginShowsIt (strip, k);
        const auto upper = needleOnRow (shown, 135);
        const auto lower = needleOnRow (shown, 185);
        ASSERT_TRUE (upper && lower) << "needle not found";

        const auto measured = clockDegreesOf (*lower, *upper);
        const auto expected = mg::degreesForReduction ((float) k * 30.0f / 77.0f);
        EXPECT_NEAR (measured, expected, 0.5f);

        // The needle's line runs through the pivot (an unstretched or wrongly
        // stretched frame would miss it sideways).
        const auto direction = *upper - *lower;
        const auto t = (mg::pivot.y - lower->y) / direction.y;
        EXPECT_NEAR (lower->x + t * direction.x, mg::pivot.x, 1.5f);
    }
}

TEST (MeterStrip, RestingNeedleSitsOnThePrintedZero)
{
    const auto strip = committedPicture ("meterStrip.png");
    const auto panel = committedPicture ("background.png");
    ASSERT_TRUE (strip.isValid() && panel.isValid());

    const auto shown = frameAsThePluginShowsIt (strip, 0);
    const auto upper = needleOnRow (shown, 135);
    const auto lower = needleOnRow (shown, 185);
    ASSERT_TRUE (upper && lower);

    // Follow the needle's line out to the zero tick, just outside the arc.
    const auto direction = (*upper - *lower) / upper->getDistanceFrom (*lower);
    const auto onTick = mg::pivot + direction * (mg::scaleRadius + 8.0f);
    const auto panelPoint = onTick + mg::windowBounds.getPosition().toFloat();
    EXPECT_LT (panel.getPixelAt ((int) panelPoint.x, (int) panelPoint.y).getPerceivedBrightness(), 0.35f)
        << "no zero tick at " << panelPoint.toString();
}

TEST (MeterScale, SpreadsTheLowEndAndCoversZeroToThirty)
{
    EXPECT_FLOAT_EQ (mg::degreesForReduction (0.0f), mg::zeroDegrees);
    EXPECT_FLOAT_EQ (mg::degreesForReduction (30.0f), mg::fullDegrees);
    EXPECT_FLOAT_EQ (mg::degreesForReduction (45.0f), mg::fullDegrees);
    EXPECT_FLOAT_EQ (mg::degreesForReduction (-3.0f), mg::zeroDegrees);

    // The first 5 dB take more of the sweep than the last 10.
    const auto sweep = [] (float from, float to) { return mg::degreesForReduction (from) - mg::degreesForReduction (to); };
    EXPECT_GT (sweep (0.0f, 5.0f), sweep (20.0f, 30.0f));

    for (float db = 0.0f; db < 30.0f; db += 0.5f)
        EXPECT_GT (mg::degreesForReduction (db), mg::degreesForReduction (db + 0.5f)) << db;
}
} // namespace korva::art::test
