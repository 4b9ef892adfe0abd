/*
 * Gives the renderer intact files, damaged files and files at the edge of its limits, then checks
 * the exit code, the error lines, the JSON report and the rendered samples. Seed files are loaded
 * into memory, patched or shortened by small byte helpers, written to the fixture's folder and
 * rendered through run. One test goes around the command and compares AudioInput directly with
 * JUCE's readers. A damaged input may end in two ways: refused with one error line and no output
 * file, or rendered as far as its audio goes.
 */
#include "RenderTestFixture.h"

#include <tools/render/AudioInput.h>
#include <tools/render/RenderOptions.h>
#include <support/SourcePaths.h>

namespace
{
using RenderInputTest = RenderCommandFixture;

// Short files of every format the renderer reads: 25 ms at 16 kHz, channel 0 a 440 Hz sine
// at half scale (-6.02 dBFS), the other channels quieter tones (fuzz/corpus/make_audio_seeds.c).
const juce::File seedFolder { korva::testing::sourcePath ("fuzz/corpus/audio") };
// 0.025 s at 16000 Hz gives 400 frames, a frame being one sample for each channel. The expected
// lengths below are built on this number, so it has to change together with the seeds.
constexpr int seedFrames = 400;

// Each call loads a fresh copy, so callers may patch the result freely. A seed that cannot be
// loaded fails the test but does not stop it, because GoogleTest's ASSERT macros cannot be used in
// a function that returns a value.
juce::MemoryBlock seedBytes (const char* name)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (seedFolder.getChildFile (name).loadFileAsData (bytes)) << name;
    return bytes;
}

// Overwrites bytes in place and does not grow the block. The default order suits WAV fields, while
// AIFF and FLAC fields need bigEndian. A range past the end fails the assertion, which leaves this
// function only; the calling test goes on with the bytes unpatched.
void put (juce::MemoryBlock& bytes, size_t offset, juce::uint64 value, int width, bool bigEndian = false)
{
    ASSERT_LE (offset + static_cast<size_t> (width), bytes.getSize());
    for (int i = 0; i < width; ++i)
    {
        // For 0x1234 in two bytes, little-endian shifts by 0 and then 8 and stores 34 12;
        // big-endian shifts by 8 and then 0 and stores 12 34.
        const auto shift = 8 * (bigEndian ? width - 1 - i : i);
        static_cast<juce::uint8*> (bytes.getData())[offset + static_cast<size_t> (i)] = static_cast<juce::uint8> (value >> shift);
    }
}

// Gives the offset of the first match, so the tag must not occur earlier in the file by chance.
// Without a match the expectation fails and npos is still returned.
size_t find (const juce::MemoryBlock& bytes, const char* tag)
{
    // The explicit size keeps the zero bytes of binary data from ending the string early.
    const auto text = std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
    const auto at = text.find (tag);
    EXPECT_NE (at, std::string::npos) << tag;
    return at;
}

// A size beyond the end gives a copy of the whole block.
juce::MemoryBlock cut (const juce::MemoryBlock& bytes, size_t size)
{
    return juce::MemoryBlock (bytes.getData(), std::min (size, bytes.getSize()));
}

/** The first FLAC frame's header: where it starts and how long it is, up to its CRC-8. */
std::pair<size_t, size_t> firstFlacFrame (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    // The metadata blocks begin right after the four-byte "fLaC" marker.
    size_t position = 4;
    for (bool last = false; ! last;)
    {
        last = (data[position] & 0x80) != 0;
        // A block header is one byte, whose top bit marks the last block, and a 24-bit big-endian
        // length. A STREAMINFO block of 34 bytes at position 4 moves the position to 4 + 4 + 34 =
        // 42. When the last block has been stepped over, the position is that of the first frame.
        position += 4 + (static_cast<size_t> (data[position + 1]) << 16 | static_cast<size_t> (data[position + 2]) << 8 | data[position + 3]);
    }
    // Sync, block size and rate, channels and sample size, a one-byte frame number (the first
    // frame), no extra size or rate bytes for the seeds' 400-sample block at 16 kHz... except
    // the block size, which is given in one extra byte (code 6).
    const auto blockSizeCode = data[position + 2] >> 4;
    // Code 6 gives 5 + 1 = 6 header bytes, so the CRC-8 is found at position + 6. Code 7 stores
    // the block size in two bytes, which makes seven.
    return { position, 5 + (blockSizeCode == 6 ? 1u : blockSizeCode == 7 ? 2u : 0u) };
}

