/*
 * Writes audio to a temporary file and gives it the target's name only once everything has been
 * written. AIFF, CAF and W64 go through libsndfile, WAV and FLAC through a JUCE writer, and
 * exactly one of the two exists after construction. Both write into the same checked file, whose
 * failure state is consulted after each write and at the end. The calls run in one order:
 * construct, write any number of blocks, commit once; destruction without a commit discards the
 * result.
 */
#include "OutputFile.h"

#include "CheckedFileStream.h"
#include "RenderError.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>

namespace
{
juce::String cannotWrite (const juce::File& target, const juce::String& reason)
{
    return "cannot write output '" + target.getFullPathName() + "': " + reason;
}

// libsndfile writes through the checked file too, so its header rewrite at sf_close is checked.
sf_count_t outputLength (void* user) { return static_cast<CheckedFileStream*> (user)->length(); }
sf_count_t outputTell (void* user) { return static_cast<CheckedFileStream*> (user)->getPosition(); }

// libsndfile expects the new absolute position, or -1 when the seek failed. Any `whence` other
// than current or end counts from the start.
sf_count_t outputSeek (sf_count_t offset, int whence, void* user)
{
    auto& file = *static_cast<CheckedFileStream*> (user);
    const auto base = whence == SEEK_CUR ? file.getPosition() : whence == SEEK_END ? file.length() : 0;
    return file.setPosition (base + offset) ? file.getPosition() : -1;
}

// readAt takes an explicit offset, so the position is advanced by hand to give libsndfile the
// behaviour of an ordinary read.
sf_count_t outputRead (void* destination, sf_count_t count, void* user)
{
    auto& file = *static_cast<CheckedFileStream*> (user);
    const auto got = file.readAt (file.getPosition(), destination, count);
    file.setPosition (file.getPosition() + got);
    return got;
}

sf_count_t outputWrite (const void* data, sf_count_t count, void* user)
{
    // All or nothing: a failed write is reported as 0 items, never as a partial count.
    return static_cast<CheckedFileStream*> (user)->write (data, static_cast<size_t> (count)) ? count : 0;
}

/** Moves the finished file to the target; without `replace`, never over a file that is there. */
int moveIntoPlace (const juce::File& from, const juce::File& to, bool replace)
{
    const auto source = from.getFullPathName(), destination = to.getFullPathName();
    if (! replace)
    {
        // The kernel checks and renames in one step, so a file that appears at the last moment is
        // not replaced.
        if (::renameat2 (AT_FDCWD, source.toRawUTF8(), AT_FDCWD, destination.toRawUTF8(), RENAME_NOREPLACE) == 0)
            return 0;
        // Some file systems cannot refuse to replace; there the check and the move are two steps.
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        if (to.exists())
            return EEXIST;
    }
    // rename puts the new file in place of an old one in a single step, so the target name never
    // shows a half-written file.
    return std::rename (source.toRawUTF8(), destination.toRawUTF8()) == 0 ? 0 : errno;
}
} // namespace

