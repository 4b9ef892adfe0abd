#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** Why an input cannot be read: one line, without the file's name (the caller adds it). */
struct AudioInputError
{
    juce::String reason;
};

/** Sequential reader of the audio files the tools accept, built for files of unknown origin:
    downloads, half-copied files, damaged ones. It decodes through libsndfile and only the
    containers and encodings listed by describeReadableFormats(); anything else, and any
    stream outside the limits below, is refused with AudioInputError before decoding. The
    length a header announces is never trusted: read() delivers what the stream really holds
    and stops where it ends or stops decoding, and the whole read takes time in proportion to
    the bytes present. */
class AudioInput
{
public:
    static constexpr int maxChannels = 64;           // 7.1.4 is 12, seventh-order ambisonics 64
    static constexpr int minSampleRate = 8000;
    static constexpr int maxSampleRate = 768000;
    /** No stream decodes to more frames than this per byte present (FLAC's densest frame, a
        constant block of 65535 samples, takes about 10 bytes): a decoder that goes on past it
        is stopped rather than trusted. */
    static constexpr juce::int64 maxFramesPerByte = 8192;

    /** libmpg123 prints its warnings about damaged MP3 streams on standard error; AudioInput
        silences standard error while it parses and decodes MP3 (the default), so that a
        refusal stays one line. The fuzz target turns that off: a sanitizer's or the fuzzer's
        own report during a decode must reach standard error. */
    static void silenceDecoderWarnings (bool silence);

    /** Opens a file or bytes in memory (the stream must be able to seek). Throws AudioInputError. */
    explicit AudioInput (std::unique_ptr<juce::InputStream> source);
    ~AudioInput();

    AudioInput (const AudioInput&) = delete;
    AudioInput& operator= (const AudioInput&) = delete;

    int numChannels() const { return channels; }
    double sampleRate() const { return rate; }
    /** The number of frames the stream's header announces (0: it announces none): an
        estimate, not a promise. */
    juce::int64 announcedLength() const { return announced; }
    /** What the stream most likely holds, for estimates such as a progress bar: the announced
        length, except where a compressed stream announces far more than its bytes carry. */
    juce::int64 expectedLength() const;
    /** "FLAC", "16-bit WAV", "Opus in Ogg", ... */
    juce::String formatName() const { return format; }
    /** Frames delivered so far. */
    juce::int64 framesRead() const { return delivered; }
    /** Why the stream ended before its bytes did ("flac decoder lost sync"); empty while it
        has not ended, or when it ended cleanly. */
    juce::String decodeFailure() const { return failure; }

    /** Reads the next `numSamples` frames into the first numChannels() channels of `block`
        (which has at least that many channels and samples) and returns how many it read:
        fewer only where the stream ends or stops decoding, 0 from then on. Throws
        AudioInputError when the stream decodes to more than its bytes can hold. */
    int read (juce::AudioBuffer<float>& block, int numSamples);

private:
    struct Handle;
    std::unique_ptr<juce::InputStream> stream;
    std::unique_ptr<Handle> handle;
    int channels = 0;
    double rate = 0.0;
    juce::int64 announced = 0, delivered = 0, byteCount = 0;
    juce::String format, failure;
    bool quietDecoder = false, compressed = false, ended = false;
    juce::HeapBlock<float> interleaved;
    int interleavedFrames = 0;
};

/** The containers and encodings AudioInput reads, for --help and error messages. */
juce::String describeReadableFormats();
