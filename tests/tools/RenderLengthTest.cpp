#include "RenderTestFixture.h"

#include <support/SourcePaths.h>
#include <tools/render/AudioInput.h>
#include <tools/render/MpegFrames.h>

#include <sndfile.h>

#include <random>

namespace
{
using RenderLengthTest = RenderCommandFixture;

const juce::File seedFolder { korva::testing::sourcePath ("fuzz/corpus/audio") };
constexpr int seedFrames = 400;

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
    return bytes;
}

juce::uint8* at (juce::MemoryBlock& bytes, size_t offset) { return static_cast<juce::uint8*> (bytes.getData()) + offset; }

size_t find (const juce::MemoryBlock& bytes, const char* tag, size_t from = 0)
{
    const auto text = std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
    const auto position = text.find (tag, from);
    EXPECT_NE (position, std::string::npos) << tag;
    return position;
}

/** A mono MP3 through libsndfile's encoder (LAME): loud noise for its first quarter, then near
    silence, so that a variable bit rate packs the end far denser than the start. */
bool writeMp3 (const juce::File& file, int sampleRate, int frames, bool variable)
{
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    auto* mp3 = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (mp3 == nullptr)
        return false;
    int mode = variable ? SF_BITRATE_MODE_VARIABLE : SF_BITRATE_MODE_CONSTANT;
    sf_command (mp3, SFC_SET_BITRATE_MODE, &mode, sizeof (mode));

    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> samples (static_cast<size_t> (frames));
    for (int i = 0; i < frames; ++i)
        samples[static_cast<size_t> (i)] = i < frames / 4 ? noise (random) : 0.001f * std::sin (0.01f * static_cast<float> (i));
    const auto written = sf_writef_float (mp3, samples.data(), frames);
    return sf_close (mp3) == 0 && written == frames;
}

/** The first frame's length, for taking off the frame that holds the Xing tag. */
size_t firstFrameLength (const juce::MemoryBlock& bytes)
{
    const auto header = parseMpegFrameHeader (static_cast<const juce::uint8*> (bytes.getData()));
    return header ? static_cast<size_t> (header->length) : 0;
}

void setBigEndian (juce::MemoryBlock& bytes, size_t offset, juce::uint64 value, int width)
{
    for (int i = 0; i < width; ++i)
        *at (bytes, offset + static_cast<size_t> (i)) = static_cast<juce::uint8> (value >> (8 * (width - 1 - i)));
}

juce::uint32 oggCrc (const juce::uint8* data, size_t size)
{
    juce::uint32 crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= static_cast<juce::uint32> (data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

/** The Ogg file with its last page's granule position set to `granule`, its checksum made right. */
juce::MemoryBlock withLastGranule (juce::MemoryBlock bytes, juce::uint64 granule)
{
    const auto last = std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()).rfind ("OggS");
    for (int i = 0; i < 8; ++i)
        *at (bytes, last + 6 + static_cast<size_t> (i)) = static_cast<juce::uint8> (granule >> (8 * i));
    for (int i = 0; i < 4; ++i)
        *at (bytes, last + 22 + static_cast<size_t> (i)) = 0;
    const auto segments = *at (bytes, last + 26);
    size_t size = 27 + segments;
    for (int i = 0; i < segments; ++i)
        size += *at (bytes, last + 27 + static_cast<size_t> (i));
    const auto crc = oggCrc (at (bytes, last), size);
    for (int i = 0; i < 4; ++i)
        *at (bytes, last + 22 + static_cast<size_t> (i)) = static_cast<juce::uint8> (crc >> (8 * i));
    return bytes;
}

struct Rendered
{
    int exitCode = -1;
    int frames = -1;
    juce::String warning, error;
};
} // namespace

class RenderLengthCases : public RenderLengthTest
{
protected:
    Rendered render (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        EXPECT_TRUE (folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()));
        const auto output = name + ".out.wav";
        const auto result = run ({ name, output, "--json", "--bits", "32" });
        Rendered rendered;
        rendered.exitCode = result.exitCode;
        const auto report = juce::JSON::parse (juce::String (result.out).trimEnd());
        rendered.warning = report["warning"].toString();
        rendered.error = report["error"].toString();
        double rate = 0.0;
        if (result.exitCode == 0)
            rendered.frames = readAudio (output, rate).getNumSamples();
        return rendered;
    }
};

