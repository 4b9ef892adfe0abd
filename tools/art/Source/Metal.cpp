/*
 * Computes metal surfaces pixel by pixel and draws blurred shadows. Both finishes add one
 * brightness offset to the red, green and blue of a base colour, and toByte clamps the sum. Their
 * noise comes from a juce::Random seeded by the caller, so adding, removing or reordering random
 * calls changes the pattern from that point on.
 */
#include "Metal.h"

#include <vector>

namespace korva::art
{
namespace
{
    // Running-sum box blur along one line, wrapping at the ends so the grain
    // has no seam at the picture's edges.
    std::vector<float> boxBlur (const std::vector<float>& in, int length)
    {
        // The window starts length / 2 samples before x and holds length samples: 45 gives -22 to
        // 22, 90 gives -45 to 44. Each step adds the sample entering on the right and drops the
        // one leaving on the left. (i + n) % n mends a single wrap only, so the input needs at
        // least length / 2 samples.
        const auto n = (int) in.size();
        std::vector<float> out ((size_t) n);
        double sum = 0.0;

        for (int i = -length / 2; i < length - length / 2; ++i)
            sum += in[(size_t) ((i + n) % n)];

        for (int x = 0; x < n; ++x)
        {
            out[(size_t) x] = (float) (sum / length);
            sum += in[(size_t) ((x + length - length / 2) % n)];
            sum -= in[(size_t) ((x - length / 2 + n) % n)];
        }

        return out;
    }

    juce::uint8 toByte (float v) { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (v)); }
}

juce::Image makeBrushedMetal (int width, int height, juce::Colour base, float strength,
                              juce::uint32 seed, juce::Image::PixelFormat format)
{
    // Left uncleared, since the loops write every pixel.
    juce::Image image (format, width, height, false, juce::SoftwareImageType());
    juce::Random random ((juce::int64) seed);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    std::vector<float> grain ((size_t) width);
    float slowTone = 0.0f;

    for (int y = 0; y < height; ++y)
    {
        for (auto& v : grain)
            v = random.nextFloat() * 2.0f - 1.0f;

        // Two passes of a long blur stretch the noise into brush strokes.
        const auto strokes = boxBlur (boxBlur (grain, 90), 45);

        // Each row is one pass of the brush: a little brighter or darker as a
        // whole, drifting slowly down the sheet.
        slowTone = slowTone * 0.97f + (random.nextFloat() - 0.5f) * 0.35f;
        const auto rowTone = (random.nextFloat() - 0.5f) * 0.55f + slowTone;

        for (int x = 0; x < width; ++x)
        {
            // Averaging shrinks the noise well below its -1..1 range, and the factor 9 lifts it
            // back to a level comparable with the row tone. With strength 4, a rowTone of 0.2 and
            // a stroke of 0.05 give 4 * (0.2 + 0.45) = 2.6 levels.
            const auto delta = strength * (rowTone + strokes[(size_t) x] * 9.0f);
            const auto colour = juce::Colour (toByte (base.getRed() + delta),
                                              toByte (base.getGreen() + delta),
                                              toByte (base.getBlue() + delta));
            pixels.setPixelColour (x, y, colour);
        }
    }

    return image;
}

juce::Image makeSpunMetalDisc (int width, int height, juce::Point<float> centre, float radius,
                               juce::Colour base, float sheen, float lightDegrees, juce::uint32 seed)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    // Concentric rings of slightly different brightness: one value per radius.
    juce::Random random ((juce::int64) seed);
    const auto ringCount = (int) std::ceil (radius) + 2;
    std::vector<float> ringTone ((size_t) ringCount);
    float drift = 0.0f;

    for (auto& t : ringTone)
    {
        drift = drift * 0.8f + (random.nextFloat() - 0.5f) * 0.6f;
        t = drift;
    }

    const auto lightAngle = juce::degreesToRadians (lightDegrees);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto dx = (float) x + 0.5f - centre.x;
            const auto dy = (float) y + 0.5f - centre.y;
            const auto r = std::sqrt (dx * dx + dy * dy);
            // Fades over one pixel at the rim: with radius 100, a distance of 99.5 gives 1, 100
            // gives 0.5 and 100.5 gives 0.
            const auto coverage = juce::jlimit (0.0f, 1.0f, radius - r + 0.5f);

            if (coverage <= 0.0f)
                continue;

            // A spun surface catches the light in two opposite wedges, along
            // the light's direction.
            const auto angle = std::atan2 (dx, -dy);
            // The angle is measured clockwise from twelve o'clock, with y growing downwards.
            // Doubling it makes both opposite sides peak, and the power narrows them: 15 degrees
            // off, 0.866 to the sixth is 0.42, which adds 14 levels at a sheen of 34.
            const auto facing = std::cos (2.0f * (angle - lightAngle));
            const auto band = std::pow (juce::jmax (0.0f, facing), 6.0f);
            const auto ringIndex = juce::jlimit (0, ringCount - 1, (int) r);
            const auto delta = sheen * band + ringTone[(size_t) ringIndex] * 1.2f;

            const auto colour = juce::Colour (toByte (base.getRed() + delta),
                                              toByte (base.getGreen() + delta),
                                              toByte (base.getBlue() + delta))
                                    .withAlpha (coverage);
            pixels.setPixelColour (x, y, colour);
        }
    }

    return image;
}

void drawSoftShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour,
                     int blurRadius, juce::Point<int> offset)
{
    // Paints the shadow alone; a caller that wants the shape on top has to fill it afterwards.
    juce::DropShadow (colour, blurRadius, offset).drawForPath (g, shape);
}
} // namespace korva::art
