#include "OutputFile.h"

#include "RenderError.h"

namespace
{
juce::String cannotWrite (const juce::File& target, const juce::String& reason)
{
    return "cannot write output '" + target.getFullPathName() + "': " + reason;
}
} // namespace

OutputFile::OutputFile (const juce::File& targetFile, OutputFormat format, double sampleRate, int channels, int bitsPerSample)
    : target (targetFile), temporary (targetFile)
{
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

    if (! stream->openedOk())
        throw RenderError { cannotWrite (target, stream->getStatus().getErrorMessage()) };

    std::unique_ptr<juce::AudioFormat> audioFormat;
    if (format == OutputFormat::flac)
        audioFormat = std::make_unique<juce::FlacAudioFormat>();
    else
        audioFormat = std::make_unique<juce::WavAudioFormat>();

    // FLAC's encoder takes a compression level as its quality; 5 is the flac tool's default.
    const auto quality = format == OutputFormat::flac ? 5 : 0;
    writer.reset (audioFormat->createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (channels),
                                                bitsPerSample, {}, quality));
    if (writer == nullptr)
        throw RenderError { cannotWrite (target, describeFormat (format, bitsPerSample) + " cannot hold "
                                                     + juce::String (channels) + " channels at " + juce::String (sampleRate) + " Hz") };

    stream.release(); // the writer owns it now
}

OutputFile::~OutputFile() = default;

void OutputFile::write (const juce::AudioBuffer<float>& samples)
{
    if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
        throw RenderError { cannotWrite (target, "write failed") };
}

void OutputFile::commit (bool replace)
{
    writer.reset(); // flushes and closes the temporary file

    if (! replace && target.exists())
        throw RenderError { cannotWrite (target, "it exists (--overwrite replaces it)") };

    if (! temporary.overwriteTargetFileWithTemporary())
        throw RenderError { cannotWrite (target, "could not move the result into place") };
}

juce::String describeFormat (OutputFormat format, int bitsPerSample)
{
    return juce::String (bitsPerSample) + "-bit " + (bitsPerSample == 32 ? "float " : "")
         + (format == OutputFormat::flac ? "FLAC" : "WAV");
}
