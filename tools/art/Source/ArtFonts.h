#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korva::art
{
// The Open Sans faces used for every printed label, loaded from their files so
// that the pictures never depend on which fonts the machine has installed.
class ArtFonts
{
public:
    enum class Weight { regular, semibold, bold, extraBold };

    // Throws std::runtime_error when a face cannot be read from fontDirectory.
    explicit ArtFonts (const juce::File& fontDirectory);

    juce::Font get (Weight weight, float height, float extraKerning = 0.0f) const;

private:
    juce::Typeface::Ptr regular, semibold, bold, extraBold;
};
} // namespace korva::art
