// The printed labels as a user sees them in the editor's first window, 1021 x 400: big
// enough and with enough contrast to read.

#include "ArtTestSupport.h"
#include "MeterArt.h"
#include "PanelGeometry.h"

#include <gtest/gtest.h>

namespace korva::art::test
{
namespace
{
    // The editor's first size and the way it scales its panel (a plain drawImage).
    constexpr int shownWidth = 1021, shownHeight = 400;

    // Text lower than this many pixels at the first size is hard to read.
    constexpr int minimumTextHeight = 8;
    // Contrast of the text's strongest pixels with the ground around it (as WCAG measures
    // it for text, 4.5:1).
    constexpr double minimumContrast = 4.5;
    // A pixel this far from the ground is ink, its anti-aliased edge included; the metal's
    // grain stays below it.
    constexpr double inkContrast = 1.25;

    double relativeLuminance (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 v)
        {
            const auto s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    }

    double contrast (double a, double b) { return (juce::jmax (a, b) + 0.05) / (juce::jmin (a, b) + 0.05); }

    // The panel with the meter at rest, as the editor draws it at its first size.
    juce::Image panelAsFirstShown()
    {
        auto panel = committedPicture ("background.png").convertedToFormat (juce::Image::ARGB);
        const auto meter = committedPicture ("meterStrip.png");
        if (! panel.isValid() || ! meter.isValid())
            return {};

        {
            juce::Graphics g (panel);
            g.drawImageAt (meterFrameAsShown (meter, 0), geometry::meter::windowBounds.getX(),
                           geometry::meter::windowBounds.getY());
        }

        juce::Image shown (juce::Image::RGB, shownWidth, shownHeight, true);
        juce::Graphics g (shown);
        g.drawImage (panel, 0, 0, shownWidth, shownHeight, 0, 0, geometry::panelWidth, geometry::panelHeight);
        return shown;
    }

    struct Reading
    {
        int textHeight = 0;
        double strongestContrast = 1.0;
    };

    // Pixels that stand out from the area's ground (its median) are the text's ink.
    Reading readLabel (const juce::Image& shown, juce::Rectangle<int> referenceArea)
    {
        const auto scale = (float) shownWidth / (float) geometry::panelWidth;
        const auto area = referenceArea.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer();

        std::vector<double> luminances;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                luminances.push_back (relativeLuminance (shown.getPixelAt (x, y)));

        auto sorted = luminances;
        std::nth_element (sorted.begin(), sorted.begin() + (long) sorted.size() / 2, sorted.end());
        const auto ground = sorted[sorted.size() / 2];

        int top = area.getBottom(), bottom = area.getY() - 1;
        std::vector<double> inkContrasts;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto c = contrast (luminances[(size_t) ((y - area.getY()) * area.getWidth() + x - area.getX())], ground); c >= inkContrast)
                {
                    inkContrasts.push_back (c);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }

        if (inkContrasts.empty())
            return {};

        std::sort (inkContrasts.begin(), inkContrasts.end());
        return { bottom - top + 1, inkContrasts[inkContrasts.size() * 9 / 10] };
    }
}

TEST (Legibility, EveryPrintedLabelIsLargeAndClearEnoughAtTheFirstSize)
{
    const auto shown = panelAsFirstShown();
    ASSERT_TRUE (shown.isValid());

    struct Label
    {
        const char* text;
        juce::Rectangle<int> area; // at the reference size, around the label and nothing else
    };

    const Label labels[] = {
        { "NEURAL DRIVE COMPRESSOR", { 105, 55, 440, 38 } },
        { "PRESETS", { 600, 58, 158, 36 } },
        { "VANTRELL", { 1724, 101, 205, 31 } },
        { "GAIN REDUCTION", { 950, 382, 200, 32 } },
        { "KORVA on the meter's hub", { 1000, 444, 119, 26 } },
        { "MIN", { 400, 530, 75, 34 } },
        { "MAX", { 495, 530, 75, 34 } },
        { "DRIVE", { 420, 583, 130, 34 } },
        { "SLOW", { 1398, 324, 98, 36 } },
        { "FAST", { 1712, 503, 88, 34 } },
        { "DRIVE TYPE", { 1545, 220, 190, 32 } },
        { "-24", { 1380, 716, 50, 32 } },
        { "+24", { 1525, 716, 50, 32 } },
        { "0 of the output scale", { 1464, 603, 26, 30 } },
        { "OUTPUT", { 1405, 760, 144, 30 } },
        { "0 of the mix scale", { 1592, 716, 28, 32 } },
        { "100", { 1720, 716, 62, 32 } },
        { "50", { 1662, 603, 32, 30 } },
        { "MIX", { 1640, 760, 76, 30 } },
        { "POWER", { 130, 735, 120, 30 } },
    };

    for (const auto& label : labels)
    {
        const auto reading = readLabel (shown, label.area);
        EXPECT_GE (reading.textHeight, minimumTextHeight) << label.text << ", contrast " << reading.strongestContrast;
        EXPECT_GE (reading.strongestContrast, minimumContrast) << label.text << ", " << reading.textHeight << " px high";
    }
}
} // namespace korva::art::test
