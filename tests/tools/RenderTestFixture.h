#pragma once

#include <plugin/PluginProcessor.h>
#include <tools/render/RenderCommand.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

/** The lines of a report or of standard error, without the last line's end. */
inline juce::StringArray linesOf (const std::string& text)
{
    return juce::StringArray::fromLines (juce::String (text).trimEnd());
}

struct RenderRun
{
    int exitCode;
    std::string out, err;
};

/** A working folder for the renderer's files and a documents folder of its own for the
    preset folder, both temporary; helpers to write and read audio there. */
class RenderCommandFixture : public ::testing::Test
{
protected:
    juce::TemporaryFile folderName, documentsName;
    juce::File folder, documents;

    void SetUp() override
    {
        folder = folderName.getFile();
        documents = documentsName.getFile();
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (documents.createDirectory());
    }

    void TearDown() override
    {
        folder.deleteRecursively();
        documents.deleteRecursively();
    }

    RenderRun run (const juce::StringArray& arguments)
    {
        std::ostringstream out, err;
        const auto code = runRenderCommand (arguments, folder, documents, out, err);
        return { code, out.str(), err.str() };
    }

    /** A run whose standard input holds `input`. */
    RenderRun run (const juce::StringArray& arguments, const std::string& input)
    {
        std::istringstream in (input);
        std::ostringstream out, err;
        const auto code = runRenderCommand (arguments, folder, documents, out, err, false, &in);
        return { code, out.str(), err.str() };
    }

    /** Writes a 32-bit float WAV of `numSamples` from a function of (channel, sample). */
    juce::AudioBuffer<float> writeSignal (const juce::String& name, double sampleRate, int channels, int numSamples,
                                          const std::function<float (int, int)>& sampleAt)
    {
        juce::AudioBuffer<float> signal (channels, numSamples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < numSamples; ++i)
                signal.setSample (c, i, sampleAt (c, i));

        auto stream = std::make_unique<juce::FileOutputStream> (folder.getChildFile (name));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (channels), 32, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (signal, 0, numSamples);
        return signal;
    }

    /** A short stereo test tone: 440 Hz at -6 dBFS on the left, 97 Hz on the right. */
    juce::AudioBuffer<float> writeTone (const juce::String& name, double sampleRate, int numSamples)
    {
        return writeSignal (name, sampleRate, 2, numSamples, [sampleRate] (int channel, int i)
        {
            const auto t = i / sampleRate;
            return channel == 0 ? 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t))
                                : 0.3f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 97.0 * t));
        });
    }

    /** Reads any file the renderer writes (WAV or FLAC); empty when it cannot. */
    juce::AudioBuffer<float> readAudio (const juce::String& name, double& sampleRate, int* bits = nullptr)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (folder.getChildFile (name)));
        if (reader == nullptr)
            return {};
        sampleRate = reader->sampleRate;
        if (bits != nullptr)
            *bits = static_cast<int> (reader->bitsPerSample);
        juce::AudioBuffer<float> samples (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
        return samples;
    }

    juce::AudioBuffer<float> readWav (const juce::String& name, double& sampleRate) { return readAudio (name, sampleRate); }

    int filesInFolder() const { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories); }
};