// The CRC-8 of FLAC frame headers, worked out bit by bit from the top bit down, with polynomial
// 0x07 and a start value of 0. The single byte 0x01 is shifted up to 0x80 in seven steps, and the
// eighth drops the top bit and leaves 0x07.
juce::uint8 flacCrc8 (const juce::uint8* data, size_t size)
{
    juce::uint8 crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<juce::uint8> ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

/** The seed FLAC with its one frame's channel assignment and sample size changed to values the
    stream header does not announce, the frame header's checksum made right again: the frame
    that JUCE's FLAC reader wrote past its buffers for. */
juce::MemoryBlock flacFrameDisagreeingWithItsHeader()
{
    auto bytes = seedBytes ("pcm16-stereo.flac");
    const auto [start, size] = firstFlacFrame (bytes);
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    // The upper four bits hold the channel count less one, and the next three the sample size
    // code, where 6 stands for 24 bits. Together they make 0x7c.
    data[start + 3] = static_cast<juce::uint8> ((7 << 4) | (6 << 1)); // eight channels of 24 bits
    // This has to follow the change above, since the checksum covers the changed byte. With the
    // old checksum the decoder could turn the frame down for that alone, and the disagreement with
    // the stream header would go untested.
    data[start + size] = flacCrc8 (data + start, size);
    return bytes;
}

// For runs on a single input: a second line on standard output fails the test, because a caller
// reading JSON would stumble over it. The trailing newline is trimmed first so that it does not
// count as a line.
juce::var onlyJsonObject (const RenderRun& result)
{
    const auto lines = juce::StringArray::fromLines (juce::String (result.out).trimEnd());
    EXPECT_EQ (lines.size(), 1) << result.out;
    return juce::JSON::parse (lines[0]);
}
} // namespace

TEST_F (RenderInputTest, EveryReadableFormatRendersAndIsListedInTheHelp)
{
    // A tolerance above 1.0 dB also marks a case as lossy, which loosens the check on the number
    // of frames further down.
    struct FormatCase
    {
        const char* file;
        int channels;
        const char* formatName;
        const char* inHelp;
        double peakToleranceDb; // lossy and 8-bit encodings change the peak a little
    };

    const FormatCase cases[] = {
        { "float-stereo.wav", 2, "32-bit float WAV", "WAV", 0.01 },
        { "pcm16-stereo.wav", 2, "16-bit WAV", "WAV", 0.01 },
        { "pcm24-mono.wav", 1, "24-bit WAV", "WAV", 0.01 },
        { "u8-mono.wav", 1, "8-bit WAV", "WAV", 0.1 },
        { "extensible-4ch.wav", 4, "16-bit WAV", "WAV", 0.01 },
        { "pcm16-stereo.aiff", 2, "16-bit AIFF", "AIFF", 0.01 },
        { "float-3ch.aifc", 3, "32-bit float AIFF", "AIFF", 0.01 },
        { "pcm16-stereo.flac", 2, "16-bit FLAC", "FLAC", 0.01 },
        { "pcm24-mono.flac", 1, "24-bit FLAC", "FLAC", 0.01 },
        { "pcm16-stereo.w64", 2, "16-bit W64", "W64", 0.01 },
        { "pcm24-stereo.rf64", 2, "24-bit RF64", "RF64", 0.01 },
        { "float-stereo.caf", 2, "32-bit float CAF", "CAF", 0.01 },
        { "vorbis-stereo.ogg", 2, "Vorbis in Ogg", "Ogg Vorbis", 1.5 },
        { "opus-stereo.opus", 2, "Opus in Ogg", "Opus", 1.5 },
        { "layer3-stereo.mp3", 2, "MPEG layer III", "MP3", 1.5 },
    };

    const auto help = renderUsage();

    for (const auto& format : cases)
    {
        SCOPED_TRACE (format.file);
        EXPECT_TRUE (help.contains (format.inHelp));

        // The whole seed name is kept in front of the new extension, because several seeds differ
        // only in their extension: pcm16-stereo.flac becomes pcm16-stereo.flac.wav and
        // pcm16-stereo.aiff becomes pcm16-stereo.aiff.wav.
        const auto output = juce::String (format.file) + ".wav";
        const auto result = run ({ seedFolder.getChildFile (format.file).getFullPathName(), output, "--json", "--bits", "32" });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (result.err, "");

        const auto report = onlyJsonObject (result);
        EXPECT_EQ (report["inputFormat"].toString(), format.formatName);
        EXPECT_EQ (static_cast<int> (report["channels"]), format.channels);
        EXPECT_EQ (static_cast<double> (report["sampleRate"]), 16000.0);
        // Half scale is 20 * log10 (0.5) = -6.02 dB. The other channels are quieter, so channel 0
        // sets the peak of the file.
        EXPECT_NEAR (static_cast<double> (report["inputPeakDb"]), -6.02, format.peakToleranceDb);

        double rate = 0.0;
        const auto audio = readAudio (output, rate);
        EXPECT_EQ (audio.getNumChannels(), format.channels);
        // Lossy decoders may add or drop a few of their frames' samples.
        EXPECT_NEAR (audio.getNumSamples(), seedFrames, format.peakToleranceDb > 1.0 ? 1200 : 0);
        // The input tone has an RMS level of about 0.35. The bound is far lower, so this rules out
        // silence without fixing what the processing does to the level.
        EXPECT_GT (audio.getRMSLevel (0, 0, audio.getNumSamples()), 0.01f) << "the tone came through";
    }
}

