#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

class VeltoAudioProcessor;

/** The plug-in's processor used as an effect on arrays of samples, run as korva-render runs
    it: offline (no fade-in at the start of a stream), in blocks of the renderer's size. Calls
    continue one stream; the stream starts again after reset() or when the sample rate or the
    channel count changes. Not thread-safe: one thread at a time (the binding guards it). */
class KorvaEffect
{
public:
    enum class Parameter
    {
        preDrive,
        postGain,
        mix,
        driveType,
        power
    };

    /** The preset folder lies in `documentsFolder`, as for the plug-in and korva-render. */
    explicit KorvaEffect (const juce::File& documentsFolder);
    ~KorvaEffect();

    /** The parameter's value in its own units (dB, percent, position; the switch as 0 or 1). */
    float get (Parameter parameter) const;

    /** Sets a parameter as a host would (snapped to its step). Throws std::invalid_argument,
        naming the parameter and its range, for a value outside it. */
    void set (Parameter parameter, double value);

    /** The plug-in's state bytes, as it gives them to a host. */
    juce::MemoryBlock getState() const;

    /** Loads the plug-in's state bytes (a host's saved state or a preset file's content).
        Throws std::invalid_argument when they hold no KORVA state. */
    void setState (const void* data, size_t sizeInBytes);

    /** Loads a preset of the plug-in's preset folder by the name its menu shows, or by
        "Folder/Name". Throws std::invalid_argument naming the close matches when none fits. */
    void loadPreset (const juce::String& nameOrPath);

    /** Processes planar channels in place. */
    void process (float* const* channels, int numChannels, juce::int64 numSamples, double sampleRate);

    /** The next call starts a new stream. */
    void reset() noexcept { streamOpen = false; }

private:
    void prepare (int numChannels, double sampleRate);

    std::unique_ptr<VeltoAudioProcessor> processor;
    juce::MidiBuffer midi;
    double preparedRate = 0.0;
    int preparedChannels = 0;
    bool streamOpen = false;
};

/** The name a parameter has in Python. */
const char* pythonName (KorvaEffect::Parameter parameter);
