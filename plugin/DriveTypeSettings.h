#pragma once

#include <juce_dsp/juce_dsp.h>

/** Compressor settings and output-level compensation for one drive-type position. */
struct DriveTypeSettings
{
    float releaseMs;
    float ratio;
    float attackMs;
    double positionOffsetDb; // subtracted from the output gain to level-match the position
};

/** The six positions of the drive-type switch, slow (1) to fast (6). */
inline constexpr DriveTypeSettings driveTypeTable[6] = {
    { 20.0f, 2.0f, 25.0f, -6.6 },
    { 10.0f, 3.0f, 15.0f, -6.2 },
    { 8.0f, 4.0f, 9.0f, -5.8 },
    { 6.0f, 6.0f, 7.0f, -4.2 },
    { 3.0f, 8.0f, 4.0f, -2.2 },
    { 1.0f, 10.0f, 1.0f, 0.0 },
};

/** The row for a drive type, or nullptr outside 1 to 6. */
inline const DriveTypeSettings* findDriveTypeSettings (int driveType)
{
    return driveType >= 1 && driveType <= 6 ? &driveTypeTable[driveType - 1] : nullptr;
}

/** Sets up the compressor for a block: its threshold follows the pre-drive, so that a
    hotter drive compresses sooner, and its ballistics follow the drive type.
    Returns the drive type's position offset (0 dB outside 1 to 6). */
inline double applyCompressorSettings (juce::dsp::Compressor<float>& compressor, float preDriveDb, int driveType)
{
    compressor.setThreshold (-(64.0f + preDriveDb));

    const auto* settings = findDriveTypeSettings (driveType);

    if (settings == nullptr)
        return 0.0;

    compressor.setRelease (settings->releaseMs);
    compressor.setRatio (settings->ratio);
    compressor.setAttack (settings->attackMs);
    return settings->positionOffsetDb;
}

/** The output gain that compensates the pre-drive and the drive type's position. */
inline float outputGainDecibels (float postGainDb, float preDriveDb, double positionOffsetDb)
{
    return static_cast<float> (static_cast<double> (postGainDb) - static_cast<double> (preDriveDb) / 1.2
                               - positionOffsetDb - 4.2);
}
