/*
 * Draws the preset selector's text and its menu in one embedded typeface at a fixed height. The
 * constructor loads the typeface and sets the colours; presetFont then builds the font that both
 * the combo box and the menu items use. A menu item is laid out by cutting pieces off one
 * rectangle, so the order of the cuts decides where icon, arrow and text end up.
 */
#include "PresetLookAndFeel.h"

#include <BinaryData.h>

PresetLookAndFeel::PresetLookAndFeel()
    : presetTypeface (juce::Typeface::createSystemTypefaceFor (BinaryData::presetFont_ttf, BinaryData::presetFont_ttfSize))
{
    // Alpha 0 makes the outline and the background invisible, leaving just the selector's text.
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff3e4042));
}

juce::Font PresetLookAndFeel::presetFont() const
{
    // Without a typeface, the default one is used at the same height.
    if (presetTypeface == nullptr)
        return juce::Font (presetFontHeight);

    return juce::Font (presetTypeface).withHeight (presetFontHeight);
}

juce::Font PresetLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return presetFont();
}

void PresetLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height), menuCornerSize);
}

void PresetLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour*)
{
    if (isSeparator)
    {
        auto strip = area.reduced (5, 0);
        // Centres a line one pixel high: in a strip of 9 rows, 4 are removed above it and 4 remain
        // below.
        strip.removeFromTop (juce::roundToInt (static_cast<float> (strip.getHeight()) * 0.5f - 0.5f));

        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (static_cast<juce::uint8> (0x4c)));
        g.fillRoundedRectangle (strip.removeFromTop (1).toFloat(), menuCornerSize);
        return;
    }

    auto r = area.reduced (1);

    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (r.toFloat(), menuCornerSize);
        // The colour chosen in this branch stays set for the tick, the arrow and both texts drawn
        // further down.
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        // Disabled items and items with a colour of their own look like ordinary ones.
        g.setColour (juce::Colours::antiquewhite);
    }

    // The side inset shrinks with narrow menus: 60 pixels wide gives 3, 100 or more gives 5.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    const auto font = presetFont();
    g.setFont (font);

    // Taken off whether or not there is an icon or a tick, so that unticked and ticked texts line
    // up.
    const auto iconArea = r.removeFromLeft (juce::jmin (25, r.getWidth())).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        // An icon costs a second cut, which starts the text up to 50 pixels in rather than 25.
        r.removeFromLeft (juce::jmin (25, r.getWidth()));
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5, 0), true));
    }

    if (hasSubMenu)
    {
        const auto ascent = getPopupMenuFont().getAscent();
        // Cut from the right before the text is drawn, so that a long folder name is fitted into
        // what is left of the arrow.
        const auto arrowArea = r.removeFromRight (juce::jmin (r.getWidth(), static_cast<int> (ascent)));
        const auto x0 = static_cast<float> (arrowArea.getX());
        const auto centreY = static_cast<float> (r.getY() + r.getHeight() / 2);

        juce::Path arrow;
        arrow.startNewSubPath (x0, centreY - ascent * 0.5f);
        arrow.lineTo (x0 + ascent * 0.6f, centreY);
        arrow.lineTo (x0, centreY + ascent * 0.5f);
        g.strokePath (arrow, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (presetFontHeight * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r.toFloat(), juce::Justification::centredRight, true);
    }
}