TEST_F (RenderInputTest, ItReadsTheSamplesJucesReadersGaveBefore)
{
    // The renderer read WAV, AIFF and FLAC through JUCE until now: the same files must give the
    // same samples, bit for bit, read in blocks of any size.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto* name : { "float-stereo.wav", "pcm16-stereo.wav", "pcm24-mono.wav", "extensible-4ch.wav", "pcm16-stereo.aiff", "pcm16-stereo.flac", "pcm24-mono.flac" })
    {
        SCOPED_TRACE (name);
        const auto file = seedFolder.getChildFile (name);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> expected (static_cast<int> (reader->numChannels), seedFrames);
        reader->read (&expected, 0, seedFrames, 0, true, true);

        AudioInput input (file.createInputStream());
        ASSERT_EQ (input.numChannels(), expected.getNumChannels());
        EXPECT_EQ (input.announcedLength(), seedFrames);

        // The seven spare frames give a reader that returns too much somewhere to put it, so the
        // excess shows up in position instead of running past the buffer.
        juce::AudioBuffer<float> read (input.numChannels(), seedFrames + 7);
        int position = 0;
        for (const auto blockSize : { 1, 7, 100, 512 })
        {
            juce::AudioBuffer<float> block (input.numChannels(), blockSize);
            // The first three blocks take 1 + 7 + 100 = 108 frames. The last asks for min (512,
            // 407 - 108) = 299 and must get 292, which covers a short read at the end of the
            // stream.
            const auto got = input.read (block, std::min (blockSize, seedFrames + 7 - position));
            for (int channel = 0; channel < input.numChannels(); ++channel)
                read.copyFrom (channel, position, block, channel, 0, got);
            position += got;
        }

        ASSERT_EQ (position, seedFrames);
        juce::AudioBuffer<float> block (input.numChannels(), 16);
        EXPECT_EQ (input.read (block, 16), 0) << "an ended stream stays ended";
        // A read that returns 0 may be a normal end or a decoding error; the empty text tells that
        // this was a normal end.
        EXPECT_EQ (input.decodeFailure(), "");

        for (int channel = 0; channel < expected.getNumChannels(); ++channel)
            for (int i = 0; i < seedFrames; ++i)
                ASSERT_EQ (read.getSample (channel, i), expected.getSample (channel, i)) << "channel " << channel << ", sample " << i;
    }
}

