#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <ostream>
#include <string>

/** Loads the built plug-in bundles the way a host does: through JUCE's own format
    classes, from the files the build wrote, never from the plug-in's code directly. */
namespace host
{
enum class Format
{
    vst3,
    lv2
};

std::string formatName (Format format);

/** Lets GoogleTest print the format in test names and messages. */
inline void PrintTo (Format format, std::ostream* stream) { *stream << formatName (format); }

/** Owns the format manager for the whole program; created in main, after JUCE. */
class PluginHost
{
public:
    PluginHost();
    ~PluginHost();

    static PluginHost& instance();

    /** A new instance of the built plug-in in the given format; the test fails
        (through the exception's message) when the bundle cannot be found or loaded. */
    std::unique_ptr<juce::AudioPluginInstance> load (Format format, double sampleRate, int blockSize);

    juce::PluginDescription describe (Format format);

private:
    juce::AudioPluginFormat& formatFor (Format format);

    juce::AudioPluginFormatManager formats;
    bool lv2FolderScanned = false;
};

/** The hosted parameter that stands for one of the plug-in's parameter IDs. Formats
    expose IDs in their own way: VST3 as a 31-bit hash of the ID, LV2 as a URI. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, Format format, const juce::String& parameterId);

/** What the format calls that parameter, for messages and lookups. */
juce::String hostedParameterId (Format format, const juce::String& parameterId);

/** Pumps the message loop for the given time: timers, editor painting, parameter sync. */
void runMessageLoop (int milliseconds);
} // namespace host
