#include "AudioInput.h"

#include "ContainerSniff.h"
#include "MpegFrames.h"
#include "QuietStandardError.h"

#include <sndfile.h>

#include <atomic>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace
{
/** What libsndfile sees of the stream. libsndfile ends every read at the length a header
    announces (STREAMINFO's sample count, the last Ogg page's position, a Xing frame count, or
    mpg123's guess from the file's size and its first frame), so that length is hidden from it
    and the stream is decoded until the decoder itself ends. */
struct DecoderView
{
    juce::InputStream* stream = nullptr;
    bool hideLength = false;        // no length from the file's size (Ogg Vorbis)
    bool refuseSeekFromEnd = false; // no estimate from the file's end (MP3)
    std::vector<std::pair<juce::int64, std::vector<juce::uint8>>> patches; // bytes shown in place of the file's
};

sf_count_t streamLength (void* user)
{
    const auto& view = *static_cast<DecoderView*> (user);
    return view.hideLength ? 0 : view.stream->getTotalLength();
}

sf_count_t streamTell (void* user) { return static_cast<DecoderView*> (user)->stream->getPosition(); }

sf_count_t streamSeek (sf_count_t offset, int whence, void* user)
{
    const auto& view = *static_cast<DecoderView*> (user);
    auto& stream = *view.stream;
    juce::int64 target = offset;
    if (whence == SEEK_CUR)
        target += stream.getPosition();
    else if (whence == SEEK_END)
    {
        if (view.refuseSeekFromEnd)
            return -1;
        target += stream.getTotalLength();
    }

    if (target < 0 || ! stream.setPosition (target))
        return -1;
    return stream.getPosition();
}

sf_count_t streamRead (void* destination, sf_count_t count, void* user)
{
    const auto& view = *static_cast<DecoderView*> (user);
    auto& stream = *view.stream;
    const auto start = stream.getPosition();
    sf_count_t done = 0;
    while (done < count)
    {
        const auto chunk = static_cast<int> (std::min<sf_count_t> (count - done, 1 << 30));
        const auto got = stream.read (static_cast<char*> (destination) + done, chunk);
        if (got <= 0)
            break;
        done += got;
    }

    for (const auto& [offset, bytes] : view.patches)
        for (size_t i = 0; i < bytes.size(); ++i)
            if (const auto at = offset + static_cast<juce::int64> (i) - start; at >= 0 && at < done)
                static_cast<juce::uint8*> (destination)[at] = bytes[i];
    return done;
}

sf_count_t streamWrite (const void*, sf_count_t, void*) { return 0; }

bool containerMatches (Container container, int majorFormat)
{
    switch (container)
    {
        case Container::riff: return majorFormat == SF_FORMAT_WAV || majorFormat == SF_FORMAT_WAVEX || majorFormat == SF_FORMAT_RF64;
        case Container::aiff: return majorFormat == SF_FORMAT_AIFF;
        case Container::wave64: return majorFormat == SF_FORMAT_W64;
        case Container::caf: return majorFormat == SF_FORMAT_CAF;
        case Container::flac: return majorFormat == SF_FORMAT_FLAC;
        case Container::ogg: return majorFormat == SF_FORMAT_OGG;
        // libsndfile looks past an ID3 tag itself; only MP3 audio may follow one.
        case Container::mpeg: return majorFormat == SF_FORMAT_MPEG;
        case Container::none: break;
    }
    return false;
}

const char* containerName (int majorFormat)
{
    switch (majorFormat)
    {
        case SF_FORMAT_WAV: case SF_FORMAT_WAVEX: return "WAV";
        case SF_FORMAT_RF64: return "RF64";
        case SF_FORMAT_AIFF: return "AIFF";
        case SF_FORMAT_W64: return "W64";
        case SF_FORMAT_CAF: return "CAF";
        case SF_FORMAT_FLAC: return "FLAC";
        case SF_FORMAT_OGG: return "Ogg";
        case SF_FORMAT_MPEG: return "MP3";
        default: return "audio";
    }
}

/** Bytes a sample of a PCM encoding takes, 0 for the others. */
int bytesPerSample (int subFormat)
{
    switch (subFormat)
    {
        case SF_FORMAT_PCM_U8: case SF_FORMAT_PCM_S8: case SF_FORMAT_ULAW: case SF_FORMAT_ALAW: return 1;
        case SF_FORMAT_PCM_16: return 2;
        case SF_FORMAT_PCM_24: return 3;
        case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: return 4;
        case SF_FORMAT_DOUBLE: return 8;
        default: return 0;
    }
}

/** The encoding's name, or nullptr for one that is not read. */
const char* encodingName (int subFormat)
{
    switch (subFormat)
    {
        case SF_FORMAT_PCM_U8: return "8-bit";
        case SF_FORMAT_PCM_S8: return "8-bit";
        case SF_FORMAT_PCM_16: return "16-bit";
        case SF_FORMAT_PCM_24: return "24-bit";
        case SF_FORMAT_PCM_32: return "32-bit";
        case SF_FORMAT_FLOAT: return "32-bit float";
        case SF_FORMAT_DOUBLE: return "64-bit float";
        case SF_FORMAT_ULAW: return "u-law";
        case SF_FORMAT_ALAW: return "A-law";
        case SF_FORMAT_VORBIS: return "Vorbis";
        case SF_FORMAT_OPUS: return "Opus";
        case SF_FORMAT_MPEG_LAYER_I: return "MPEG layer I";
        case SF_FORMAT_MPEG_LAYER_II: return "MPEG layer II";
        case SF_FORMAT_MPEG_LAYER_III: return "MPEG layer III";
        default: return nullptr;
    }
}

std::atomic<bool> silenceWarnings { true };

juce::uint32 bigEndian32 (const juce::uint8* bytes)
{
    return static_cast<juce::uint32> (bytes[0]) << 24 | static_cast<juce::uint32> (bytes[1]) << 16 | static_cast<juce::uint32> (bytes[2]) << 8 | bytes[3];
}

/** libsndfile reads an AIFF comment chunk's comments one by one up to the count it announces
    (up to 65535), each failed read logged, however few bytes the chunk holds: a 26-byte file
    takes most of a second, and a file of many such chunks would take minutes. A chunk whose
    count its bytes cannot hold (8 bytes a comment at least) is refused before libsndfile sees
    it. The walk over the chunks takes one read per chunk. */
juce::String checkAiffChunks (juce::InputStream& stream)
{
    const auto size = stream.getTotalLength();
    for (juce::int64 position = 12; position + 8 <= size;)
    {
        juce::uint8 header[10] {};
        if (! stream.setPosition (position) || stream.read (header, sizeof (header)) < 8)
            break;

        const auto chunkSize = static_cast<juce::int64> (bigEndian32 (header + 4));
        if (std::memcmp (header, "COMT", 4) == 0)
        {
            const auto comments = static_cast<juce::int64> (header[8]) << 8 | header[9];
            if (comments * 8 > std::min (chunkSize, size - position - 8) - 2)
                return "its comment chunk announces " + juce::String (comments) + " comments in " + juce::String (chunkSize) + " bytes";
        }

        position += 8 + chunkSize + (chunkSize & 1);
    }
    return {};
}

/** libsndfile's message for an error, as part of a sentence: "Error : flac decoder lost sync." -> "flac decoder lost sync". */
juce::String reasonFrom (const char* message)
{
    auto text = juce::String (message).trim();
    if (text.startsWithIgnoreCase ("error :"))
        text = text.substring (7).trim();
    // libsndfile's MP3 reader reports an undecodable stream as a missing file.
    if (text.isEmpty() || text.contains ("does not exist"))
        return "the stream cannot be decoded";
    return text.trimCharactersAtEnd (".").toLowerCase();
}
} // namespace