TEST_F (RenderInputTest, DamagedInputsAreRefusedInOneLineOrRenderedAsFarAsTheyHold)
{
    struct DamageCase
    {
        const char* what;
        const char* file;
        // Called inside the loop, under the case's SCOPED_TRACE, so that a failure while patching
        // a seed is reported with the name of its case.
        std::function<juce::MemoryBlock()> bytes;
        int renderedFrames; // -1: refused
        const char* message; // in the refusal or the warning; empty: neither
    };

    const auto wav = seedBytes ("pcm16-stereo.wav");
    // Takes the block by value, so the shared wav stays intact for the cases that follow.
    const auto patched = [] (juce::MemoryBlock bytes, const std::function<void (juce::MemoryBlock&)>& change)
    {
        change (bytes);
        return bytes;
    };
    // fmtAt points past the chunk's id and size to its body, where the format tag is at 0, the
    // channels at 2, the rate at 4 and the bits per sample at 14. dataAt points to the id itself,
    // so the chunk's size is at dataAt + 4 and the samples start at dataAt + 8. With dataAt at 36,
    // a file cut to 800 bytes holds (800 - 36 - 8) / 4 = 189 stereo 16-bit frames.
    const auto fmtAt = find (wav, "fmt ") + 8, dataAt = find (wav, "data");

    // An SSND chunk has 16 bytes before its samples: id, size, offset and block size. In FLAC, the
    // marker and the first block header take 8 bytes, so STREAMINFO starts at 8. The low 32 bits
    // of its sample count are at 8 + 14, where 16000 * 86400 = 1382400000 fits. Bits 1 to 3 of the
    // byte at 8 + 12 hold the channel count less one, and masking with 0xf1 clears them to
    // announce mono.
    const DamageCase cases[] = {
        { "an empty file", "empty.wav", [] { return juce::MemoryBlock(); }, -1, "the file is empty" },
        { "text", "text.wav", [] { return juce::MemoryBlock ("this is not audio", 17); }, -1, "not a readable audio file" },
        { "a format no reader is given", "sun.au", [] { return juce::MemoryBlock (".snd\0\0\0\x18\0\0\0\x10\0\0\0\x03\0\0\x1f\x40\0\0\0\x01\0\0\0\0\0\0\0\0", 32); }, -1, "not a readable audio file" },
        { "a header cut short", "header.wav", [&] { return cut (wav, 30); }, -1, "not a readable audio file" },
        { "a header and no samples", "nothing.wav", [&] { return patched (cut (wav, dataAt + 8), [&] (auto& b) { put (b, dataAt + 4, 0, 4); put (b, 4, dataAt, 4); }); }, -1, "it holds no audio" },
        { "a WAV header lying about its channels", "channels.wav", [&] { return patched (wav, [&] (auto& b) { put (b, fmtAt + 2, 55554, 2); }); }, -1, "channels" },
        { "a WAV header lying about its rate", "rate.wav", [&] { return patched (wav, [&] (auto& b) { put (b, fmtAt + 4, 1, 4); }); }, -1, "sample rate of 1 Hz is outside the 8000 to 768000 Hz" },
        { "a WAV header with an unknown sample format", "format.wav", [&] { return patched (wav, [&] (auto& b) { put (b, fmtAt, 0x1234, 2); }); }, -1, "not a readable audio file" },
        { "a WAV header lying about its sample size", "bits.wav", [&] { return patched (wav, [&] (auto& b) { put (b, fmtAt + 14, 0, 2); }); }, -1, "not a readable audio file" },
        { "a WAV header announcing 13.5 hours", "length.wav", [&] { return patched (wav, [&] (auto& b) { put (b, dataAt + 4, 0x7ffffff0, 4); }); }, seedFrames, "before the length its header announces" },
        { "a WAV cut in its samples", "cut.wav", [&] { return cut (wav, 800); }, (800 - static_cast<int> (dataAt) - 8) / 4, "before the length its header announces" },
        { "an AIFF header lying about its channels", "channels.aiff", [] { auto b = seedBytes ("pcm16-stereo.aiff"); put (b, find (b, "COMM") + 8, 0x7fff, 2, true); return b; }, -1, "channels" },
        { "an AIFF comment chunk announcing more comments than it holds", "comments.aiff", []
          {
              // libsndfile would try to read all 65535 of them, one failed read after another.
              const auto aiff = seedBytes ("pcm16-stereo.aiff");
              const auto ssnd = find (aiff, "SSND");
              // The comment chunks go in front of the sample chunk, so that a reader going through
              // the file in order meets them before any audio.
              juce::MemoryBlock bytes (aiff.getData(), ssnd);
              // Each chunk is ten bytes: the id, a size of 2, and a body that is nothing but the
              // count 0xffff, or 65535.
              for (int i = 0; i < 3; ++i)
                  bytes.append ("COMT\0\0\0\x02\xff\xff", 10);
              bytes.append (static_cast<const char*> (aiff.getData()) + ssnd, aiff.getSize() - ssnd);
              // The FORM size counts everything after the file's first eight bytes. It must grow
              // by the 30 bytes put in, so that the comment count is the only lie in the file.
              put (bytes, 4, bytes.getSize() - 8, 4, true);
              return bytes;
          },
          -1, "its comment chunk announces 65535 comments in 2 bytes" },
        { "an AIFF cut in its samples", "cut.aiff", [] { return cut (seedBytes ("pcm16-stereo.aiff"), 1000); }, (1000 - static_cast<int> (find (seedBytes ("pcm16-stereo.aiff"), "SSND")) - 16) / 4, "before the length its header announces" },
        { "a FLAC header announcing a day", "length.flac", [] { auto b = seedBytes ("pcm16-stereo.flac"); put (b, 8 + 14, 16000u * 86400u, 4, true); return b; }, seedFrames, "before the length its header announces" },
        { "a FLAC cut in its frame", "cut.flac", [] { return cut (seedBytes ("pcm16-stereo.flac"), 200); }, -1, "flac decoder lost sync" },
        { "a FLAC frame disagreeing with its stream header", "frame.flac", [] { return flacFrameDisagreeingWithItsHeader(); }, -1, "flac decoder lost sync" },
        { "FLAC frames of two channels in a stream announced as mono", "mono.flac", [] { auto b = seedBytes ("pcm16-stereo.flac"); static_cast<juce::uint8*> (b.getData())[8 + 12] &= 0xf1; return b; }, -1, "flac channel changed mid stream" },
        { "an Ogg Vorbis cut in its headers", "cut.ogg", [] { return cut (seedBytes ("vorbis-stereo.ogg"), 1200); }, -1, "not a readable audio file" },
        { "an MP3 cut short", "cut.mp3", [] { return cut (seedBytes ("layer3-stereo.mp3"), 900); }, -1, "not a readable audio file" },
    };

    for (const auto& damage : cases)
    {
        SCOPED_TRACE (damage.what);
        const auto bytes = damage.bytes();
        auto input = folder.getChildFile (damage.file);
        ASSERT_TRUE (input.replaceWithData (bytes.getData(), bytes.getSize()) || bytes.isEmpty());
        // Given zero bytes, JUCE's replaceWithData deletes the file instead of writing one, so the
        // empty input has to be created separately.
        if (bytes.isEmpty())
        {
            ASSERT_TRUE (input.create().wasOk());
        }

        const auto output = juce::String (damage.file) + ".out.wav";
        const auto result = run ({ damage.file, output, "--json" });
        const auto report = onlyJsonObject (result);
        const auto errors = juce::StringArray::fromLines (juce::String (result.err).trimEnd());

        // A refusal still prints its JSON object, with ok false, beside the one error line. There
        // is no output to read afterwards, so the loop moves on to the next case.
        if (damage.renderedFrames < 0)
        {
            EXPECT_EQ (result.exitCode, 1);
            ASSERT_EQ (errors.size(), 1) << result.err;
            EXPECT_TRUE (errors[0].contains (damage.file) && errors[0].contains (damage.message)) << errors[0];
            EXPECT_FALSE (static_cast<bool> (report["ok"]));
            EXPECT_FALSE (folder.getChildFile (output).exists());
            continue;
        }

        EXPECT_EQ (result.exitCode, 0) << result.err;
        double rate = 0.0;
        EXPECT_EQ (readAudio (output, rate).getNumSamples(), damage.renderedFrames);
        // For 400 frames this is 0.025 s. One frame lasts 0.0000625 s, so the tolerance would
        // catch a length that is off by a single frame.
        EXPECT_NEAR (static_cast<double> (report["seconds"]), damage.renderedFrames / 16000.0, 1.0e-6);

        if (juce::String (damage.message).isEmpty())
        {
            EXPECT_EQ (result.err, "");
            EXPECT_TRUE (report["warning"].isVoid());
        }
        else
        {
            // An input that ends early still counts as rendered, with exit code 0. The same
            // warning has to reach both the person at the terminal and a program reading the
            // report.
            ASSERT_EQ (errors.size(), 1) << result.err;
            EXPECT_TRUE (errors[0].contains (damage.file) && errors[0].contains (damage.message)) << errors[0];
            EXPECT_TRUE (report["warning"].toString().contains (damage.message));
        }
    }
}

