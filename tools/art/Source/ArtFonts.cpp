/*
 * Loads four typefaces from files at construction and hands out sized fonts made from them. A face
 * that fails to load stops construction with an exception, so a finished object holds all four and
 * the lookup needs no null check.
 */
#include "ArtFonts.h"

#include <stdexcept>

namespace korva::art
{
namespace
{
    juce::Typeface::Ptr loadFace (const juce::File& directory, const char* fileName)
    {
        juce::MemoryBlock bytes;
        const auto file = directory.getChildFile (fileName);

        // An empty file counts as unreadable, so the message names the real cause and not a
        // parsing failure.
        if (! file.loadFileAsData (bytes) || bytes.getSize() == 0)
            throw std::runtime_error ("cannot read font " + file.getFullPathName().toStdString());

        auto face = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());

        if (face == nullptr)
            throw std::runtime_error ("cannot parse font " + file.getFullPathName().toStdString());

        return face;
    }
}

ArtFonts::ArtFonts (const juce::File& fontDirectory)
    : regular (loadFace (fontDirectory, "OpenSans-Regular.ttf")),
      semibold (loadFace (fontDirectory, "OpenSans-Semibold.ttf")),
      bold (loadFace (fontDirectory, "OpenSans-Bold.ttf")),
      extraBold (loadFace (fontDirectory, "OpenSans-ExtraBold.ttf"))
{
}

juce::Font ArtFonts::get (Weight weight, float height, float extraKerning) const
{
    // Whatever is not one of the first three weights gets extraBold, so a weight added to the enum
    // needs its own branch here.
    const auto& face = weight == Weight::regular    ? regular
                     : weight == Weight::semibold   ? semibold
                     : weight == Weight::bold       ? bold
                                                    : extraBold;
    juce::Font font (face);
    font.setHeight (height);
    font.setExtraKerningFactor (extraKerning);
    return font;
}
} // namespace korva::art
