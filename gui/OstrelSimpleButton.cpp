/*
 * Scales one half of a two-frame picture into the upper half of the button, and draws nothing
 * without a valid picture.
 */
#include "OstrelSimpleButton.h"

void OstrelSimpleButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    if (! buttonImage.isValid())
        return;

    const auto frameHeight = buttonImage.getHeight() / 2;
    const auto drawnHeight = getHeight() / 2;
    g.drawImage (buttonImage, 0, 0, getWidth(), drawnHeight,
                 0, sourceRowFor (buttonImage.getHeight(), shouldDrawButtonAsDown), buttonImage.getWidth(), frameHeight, false);
}