TEST_F (RenderInputTest, AFileThatEndsEarlyRendersExactlyWhatTheIntactFileRenders)
{
    // The run stops where the stream does, also with the resampler's tail to flush.
    auto lying = seedBytes ("pcm16-stereo.flac");
    // Sets the low 32 bits of the sample count in STREAMINFO to 4294967295. The audio frames are
    // left alone, so both files decode to the same samples and differ only in the length they
    // announce.
    put (lying, 8 + 14, 0xffffffffu, 4, true);
    folder.getChildFile ("lying.flac").replaceWithData (lying.getData(), lying.getSize());
    seedFolder.getChildFile ("pcm16-stereo.flac").copyFileTo (folder.getChildFile ("intact.flac"));

    // Without oversampling the end is simply the last block; at 4 the resampler still holds
    // samples that must be flushed. Blocks of 128 split 400 frames into three full blocks and one
    // of 16, so the stream also ends inside a block.
    for (const auto* oversampling : { "1", "4" })
    {
        SCOPED_TRACE (oversampling);
        const auto suffix = juce::String (oversampling) + ".wav";
        ASSERT_EQ (run ({ "intact.flac", "intact" + suffix, "--bits", "32", "--oversample", oversampling, "--block", "128" }).exitCode, 0);
        ASSERT_EQ (run ({ "lying.flac", "lying" + suffix, "--bits", "32", "--oversample", oversampling, "--block", "128" }).exitCode, 0);

        double rate = 0.0;
        const auto intact = readAudio ("intact" + suffix, rate), fromLying = readAudio ("lying" + suffix, rate);
        // Checked before the loop, which would otherwise read past the end of a shorter result.
        ASSERT_EQ (fromLying.getNumSamples(), seedFrames);
        ASSERT_EQ (intact.getNumSamples(), seedFrames);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < seedFrames; ++i)
                ASSERT_EQ (fromLying.getSample (channel, i), intact.getSample (channel, i)) << "channel " << channel << ", sample " << i;
    }
}

