/*
 * Draws single popup menu items into off-screen images and looks for expected colours in the areas
 * for text, tick and arrow; the selector's font and colours are queried directly. Because the
 * searches go by area and colour, they do not depend on exact glyph shapes.
 */
#include <gui/PresetLookAndFeel.h>

#include <gtest/gtest.h>

namespace
{
// Paints the background before the item, the order in which a menu draws them. Tests pass an empty
// text when the tick or arrow should be the sole source of the text colour.
juce::Image drawItem (PresetLookAndFeel& look, int width, int height, bool highlighted, bool ticked, bool hasSubMenu,
                      const juce::String& text = "Preset")
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    look.drawPopupMenuBackground (g, width, height);
    // The two fixed flags make it an active item and not a separator. The null pointers mean no
    // icon and no text colour of its own.
    look.drawPopupMenuItem (g, { 0, 0, width, height }, false, true, highlighted, ticked, hasSubMenu, text, {}, nullptr, nullptr);
    return image;
}

/** True when any pixel of the region is close to the colour. */
bool regionContains (const juce::Image& image, juce::Rectangle<int> region, juce::Colour colour)
{
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            // Each colour component may differ by up to 7, which leaves room for blending at
            // edges. Alpha is not compared.
            if (std::abs (pixel.getRed() - colour.getRed()) < 8 && std::abs (pixel.getGreen() - colour.getGreen()) < 8
                && std::abs (pixel.getBlue() - colour.getBlue()) < 8)
                return true;
        }
    return false;
}
} // namespace

TEST (PresetLookAndFeel, SelectorShowsOnlyItsTextInTheEmbeddedFont)
{
    PresetLookAndFeel look;
    juce::ComboBox box;

    const auto font = look.getComboBoxFont (box);
    EXPECT_FLOAT_EQ (font.getHeight(), 25.0f);
    EXPECT_EQ (font.getTypefaceName(), "Open Sans");
    // Zero alpha keeps the selector's box and outline invisible.
    EXPECT_EQ (look.findColour (juce::ComboBox::backgroundColourId).getAlpha(), 0);
    EXPECT_EQ (look.findColour (juce::ComboBox::outlineColourId).getAlpha(), 0);
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff3e4042));
}

TEST (PresetLookAndFeel, ItemsAreAntiqueWhiteOnBlackAndHighlightWithTheLibraryColours)
{
    PresetLookAndFeel look;

    const auto plain = drawItem (look, 300, 40, false, false, false);
    // A corner pixel lies clear of the text, so it can be compared exactly.
    EXPECT_EQ (plain.getPixelAt (1, 1), juce::Colours::black);
    EXPECT_TRUE (regionContains (plain, { 31, 5, 150, 30 }, juce::Colours::antiquewhite)) << "text after the icon area";
    EXPECT_FALSE (regionContains (plain, { 0, 0, 30, 40 }, juce::Colours::antiquewhite)) << "no tick on an unticked item";

    const auto highlighted = drawItem (look, 300, 40, true, false, false);
    EXPECT_EQ (highlighted.getPixelAt (2, 2), look.findColour (juce::PopupMenu::highlightedBackgroundColourId));
}

TEST (PresetLookAndFeel, TicksInTheIconAreaAndArrowsForSubMenus)
{
    PresetLookAndFeel look;

    // With no text, antique white in the icon area can come from nothing but the tick.
    const auto ticked = drawItem (look, 300, 40, false, true, false, {});
    EXPECT_TRUE (regionContains (ticked, { 6, 1, 25, 38 }, juce::Colours::antiquewhite));

    const auto folder = drawItem (look, 300, 40, false, false, true, {});
    EXPECT_TRUE (regionContains (folder, { 270, 1, 29, 38 }, juce::Colours::antiquewhite)) << "arrow at the right edge";
    EXPECT_FALSE (regionContains (folder, { 6, 1, 25, 38 }, juce::Colours::antiquewhite));
}