TEST_F (RenderLengthCases, AnAnnouncedLengthNeverEndsTheRender)
{
    constexpr int mp3Frames = 4 * 44100;
    ASSERT_TRUE (writeMp3 (folder.getChildFile ("vbr.mp3"), 44100, mp3Frames, true));
    const auto vbr = bytesOf (folder.getChildFile ("vbr.mp3"));
    const auto xing = find (vbr, "Xing");
    ASSERT_NE (*at (const_cast<juce::MemoryBlock&> (vbr), xing + 7) & 1, 0) << "the tag gives a frame count";

    struct LengthCase
    {
        const char* what;
        const char* file;
        std::function<juce::MemoryBlock()> bytes;
        int leastFrames;
    };
    const LengthCase cases[] = {
        { "a VBR MP3 without a Xing frame (the length a guess from its first frame)", "noxing.mp3", [&]
          {
              const auto skip = firstFrameLength (vbr);
              return juce::MemoryBlock (static_cast<const char*> (vbr.getData()) + skip, vbr.getSize() - skip);
          },
          mp3Frames },
        { "an MP3 whose Xing frame count says 1", "xing1.mp3", [&] { auto b = vbr; setBigEndian (b, xing + 8, 1, 4); return b; }, mp3Frames },
        { "a FLAC whose STREAMINFO says 1 sample", "one.flac", []
          {
              auto b = bytesOf (seedFolder.getChildFile ("pcm16-stereo.flac"));
              *at (b, 21) &= 0xf0;
              setBigEndian (b, 22, 1, 4);
              return b;
          },
          seedFrames },
        // Vorbis trims its last page's audio to that page's position: the decoder itself ends
        // before the seed's 400 samples, but well after the one sample announced.
        { "an Ogg Vorbis whose last granule says 1", "one.ogg", [] { return withLastGranule (bytesOf (seedFolder.getChildFile ("vorbis-stereo.ogg")), 1); }, 200 },
    };

    for (const auto& lengthCase : cases)
    {
        SCOPED_TRACE (lengthCase.what);
        const auto rendered = render (lengthCase.file, lengthCase.bytes());
        ASSERT_EQ (rendered.exitCode, 0) << rendered.error;
        EXPECT_GE (rendered.frames, lengthCase.leastFrames);
        EXPECT_EQ (rendered.warning, "") << "more than announced needs no warning";
    }

    // The intact files render as before, the MP3 to its exact length (its encoder delay and padding taken off).
    EXPECT_EQ (render ("intact.mp3", vbr).frames, mp3Frames);
    EXPECT_EQ (render ("intact.flac", bytesOf (seedFolder.getChildFile ("pcm16-stereo.flac"))).frames, seedFrames);
}

TEST_F (RenderLengthCases, EveryContainerCutShortRendersWhatItHoldsWithTheWarning)
{
    const std::pair<const char*, int> seeds[] = {
        { "pcm16-stereo.wav", 4 }, { "pcm24-stereo.rf64", 6 }, { "pcm16-stereo.w64", 4 }, { "pcm16-stereo.aiff", 4 },
        { "float-stereo.caf", 8 }, { "pcm16-stereo.flac", 0 },
    };

    for (const auto& [name, bytesPerFrame] : seeds)
    {
        SCOPED_TRACE (name);
        const auto whole = bytesOf (seedFolder.getChildFile (name));
        // A hundred frames short (for FLAC: into its one frame, which then decodes to nothing).
        const auto cutBytes = bytesPerFrame > 0 ? static_cast<size_t> (100 * bytesPerFrame) : whole.getSize() / 2;
        const auto rendered = render (juce::String ("cut-") + name, juce::MemoryBlock (whole.getData(), whole.getSize() - cutBytes));
        if (bytesPerFrame == 0)
        {
            EXPECT_EQ (rendered.exitCode, 1);
            continue;
        }
        ASSERT_EQ (rendered.exitCode, 0) << rendered.error;
        // libsndfile's CAF reader leaves out the last whole frame of a file cut short.
        EXPECT_NEAR (rendered.frames, seedFrames - 100, juce::String (name).endsWith (".caf") ? 1 : 0);
        EXPECT_TRUE (rendered.warning.contains ("before the length its header announces")) << rendered.warning;
    }
}