struct AudioInput::Handle
{
    DecoderView view;
    SNDFILE* file = nullptr;

    void open (SF_INFO& info, bool quiet)
    {
        close();
        SF_VIRTUAL_IO io { streamLength, streamSeek, streamRead, streamWrite, streamTell };
        const QuietStandardError silenced (quiet);
        file = sf_open_virtual (&io, SFM_READ, &info, &view);
    }

    void close()
    {
        if (file != nullptr)
            sf_close (std::exchange (file, nullptr));
    }

    ~Handle() { close(); }
};

namespace
{
/** How a compressed stream is shown to libsndfile so that it decodes to the stream's real end
    (see DecoderView); false when it is shown as it is. */
bool hideAnnouncedLength (DecoderView& view, Container container, int subFormat)
{
    auto& stream = *view.stream;
    if (container == Container::flac)
    {
        // STREAMINFO (always the first block) with a sample count of 0: "unknown".
        juce::uint8 bytes[26] {};
        if (! stream.setPosition (0) || stream.read (bytes, 26) < 26 || (bytes[4] & 0x7f) != 0)
            return false;
        view.patches.push_back ({ 21, { static_cast<juce::uint8> (bytes[21] & 0xf0), 0, 0, 0, 0 } });
        return true;
    }

    if (container == Container::ogg && subFormat == SF_FORMAT_VORBIS)
    {
        view.hideLength = true;
        return true;
    }

    if (container == Container::mpeg)
    {
        view.refuseSeekFromEnd = true;
        return true;
    }
    return false;
}

/** A Xing frame count below the frames an MP3 holds would end the stream early (or make
    libsndfile refuse it): libsndfile is shown the count of frames present instead. */
void correctXingFrameCount (DecoderView& view, juce::int64 audioStart)
{
    // The count leaves out the frame that holds the tag.
    const auto walk = walkMpegFrames (*view.stream, audioStart);
    if (walk.xingFrames < 0 || walk.xingFrames >= walk.frames - 1)
        return;
    const auto frames = static_cast<juce::uint32> (juce::jmin<juce::int64> (walk.frames - 1, 0xffffffff));
    view.patches.push_back ({ walk.xingFramesOffset, { static_cast<juce::uint8> (frames >> 24), static_cast<juce::uint8> (frames >> 16),
                                                     static_cast<juce::uint8> (frames >> 8), static_cast<juce::uint8> (frames) } });
}
} // namespace

