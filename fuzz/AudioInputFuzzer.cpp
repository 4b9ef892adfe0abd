// Audio files as users hand them to korva-render: any bytes at all, read from memory by the
// renderer's own reading layer (AudioInput) from the header to the end of the stream, in
// blocks as the renderer reads them. Every input is either refused with a reason or read to
// its end within the limits the layer promises; nothing may crash, overrun, hang or leak.

#include "FuzzSupport.h"

#include <tools/render/AudioInput.h>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // A report made while an MP3 is decoded must not go where the decoder's warnings go.
    AudioInput::silenceDecoderWarnings (false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    try
    {
        AudioInput input (std::make_unique<juce::MemoryInputStream> (data, size, false));

        fuzz::require (input.numChannels() >= 1 && input.numChannels() <= AudioInput::maxChannels, "the channel count is within the limits");
        fuzz::require (input.sampleRate() >= AudioInput::minSampleRate && input.sampleRate() <= AudioInput::maxSampleRate, "the sample rate is within the limits");
        fuzz::require (input.announcedLength() >= 0 && input.announcedLength() <= AudioInput::maxFramesPerByte * static_cast<juce::int64> (size),
                       "the announced length is one the bytes can hold");
        fuzz::require (input.formatName().isNotEmpty(), "the format has a name");

        // Blocks of the renderer's default size, with a guard sample after each channel's block.
        constexpr int blockSize = 512;
        juce::AudioBuffer<float> block (input.numChannels(), blockSize + 1);

        for (;;)
        {
            for (int channel = 0; channel < input.numChannels(); ++channel)
                block.setSample (channel, blockSize, 12345.0f);

            const auto got = input.read (block, blockSize);
            fuzz::require (got >= 0 && got <= blockSize, "a read delivers at most what was asked");

            for (int channel = 0; channel < input.numChannels(); ++channel)
                fuzz::require (block.getSample (channel, blockSize) == 12345.0f, "a read writes only the block it was given");

            if (got < blockSize)
            {
                fuzz::require (input.read (block, blockSize) == 0, "a stream that ended stays ended");
                break;
            }
        }

        fuzz::require (input.framesRead() <= AudioInput::maxFramesPerByte * static_cast<juce::int64> (size), "the stream held no more than its bytes can");
    }
    catch (const AudioInputError& error)
    {
        fuzz::require (error.reason.isNotEmpty() && ! error.reason.containsChar ('\n'), "a refusal gives a one-line reason");
    }

    return 0;
}