// Owns the libsndfile handle and a buffer reused from block to block. commit() takes the handle
// out before closing it, so the destructor closes only one that was never committed.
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
    : target (targetFile), temporary (targetFile), file (std::make_unique<CheckedFileStream> (temporary.getFile()))
{
    if (file->failed())
        failWriting ({});

    // Builds the message only when a writer could not be made; both branches below share it.
    const auto cannotHold = [&]
    {
        return cannotWrite (target, describeFormat (format, bitsPerSample) + " cannot hold " + juce::String (channels)
                                        + " channels at " + juce::String (sampleRate) + " Hz");
    };

    if (format == OutputFormat::aiff || format == OutputFormat::caf || format == OutputFormat::w64)
    {
        SF_INFO info {};
        info.samplerate = juce::roundToInt (sampleRate);
        info.channels = channels;
        // Any depth other than 16 or 24 bits is written as 32-bit float.
        info.format = (format == OutputFormat::aiff ? SF_FORMAT_AIFF : format == OutputFormat::caf ? SF_FORMAT_CAF : SF_FORMAT_W64)
                    | (bitsPerSample == 16 ? SF_FORMAT_PCM_16 : bitsPerSample == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT);

        sndfileWriter = std::make_unique<SndfileWriter>();
        sndfileWriter->channels = channels;
        SF_VIRTUAL_IO io { outputLength, outputSeek, outputRead, outputWrite, outputTell };
        // The callbacks receive this pointer on every call, including those during sf_close, so
        // the checked file must outlive the handle.
        sndfileWriter->file = sf_open_virtual (&io, SFM_WRITE, &info, file.get());
        if (sndfileWriter->file == nullptr)
        {
            // A failure of the file itself, such as a full disk, explains more than an unsupported
            // format, so it is reported first.
            if (file->failed())
                failWriting ({});
            throw RenderError { cannotHold() };
        }

        // Samples beyond full scale are clipped, as JUCE's writers do, instead of wrapping round.
        sf_command (sndfileWriter->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        return;
    }

    std::unique_ptr<juce::AudioFormat> audioFormat;
    if (format == OutputFormat::flac)
        audioFormat = std::make_unique<juce::FlacAudioFormat>();
    else
        audioFormat = std::make_unique<juce::WavAudioFormat>();

    // FLAC's encoder takes a compression level as its quality; 5 is the flac tool's default.
    const auto quality = format == OutputFormat::flac ? 5 : 0;
    // The JUCE writer deletes the stream it is given. It gets a borrowing one, so that `file`
    // outlives the writer and can still be asked for errors in commit().
    auto stream = std::make_unique<BorrowedOutputStream> (*file);
    writer.reset (audioFormat->createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (channels),
                                                bitsPerSample, {}, quality));
    // On failure createWriterFor leaves the stream with the caller, and `stream` deletes it; only
    // on success is it released below.
    if (writer == nullptr)
    {
        if (file->failed())
            failWriting ({});
        throw RenderError { cannotHold() };
    }

    stream.release(); // the writer owns it now
}

OutputFile::~OutputFile()
{
    // A render that failed: the writers close into the temporary file, which TemporaryFile removes.
    writer.reset();
    sndfileWriter.reset();
    file.reset();
}

// Always throws. The checked file's own reason is preferred; the fallback is used only when the
// file saw no failure and the caller gave a text.
void OutputFile::failWriting (const juce::String& fallbackReason)
{
    throw RenderError { cannotWrite (target, file->failed() || fallbackReason.isEmpty() ? file->failureReason() : fallbackReason) };
}

void OutputFile::write (const juce::AudioBuffer<float>& samples)
{
    if (sndfileWriter != nullptr)
    {
        const auto frames = samples.getNumSamples();
        auto& interleaved = sndfileWriter->interleaved;
        // Frames are laid out one after another: with two channels, frame 3 of channel 1 goes to
        // index 3 * 2 + 1 = 7. The block must have at least the channel count given to the
        // constructor.
        interleaved.resize (static_cast<size_t> (frames) * static_cast<size_t> (sndfileWriter->channels));
        for (int channel = 0; channel < sndfileWriter->channels; ++channel)
            for (int i = 0; i < frames; ++i)
                interleaved[static_cast<size_t> (i * sndfileWriter->channels + channel)] = samples.getSample (channel, i);

        if (sf_writef_float (sndfileWriter->file, interleaved.data(), frames) != frames || file->failed())
            failWriting ("write failed");
        return;
    }

    if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()) || file->failed())
        failWriting ("write failed");
}

// Close, finish, then move: the target name is touched only after the last byte has been checked.
// No write may follow, as the writers are closed here.
void OutputFile::commit (bool replace)
{
    // Both writers write their last block and rewrite the header while they close, and report
    // nothing of it: what the checked file saw is what counts.
    writer.reset();
    if (sndfileWriter != nullptr)
    {
        // The handle is set to null before the result is examined, so a throw from here on cannot
        // lead to a second sf_close in the destructor.
        const auto closed = sf_close (std::exchange (sndfileWriter->file, nullptr));
        // If the checked file failed as well, the error is left to finish() below.
        if (closed != 0 && ! file->failed())
            failWriting ("write failed");
    }

    if (! file->finish())
        failWriting ({});

    if (const auto error = moveIntoPlace (temporary.getFile(), target, replace); error != 0)
        throw RenderError { cannotWrite (target, error == EEXIST ? juce::String ("it exists (--overwrite replaces it)")
                                                                 : "could not move the result into place: " + describeSystemError (error)) };
}

juce::String describeFormat (OutputFormat format, int bitsPerSample)
{
    // Gives "24-bit " or "32-bit float " followed by the format's title.
    return juce::String (bitsPerSample) + "-bit " + (bitsPerSample == 32 ? "float " : "")
         + formatTitle (format);
}
