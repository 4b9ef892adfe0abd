/*
 * Writes blocks of float samples through one of two back ends, libsndfile or a JUCE writer, chosen
 * by format in the constructor. After construction exactly one of the two writer pointers is set,
 * and write and commit branch on that. Samples go to the temporary file; commit closes it first
 * and then moves it onto the target. Calls run in one order: any number of writes, then one
 * commit, after which nothing more can be written.
 */
#include "OutputFile.h"

#include "RenderError.h"

#include <sndfile.h>

namespace
{
juce::String cannotWrite (const juce::File& target, const juce::String& reason)
{
    return "cannot write output '" + target.getFullPathName() + "': " + reason;
}
} // namespace

// Owns the libsndfile handle. The destructor closes it when a render is abandoned before commit;
// after commit the handle is null and is left alone. The interleaving buffer lives here so that
// its memory is reused from block to block.
struct OutputFile::SndfileWriter
{
    SNDFILE* file = nullptr;
    int channels = 0;
    std::vector<float> interleaved;

    ~SndfileWriter()
    {
        if (file != nullptr)
            sf_close (file);
    }
};

OutputFile::OutputFile (const juce::File& targetFile, OutputFormat format, double sampleRate, int channels, int bitsPerSample)
    : target (targetFile), temporary (targetFile)
{
    if (format == OutputFormat::aiff || format == OutputFormat::caf || format == OutputFormat::w64)
    {
        SF_INFO info {};
        info.samplerate = juce::roundToInt (sampleRate);
        info.channels = channels;
        // libsndfile wants the container and the sample encoding combined in one value: 24-bit CAF
        // becomes SF_FORMAT_CAF | SF_FORMAT_PCM_24. A depth other than 16 or 24 is written as
        // float.
        info.format = (format == OutputFormat::aiff ? SF_FORMAT_AIFF : format == OutputFormat::caf ? SF_FORMAT_CAF : SF_FORMAT_W64)
                    | (bitsPerSample == 16 ? SF_FORMAT_PCM_16 : bitsPerSample == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT);

        sndfileWriter = std::make_unique<SndfileWriter>();
        sndfileWriter->channels = channels;
        sndfileWriter->file = sf_open (temporary.getFile().getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        if (sndfileWriter->file == nullptr)
            throw RenderError { cannotWrite (target, describeFormat (format, bitsPerSample) + " cannot hold "
                                                         + juce::String (channels) + " channels at " + juce::String (sampleRate) + " Hz") };

        // Samples beyond full scale are clipped, as JUCE's writers do, instead of wrapping round.
        sf_command (sndfileWriter->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        return;
    }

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
    // The writer gets a raw pointer and owns the stream only if creation succeeds. Until the null
    // check below has passed, the unique_ptr keeps it, so the exception path still frees it.
    writer.reset (audioFormat->createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (channels),
                                                bitsPerSample, {}, quality));
    if (writer == nullptr)
        throw RenderError { cannotWrite (target, describeFormat (format, bitsPerSample) + " cannot hold "
                                                     + juce::String (channels) + " channels at " + juce::String (sampleRate) + " Hz") };

    stream.release(); // the writer owns it now
}

// Defined here because destroying the unique_ptr needs the complete SndfileWriter. Members go in
// reverse order of declaration, so both writers close the temporary file before TemporaryFile
// deletes it.
OutputFile::~OutputFile() = default;

void OutputFile::write (const juce::AudioBuffer<float>& samples)
{
    if (sndfileWriter != nullptr)
    {
        const auto frames = samples.getNumSamples();
        auto& interleaved = sndfileWriter->interleaved;
        interleaved.resize (static_cast<size_t> (frames) * static_cast<size_t> (sndfileWriter->channels));
        // Frames lie one after another with their channels side by side: in stereo, channel 1 of
        // frame 3 lands at index 3 * 2 + 1 = 7.
        for (int channel = 0; channel < sndfileWriter->channels; ++channel)
            for (int i = 0; i < frames; ++i)
                interleaved[static_cast<size_t> (i * sndfileWriter->channels + channel)] = samples.getSample (channel, i);

        // sf_writef_float counts frames, not single samples, so a smaller result means a short
        // write.
        if (sf_writef_float (sndfileWriter->file, interleaved.data(), frames) != frames)
            throw RenderError { cannotWrite (target, "write failed") };
        return;
    }

    if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
        throw RenderError { cannotWrite (target, "write failed") };
}

void OutputFile::commit (bool replace)
{
    writer.reset(); // flushes and closes the temporary file
    // The handle is set to null before the result is checked, so the destructor cannot close it a
    // second time, even when this throws.
    if (sndfileWriter != nullptr && sf_close (std::exchange (sndfileWriter->file, nullptr)) != 0)
        throw RenderError { cannotWrite (target, "write failed") };

    if (! replace && target.exists())
        throw RenderError { cannotWrite (target, "it exists (--overwrite replaces it)") };

    if (! temporary.overwriteTargetFileWithTemporary())
        throw RenderError { cannotWrite (target, "could not move the result into place") };
}

juce::String describeFormat (OutputFormat format, int bitsPerSample)
{
    return juce::String (bitsPerSample) + "-bit " + (bitsPerSample == 32 ? "float " : "")
         + formatTitle (format);
}
