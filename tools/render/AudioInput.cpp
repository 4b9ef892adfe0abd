#include "AudioInput.h"

#include <sndfile.h>

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// The stream under libsndfile: every read, seek and length query goes to the juce::InputStream.
sf_count_t streamLength (void* user) { return static_cast<juce::InputStream*> (user)->getTotalLength(); }
sf_count_t streamTell (void* user) { return static_cast<juce::InputStream*> (user)->getPosition(); }

sf_count_t streamSeek (sf_count_t offset, int whence, void* user)
{
    auto& stream = *static_cast<juce::InputStream*> (user);
    juce::int64 target = offset;
    if (whence == SEEK_CUR)
        target += stream.getPosition();
    else if (whence == SEEK_END)
        target += stream.getTotalLength();

    if (target < 0 || ! stream.setPosition (target))
        return -1;
    return stream.getPosition();
}

sf_count_t streamRead (void* destination, sf_count_t count, void* user)
{
    auto& stream = *static_cast<juce::InputStream*> (user);
    sf_count_t done = 0;
    while (done < count)
    {
        const auto chunk = static_cast<int> (std::min<sf_count_t> (count - done, 1 << 30));
        const auto got = stream.read (static_cast<char*> (destination) + done, chunk);
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

sf_count_t streamWrite (const void*, sf_count_t, void*) { return 0; }

/** The container, told by the first bytes, before any parser sees the stream: only these
    reach libsndfile, so its readers of rarer formats are never exposed to a file. */
enum class Container
{
    none,
    riff,
    aiff,
    wave64,
    caf,
    flac,
    ogg,
    mpeg
};

Container sniff (const juce::uint8* bytes, size_t size)
{
    const auto startsWith = [bytes, size] (size_t offset, const char* text)
    { return size >= offset + std::strlen (text) && std::memcmp (bytes + offset, text, std::strlen (text)) == 0; };

    if ((startsWith (0, "RIFF") || startsWith (0, "RIFX")) && startsWith (8, "WAVE"))
        return Container::riff;
    if (startsWith (0, "RF64") || startsWith (0, "BW64"))
        return Container::riff;
    if (startsWith (0, "FORM") && (startsWith (8, "AIFF") || startsWith (8, "AIFC")))
        return Container::aiff;
    static const juce::uint8 wave64Guid[] = { 0x72, 0x69, 0x66, 0x66, 0x2e, 0x91, 0xcf, 0x11, 0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00 };
    if (size >= sizeof (wave64Guid) && std::memcmp (bytes, wave64Guid, sizeof (wave64Guid)) == 0)
        return Container::wave64;
    if (startsWith (0, "caff"))
        return Container::caf;
    if (startsWith (0, "fLaC"))
        return Container::flac;
    if (startsWith (0, "OggS"))
        return Container::ogg;
    // MP3 with an ID3v2 tag in front, or starting at a frame: an 11-bit sync word.
    if (startsWith (0, "ID3") || (size >= 2 && bytes[0] == 0xff && (bytes[1] & 0xe0) == 0xe0))
        return Container::mpeg;
    return Container::none;
}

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
        // libsndfile looks past an ID3 tag itself; a FLAC file behind one is fine too.
        case Container::mpeg: return majorFormat == SF_FORMAT_MPEG || majorFormat == SF_FORMAT_FLAC;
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

/** libmpg123 prints its warnings about damaged MP3 streams straight to standard error; they
    are silenced while it decodes, so a refusal stays one line. */
class QuietStandardError
{
public:
    explicit QuietStandardError (bool active)
    {
        if (! active)
            return;
        std::fflush (stderr);
        saved = ::dup (STDERR_FILENO);
        const auto null = ::open ("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved >= 0 && null >= 0)
            ::dup2 (null, STDERR_FILENO);
        if (null >= 0)
            ::close (null);
    }

    ~QuietStandardError()
    {
        if (saved < 0)
            return;
        std::fflush (stderr);
        ::dup2 (saved, STDERR_FILENO);
        ::close (saved);
    }

    QuietStandardError (const QuietStandardError&) = delete;
    QuietStandardError& operator= (const QuietStandardError&) = delete;

private:
    int saved = -1;
};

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
    SNDFILE* file = nullptr;
    ~Handle()
    {
        if (file != nullptr)
            sf_close (file);
    }
};

AudioInput::AudioInput (std::unique_ptr<juce::InputStream> source) : stream (std::move (source)), handle (std::make_unique<Handle>())
{
    byteCount = stream->getTotalLength();
    if (byteCount == 0)
        throw AudioInputError { "the file is empty" };

    juce::uint8 head[16] {};
    const auto headSize = static_cast<juce::int64> (stream->read (head, static_cast<int> (sizeof (head))));
    const auto container = sniff (head, static_cast<size_t> (juce::jmax<juce::int64> (0, headSize)));
    if (container == Container::none || ! stream->setPosition (0))
        throw AudioInputError { "not a readable audio file (korva-render reads " + describeReadableFormats() + ")" };

    if (container == Container::aiff)
        if (const auto problem = checkAiffChunks (*stream); problem.isNotEmpty())
            throw AudioInputError { "not a readable audio file: " + problem };
    if (! stream->setPosition (0))
        throw AudioInputError { "the file cannot be read from its start" };

    quietDecoder = container == Container::mpeg && silenceWarnings;
    SF_VIRTUAL_IO io { streamLength, streamSeek, streamRead, streamWrite, streamTell };
    SF_INFO info {};
    {
        const QuietStandardError quiet (quietDecoder);
        handle->file = sf_open_virtual (&io, SFM_READ, &info, stream.get());
    }

    if (handle->file == nullptr)
        throw AudioInputError { "not a readable audio file: " + reasonFrom (sf_strerror (nullptr)) };

    const auto majorFormat = info.format & SF_FORMAT_TYPEMASK;
    const auto* encoding = encodingName (info.format & SF_FORMAT_SUBMASK);
    if (! containerMatches (container, majorFormat) || encoding == nullptr)
        throw AudioInputError { juce::String ("its encoding is not one korva-render reads (") + describeReadableFormats() + ")" };

    if (info.channels < 1 || info.channels > maxChannels)
        throw AudioInputError { "it has " + juce::String (info.channels) + " channels; korva-render renders 1 to " + juce::String (maxChannels) };

    if (info.samplerate < minSampleRate || info.samplerate > maxSampleRate)
        throw AudioInputError { "its sample rate of " + juce::String (info.samplerate) + " Hz is outside the " + juce::String (minSampleRate)
                                + " to " + juce::String (maxSampleRate) + " Hz the plug-in runs at" };

    channels = info.channels;
    rate = info.samplerate;
    // A header may announce anything (an unknown length is announced as the largest count).
    announced = juce::jlimit<sf_count_t> (0, maxFramesPerByte * byteCount, info.frames);

    compressed = majorFormat == SF_FORMAT_FLAC || majorFormat == SF_FORMAT_OGG || majorFormat == SF_FORMAT_MPEG;
    if (majorFormat == SF_FORMAT_OGG || majorFormat == SF_FORMAT_MPEG)
        format = juce::String (encoding) + (majorFormat == SF_FORMAT_OGG ? " in Ogg" : "");
    else if (majorFormat == SF_FORMAT_FLAC)
        format = juce::String (encoding) + " FLAC";
    else
        format = juce::String (encoding) + " " + containerName (majorFormat);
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
