/*
 * Renders one loud tone to 32-bit float as a reference that keeps its peaks above 1.0, then to 16
 * and 24 bits in five file formats. Each integer file is decoded through the same AudioInput
 * reader as the reference and compared with it index by index. Only samples the reference holds
 * beyond full scale are judged.
 */
#include "RenderTestFixture.h"

#include <tools/render/AudioInput.h>

namespace
{
using RenderOutputClipTest = RenderCommandFixture;

juce::AudioBuffer<float> readAny (const juce::File& file)
{
    AudioInput input (file.createInputStream());
    juce::AudioBuffer<float> samples (input.numChannels(), static_cast<int> (input.announcedLength()) + 16);
    juce::AudioBuffer<float> block (input.numChannels(), 256);
    int position = 0;
    for (int got; (got = input.read (block, 256)) > 0; position += got)
        for (int channel = 0; channel < input.numChannels(); ++channel)
            samples.copyFrom (channel, position, block, channel, 0, juce::jmin (got, samples.getNumSamples() - position));
    // `position` counts the samples really delivered, not those announced, so the length check in
    // the test sees a short stream. `true` keeps the decoded samples through the resize.
    samples.setSize (input.numChannels(), position, true);
    return samples;
}
} // namespace

TEST_F (RenderOutputClipTest, IntegerOutputClipsAtFullScaleInEveryFormat)
{
    // A loud tone 24 dB up goes far past full scale; integer samples must stop at it, not wrap round.
    writeSignal ("loud.wav", 48000.0, 1, 4800, [] (int, int i) { return 0.9f * static_cast<float> (std::sin (i * 0.02)); });
    ASSERT_EQ (run ({ "loud.wav", "float.wav", "--bits", "32", "--postgain", "24" }).exitCode, 0);
    const auto reference = readAny (folder.getChildFile ("float.wav"));
    ASSERT_GT (reference.getMagnitude (0, reference.getNumSamples()), 2.0f) << "the render goes over full scale";

    for (const auto* format : { "wav", "flac", "aiff", "caf", "w64" })
    {
        for (const auto* bits : { "16", "24" })
        {
            SCOPED_TRACE (juce::String (format) + ", " + bits + " bits");
            const auto name = juce::String ("clipped-") + bits + "." + format;
            ASSERT_EQ (run ({ "loud.wav", name, "--bits", bits, "--postgain", "24" }).exitCode, 0);
            const auto clipped = readAny (folder.getChildFile (name));
            // Equal lengths make index i the same moment in both files and keep the loop below
            // within both buffers.
            ASSERT_EQ (clipped.getNumSamples(), reference.getNumSamples());

            for (int i = 0; i < reference.getNumSamples(); ++i)
            {
                const auto expected = reference.getSample (0, i);
                if (std::abs (expected) > 1.0f)
                {
                    // A reference of -3.2 must read back as about -1.0. The tolerance leaves room
                    // for the highest 16-bit value, 32767/32768.
                    ASSERT_NEAR (clipped.getSample (0, i), expected > 0.0f ? 1.0f : -1.0f, 1.0e-3f) << "sample " << i;
                }
            }
        }
    }
}