AudioInput::AudioInput (std::unique_ptr<juce::InputStream> source) : stream (std::move (source)), handle (std::make_unique<Handle>())
{
    byteCount = stream->getTotalLength();
    if (byteCount == 0)
        throw AudioInputError { "the file is empty" };

    const auto sniffed = sniffContainer (*stream);
    const auto container = sniffed.container;
    if (container == Container::none)
        throw AudioInputError { sniffed.problem.isNotEmpty() ? "not a readable audio file: " + sniffed.problem
                                                             : "not a readable audio file (korva-render reads " + describeReadableFormats() + ")" };

    if (container == Container::aiff)
        if (const auto problem = checkAiffChunks (*stream); problem.isNotEmpty())
            throw AudioInputError { "not a readable audio file: " + problem };
    if (! stream->setPosition (0))
        throw AudioInputError { "the file cannot be read from its start" };

    quietDecoder = container == Container::mpeg && silenceWarnings;
    handle->view.stream = stream.get();
    if (container == Container::mpeg)
    {
        correctXingFrameCount (handle->view, sniffed.audioStart);
        if (! stream->setPosition (0))
            throw AudioInputError { "the file cannot be read from its start" };
    }
    SF_INFO info {};
    handle->open (info, quietDecoder);

    if (handle->file == nullptr)
        throw AudioInputError { "not a readable audio file: " + reasonFrom (sf_strerror (nullptr)) };

    const auto majorFormat = info.format & SF_FORMAT_TYPEMASK;
    const auto subFormat = info.format & SF_FORMAT_SUBMASK;
    const auto* encoding = encodingName (subFormat);
    if (! containerMatches (container, majorFormat) || encoding == nullptr)
        throw AudioInputError { juce::String ("its encoding is not one korva-render reads (") + describeReadableFormats() + ")" };

    if (info.channels < 1 || info.channels > maxChannels)
        throw AudioInputError { "it has " + juce::String (info.channels) + " channels; korva-render renders 1 to " + juce::String (maxChannels) };

    if (info.samplerate < minSampleRate || info.samplerate > maxSampleRate)
        throw AudioInputError { "its sample rate of " + juce::String (info.samplerate) + " Hz is outside the " + juce::String (minSampleRate)
                                + " to " + juce::String (maxSampleRate) + " Hz the plug-in runs at" };

    channels = info.channels;
    rate = info.samplerate;
    // A header may announce anything (an unknown length is announced as the largest count). A
    // PCM container's length is what its data chunk declares, which libsndfile cuts to the
    // bytes present: the declaration tells a file cut short.
    auto announcedFrames = info.frames;
    if (const auto bytes = bytesPerSample (subFormat); bytes > 0)
    {
        // libsndfile reads on from where it left the stream.
        const auto position = stream->getPosition();
        announcedFrames = std::max<juce::int64> (announcedFrames, declaredPcmFrames (*stream, container, bytes * channels));
        if (! stream->setPosition (position))
            throw AudioInputError { "the file cannot be read" };
    }
    // libsndfile gives an unknown length as the largest count: that announces nothing.
    announced = announcedFrames >= std::numeric_limits<sf_count_t>::max() / 2 ? 0
              : juce::jlimit<sf_count_t> (0, maxFramesPerByte * byteCount, announcedFrames);

    compressed = majorFormat == SF_FORMAT_FLAC || majorFormat == SF_FORMAT_OGG || majorFormat == SF_FORMAT_MPEG;
    if (majorFormat == SF_FORMAT_OGG || majorFormat == SF_FORMAT_MPEG)
        format = juce::String (encoding) + (majorFormat == SF_FORMAT_OGG ? " in Ogg" : "");
    else if (majorFormat == SF_FORMAT_FLAC)
        format = juce::String (encoding) + " FLAC";
    else
        format = juce::String (encoding) + " " + containerName (majorFormat);

    // The announced length is known now; the stream is opened again to be decoded to its end.
    if (hideAnnouncedLength (handle->view, container, subFormat))
    {
        SF_INFO reopened {};
        if (! stream->setPosition (0))
            throw AudioInputError { "the file cannot be read from its start" };
        handle->open (reopened, quietDecoder);
        if (handle->file == nullptr || reopened.channels != channels || reopened.samplerate != info.samplerate)
            throw AudioInputError { "not a readable audio file: " + reasonFrom (sf_strerror (handle->file)) };
    }
}