TEST_F (RenderLengthCases, TheContainerIsToldByItsRealBytes)
{
    const juce::MemoryBlock tag ("ID3\x04\x00\x00\x00\x00\x00\x0a" "0123456789", 20);
    const juce::MemoryBlock au (".snd\0\0\0\x18\0\0\x10\0\0\0\0\x03\0\0\x1f\x40\0\0\0\x01", 24);

    const auto behind = [&tag] (const juce::MemoryBlock& body)
    {
        auto bytes = tag;
        bytes.append (body.getData(), body.getSize());
        return bytes;
    };

    auto auFile = au;
    auFile.append (juce::HeapBlock<char> (4096, true).get(), 4096);
    const auto refusedAu = render ("tagged-au.mp3", behind (auFile));
    EXPECT_EQ (refusedAu.exitCode, 1);
    EXPECT_TRUE (refusedAu.error.contains ("an ID3 tag with no MP3 audio behind it")) << refusedAu.error;

    const auto refusedFlac = render ("tagged-flac.mp3", behind (bytesOf (seedFolder.getChildFile ("pcm16-stereo.flac"))));
    EXPECT_EQ (refusedFlac.exitCode, 1);
    EXPECT_TRUE (refusedFlac.error.contains ("an ID3 tag with no MP3 audio behind it")) << refusedFlac.error;

    const auto taggedMp3 = render ("tagged.mp3", behind (bytesOf (seedFolder.getChildFile ("layer3-stereo.mp3"))));
    EXPECT_EQ (taggedMp3.exitCode, 0) << taggedMp3.error;
    EXPECT_EQ (taggedMp3.frames, seedFrames);
}

TEST_F (RenderLengthCases, Mp3AtTheMpeg25RatesIsRead)
{
    for (const auto sampleRate : { 8000, 11025, 12000 })
    {
        SCOPED_TRACE (sampleRate);
        const auto name = "rate" + juce::String (sampleRate) + ".mp3";
        ASSERT_TRUE (writeMp3 (folder.getChildFile (name), sampleRate, sampleRate, false));
        const auto bytes = bytesOf (folder.getChildFile (name));
        EXPECT_EQ ((static_cast<const juce::uint8*> (bytes.getData())[1] >> 3) & 3, 0) << "an MPEG-2.5 stream";

        // Without a Xing frame (libsndfile's encoder writes none at a constant rate) the
        // encoder's delay and padding come out too: a frame or two more than were put in.
        const auto rendered = render (name, bytes);
        ASSERT_EQ (rendered.exitCode, 0) << rendered.error;
        EXPECT_GE (rendered.frames, sampleRate);
        EXPECT_LE (rendered.frames, sampleRate + 4 * 576); // MPEG-2.5 layer III frames hold 576 samples
    }
}

TEST_F (RenderLengthCases, AiffChunksOfOddSizeAreReadWithTheirPadByte)
{
    // A five-byte annotation before the samples, and its pad byte: the samples must come out as
    // from the file without it, and a cut must still be told from the sample chunk's size.
    const auto aiff = bytesOf (seedFolder.getChildFile ("pcm16-stereo.aiff"));
    const auto ssnd = find (aiff, "SSND");
    juce::MemoryBlock padded (aiff.getData(), ssnd);
    padded.append ("ANNO\0\0\0\x05hello\0", 14);
    padded.append (static_cast<const char*> (aiff.getData()) + ssnd, aiff.getSize() - ssnd);
    setBigEndian (padded, 4, padded.getSize() - 8, 4);

    const auto plain = render ("plain.aiff", aiff), withPad = render ("padded.aiff", padded);
    ASSERT_EQ (withPad.exitCode, 0) << withPad.error;
    EXPECT_EQ (withPad.frames, seedFrames);
    EXPECT_EQ (withPad.warning, "");
    double rate = 0.0;
    const auto expected = readAudio ("plain.aiff.out.wav", rate), got = readAudio ("padded.aiff.out.wav", rate);
    ASSERT_EQ (got.getNumSamples(), expected.getNumSamples());
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < seedFrames; ++i)
            ASSERT_EQ (got.getSample (channel, i), expected.getSample (channel, i)) << "channel " << channel << ", sample " << i;

    const auto cut = render ("padded-cut.aiff", juce::MemoryBlock (padded.getData(), padded.getSize() - 400));
    ASSERT_EQ (cut.exitCode, 0) << cut.error;
    EXPECT_EQ (cut.frames, seedFrames - 100);
    EXPECT_TRUE (cut.warning.contains ("before the length its header announces")) << cut.warning;

    // Our own walk over the chunks steps over the pad byte too: a comment chunk behind the odd
    // one, announcing far more comments than its bytes hold, is still found and refused.
    const auto anno = find (padded, "ANNO");
    juce::MemoryBlock commented (padded.getData(), anno + 14);
    commented.append ("COMT\0\0\0\x0a\xff\xff" "01234567", 18);
    commented.append (static_cast<const char*> (padded.getData()) + anno + 14, padded.getSize() - anno - 14);
    setBigEndian (commented, 4, commented.getSize() - 8, 4);
    const auto lyingComments = render ("padded-comments.aiff", commented);
    EXPECT_EQ (lyingComments.exitCode, 1);
    EXPECT_TRUE (lyingComments.error.contains ("its comment chunk announces 65535 comments")) << lyingComments.error;
}
