// The guide's figures: what they measure comes from the processor, and the committed
// pictures under docs/guide/ are what korva-guide-figures draws today.

#include "GuideFigures.h"

#include <plugin/EditorSettings.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <map>

namespace
{
// The processors of a test keep their presets in a folder of their own.
class GuideFigures : public ::testing::Test
{
protected:
    const EditorSettings::ScopedSandbox sandbox { "korva-guide-figures-tests" };

    HarmonicResult measure (int driveType, float preDriveDb, double levelDb, bool power = true) const
    {
        HarmonicSetup setup;
        setup.driveType = driveType;
        setup.preDriveDb = preDriveDb;
        setup.inputLevelDb = levelDb;
        setup.power = power;
        return measureHarmonics (setup, sandbox.documents());
    }
};

juce::Image committedFigure (const std::string& name)
{
    const auto file = juce::File (KORVA_GUIDE_FIGURES_DIR).getChildFile (name);
    auto image = juce::ImageFileFormat::loadFrom (file);
    EXPECT_TRUE (image.isValid()) << "cannot read " << file.getFullPathName();
    return image;
}

// A pixel may differ from the committed one by this many levels (of 255) in a channel: the
// rounding of anti-aliased edges. The figure code rounds what it measures before drawing, so
// that another compiler's last bits do not move anything; no pixel may differ by more, so
// that a changed label (even a full stop), measurement, curve or setting fails.
constexpr int levelTolerance = 2;

struct Difference
{
    long differing = 0, total = 0;
    int largest = 0;
};

Difference compare (const juce::Image& committed, int width, int height, const std::function<juce::Colour (int, int)>& fresh)
{
    Difference difference;
    difference.total = static_cast<long> (width) * height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto a = committed.getPixelAt (x, y), b = fresh (x, y);
            const auto largest = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                             std::abs (a.getBlue() - b.getBlue()) });
            difference.largest = std::max (difference.largest, largest);
            if (largest > levelTolerance)
                ++difference.differing;
        }
    return difference;
}

void expectMatches (const std::string& name, const Difference& difference)
{
    EXPECT_EQ (difference.differing, 0)
        << "docs/guide/" << name << " is not what korva-guide-figures draws: " << difference.differing << " of "
        << difference.total << " pixels differ (by up to " << difference.largest
        << " levels); run korva-guide-figures and commit its figures";
}
} // namespace

TEST_F (GuideFigures, CommittedDriveTypeFiguresAreWhatTheToolDraws)
{
    for (int driveType = 1; driveType <= 6; ++driveType)
    {
        const auto name = driveTypeFigureName (driveType);
        const auto committed = committedFigure (name);
        if (! committed.isValid())
            continue;

        const auto fresh = drawDriveTypeFigure (measureDriveType (driveType, sandbox.documents()));
        ASSERT_EQ (committed.getWidth(), fresh.width()) << name;
        ASSERT_EQ (committed.getHeight(), fresh.height()) << name;

        const auto& rgb = fresh.rgb();
        expectMatches (name, compare (committed, fresh.width(), fresh.height(), [&] (int x, int y)
        {
            const auto* pixel = &rgb[(static_cast<size_t> (y) * static_cast<size_t> (fresh.width()) + static_cast<size_t> (x)) * 3];
            return juce::Colour (pixel[0], pixel[1], pixel[2]);
        }));
    }
}

TEST_F (GuideFigures, CommittedEditorFigureIsWhatTheToolDraws)
{
    const auto committed = committedFigure (editorControlsFigureName);
    ASSERT_TRUE (committed.isValid());

    const auto fresh = drawEditorControlsFigure();
    ASSERT_EQ (committed.getWidth(), fresh.getWidth());
    ASSERT_EQ (committed.getHeight(), fresh.getHeight());
    expectMatches (editorControlsFigureName,
                   compare (committed, fresh.getWidth(), fresh.getHeight(), [&] (int x, int y) { return fresh.getPixelAt (x, y); }));
}

TEST_F (GuideFigures, HarmonicsAreWhatTheProcessorAddsToTheSine)
{
    // Power off, the processor passes the sine through: the measurement finds its level and
    // nothing else. Power on, the same sine comes out with the drive stage's harmonics.
    for (const auto level : { -24.0, -6.0 })
    {
        const auto passed = measure (6, -24.0f, level, false);
        EXPECT_NEAR (passed.fundamentalDbfs, level, 0.01) << "the sine's own level, at " << level << " dBFS";
        EXPECT_LT (passed.totalDb(), -100.0) << "a sine passed through has no harmonics, at " << level << " dBFS";

        const auto driven = measure (6, -24.0f, level, true);
        EXPECT_GT (driven.totalDb(), passed.totalDb() + 20.0) << "drive type 6 adds harmonics, at " << level << " dBFS";
    }
}

TEST_F (GuideFigures, DriveTypeSixAddsMoreHarmonicsThanTypeOneAtTheSameLevel)
{
    // From -12 dBFS up. At -24 dBFS (below the compressor's threshold at this DRIVE) type 6's
    // clipper is hardly reached, while type 1's curve bends at zero, which gives even
    // harmonics at any level: there type 1 adds more.
    for (const auto level : { guideFigures::inputLevelsDb[1], guideFigures::inputLevelsDb[2] })
    {
        const auto soft = measure (1, guideFigures::harmonicsPreDriveDb, level);
        const auto hard = measure (6, guideFigures::harmonicsPreDriveDb, level);
        EXPECT_GT (hard.totalDb(), soft.totalDb() + 6.0) << level << " dBFS";
        // Type 1's stage is asymmetric (mostly the second harmonic), type 6's symmetric (odd ones).
        EXPECT_GT (soft.harmonicDb (2), soft.harmonicDb (3)) << level << " dBFS";
        EXPECT_GT (hard.harmonicDb (3), hard.harmonicDb (2)) << level << " dBFS";
    }
}

TEST_F (GuideFigures, TransferCurveGivesTheProcessorsGainForSmallSignals)
{
    // Far below the compressor's threshold (DRIVE at MIN, a -40 dBFS sine) the processor's
    // gain for the sine is the curve's slope around zero.
    for (int driveType = 1; driveType <= 6; ++driveType)
    {
        const auto curve = transferCurve (driveType, -48.0f, 2001, sandbox.documents());
        const auto& below = curve[999];
        const auto& above = curve[1001];
        const auto slope = (above.output - below.output) / (above.input - below.input);
        const auto measured = measure (driveType, -48.0f, -40.0);
        EXPECT_NEAR (measured.fundamentalDbfs, -40.0 + juce::Decibels::gainToDecibels (slope), 0.05) << "drive type " << driveType;
    }
}
