/*
 * Runs the plug-in's processor outside a host. Parameters are read and written through its value
 * tree state, while states and presets are checked first and then handed to the processor as
 * bytes. process() opens a stream on demand: it calls prepare() when none is open or the format
 * has changed, then feeds the samples through in fixed-size blocks, in place. Bad input is
 * reported as std::invalid_argument, which keeps this code free of Python types. Nothing here
 * locks, so callers must not use one object from two threads at once.
 */
#include "KorvaEffect.h"

#include <plugin/Parameters.h>
#include <plugin/PluginProcessor.h>
#include <presets/StateTreeReader.h>
#include <tools/render/AudioInput.h>
#include <tools/render/PresetLibrary.h>
#include <tools/render/RenderOptions.h>

#include <array>
#include <limits>
#include <stdexcept>

namespace
{
// korva-render's block size: the same blocks give the same samples.
const int blockSize = RenderOptions().blockSize;

const char* parameterId (KorvaEffect::Parameter parameter)
{
    switch (parameter)
    {
        case KorvaEffect::Parameter::preDrive: return ParameterIds::preDrive;
        case KorvaEffect::Parameter::postGain: return ParameterIds::postGain;
        case KorvaEffect::Parameter::mix: return ParameterIds::mix;
        case KorvaEffect::Parameter::driveType: return ParameterIds::driveType;
        case KorvaEffect::Parameter::power: return ParameterIds::power;
    }
    // Reached only by a value outside the enum; leaving out a default case lets the compiler warn
    // when a new parameter is not handled above.
    return ParameterIds::preDrive;
}

const char* unitOf (KorvaEffect::Parameter parameter)
{
    switch (parameter)
    {
        case KorvaEffect::Parameter::preDrive:
        case KorvaEffect::Parameter::postGain: return " dB";
        case KorvaEffect::Parameter::mix: return " %";
        case KorvaEffect::Parameter::driveType:
        case KorvaEffect::Parameter::power: return "";
    }
    return "";
}
} // namespace

// These names appear in error messages and have to match the keywords and attributes registered in
// bindEffect.
const char* pythonName (KorvaEffect::Parameter parameter)
{
    switch (parameter)
    {
        case KorvaEffect::Parameter::preDrive: return "predrive";
        case KorvaEffect::Parameter::postGain: return "postgain";
        case KorvaEffect::Parameter::mix: return "mix";
        case KorvaEffect::Parameter::driveType: return "drive_type";
        case KorvaEffect::Parameter::power: return "power";
    }
    return "";
}

KorvaEffect::KorvaEffect (const juce::File& documentsFolder)
    : processor (std::make_unique<VeltoAudioProcessor> (documentsFolder))
{
    processor->setNonRealtime (true);
}

// Defined here because deleting the processor through its unique_ptr needs the complete class,
// which this file includes.
KorvaEffect::~KorvaEffect() = default;

float KorvaEffect::get (Parameter parameter) const
{
    // The raw value is in the parameter's own units, such as dB, not normalised to 0..1; it is an
    // atomic float, hence the load.
    return processor->valueTreeState->getRawParameterValue (parameterId (parameter))->load();
}

void KorvaEffect::set (Parameter parameter, double value)
{
    const auto* id = parameterId (parameter);
    const auto& range = processor->valueTreeState->getParameterRange (id);

    // Negated so that NaN is refused too. The test uses the double as given: -48.0000001 is
    // rejected for a minimum of -48, although it would round to -48 as a float.
    if (! (value >= range.start && value <= range.end))
        throw std::invalid_argument ((juce::String (pythonName (parameter)) + " must be from " + juce::String (range.start)
                                     + " to " + juce::String (range.end) + unitOf (parameter) + " (got "
                                     + juce::String (value) + ")").toStdString());

    setPlainParameterValue (*processor->valueTreeState, id, static_cast<float> (value));
}

