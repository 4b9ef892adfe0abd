#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A push button drawn from a two-frame picture: the upper frame at rest, the lower
    frame while held down. The picture fills the upper half of the button's bounds;
    the lower half is invisible but still takes clicks. */
class OstrelSimpleButton : public juce::Button
{
public:
    explicit OstrelSimpleButton (const juce::String& buttonName) : juce::Button (buttonName) {}
    ~OstrelSimpleButton() override = default;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The source row drawn: the lower frame while down; mouse-over changes nothing. */
    static int sourceRowFor (int imageHeight, bool isDown) { return isDown ? imageHeight / 2 : 0; }

    juce::Image buttonImage;
};