AudioInput::~AudioInput() = default;

void AudioInput::silenceDecoderWarnings (bool silence)
{
    silenceWarnings = silence;
}

juce::int64 AudioInput::expectedLength() const
{
    // Music in FLAC takes about a byte a frame and Opus at its lowest rate about 1/64; only
    // long digital silence packs denser, and then the estimate is short, never the render.
    constexpr juce::int64 plausibleFramesPerByte = 64;
    // Without an announced length, a guess from MP3's usual 128 kbit/s at 44.1 kHz.
    if (announced == 0)
        return compressed ? byteCount * 11 / 4 : 0;
    return compressed ? juce::jmin (announced, plausibleFramesPerByte * byteCount) : announced;
}

int AudioInput::read (juce::AudioBuffer<float>& block, int numSamples)
{
    jassert (block.getNumChannels() >= channels && block.getNumSamples() >= numSamples);

    if (ended || numSamples <= 0)
        return 0;

    if (interleavedFrames < numSamples)
    {
        interleaved.malloc (static_cast<size_t> (numSamples) * static_cast<size_t> (channels));
        interleavedFrames = numSamples;
    }

    sf_count_t got = 0;
    {
        const QuietStandardError quiet (quietDecoder);
        // A decoder may return fewer frames than asked before its end; ask until it gives none.
        while (got < numSamples)
        {
            const auto more = sf_readf_float (handle->file, interleaved.get() + got * channels, numSamples - got);
            if (more <= 0)
                break;
            got += more;
        }
    }

    if (got < numSamples)
    {
        ended = true;
        if (sf_error (handle->file) != SF_ERR_NO_ERROR)
            failure = reasonFrom (sf_strerror (handle->file));
    }

    delivered += got;
    if (delivered > maxFramesPerByte * byteCount)
        throw AudioInputError { "its " + juce::String (byteCount) + " bytes decode to more audio than they can hold" };

    const auto frames = static_cast<int> (got);
    for (int channel = 0; channel < channels; ++channel)
    {
        auto* destination = block.getWritePointer (channel);
        const auto* source = interleaved.get() + channel;
        for (int i = 0; i < frames; ++i)
            destination[i] = source[i * channels];
    }

    return frames;
}

juce::String describeReadableFormats()
{
    return "WAV, RF64, W64, AIFF, CAF, FLAC, Ogg Vorbis, Opus and MP3";
}