// Tests the limits from both sides: 64 channels and rates of 8000 and 768000 Hz are still
// accepted, while 65 channels, 4000 Hz and 1536000 Hz are refused.
TEST_F (RenderInputTest, ChannelCountsAndRatesOutsideTheLimitsAreRefused)
{
    // The largest sample is 0.01 * (63 + 2) = 0.65, so all 64 channels stay below full scale.
    writeSignal ("64.wav", 48000.0, 64, 50, [] (int channel, int i) { return 0.01f * static_cast<float> (channel + i % 3); });
    writeSignal ("65.wav", 48000.0, 65, 50, [] (int, int) { return 0.1f; });
    writeSignal ("8k.wav", 8000.0, 1, 50, [] (int, int) { return 0.1f; });
    writeSignal ("4k.wav", 4000.0, 1, 50, [] (int, int) { return 0.1f; });
    writeSignal ("768k.wav", 768000.0, 1, 50, [] (int, int) { return 0.1f; });
    writeSignal ("1536k.wav", 1536000.0, 1, 50, [] (int, int) { return 0.1f; });

    for (const auto* accepted : { "64.wav", "8k.wav", "768k.wav" })
    {
        const auto result = run ({ accepted, juce::String ("out-") + accepted, "--bits", "32" });
        EXPECT_EQ (result.exitCode, 0) << accepted << ": " << result.err;
    }

    double rate = 0.0;
    // Success alone would not show that every channel was kept.
    EXPECT_EQ (readAudio ("out-64.wav", rate).getNumChannels(), 64);

    const std::pair<const char*, const char*> refused[] = {
        { "65.wav", "it has 65 channels; korva-render renders 1 to 64" },
        { "4k.wav", "sample rate of 4000 Hz is outside" },
        { "1536k.wav", "sample rate of 1536000 Hz is outside" },
    };
    for (const auto& [file, message] : refused)
    {
        const auto result = run ({ file, juce::String ("out-") + file });
        EXPECT_EQ (result.exitCode, 1) << file;
        EXPECT_NE (result.err.find (message), std::string::npos) << result.err;
        EXPECT_FALSE (folder.getChildFile (juce::String ("out-") + file).exists());
    }
}