juce::MemoryBlock KorvaEffect::getState() const
{
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    return state;
}

void KorvaEffect::setState (const void* data, size_t sizeInBytes)
{
    // The processor ignores bytes that hold no tree; a caller must hear about it, as
    // korva-render's --state does.
    const auto tree = sizeInBytes > 0 ? readStateTree (data, sizeInBytes) : juce::ValueTree();

    // The tree serves only as this check. The size limit belongs to it because setStateInformation
    // takes an int, and a larger size would not survive the cast below.
    if (! tree.isValid() || ! tree.hasType ("KORVA") || sizeInBytes > static_cast<size_t> (std::numeric_limits<int>::max()))
        throw std::invalid_argument ("the bytes are not a KORVA state or preset");

    processor->setStateInformation (data, static_cast<int> (sizeInBytes));
}

void KorvaEffect::loadPreset (const juce::String& nameOrPath)
{
    const auto& manager = *processor->presetManager;
    const PresetLibrary library (manager.presetDirectory, manager.presetExtension);
    const auto lookup = library.find (nameOrPath);

    // Has to come before matches.front() below, which is undefined on an empty list.
    if (! lookup.found())
        throw std::invalid_argument (library.describeFailure (nameOrPath, lookup).toStdString());

    juce::MemoryBlock state;
    const auto& file = lookup.matches.front().file;

    if (! file.loadFileAsData (state))
        throw std::invalid_argument ("cannot read preset file '" + file.getFullPathName().toStdString() + "'");

    // Going through setState gives a preset file the same check as state bytes, so a readable file
    // with other content is refused.
    setState (state.getData(), state.getSize());
}

void KorvaEffect::prepare (int numChannels, double sampleRate)
{
    // The bus layout korva-render gives a file of this many channels.
    const auto channelSet = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    // Channel counts without a canonical layout come back as a disabled set and fall back to
    // discrete channels. The output bus copies the input bus, since processing is in place.
    layout.inputBuses.add (channelSet.isDisabled() ? juce::AudioChannelSet::discreteChannels (numChannels) : channelSet);
    layout.outputBuses.add (layout.inputBuses.getReference (0));

    if (! processor->setBusesLayout (layout))
        throw std::invalid_argument ("cannot process " + std::to_string (numChannels) + " channels");

    processor->setNonRealtime (true);
    // The layout must be settled before this point, because the processor prepares itself for the
    // channels, rate and largest block size it has been given.
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    processor->restartStream();

    // Recorded last: if the layout is refused, the exception leaves the previous values in place,
    // and the next process() call still compares against them.
    preparedRate = sampleRate;
    preparedChannels = numChannels;
    streamOpen = true;
}

void KorvaEffect::process (float* const* channels, int numChannels, juce::int64 numSamples, double sampleRate)
{
    // A change of rate or channel count alone is enough to start a new stream; otherwise the
    // processor's state carries over from the previous call.
    if (! streamOpen || numChannels != preparedChannels || sampleRate != preparedRate)
        prepare (numChannels, sampleRate);

    std::array<float*, AudioInput::maxChannels> block {};

    if (numChannels < 1 || numChannels > AudioInput::maxChannels)
        throw std::invalid_argument ("cannot process " + std::to_string (numChannels) + " channels");

    for (juce::int64 start = 0; start < numSamples; start += blockSize)
    {
        // The last block may be shorter: with a block size of 512, 1200 samples run as 512, 512
        // and 176.
        const auto count = static_cast<int> (std::min<juce::int64> (blockSize, numSamples - start));

        for (int channel = 0; channel < numChannels; ++channel)
            block[static_cast<size_t> (channel)] = channels[channel] + start;

        // The buffer refers to the caller's memory without copying it, so processBlock overwrites
        // the input with the result.
        juce::AudioBuffer<float> buffer (block.data(), numChannels, count);
        processor->processBlock (buffer, midi);
    }
}
