#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the preset selector and its drop-down menu: the selector's text in the
    embedded typeface with no box around it, a black menu with light text, the
    library's highlight colours, and sub-menu arrows for folders. */
class PresetLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetLookAndFeel();
    ~PresetLookAndFeel() override = default;

    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    static constexpr float presetFontHeight = 25.0f;

    float menuCornerSize = 0.0f;

private:
    juce::Font presetFont() const;

    // Created once from the embedded font bytes, instead of on every draw.
    juce::Typeface::Ptr presetTypeface;
};
