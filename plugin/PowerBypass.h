#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A click-free bypass for the power switch.

    Switching off crossfades the output to the untouched input over a short ramp,
    switching on crossfades back. The processing keeps running underneath so that it
    has no stale state when it is heard again; only the blend changes.
*/
class PowerBypass
{
public:
    static constexpr double fadeSeconds = 0.05;

    /** Message or preparation thread: sizes the input copy, jumps to the switch's state. */
    void prepare (double sampleRate, int maxChannels, int maxBlockSize, bool powerOn);

    /** Audio thread, once per block. */
    void setPowerOn (bool powerOn) { bypassAmount.setTargetValue (powerOn ? 0.0f : 1.0f); }

    /** True while any part of the output must come from the untouched input. */
    bool isBlending() const { return bypassAmount.isSmoothing() || bypassAmount.getTargetValue() > 0.0f; }

    /** Audio thread: keeps a copy of the untouched input when the blend needs it. */
    void captureInput (const juce::AudioBuffer<float>& input);

    /** Audio thread: blends the captured input into the processed block. */
    void apply (juce::AudioBuffer<float>& processed);

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bypassAmount;
    juce::AudioBuffer<float> untouchedInput;
    bool captured = false;
};