TEST_F (RenderInputTest, JsonStaysAloneOnStandardOutputWhileTheProgressBarRuns)
{
    // The progress bar, asked for, runs on standard error only.
    writeSignal ("long.wav", 8000.0, 1, 8000 * 11, [] (int, int i) { return 0.25f * static_cast<float> (std::sin (0.05 * i)); });
    writeSignal ("short.wav", 8000.0, 1, 800, [] (int, int) { return 0.1f; });

    // The same rule is checked for a single render and for a batch, as each has its own form of
    // output.
    for (const auto& arguments : { juce::StringArray { "long.wav", "out.wav", "--json", "--progress" },
                                   juce::StringArray { "--out-dir", "batch", "--json", "--progress", "long.wav", "short.wav" } })
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto lines = juce::StringArray::fromLines (juce::String (result.out).trimEnd());
        // A batch prints one object for each input, two here, and no line of totals, which would
        // not parse as JSON.
        EXPECT_EQ (lines.size(), arguments.contains ("--out-dir") ? 2 : 1) << result.out;
        for (const auto& line : lines)
            EXPECT_TRUE (juce::JSON::parse (line).isObject()) << "not JSON: " << line;
        // A carriage return or a percent sign here would be a trace of the progress bar.
        EXPECT_EQ (result.out.find ('\r'), std::string::npos);
        EXPECT_EQ (result.out.find ('%'), std::string::npos);

        // Without this check the test would also pass if the bar had not run at all.
        EXPECT_NE (result.err.find ("100%"), std::string::npos) << "the bar ran: " << result.err;
    }
}

TEST_F (RenderInputTest, InputsThatOnceBrokeARendererEndQuicklyWithAnAnswer)
{
    // Damaged files kept from the damaged-file runs (scripts/damaged-inputs.py): each crashed,
    // hung or ran away in a renderer once. Each must now render or be refused in one line.
    const auto found = seedFolder.findChildFiles (juce::File::findFiles, false, "found-*");
    // With no files found the loop below would check nothing and the test would pass.
    ASSERT_FALSE (found.isEmpty());

    for (const auto& file : found)
    {
        SCOPED_TRACE (file.getFileName());
        const auto output = file.getFileName() + ".wav";
        const auto result = run ({ file.getFullPathName(), output });
        const auto errors = juce::StringArray::fromLines (juce::String (result.err).trimEnd());

        if (result.exitCode == 0)
        {
            // Each is a damaged copy of a 400-sample seed: read as 8-bit mono, its bytes give at
            // most eight times as many samples (the old renderer wrote hours).
            double rate = 0.0;
            // The limit is 3200 frames. A 32-bit float stereo frame takes eight bytes, so 400 of
            // them fill 3200 bytes, which read as 8-bit mono give 3200 samples.
            EXPECT_LE (readAudio (output, rate).getNumSamples(), 8 * seedFrames);
            // One line is allowed, for the warning that the input ended early.
            EXPECT_LE (errors.size(), 1) << result.err;
        }
        else
        {
            // Only exit code 1 counts as a refusal; any other failure is not the answer wanted
            // here.
            EXPECT_EQ (result.exitCode, 1);
            ASSERT_EQ (errors.size(), 1) << result.err;
            EXPECT_TRUE (errors[0].contains (file.getFileName())) << errors[0];
            EXPECT_FALSE (folder.getChildFile (output).exists());
        }
    }
}
